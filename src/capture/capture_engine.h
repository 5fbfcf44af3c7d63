// Copies screen pixels into pictures and saves them as numbered BMP files in the save folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capture/picture.h"
#include "capture/screen_source.h"
#include "forms/runtime.h"

namespace capture {

class D3DCapture;

class CaptureEngine {
public:
    CaptureEngine(forms::Runtime& runtime, ScreenSource& screen, D3DCapture& d3dCapture,
                  std::function<std::string()> saveFolder);

    // Source of automatic capture: 0 whole screen, 1 active window with its frame,
    // 2 inside of the active window, 3 front buffer. Set by the Op buttons.
    std::int16_t CaptureMode = 0;
    // Number in the name of the last capture file of this run; 0 at start.
    std::int32_t CaptureCount = 0;

    // A rectangle of a window (or of the whole screen through the desktop window), through
    // the DC that CaptureMode selects. The picture lives in the engine until the next capture;
    // nullptr when there is nothing to copy (mode 3, empty rectangle).
    const Picture* CaptureWindow(forms::NativeHandle hWndSrc, int LeftSrc, int TopSrc,
                                 int WidthSrc, int HeightSrc);
    // The picture automatic capture takes by CaptureMode; in mode 3 the front-buffer file is
    // written here and the result is nullptr.
    const Picture* CaptureByMode();
    // Raises CaptureCount and writes the picture whole as the next free capture file; never
    // replaces a file. Fails (forms::Failure) when nothing was written; CaptureCount has
    // risen all the same. Does nothing in mode 3.
    void SaveP(const Picture* PictureTosave);

    // The save folder followed by "Vorlik_Cap_<number>.bmp".
    std::string captureFileName(std::int32_t number) const;
    // The file named by CaptureCount.
    std::string lastFileName() const { return captureFileName(CaptureCount); }

private:
    forms::Runtime& runtime_;
    ScreenSource& screen_;
    D3DCapture& d3dCapture_;
    std::function<std::string()> saveFolder_;
    Picture picture_;
};

}  // namespace capture
