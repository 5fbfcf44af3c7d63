// The real program measured from outside, on an Xvfb of its own (1920x1080x24, noise on the
// root) with openbox: repeated capture (files a second, memory) beside ffmpeg's x11grab,
// input to file latency, and the cost of sitting idle. Prints each figure with its ratio.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/linux_grab.h"
#include "e2e/scenario_support.h"
#include "e2e/x_input.h"
#include "e2e/x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::sleepMs;

// The session, the noise, the write floor, ffmpeg's video size and the check of whole-screen files
// all take the size from here, so they change together.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Above the numbers of the end-to-end tests and of the capture benchmark's server.
constexpr int kFirstDisplay = 140;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The whole name must match: Vorlik_Cap_12.bmp passes, while a name with anything before or after
// that pattern does not.
bool isCaptureName(const std::string& name) {
    static const std::regex capture(R"(Vorlik_Cap_\d+\.bmp)");
    return std::regex_match(name, capture);
}

// Capture files as they become complete: the store publishes a file by renaming its
// temporary (or, as a fallback, by a hard link), never by writing under the final name.
class FileWatch {
  public:
    // The time is when the wait woke up, so files found in the same wait share one time.
    struct Event {
        std::string name;
        Clock::time_point when;
    };

    // Only changes after this point are seen, so the watch must exist before the capture is
    // triggered. IN_MOVED_TO reports the rename and IN_CREATE the hard link. The descriptor does
    // not block, which lets wait read until the queue is empty.
    explicit FileWatch(const std::string& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE) < 0) {
            std::perror("inotify");
            std::exit(1);
        }
    }
    ~FileWatch() { close(fd_); }

    // The capture files completed until timeoutMs pass with none (at most one wait).
    std::vector<Event> wait(int timeoutMs) {
        std::vector<Event> events;
        pollfd fd{fd_, POLLIN, 0};
        // A timeout and a failed poll both give an empty list, so callers can't tell them apart.
        if (poll(&fd, 1, timeoutMs) <= 0) return events;
        // Taken before the events are read and matched, so that work is not added to the latency.
        const auto when = Clock::now();
        // The events are read in place through a cast pointer, so the buffer must be aligned for
        // them.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The kernel hands over whole events only. When the queue is empty the read fails at
            // once, and that ends the loop.
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // IN_CREATE also reports temporaries made in the folder; the name test drops them.
                if (event->len > 0 && isCaptureName(event->name)) {
                    events.push_back({event->name, when});
                }
                // Events vary in length, and len includes the padding after the name.
                // Vorlik_Cap_1.bmp has 16 characters and a terminator, padded to 32, so with the
                // 16-byte head the next event starts 48 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }
    // A temporary file can wake wait without giving a capture, so it is called again with the time
    // left until one fixed deadline. Only the first file of a batch is returned; others found with
    // it are dropped.
    std::optional<Event> next(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The cast rounds down, so less than one millisecond left counts as time up.
            const int left = static_cast<int>(msBetween(Clock::now(), end));
            if (left <= 0) return std::nullopt;
            auto events = wait(left);
            if (!events.empty()) return events.front();
        }
    }

  private:
    int fd_;
};

// The top byte is widened before its shift, as a value of 128 or more shifted by 24 would not fit
// a signed int. The bytes 36 EC 5E 00 give 6,220,854.
std::uint32_t le32(const unsigned char* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A whole 24-bit BMP of width x height: its size on disk and every header field agree.
bool wholeBmp(const std::string& path, int width, int height) {
    // A BMP row is padded to a multiple of 4 bytes: 800 pixels take 2400 bytes as they are, while
    // 801 would take 2403 and be rounded up to 2404.
    const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    const std::size_t size = 54 + row * height;
    struct stat info {};
    // The size is checked first, so a missing or cut-off file is turned down without being opened.
    if (stat(path.c_str(), &info) != 0 || static_cast<std::size_t>(info.st_size) != size) {
        return false;
    }
    unsigned char header[54];
    std::ifstream file(path, std::ios::binary);
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    // The height is signed: a negative one means rows stored from the top down. Either direction
    // is accepted below.
    const auto fileHeight = static_cast<std::int32_t>(le32(header + 22));
    return header[0] == 'B' && header[1] == 'M' && le32(header + 2) == size &&
           le32(header + 10) == 54 && le32(header + 14) == 40 &&
           static_cast<int>(le32(header + 18)) == width && std::abs(fileHeight) == height &&
           header[28] == 24 && header[29] == 0 && le32(header + 30) == 0;
}

// Noise, so that no capture is cheap for being uniform.
void noiseOnRoot(Display* display) {
    const int screen = DefaultScreen(display);
    const Window root = DefaultRootWindow(display);
    std::vector<char> data(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // A fixed start gives the same picture in every run. It must not be zero, because shifts and
    // exclusive-ors of zero stay zero and the picture would be uniform.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Fills 8 bytes a step. The buffer has 8,294,400 bytes, a multiple of 8, so the last copy ends
    // exactly at its end.
    for (std::size_t i = 0; i < data.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(&data[i], &state, 8);
    }
    // The last 0 lets Xlib work out the row length from the width and the 32-bit padding. The
    // image only points at the vector's memory.
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 24, ZPixmap, 0,
                                 data.data(), kWidth, kHeight, 32, 0);
    const Pixmap pixmap = XCreatePixmap(display, root, kWidth, kHeight, 24);
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, kWidth, kHeight);
    // As the window's background, the noise is repainted by the server itself whenever a window
    // over it goes away. XClearWindow paints it for the first time.
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XClearWindow(display, root);
    XFreeGC(display, gc);
    // The server keeps the pixels for as long as the background needs them, so our handle can go
    // now.
    XFreePixmap(display, pixmap);
    // XDestroyImage would free the pixel memory as well, but the vector owns it, so the pointer is
    // cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    XSync(display, False);
}

// Every caller writes the settings before it starts the program in the same home folder. An
// earlier file is replaced.
void writeSettings(const std::string& home, const std::string& entries) {
    std::filesystem::create_directories(home + "/.config/Vorlik");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return.
    std::ofstream(home + "/.config/Vorlik/Vorlik_grab.ini") << "[Form1]\n" << entries;
}

// Kilobytes of a field of /proc/PID/status.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name that begins the same way. atol skips
        // the blanks and stops at the unit, so "VmRSS:  5120 kB" gives 5120.
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    // The field is missing or the process is gone; no real size is negative.
    return -1;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: 4, 1, 3, 2 gives
// 2.5. No values give -1, the same mark as a figure that was not measured.
double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

class Bench {
  public:
    // input_ uses the session's display, so session_ must be declared before it. The noise goes on
    // before any program is started.
    Bench() : session_(kWidth, kHeight, kFirstDisplay), input_(session_.display()) {
        noiseOnRoot(session_.display());
    }

    void repeatedCapture(int seconds);
    void writeFloor(int seconds);
    // Rounds of repeated capture, each paired with a write floor run beside it in time (the
    // order alternating), so a load that comes and goes falls on both alike.
    void pairedRounds(int rounds, int seconds);
    void ffmpeg(int seconds);
    void regionLatency(int tries);
    void onceLatency(int tries);
    void idle(int seconds);
    void idleWhile(pid_t pid, int seconds, const char* what, double* percent, double* wakeups);
    void summary() const;

  private:
    void startGrab(e2e::LinuxGrab& grab, const std::string& home) { grab.start(session_, home); }
    // The button is held for 15 ms, so press and release reach the program as two separate events.
    // The time is taken after the XSync, once the server has handled the release.
    void clickAt(int x, int y, Clock::time_point* released = nullptr) {
        input_.move(x, y);
        XTestFakeButtonEvent(session_.display(), 1, True, CurrentTime);
        XSync(session_.display(), False);
        sleepMs(15);
        XTestFakeButtonEvent(session_.display(), 1, False, CurrentTime);
        XSync(session_.display(), False);
        if (released) *released = Clock::now();
    }
    // The button's place is worked out from the window's current position on each call, so it
    // still fits after the window has been hidden and shown.
    void command2(e2e::LinuxGrab& grab, Clock::time_point* released) {
        int x = 0, y = 0;
        e2e::pointOf(session_.clientRect(grab.mainWindow()), e2e::place::Command2, false, x, y);
        clickAt(x, y, released);
    }

    e2e::XSession session_;
    e2e::XInput input_;
    // The figures start at -1, meaning not measured. This one and writeFloor_ hold the latest
    // round's rate until pairedRounds replaces them with the medians.
    double filesPerSecond_ = -1;
    double writeFloor_ = -1;
    double ffmpegFps_ = -1;
    double ffmpegReadFps_ = -1;
    std::vector<double> roundRatios_;
    double rssGrowthKb_ = -1;
    double regionMs_ = -1;
    double onceMs_ = -1;
    double idlePercent_ = -1;
    double idleWakeups_ = -1;
    double idleActivePercent_ = -1;
    double idleActiveWakeups_ = -1;
};

// Runs one burst: starts the program with fresh settings, clicks, samples files and memory until
// the time is up, stops it with F11, then checks each file on disk.
void Bench::repeatedCapture(int seconds) {
    e2e::TempFolder home, out;
    writeSettings(home.path(), "Check1=1\nText1=1\nOp0=true\nP=" + out.slash() + "\nChOp=0\n");
    e2e::LinuxGrab grab;
    startGrab(grab, home.path());
    // Set up before the click, so the first file can't be missed.
    FileWatch watch(out.path());
    const long rssBefore = statusKb(grab.pid(), "VmRSS");
    Clock::time_point clicked;
    command2(grab, &clicked);
    const auto stopAt = clicked + std::chrono::seconds(seconds);
    std::vector<FileWatch::Event> files;
    long hwmFirst = -1, rssFirst = -1, rssPeak = -1;
    while (Clock::now() < stopAt) {
        // The extra millisecond makes up for the rounding down, so the last waits are not zero
        // long and don't spin. The limit of 10 ms below keeps memory sampled even while no file
        // arrives.
        const int left = static_cast<int>(msBetween(Clock::now(), stopAt)) + 1;
        for (auto& event : watch.wait(std::min(left, 10))) files.push_back(event);
        const long rss = statusKb(grab.pid(), "VmRSS");
        // The base for growth is taken at the first file, so what the program sets up for its
        // first capture is not counted as growth.
        if (!files.empty() && hwmFirst < 0) {
            hwmFirst = statusKb(grab.pid(), "VmHWM");
            rssFirst = rss;
        }
        if (hwmFirst >= 0) rssPeak = std::max(rssPeak, rss);
    }
    input_.key(XK_F11);
    // Read while the program still runs, as its status file goes with it.
    const long hwmEnd = statusKb(grab.pid(), "VmHWM");
    // Files finished after F11 left the X server are not counted.
    for (auto& event : watch.wait(300)) files.push_back(event);
    // The main window showing again is taken as the sign that F11 ended the capture.
    const bool stopped = e2e::waitFor(3, [&] { return session_.isViewable(grab.mainWindow()); });
    sleepMs(200);
    const std::size_t onDisk = out.files().size();
    std::size_t whole = 0;
    // The check yields true or false, added as 1 or 0. Files on disk can outnumber those in time,
    // since some finish after the limit.
    for (const auto& name : out.files()) whole += wholeBmp(out.slash() + name, kWidth, kHeight);
    grab.stop();

    std::size_t inTime = 0;
    Clock::time_point last = clicked;
    for (const auto& event : files) {
        // Later files stay in the list but count neither for the rate nor as the end of the span.
        if (event.when <= stopAt) {
            ++inTime;
            last = event.when;
        }
    }
    const double span = files.empty() ? 0 : msBetween(files.front().when, last) / 1000;
    // The span starts at the first file, so n files cover n - 1 intervals: 1201 files in 10 s are
    // 120 a second. Fewer than two files, or files that all share one time, give 0 instead of a
    // division by zero.
    filesPerSecond_ = inTime > 1 && span > 0 ? (inTime - 1) / span : 0;
    // Takes the larger of the growth of the kernel's own high-water mark and that of the sampled
    // size, and keeps the worst round.
    rssGrowthKb_ = std::max(rssGrowthKb_,
                            static_cast<double>(std::max(hwmEnd - hwmFirst, rssPeak - rssFirst)));
    std::printf("repeated capture (interval 1 ms, whole screen, %d s):\n", seconds);
    std::printf("  first file %.1f ms after the click; %zu files in time, %zu on disk, %zu whole\n",
                files.empty() ? -1.0 : msBetween(clicked, files.front().when), inTime, onDisk,
                whole);
    std::printf("  %.1f files/s (first to last file); F11 %s\n", filesPerSecond_,
                stopped ? "stopped it, window shown" : "did NOT show the window");
    std::printf(
        "  VmRSS %ld kB before, %ld kB at the first file, peak %ld kB after; VmHWM %ld -> "
        "%ld kB\n",
        rssBefore, rssFirst, rssPeak, hwmFirst, hwmEnd);
    if (whole != onDisk) std::printf("  FAULT: %zu files are not whole\n", onDisk - whole);
}

// The disk's own limit for repeated capture: a ready file of the screen's size written into
// new files in a loop, nothing captured or converted.
void Bench::writeFloor(int seconds) {
    e2e::TempFolder out;
    const std::size_t row = (static_cast<std::size_t>(kWidth) * 3 + 3) & ~std::size_t{3};
    // The same size as a whole-screen capture, 54 + 5760 * 1080 = 6,220,854 bytes, filled in
    // before the clock starts.
    const std::vector<char> data(54 + row * kHeight, 7);
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    long files = 0;
    while (Clock::now() < end) {
        // Each file is a new one, so creating and growing a file is part of the cost here as it is
        // in repeated capture.
        const std::string path = out.slash() + "floor_" + std::to_string(files);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file < 0 ||
            write(file, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
            close(file) != 0) {
            std::perror(path.c_str());
            return;
        }
        ++files;
    }
    // Divides by the time really taken, as the last file may finish after the planned end.
    writeFloor_ = files / (msBetween(start, Clock::now()) / 1000);
    std::printf("write floor (a ready %zu-byte file into new files, %d s): %.1f files/s\n",
                data.size(), seconds, writeFloor_);
}

void Bench::pairedRounds(int rounds, int seconds) {
    std::vector<double> grabRates, floorRates;
    for (int round = 0; round < rounds; ++round) {
        std::printf("-- round %d of %d\n", round + 1, rounds);
        // Even rounds start with the capture, odd ones with the write floor.
        if (round % 2 == 0) {
            repeatedCapture(seconds);
            writeFloor(seconds);
        } else {
            writeFloor(seconds);
            repeatedCapture(seconds);
        }
        grabRates.push_back(filesPerSecond_);
        floorRates.push_back(writeFloor_);
        // The ratio is formed within a round, where both rates met the same load: 60 against 75 in
        // a slow round and 120 against 150 in a fast one are both 0.80.
        if (writeFloor_ > 0) roundRatios_.push_back(filesPerSecond_ / writeFloor_);
    }
    // From here on the two fields hold medians over the rounds, and summary prints them as such.
    filesPerSecond_ = median(grabRates);
    writeFloor_ = median(floorRates);
}

// ffmpeg's x11grab as fast as it goes, once only reading (the null muxer) and once
// writing every frame as a BMP file into a folder, the same work as repeated capture.
void Bench::ffmpeg(int seconds) {
    // Without ffmpeg both of its figures stay at -1.
    if (system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        std::printf("ffmpeg x11grab: ffmpeg is not installed\n");
        return;
    }
    struct Run {
        const char* rate;
        bool files;
    };
    // The rate is only what ffmpeg is asked for. Files are written at two requested rates, and the
    // better result is kept.
    for (const Run run : {Run{"1000", false}, Run{"120", true}, Run{"1000", true}}) {
        e2e::TempFolder work, out;
        const std::string progress = work.slash() + "progress";
        // Passthrough stops ffmpeg from repeating or dropping frames to hold a constant rate, so
        // the count is of frames it really grabbed. The pointer is left out, and the progress goes
        // to a file that is read after the exit.
        std::vector<std::string> argv{"ffmpeg",
                                      "-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-nostdin",
                                      "-f",
                                      "x11grab",
                                      "-draw_mouse",
                                      "0",
                                      "-framerate",
                                      run.rate,
                                      "-video_size",
                                      std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                      "-i",
                                      session_.displayName() + ".0+0,0",
                                      "-t",
                                      std::to_string(seconds),
                                      "-fps_mode",
                                      "passthrough",
                                      "-progress",
                                      progress};
        if (run.files) {
            argv.insert(argv.end(), {"-c:v", "bmp", "-pix_fmt", "bgr24", "-f", "image2",
                                     out.slash() + "%06d.bmp"});
        } else {
            argv.insert(argv.end(), {"-f", "null", "-"});
        }
        const auto start = Clock::now();
        e2e::ChildProcess process(argv, {});
        // Allows 30 s beyond the recording for start-up and for writing what is left.
        process.waitForExit(seconds + 30);
        const double wall = msBetween(start, Clock::now()) / 1000;
        std::ifstream file(progress);
        std::string line;
        long frames = -1;
        while (std::getline(file, line)) {
            // ffmpeg adds a new block of progress lines again and again; the last frame count is
            // the final one.
            if (line.rfind("frame=", 0) == 0) frames = std::atol(line.c_str() + 6);
        }
        // Divides by the seconds of input, not by the wall time, which also holds ffmpeg's
        // start-up and finish.
        const double fps = frames > 0 ? frames / static_cast<double>(seconds) : 0;
        std::printf(
            "ffmpeg x11grab -framerate %s into %s: %ld frames in %d s of input (%.1f s "
            "wall) = %.1f frames/s\n",
            run.rate, run.files ? "BMP files" : "the null muxer", frames, seconds, wall, fps);
        if (run.files) {
            std::size_t whole = 0;
            const auto names = out.files();
            for (const auto& name : names) whole += wholeBmp(out.slash() + name, kWidth, kHeight);
            std::printf("  %zu files, %zu whole\n", names.size(), whole);
            ffmpegFps_ = std::max(ffmpegFps_, fps);
        } else {
            ffmpegReadFps_ = fps;
        }
    }
}

// Each try presses F9, drags out a region with the left button and times from the release to the
// file's arrival.
void Bench::regionLatency(int tries) {
    e2e::TempFolder home, out;
    writeSettings(home.path(), "Check1=0\nOp0=true\nP=" + out.slash() + "\nChOp=0\n");
    e2e::LinuxGrab grab;
    startGrab(grab, home.path());
    FileWatch watch(out.path());
    Display* display = session_.display();
    std::vector<double> latencies;
    int failed = 0, wrongSize = 0;
    for (int i = 0; i < tries; ++i) {
        // The start moves by 10 pixels a try and repeats after five: try 7 starts at 120,120. The
        // furthest region ends at 940,740, well inside the screen.
        const int x = 100 + 10 * (i % 5), y = 100 + 10 * (i % 5);
        input_.move(x, y);
        input_.key(XK_F9);
        // Leaves the program time to react to F9 before the button goes down.
        sleepMs(100);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        sleepMs(30);
        // Four moves of 200 by 150 pixels make it a real drag. The last one ends exactly 800 by
        // 600 from the start, the size checked below.
        for (int step = 1; step <= 4; ++step) {
            input_.move(x + 800 * step / 4, y + 600 * step / 4);
            sleepMs(30);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        const auto released = Clock::now();
        // The clock was read after the server had handled the release, so the wait covers only
        // what comes after it.
        const auto file = watch.next(5000);
        if (!file) {
            ++failed;
            continue;
        }
        latencies.push_back(msBetween(released, file->when));
        // A file of the wrong size is counted, but its latency stays in the median.
        if (!wholeBmp(out.slash() + file->name, 800, 600)) ++wrongSize;
        sleepMs(300);
    }
    grab.stop();
    regionMs_ = median(latencies);
    // With no successful try the figures are -1, as there is no smallest or largest value to read
    // from an empty list.
    std::printf(
        "left-button release to an 800x600 region file: median %.2f ms, min %.2f, max "
        "%.2f over %zu tries (%d without a file, %d not whole 800x600)\n",
        regionMs_, latencies.empty() ? -1 : *std::min_element(latencies.begin(), latencies.end()),
        latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end()),
        latencies.size(), failed, wrongSize);
}

void Bench::onceLatency(int tries) {
    e2e::TempFolder home, out;
    writeSettings(home.path(), "Check1=0\nOp0=true\nP=" + out.slash() + "\nChOp=0\n");
    e2e::LinuxGrab grab;
    startGrab(grab, home.path());
    FileWatch watch(out.path());
    std::vector<double> latencies;
    int failed = 0, wrongSize = 0;
    for (int i = 0; i < tries; ++i) {
        // The next click needs the main window on screen and active again after the last capture.
        // If that takes longer than 5 s the try goes on, and shows up as failed if no file comes.
        e2e::waitFor(5, [&] {
            return session_.isViewable(grab.mainWindow()) &&
                   session_.activeWindow() == grab.mainWindow();
        });
        sleepMs(200);
        Clock::time_point released;
        command2(grab, &released);
        // The limit has to cover the 2000 ms that pass before the capture, plus the capture
        // itself.
        const auto file = watch.next(6000);
        if (!file) {
            ++failed;
            continue;
        }
        // Takes off the fixed 2000 ms, which leaves the program's own share: a file 2012 ms after
        // the click counts as 12 ms.
        latencies.push_back(msBetween(released, file->when) - 2000);
        if (!wholeBmp(out.slash() + file->name, kWidth, kHeight)) ++wrongSize;
    }
    grab.stop();
    onceMs_ = median(latencies);
    std::printf(
        "Command2 click to the once file, less 2000 ms: median %.2f ms, min %.2f, max "
        "%.2f over %zu tries (%d without a file, %d not whole)\n",
        onceMs_, latencies.empty() ? -1 : *std::min_element(latencies.begin(), latencies.end()),
        latencies.empty() ? -1 : *std::max_element(latencies.begin(), latencies.end()),
        latencies.size(), failed, wrongSize);
}

// Totals since each thread began, so a single reading says little; idleWhile subtracts two of
// them.
struct ProcessCost {
    double cpuSeconds = 0;
    long switches = 0;
    std::map<std::string, long> switchesByThread;
};

// CPU time (nanoseconds from schedstat, finer than utime+stime ticks) and context switches of
// every thread of the process.
ProcessCost costOf(pid_t pid) {
    ProcessCost cost;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With the error code a process that has gone gives an empty walk and zero cost instead of an
    // exception. Only threads alive at this moment are counted.
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        double nanoseconds = 0;
        // The first number in schedstat is the time spent on a CPU; the rest of the line is
        // ignored.
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        cost.cpuSeconds += nanoseconds / 1e9;
        std::ifstream status(task.path() / "status");
        std::string line, name;
        long switches = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) name = line.substr(6);
            // Matches both the voluntary and the nonvoluntary line, and the two are added.
            if (line.find("ctxt_switches:") != std::string::npos) {
                switches += std::atol(line.c_str() + line.find(':') + 1);
            }
        }
        cost.switches += switches;
        // Threads may share a name, so the thread id is added to keep their entries apart.
        cost.switchesByThread[name + "/" + task.path().filename().string()] = switches;
    }
    return cost;
}

// utime + stime of the whole process in seconds, as /proc/PID/stat gives it.
double statSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The second field is the command name in parentheses, which may itself hold blanks or
    // parentheses. Reading starts two characters after the last one, at field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // i is the field's number as counted in the stat line: 14 is utime and 15 is stime.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atol(field.c_str());
    }
    // The kernel counts in clock ticks: 250 ticks at 100 a second are 2.5 s.
    return static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
}

// Reads the totals, sleeps and reads them again; the differences are the cost. The results go out
// through pointers, so one method serves both the background and the active case.
void Bench::idleWhile(pid_t pid, int seconds, const char* what, double* percent, double* wakeups) {
    const ProcessCost before = costOf(pid);
    const double statBefore = statSeconds(pid);
    sleepMs(seconds * 1000);
    const ProcessCost after = costOf(pid);
    // 0.03 s of CPU in 60 s come out as 0.05 %.
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    *percent = 100 * cpu / seconds;
    *wakeups = static_cast<double>(after.switches - before.switches) / seconds;
    // The utime+stime figure is a coarser cross-check from another counter; in a short or very
    // quiet run it can show 0.00 while the finer one does not.
    std::printf(
        "idle %d s, %s: %.4f s CPU = %.4f %% (utime+stime %.2f s); %.2f context "
        "switches/s\n",
        seconds, what, cpu, *percent, statSeconds(pid) - statBefore, *wakeups);
    std::string threads;
    for (const auto& [name, switches] : after.switchesByThread) {
        // A thread that started during the sleep has no earlier entry, so all its switches count.
        const auto was = before.switchesByThread.find(name);
        threads +=
            " " + name + " " +
            std::to_string(switches - (was == before.switchesByThread.end() ? 0 : was->second));
    }
    std::printf("  switches by thread:%s\n", threads.c_str());
}

// Idle with the keyboard hook installed: first in the background, another window active as
// when the user works elsewhere, then with its own window active: the caret in the focused
// field blinks for the first seconds after the activation, then rests.
void Bench::idle(int seconds) {
    e2e::TempFolder home, out;
    writeSettings(home.path(), "Check1=0\nOp0=true\nP=" + out.slash() + "\nChOp=0\n");
    e2e::LinuxGrab grab;
    startGrab(grab, home.path());
    Display* display = session_.display();
    // A plain window of this bench's own takes the focus, so the program is truly in the
    // background.
    const Window other = XCreateSimpleWindow(display, session_.root(), 0, 0, 300, 200, 0, 0, 0);
    XStoreName(display, other, "another window");
    XMapWindow(display, other);
    XSync(display, False);
    // The window must be on screen before it can be made active.
    e2e::waitFor(5, [&] { return session_.isViewable(other); });
    session_.activate(other);
    e2e::waitFor(5, [&] { return session_.activeWindow() == other; });
    // Parks the pointer near the bottom right corner, where it stays for both measurements.
    input_.move(kWidth - 10, kHeight - 10);
    // Lets the work caused by the change of focus die down before the first reading.
    sleepMs(1000);
    idleWhile(grab.pid(), seconds, "in the background", &idlePercent_, &idleWakeups_);
    session_.activate(grab.mainWindow());
    e2e::waitFor(5, [&] { return session_.activeWindow() == grab.mainWindow(); });
    sleepMs(1000);
    idleWhile(grab.pid(), seconds, "its window active", &idleActivePercent_, &idleActiveWakeups_);
    // The other window is kept until the program has stopped, so its removal causes no focus
    // change in either measurement.
    grab.stop();
    XDestroyWindow(display, other);
    XSync(display, False);
}

// Rates should reach their goal, so 1 or more is good; memory, latency and idle CPU should stay
// under theirs, so 1 or less is good. A figure of -1 was not measured, and its ratio means
// nothing.
void Bench::summary() const {
    std::printf("\n== figures\n");
    std::printf(
        "repeated capture   %8.1f files/s   / goal 120 = %.2f   / ffmpeg into BMP files "
        "%.1f fps = %.2f   (ffmpeg only reading: %.1f fps)\n",
        filesPerSecond_, filesPerSecond_ / 120, ffmpegFps_,
        ffmpegFps_ > 0 ? filesPerSecond_ / ffmpegFps_ : 0, ffmpegReadFps_);
    // The smallest and largest ratio are read directly from the list, so it must not be empty.
    if (!roundRatios_.empty()) {
        std::printf(
            "repeated / write floor, paired rounds: median %.2f (goal >= 0.95), range %.2f-%.2f, "
            "%zu rounds; medians %.1f / %.1f files/s\n",
            median(roundRatios_), *std::min_element(roundRatios_.begin(), roundRatios_.end()),
            *std::max_element(roundRatios_.begin(), roundRatios_.end()), roundRatios_.size(),
            filesPerSecond_, writeFloor_);
    }
    std::printf("RSS growth         %8.0f kB        / goal 1024 kB = %.2f\n", rssGrowthKb_,
                rssGrowthKb_ / 1024);
    std::printf("release to file    %8.2f ms        / goal 15 ms = %.2f\n", regionMs_,
                regionMs_ / 15);
    std::printf("click to once file %8.2f ms        / goal 15 ms = %.2f\n", onceMs_, onceMs_ / 15);
    std::printf(
        "idle CPU           %8.4f %%         / goal 0.1 %% = %.2f   (%.2f wakeups/s; "
        "window active: %.4f %% = %.2f, %.2f wakeups/s)\n",
        idlePercent_, idlePercent_ / 0.1, idleWakeups_, idleActivePercent_,
        idleActivePercent_ / 0.1, idleActiveWakeups_);
}

// The loop stops one short of the end, so a name always has a value after it; a name given last is
// ignored and the fallback is used. A value that is not a number reads as 0.
int argument(int argc, char** argv, const std::string& name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] == name) return std::atoi(argv[i + 1]);
    }
    return fallback;
}

// Each argument is compared as text with the whole name, and the flag may stand anywhere after the
// program's name.
bool flag(int argc, char** argv, const std::string& name) {
    return std::find(argv + 1, argv + argc, name) != argv + argc;
}

}  // namespace

int main(int argc, char** argv) {
    // Each figure as soon as it is measured, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argument(argc, argv, "--seconds", 10);
    // An odd number of tries makes the median one real measurement, the 11th of 21, as long as
    // each try gives a file.
    const int tries = argument(argc, argv, "--tries", 21);
    const int rounds = argument(argc, argv, "--rounds", 5);
    const int idleSeconds = argument(argc, argv, "--idle-seconds", 60);
    try {
        // Starts the X session, so this comes before all measurements; a failure it throws is
        // reported below and gives exit code 1.
        Bench bench;
        bench.pairedRounds(rounds, seconds);
        // With this flag only the paired rounds are run, and the other figures in the summary stay
        // at -1.
        if (!flag(argc, argv, "--repeated-only")) {
            bench.ffmpeg(seconds);
            bench.regionLatency(tries);
            bench.onceLatency(tries);
            bench.idle(idleSeconds);
        }
        bench.summary();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "grab_process_bench: %s\n", failure.what());
        return 1;
    }
    return 0;
}
