// One whole-screen capture to a BMP file through the engine, against the floor of the same
// work done plainly in one loop (XShm read, conversion, one write), the tight floor that
// converts with grab's own converter, and the floor without the conversion (read and write
// only); then the synced single capture against the tight floor synced the same way. Prints
// each ratio to the engine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "capture/bmp_encoder.h"
#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "capture/pixel_convert.h"
#include "fakes/save_now.h"
#include "fakes/fake_runtime.h"
#include "platform/qt/posix_file_store.h"
#include "platform/x11/x11_front_buffer.h"
#include "platform/x11/x11_screen_source.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

namespace {

// The static makes the folder on the first call, and later calls return the same path. It ends in
// a slash, so callers append a bare file name. GRAB_BENCH_DIR picks the file system that the
// writes are measured on.
std::string folder() {
    static const std::string path = [] {
        const char* base = std::getenv("GRAB_BENCH_DIR");
        std::string pattern = std::string(base ? base : "/tmp") + "/grab-bench-XXXXXX";
        // mkdtemp overwrites the six X's in the string's own buffer, so pattern must be modifiable
        // and must still end in them here; the slash is added afterwards.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return pattern + "/";
    }();
    return path;
}

// synced: on the disk itself before it is closed, as grab's single captures are.
void writeFile(const std::string& path, const void* data, std::size_t size, bool synced = false) {
    // O_EXCL refuses an existing path, so a floor that reuses one name has to remove its file
    // after each pass, or the next pass ends the program.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The chain runs left to right and stops at the first failure: all bytes in one write, then
    // fdatasync if asked for, then close. A short write counts as a failure and is not continued.
    if (file < 0 || write(file, data, size) != static_cast<ssize_t>(size) ||
        (synced && fdatasync(file) != 0) || close(file) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// The plain way: one shared-memory image of the root, one buffer for the file.
class Floor {
  public:
    // The order of the steps matters: the image gives the segment's size, the segment is attached
    // here and then by the server, and only then is it marked for removal.
    Floor() : display_(XOpenDisplay(nullptr)) {
        if (!display_ || !XShmQueryExtension(display_)) {
            std::fprintf(stderr, "needs an X display with MIT-SHM\n");
            std::exit(1);
        }
        const int screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 DefaultDepth(display_, screen), ZPixmap, nullptr, &info_, width_,
                                 height_);
        // bytes_per_line is known only once XShmCreateImage has laid out the row, so the segment
        // is sized from the image. At 1920x1080 with 4 bytes a pixel that is 8,294,400 bytes.
        info_.shmid = shmget(IPC_PRIVATE, image_->bytes_per_line * height_, IPC_CREAT | 0600);
        // The image and the segment description must hold the same address, as Xlib works out the
        // offset in the segment from the two.
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(display_, &info_);
        // XShmAttach only queues a request. The round trip makes the server attach before the
        // segment is marked for removal below.
        XSync(display_, False);
        // The segment lives on while someone is attached and goes with the last detach, so it does
        // not outlast the program even when that ends through exit.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        // resize fills the buffer with zeros, so its pages are already touched before any timing.
        // The conversions write only past the header, whose bytes stay zero: the file has a BMP's
        // size but no header fields.
        file_.resize(capture::bmpFileSize(width_, height_));
    }

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t fileSize() const { return file_.size(); }

    // Each call overwrites the same segment and returns after the server's reply, so the pixels
    // are there for the conversion or the write that follows.
    void read() { XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes); }
    // Expects 4 bytes a pixel with the three colour bytes first, already in the order a BMP stores
    // them, so they are copied without swapping.
    void convert() {
        const std::size_t row = static_cast<std::size_t>(capture::bmpRowBytes(width_));
        for (int y = 0; y < height_; ++y) {
            const auto* in = reinterpret_cast<const std::uint8_t*>(image_->data) +
                             static_cast<std::size_t>(y) * image_->bytes_per_line;
            // BMP rows run from the bottom up: with a height of 1080, screen row 0 goes to file
            // row 1079 and screen row 1079 to file row 0.
            std::uint8_t* out = file_.data() + capture::kBmpHeaderSize +
                                static_cast<std::size_t>(height_ - 1 - y) * row;
            for (int x = 0; x < width_; ++x) {
                // The fourth input byte is dropped: pixel 2 is read from bytes 8 to 10 and written
                // to bytes 6 to 8.
                out[3 * x] = in[4 * x];
                out[3 * x + 1] = in[4 * x + 1];
                out[3 * x + 2] = in[4 * x + 2];
            }
        }
    }
    // The conversion grab itself uses, straight from the shared memory into the file.
    void convertTight() {
        const std::size_t row = static_cast<std::size_t>(capture::bmpRowBytes(width_));
        for (int y = 0; y < height_; ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(
                image_->data + static_cast<std::size_t>(y) * image_->bytes_per_line);
            std::uint8_t* out = file_.data() + capture::kBmpHeaderSize +
                                static_cast<std::size_t>(height_ - 1 - y) * row;
            capture::pixelsToBgr(in, out, static_cast<std::size_t>(width_));
        }
    }
    void writeConverted(const std::string& path, bool synced = false) {
        writeFile(path, file_.data(), file_.size(), synced);
    }
    // Writes as many bytes as the converted file has, not the whole image, so the floors differ
    // only in the conversion. At 1920x1080 that is 6,220,854 of the image's 8,294,400 bytes, so it
    // stays inside the segment.
    void writeRaw(const std::string& path) { writeFile(path, image_->data, file_.size()); }

  private:
    Display* display_;
    int width_ = 0;
    int height_ = 0;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    std::vector<std::uint8_t> file_;
};

// Built on first use. main asks for its size before any benchmark runs, so the connection and the
// segment are never set up inside a timed loop.
Floor& plainFloor() {
    static Floor instance;
    return instance;
}

// Runs with the clock stopped, so freeing the file's blocks is charged to neither the engine nor
// the floors.
void removeFile(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
}

// Made once and kept, as the program keeps its engine and the floor its segment and buffer,
// so every repetition measures warm buffers on both sides.
struct EngineParts {
    fakes::FakeRuntime runtime;
    x11::X11ScreenSource screen;
    x11::X11FrontBuffer frontBuffer;
    qt::PosixFileStore files;
    // Members are built in the order they are declared. This one is given frontBuffer and files,
    // and the engine below is given this one, so they must stay in this order.
    capture::D3DCapture d3d{frontBuffer, files};
    capture::CaptureEngine engine{runtime, screen, d3d, files, [] { return folder(); }};

    // Takes the root window at the size the floor measured, so both sides handle the same number
    // of pixels.
    void capture(capture::Durability durability = capture::Durability::Cached) {
        fakes::saveNow(engine,
                       engine.CaptureWindow(screen.desktopWindow(), 0, 0, plainFloor().width(),
                                            plainFloor().height()),
                       durability);
    }
};

EngineParts& engineParts() {
    static EngineParts parts;
    // The first capture is made here, before the caller's timed loop, and its file is removed. The
    // unlink also shows whether the capture left a file under the name the engine reports; if not,
    // that is printed and the run goes on.
    static const bool warm = [] {
        parts.capture();
        return unlink(parts.engine.lastFileName().c_str()) == 0;
    }();
    if (!warm) std::perror("the first capture");
    return parts;
}

void Engine(benchmark::State& state) {
    EngineParts& parts = engineParts();
    for (auto _ : state) {
        parts.capture();
        // The engine chooses its own file names, so the name has to be asked for after each
        // capture.
        removeFile(state, parts.engine.lastFileName());
    }
    // Counts the floor's file size for each capture, so the throughput column can be compared with
    // the floors'.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(plainFloor().fileSize()));
}

// A single capture as the program makes it, on the disk before it is named.
void EngineSynced(benchmark::State& state) {
    EngineParts& parts = engineParts();
    for (auto _ : state) {
        parts.capture(capture::Durability::Synced);
        removeFile(state, parts.engine.lastFileName());
    }
}

void FloorReadConvertWrite(benchmark::State& state) {
    // The path is built once outside the loop, so no string work is timed.
    const std::string path = folder() + "floor.bmp";
    for (auto _ : state) {
        plainFloor().read();
        plainFloor().convert();
        plainFloor().writeConverted(path);
        removeFile(state, path);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(plainFloor().fileSize()));
}

void FloorTight(benchmark::State& state) {
    const std::string path = folder() + "tight.bmp";
    for (auto _ : state) {
        plainFloor().read();
        plainFloor().convertTight();
        plainFloor().writeConverted(path);
        removeFile(state, path);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(plainFloor().fileSize()));
}

void FloorTightSynced(benchmark::State& state) {
    const std::string path = folder() + "tight-synced.bmp";
    for (auto _ : state) {
        plainFloor().read();
        plainFloor().convertTight();
        // The true asks for fdatasync before the close, to match the synced capture of
        // EngineSynced.
        plainFloor().writeConverted(path, true);
        removeFile(state, path);
    }
}

void FloorReadWrite(benchmark::State& state) {
    const std::string path = folder() + "raw.bin";
    for (auto _ : state) {
        plainFloor().read();
        plainFloor().writeRaw(path);
        removeFile(state, path);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(plainFloor().fileSize()));
}

// Wall time is used because much of the work is done by the X server and the disk, which this
// process's CPU time would miss. The millisecond unit matters too: Recorder stores the time in the
// benchmark's own unit and main prints it as ms.
BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorReadConvertWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorTight)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineSynced)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorTightSynced)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per capture (the median where there are repetitions).
class Recorder : public benchmark::ConsoleReporter {
  public:
    Recorder() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}
    // The base class prints the table first; the loop then only picks out the numbers main needs.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // function_name is the bare name, without the real_time suffix that UseRealTime adds
            // to the printed one, so main can look up "Engine".
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // Once a median is stored, a single run no longer replaces it. With repetitions of 5,
            // 9 and 6 ms the entry becomes 5, 9, 6 and then the median 6.
            if (run.run_type == Run::RT_Iteration && medians_.count(name)) continue;
            milliseconds_[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate) medians_[name] = true;
        }
    }
    // A benchmark that failed or was filtered out gives 0, which main takes as not measured.
    double operator[](const std::string& name) const {
        auto it = milliseconds_.find(name);
        return it == milliseconds_.end() ? 0 : it->second;
    }

  private:
    std::map<std::string, double> milliseconds_;
    std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Also the first use of the floor and the folder, so a missing display or an unwritable
    // directory ends the program before any benchmark starts.
    std::printf("screen %d x %d, file %zu bytes, folder %s\n", plainFloor().width(),
                plainFloor().height(), plainFloor().fileSize(), folder().c_str());
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    const double engine = recorder["Engine"];
    const double plain = recorder["FloorReadConvertWrite"];
    const double tight = recorder["FloorTight"];
    const double raw = recorder["FloorReadWrite"];
    const double synced = recorder["EngineSynced"];
    const double tightSynced = recorder["FloorTightSynced"];
    // All four times are needed: if a filter left one out, its 0 would be printed as a time or
    // used as a divisor.
    if (engine > 0 && plain > 0 && tight > 0 && raw > 0) {
        std::printf(
            "\nengine %.3f ms, floor %.3f ms, tight floor %.3f ms, floor without conversion "
            "%.3f ms\n",
            engine, plain, tight, raw);
        // An engine time of 6.0 ms against a floor of 5.0 ms gives 1.20, just within the goal.
        std::printf("engine / floor                     = %.2f (goal <= 1.2)\n", engine / plain);
        std::printf("engine / tight floor               = %.2f (goal <= 1.05)\n", engine / tight);
        std::printf("engine / floor without conversion  = %.2f\n", engine / raw);
    }
    if (synced > 0 && tightSynced > 0) {
        std::printf("synced: engine %.3f ms, tight floor %.3f ms (both fdatasync before the name)\n",
                    synced, tightSynced);
        std::printf("synced engine / synced tight floor = %.2f (goal <= 1.05)\n",
                    synced / tightSynced);
    }
    // rmdir removes only an empty folder, which it is when every benchmark has removed its files.
    // Otherwise it stays, as the result is not looked at.
    rmdir(folder().c_str());
    benchmark::Shutdown();
    return 0;
}
