// Copies screen pixels into pictures and saves them as numbered BMP files in the save folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_writer.h"
#include "capture/file_store.h"
#include "capture/picture.h"
#include "capture/screen_source.h"
#include "forms/runtime.h"

namespace capture {

class D3DCapture;

// How a capture ended: the number in its file name (or the one it would have had, when it
// failed before a name was built) and whether that file was written.
struct SaveOutcome {
    std::int64_t number = 0;
    bool written = true;
};

// Whether a file must be on the disk itself before it is named: single captures are, so a
// power loss cannot leave an empty file under their name; repeated ones keep their pace.
enum class Durability { Cached, Synced };

class CaptureEngine {
  public:
    CaptureEngine(forms::Runtime& runtime, ScreenSource& screen, D3DCapture& d3dCapture,
                  FileStore& files, std::function<std::string()> saveFolder);

    // Source of automatic capture: 0 whole screen, 1 active window with its frame,
    // 2 inside of the active window, 3 front buffer. Set by the Op buttons.
    std::int16_t CaptureMode = 0;
    // Number in the name of the last capture file of this run; 0 at start.
    std::int32_t CaptureCount = 0;

    // A rectangle of a window (or of the whole screen through the desktop window), through
    // the DC that CaptureMode selects. The picture lives in the engine until the next capture;
    // nullptr when there is nothing to copy (mode 3, an empty rectangle, a window or screen
    // that cannot be read, a size no BMP file holds), and SaveP then fails with the reason.
    const Picture* CaptureWindow(forms::NativeHandle hWndSrc, int LeftSrc, int TopSrc, int WidthSrc,
                                 int HeightSrc);
    // The picture automatic capture takes by CaptureMode; in mode 3 the front-buffer file is
    // written here (CaptureCount risen, taken names skipped) and the result is nullptr.
    const Picture* CaptureByMode();
    // Raises CaptureCount, encodes the picture here and queues its write as the next free
    // capture file, waiting while two files are in flight. The writer never replaces a file:
    // a taken name moves on to the next number. done runs on the user-interface thread when
    // the write has ended; its result names the file really written, and CaptureCount has
    // caught up with that number by then. Fails (forms::Failure) before anything is queued
    // when there is no picture (CaptureCount has risen all the same) or the number would pass
    // 2147483647. Does nothing in mode 3. True when a write was queued and done will run.
    bool SaveP(const Picture* PictureTosave, SaveDone done = {},
               Durability durability = Durability::Synced);
    // The region selection's copy: a rectangle of the screen through the desktop window and
    // the whole-screen DC, whatever CaptureMode; nullptr as for CaptureWindow.
    const Picture* CaptureScreenRect(int LeftSrc, int TopSrc, int WidthSrc, int HeightSrc);
    // SaveP for the region selection: counts and writes in every CaptureMode, mode 3 included.
    void SaveSelection(const Picture* PictureTosave, SaveDone done = {});

    // Whether a save now would start at once, without waiting for the writer.
    bool writerHasRoom();
    // Waits for every queued write and delivers its result, here and now.
    void finishWrites();
    // Runs then once no write is in flight (at once when none is).
    void afterWrites(std::function<void()> then);
    // Runs then once every write queued so far has ended (at once when none is in flight);
    // writes queued later do not hold it back.
    void afterQueuedWrites(std::function<void()> then);
    // How the latest capture whose end is known here ended, in the order the captures were
    // taken: a write still in flight does not count yet, and an older one's result arriving
    // after a newer capture failed does not replace it. Before any capture: number 0.
    const SaveOutcome& lastOutcome() const { return lastOutcome_; }

    // The save folder followed by "Vorlik_Cap_<number>.bmp".
    std::string captureFileName(std::int32_t number) const;
    // The file named by CaptureCount.
    std::string lastFileName() const { return captureFileName(CaptureCount); }

  private:
    const Picture* copy(forms::NativeHandle window, DcKind dc, int left, int top, int width,
                        int height);
    const Picture* pictureByMode();
    void save(const Picture* picture, SaveDone done, Durability durability);
    // Raises CaptureCount and names the file; fails when the number would overflow.
    std::string nextFileName();
    // A capture that failed before anything was queued; countBefore is CaptureCount before it.
    void failedBeforeQueued(std::int32_t countBefore);
    void ended(const SaveOutcome& outcome, std::uint64_t capture);
    void runQueuedWaiters();

    forms::Runtime& runtime_;
    ScreenSource& screen_;
    D3DCapture& d3dCapture_;
    std::function<std::string()> saveFolder_;
    CaptureWriter writer_;
    Picture picture_;
    std::string unreadable_;  // why the last copy gave no picture
    std::uint64_t capturesTaken_ = 0;      // every capture counts, in the order taken
    std::uint64_t outcomeCapture_ = 0;     // which of them lastOutcome_ tells of
    SaveOutcome lastOutcome_;
    std::uint64_t writesQueued_ = 0;
    std::uint64_t writesEnded_ = 0;
    // Each waits for the number of writes that had been queued when it came.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> queuedWaiters_;
};

}  // namespace capture
