// A picture at an output's own device pixels over a Qt window. Qt 6.4 draws a window at the
// output's whole-number scale (2 for 1.5), which the compositor then resamples to the
// output: a one-pixel line lands between pixels and a picture of the screen comes out
// blurred. A subsurface holding a buffer of the output's device size, shown at the window's
// logical size, is drawn pixel for pixel. It takes no input, so the pointer and the keys
// stay with Qt's window.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

class QWindow;
struct wl_buffer;
struct wl_surface;
struct wl_subsurface;
struct wp_viewport;

namespace wayland {

class QtConnectionGlobals;

class DeviceSurface {
  public:
    // Over window's shown surface, pixels big, shown logical big; nothing when the
    // compositor or Qt offers no way to.
    static std::unique_ptr<DeviceSurface> over(QWindow& window, QSize pixels, QSize logical);
    ~DeviceSurface();
    DeviceSurface(const DeviceSurface&) = delete;
    DeviceSurface& operator=(const DeviceSurface&) = delete;

    // A picture to paint the next frame into, in device pixels; its old content is stale.
    QImage& canvas();
    // Shows what was painted into canvas().
    void present();

  private:
    struct Buffer;
    DeviceSurface(QtConnectionGlobals& globals, wl_surface* parent, QSize pixels, QSize logical);
    Buffer& freeBuffer();

    QtConnectionGlobals& globals_;
    QSize pixels_;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
    Buffer* painting_ = nullptr;
    std::uint64_t presentations_ = 0;
};

}  // namespace wayland
