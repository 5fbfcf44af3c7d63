// Copies read the virtual screen at the DC's origin; what lies off it is black.
#include "fakes/fake_screen.h"

#include "forms/failure.h"

namespace fakes {

capture::WindowRect FakeScreen::windowRect(forms::NativeHandle window) {
    if (window == kDesktop) return {0, 0, width, height};
    auto it = windows.find(window);
    // An unknown handle gets a default rectangle here, whereas copy throws for it.
    return it == windows.end() ? capture::WindowRect{} : it->second.outer;
}

void FakeScreen::copy(forms::NativeHandle window, capture::DcKind dc, int left, int top, int w,
                      int h, capture::Picture& picture) {
    // Recorded ahead of the failure checks, so copies also lists the attempts that threw.
    copies.push_back({window, dc, left, top, w, h});
    if (failCopy) throw forms::Failure("the screen cannot be read");
    int originX = 0, originY = 0;
    if (window != kDesktop) {
        auto it = windows.find(window);
        if (it == windows.end()) throw forms::Failure("the window is gone");
        const Window& found = it->second;
        // left and top count from the frame's corner for a window DC and from the client corner
        // otherwise. With outer.left 100 and client.x 108, left 5 reads from screen column 105 or
        // 113. The desktop keeps the origin 0, 0.
        originX = dc == capture::DcKind::Window ? found.outer.left : found.client.x;
        originY = dc == capture::DcKind::Window ? found.outer.top : found.client.y;
    }
    picture.resize(w, h);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int sx = originX + left + x, sy = originY + top + y;
            // Tested per pixel, so a window partly off the screen still yields a picture of the
            // full size asked for.
            const bool on = sx >= 0 && sy >= 0 && sx < width && sy < height;
            picture.setPixel(x, y, on ? pixelAt(sx, sy) : 0);
        }
    }
}

}  // namespace fakes
