// Sizes and origins by capture source, numbering, and the save that never overwrites.
#include "capture/capture_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "capture/bmp_encoder.h"
#include "capture/capture_file_name.h"
#include "capture/d3d_capture.h"
#include "forms/failure.h"

namespace capture {

namespace {

// The nearest whole number, an exact half going to the even neighbour.
std::int64_t roundHalfEven(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 9.0e15) {
        throw forms::Failure("screen measure out of range");
    }
    const double below = std::floor(value);
    const double fraction = value - below;
    auto whole = static_cast<std::int64_t>(below);
    if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
    return whole;
}

// The part of a that lies in b; empty (right <= left or bottom <= top) when none does.
WindowRect intersection(const WindowRect& a, const WindowRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

int toInt(std::int64_t value) {
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        throw forms::Failure("screen measure out of range");
    }
    return static_cast<int>(value);
}

// Twips to pixels as whole numbers: both rounded, then divided without remainder.
int screenPixels(double twips, double twipsPerPixel) {
    const std::int64_t divisor = roundHalfEven(twipsPerPixel);
    if (divisor == 0) throw forms::Failure("division by zero");
    return toInt(roundHalfEven(twips) / divisor);
}

}  // namespace

CaptureEngine::CaptureEngine(forms::Runtime& runtime, ScreenSource& screen, D3DCapture& d3dCapture,
                             FileStore& files, std::function<std::string()> saveFolder)
    : runtime_(runtime),
      screen_(screen),
      d3dCapture_(d3dCapture),
      saveFolder_(std::move(saveFolder)),
      writer_(runtime, files) {}

const Picture* CaptureEngine::CaptureWindow(forms::NativeHandle hWndSrc, int LeftSrc, int TopSrc,
                                            int WidthSrc, int HeightSrc) {
    switch (CaptureMode) {
        case 0:
        case 2:
            return copy(hWndSrc, DcKind::Client, LeftSrc, TopSrc, WidthSrc, HeightSrc);
        case 1:
            return copy(hWndSrc, DcKind::Window, LeftSrc, TopSrc, WidthSrc, HeightSrc);
        default:
            unreadable_ = "no device context in this capture mode";
            return nullptr;
    }
}

const Picture* CaptureEngine::CaptureScreenRect(int LeftSrc, int TopSrc, int WidthSrc,
                                                int HeightSrc) {
    try {
        return copy(screen_.desktopWindow(), DcKind::Client, LeftSrc, TopSrc, WidthSrc, HeightSrc);
    } catch (...) {
        failedBeforeQueued(CaptureCount);
        throw;
    }
}

const Picture* CaptureEngine::copy(forms::NativeHandle window, DcKind dc, int left, int top,
                                   int width, int height) {
    unreadable_.clear();
    if (width <= 0 || height <= 0) {
        unreadable_ = "nothing to capture: the rectangle is empty";
        return nullptr;
    }
    try {
        bmpFileSize(width, height);
        screen_.copy(window, dc, left, top, width, height, picture_);
    } catch (const std::exception& failure) {
        unreadable_ = failure.what();
        return nullptr;
    }
    return &picture_;
}

const Picture* CaptureEngine::CaptureByMode() {
    // The front buffer's file is written here, in number order after what the writer holds.
    if (CaptureMode == 3) finishWrites();
    const std::int32_t countBefore = CaptureCount;
    try {
        const Picture* picture = pictureByMode();
        if (CaptureMode == 3) ended({CaptureCount, true}, ++capturesTaken_);
        return picture;
    } catch (...) {
        failedBeforeQueued(countBefore);
        throw;
    }
}

const Picture* CaptureEngine::pictureByMode() {
    switch (CaptureMode) {
        case 0: {
            // The screen's size counts the primary monitor alone; it is read at its origin.
            const WindowRect primary = screen_.primaryMonitor();
            return CaptureWindow(
                screen_.desktopWindow(), primary.left, primary.top,
                screenPixels(runtime_.screenWidthTwips(), runtime_.twipsPerPixelX()),
                screenPixels(runtime_.screenHeightTwips(), runtime_.twipsPerPixelY()));
        }
        case 1:
        case 2: {
            const forms::NativeHandle window = screen_.foregroundWindow();
            const WindowRect rect = screen_.windowRect(window);
            // Only the window's pixels on a monitor are real. Any program can make a window
            // far larger than the screen the active one, and copying all of it cost seconds
            // and gigabytes at every tick. The client DC of mode 2 is cut the same way.
            const WindowRect shown = intersection(rect, screen_.virtualScreen());
            return CaptureWindow(window, toInt(std::int64_t{shown.left} - rect.left),
                                 toInt(std::int64_t{shown.top} - rect.top),
                                 toInt(std::int64_t{shown.right} - shown.left),
                                 toInt(std::int64_t{shown.bottom} - shown.top));
        }
        case 3:
            d3dCapture_.CapScr(nextFileName(), [this] { return nextFileName(); });
            return nullptr;
        default:
            return CaptureWindow(0, 0, 0, 0, 0);
    }
}

bool CaptureEngine::SaveP(const Picture* PictureTosave, SaveDone done, Durability durability) {
    if (CaptureMode == 3) return false;
    save(PictureTosave, std::move(done), durability);
    return true;
}

void CaptureEngine::SaveSelection(const Picture* PictureTosave, SaveDone done) {
    save(PictureTosave, std::move(done), Durability::Synced);
}

void CaptureEngine::save(const Picture* picture, SaveDone done, Durability durability) {
    const std::int32_t countBefore = CaptureCount;
    WriteJob job;
    std::size_t size = 0;
    try {
        nextFileName();
        if (!picture || picture->empty()) {
            throw forms::Failure(unreadable_.empty() ? "no picture to save" : unreadable_);
        }
        size = bmpFileSize(picture->width(), picture->height());
        job.folder = saveFolder_();
        job.bytes = writer_.takeBuffer(true);
    } catch (...) {
        failedBeforeQueued(countBefore);
        throw;
    }
    job.number = CaptureCount;
    job.durable = durability == Durability::Synced;
    job.done = [this, capture = ++capturesTaken_, done = std::move(done)](const SaveResult& result) {
        CaptureCount = std::max(CaptureCount, result.number);
        ++writesEnded_;
        ended({result.number, result.written}, capture);
        if (done) done(result);
        runQueuedWaiters();
    };
    // Encoded here while the writer already writes the parts that are done.
    try {
        writer_.submit(std::move(job), size, [picture](FileBytes& file, const BytesReady& ready) {
            BmpEncoder::encode(*picture, file, ready);
        });
    } catch (...) {
        failedBeforeQueued(countBefore);
        throw;
    }
    ++writesQueued_;
}

void CaptureEngine::failedBeforeQueued(std::int32_t countBefore) {
    // The name the capture tried, or the next one where it failed before naming a file.
    const std::int64_t number =
        CaptureCount != countBefore ? std::int64_t{CaptureCount} : std::int64_t{countBefore} + 1;
    ended({number, false}, ++capturesTaken_);
}

void CaptureEngine::ended(const SaveOutcome& outcome, std::uint64_t capture) {
    if (capture < outcomeCapture_) return;
    outcomeCapture_ = capture;
    lastOutcome_ = outcome;
}

void CaptureEngine::afterQueuedWrites(std::function<void()> then) {
    if (writesEnded_ == writesQueued_) {
        then();
        return;
    }
    queuedWaiters_.emplace_back(writesQueued_, std::move(then));
}

void CaptureEngine::runQueuedWaiters() {
    std::vector<std::function<void()>> ready;
    std::erase_if(queuedWaiters_, [&](auto& waiter) {
        if (waiter.first > writesEnded_) return false;
        ready.push_back(std::move(waiter.second));
        return true;
    });
    for (auto& then : ready) then();
}

bool CaptureEngine::writerHasRoom() { return writer_.hasRoom(); }

void CaptureEngine::finishWrites() { writer_.finish(); }

void CaptureEngine::afterWrites(std::function<void()> then) { writer_.whenIdle(std::move(then)); }

std::string CaptureEngine::nextFileName() {
    if (CaptureCount == std::numeric_limits<std::int32_t>::max()) {
        throw forms::Failure("the capture number cannot pass 2147483647");
    }
    ++CaptureCount;
    return lastFileName();
}

std::string CaptureEngine::captureFileName(std::int32_t number) const {
    return captureFilePath(saveFolder_(), number);
}

}  // namespace capture
