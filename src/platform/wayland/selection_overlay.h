// The selection on Wayland: one borderless full-screen window per output showing the desktop
// as it was when the selection began, with the outline's edges drawn into it. Clients cannot
// place windows of their own here, so the outline's edge forms are painted, not shown.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture/picture.h"
#include "platform/wayland/output_layout.h"

namespace wayland {

struct OutputPicture {
    std::string name;
    PixelRect rect;  // in desktop pixels
};

class DeviceSurface;
class SelectionOverlay;

class OverlayWindow : public QWidget {
  public:
    OverlayWindow(SelectionOverlay& overlay, PixelRect rect, QImage picture);
    ~OverlayWindow() override;

    // Shown full screen on its output, in the output's own device pixels where Qt draws at
    // another scale and the compositor offers a way to.
    void showOnOutput();
    // Draws the picture, the status and the edges again, from the event loop.
    void redraw();

    const PixelRect& rect() const { return rect_; }
    // The output it covers, in logical units of the layout.
    QRect logicalPlace() const;
    // A place in this window, in its logical units, in desktop pixels.
    QPoint toDesktop(QPointF local) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void forward(QMouseEvent* event, std::uint32_t message);
    qreal devicePerLogical() const;
    // The whole overlay, with painter in the output's device pixels.
    void paintInDevicePixels(QPainter& painter);
    void presentDevicePixels();

    SelectionOverlay& overlay_;
    PixelRect rect_;
    QImage picture_;
    std::unique_ptr<DeviceSurface> deviceSurface_;
    bool presentPending_ = false;
};

class SelectionOverlay {
  public:
    // A pointer event in desktop pixels: the mouse message, the point, the modifiers held.
    using MouseHandler =
        std::function<void(std::uint32_t message, int x, int y, Qt::KeyboardModifiers)>;

    explicit SelectionOverlay(MouseHandler onMouse) : onMouse_(std::move(onMouse)) {}
    ~SelectionOverlay();

    // Covers every output with its part of desktop.
    void show(const capture::Picture& desktop, const std::vector<OutputPicture>& outputs);
    // Takes the windows off the screen; they are destroyed by dropHidden() or the next show.
    void hide();
    // Destroying full-screen windows takes about a millisecond (their pictures and buffers),
    // which the capture of a finished selection need not wait for.
    void dropHidden() { hidden_.clear(); }
    bool shown() const { return !windows_.empty(); }
    // The window over this point of the layout (logical units), if any.
    const OverlayWindow* windowAt(QPointF logical) const;

    // An edge of the outline, in desktop pixels; edges are told apart by key.
    void setEdge(const void* key, PixelRect rect, QColor colour, bool visible);
    void removeEdge(const void* key);

    void paintEdges(QPainter& painter, const PixelRect& window) const;
    // The main window's status line, shown in a corner of each output: the main window
    // itself is under the overlay.
    void setStatusText(std::function<std::string()> text) { statusText_ = std::move(text); }
    void paintStatus(QPainter& painter) const;
    void mouse(std::uint32_t message, int x, int y, Qt::KeyboardModifiers modifiers) {
        onMouse_(message, x, y, modifiers);
    }

  private:
    struct Edge {
        PixelRect rect;
        QColor colour;
        bool visible = false;
    };
    void repaint();

    MouseHandler onMouse_;
    std::function<std::string()> statusText_;
    std::vector<std::unique_ptr<OverlayWindow>> windows_;
    std::vector<std::unique_ptr<OverlayWindow>> hidden_;
    std::map<const void*, Edge> edges_;
};

}  // namespace wayland
