/*
 * Covers the outputs with windows that paint a still of the desktop, and turns pointer events into
 * mouse messages in desktop pixels. SelectionOverlay owns the windows, and each window refers back
 * to it for the status, the edges and the mouse handler. A change of an edge goes through
 * repaint() to redraw(), and both ways of drawing, Qt's paintEvent() and the device surface, end
 * in paintInDevicePixels(). Three measures meet here: desktop pixels across all outputs, device
 * pixels within one output, and Qt's logical units, so a value must be converted before it passes
 * from one to another.
 */
#include "platform/wayland/selection_overlay.h"

#include "platform/wayland/device_surface.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace wayland {

namespace {

constexpr std::uint32_t WmMouseMove = 0x200;

// Gives 0 for a button without a message of its own; forward() drops that, so such buttons never
// reach the handler.
std::uint32_t buttonMessage(Qt::MouseButton button, bool press) {
    switch (button) {
        case Qt::LeftButton:
            return press ? 0x201 : 0x202;
        case Qt::RightButton:
            return press ? 0x204 : 0x205;
        case Qt::MiddleButton:
            return press ? 0x207 : 0x208;
        default:
            return 0;
    }
}

// Copies rect out of the desktop. What lies past the desktop's right or bottom edge turns black
// instead of being read: with a desktop 1920 wide and a rect of width 100 at x 1900, columns 20 to
// 99 are black.
QImage imageOf(const capture::Picture& desktop, const PixelRect& rect) {
    QImage image(rect.width, rect.height, QImage::Format_RGB32);
    for (int y = 0; y < rect.height; ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const int row = rect.y + y;
        for (int x = 0; x < rect.width; ++x) {
            const int column = rect.x + x;
            const bool inside = row < desktop.height() && column < desktop.width();
            // Format_RGB32 wants its unused top byte to be 0xFF.
            to[x] = 0xFF000000u | (inside ? desktop.pixel(column, row) : 0u);
        }
    }
    return image;
}

// Looks by name first. A name Qt does not know falls back to the screen at the same index, which
// fits only when both lists run in the same order, and past the end of the list to the primary
// screen.
QScreen* screenNamed(const std::string& name, std::size_t index) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen->name().toStdString() == name) return screen;
    }
    return index < static_cast<std::size_t>(screens.size()) ? screens[static_cast<int>(index)]
                                                             : QGuiApplication::primaryScreen();
}

}  // namespace

OverlayWindow::OverlayWindow(SelectionOverlay& overlay, PixelRect rect, QImage picture)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      overlay_(overlay),
      rect_(rect),
      picture_(std::move(picture)) {
    // The paint covers the whole window, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("grab selection"));
}

// Defined here because deleting deviceSurface_ needs the complete DeviceSurface, which the header
// only declares.
OverlayWindow::~OverlayWindow() = default;

// Measured from the widths, not taken from Qt, whose ratio can differ from the output's: 2560
// pixels over 2048 logical units give 1.25. Without a screen there is no width to divide by, and
// Qt's ratio has to do.
qreal OverlayWindow::devicePerLogical() const {
    const QRect place = logicalPlace();
    return place.width() > 0 ? qreal(rect_.width) / place.width() : devicePixelRatioF();
}

void OverlayWindow::showOnOutput() {
    // Comes first because windowHandle() is null until the widget has a native window.
    showFullScreen();
    const QSize logical = logicalPlace().size();
    const QSize pixels(rect_.width, rect_.height);
    // Where Qt draws at the output's own scale its frames are already exact.
    const qreal ratio = devicePixelRatioF();
    // For 2560x1440 pixels over 2048x1152 units, a ratio of 1.25 matches and Qt's frames will do;
    // a ratio of 2 gives 4096x2304 and leads on to the device surface.
    if (qRound(logical.width() * ratio) == pixels.width() &&
        qRound(logical.height() * ratio) == pixels.height()) {
        return;
    }
    // If no surface comes of this, deviceSurface_ stays null and paintEvent() goes on drawing the
    // overlay, scaled by Qt.
    if (QWindow* window = windowHandle()) {
        deviceSurface_ = DeviceSurface::over(*window, pixels, logical);
    }
    if (deviceSurface_) presentDevicePixels();
}

void OverlayWindow::redraw() {
    if (!deviceSurface_) {
        update();
        return;
    }
    // Like update(): once, from the event loop, when the edges and the status have all moved.
    if (presentPending_) return;
    // Further calls return early until the queued one runs. It clears the flag before drawing, so
    // a change made after that queues a new frame.
    presentPending_ = true;
    // Passing this as the context makes Qt drop the queued call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            presentPending_ = false;
            presentDevicePixels();
        },
        Qt::QueuedConnection);
}

// Needs deviceSurface_; both callers see to that.
void OverlayWindow::presentDevicePixels() {
    QPainter painter(&deviceSurface_->canvas());
    paintInDevicePixels(painter);
    // The painter has to finish with the canvas before the frame is handed over.
    painter.end();
    deviceSurface_->present();
}

// Expects a painter whose unit is one device pixel. The order matters: the picture covers
// everything, and the edges come last so that they lie over the status too.
void OverlayWindow::paintInDevicePixels(QPainter& painter) {
    painter.drawImage(QPointF(0, 0), picture_);
    painter.save();
    const qreal ratio = devicePerLogical();
    // The status is laid out in logical units, so its text keeps its usual size: at 1.25 the
    // margin of 8 becomes 10 pixels.
    painter.scale(ratio, ratio);
    overlay_.paintStatus(painter);
    painter.restore();
    // The outline is one device pixel wide at any scale.
    overlay_.paintEdges(painter, rect_);
}

void OverlayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covered by the device surface, Qt's own frame shows nothing.
    if (deviceSurface_) {
        painter.fillRect(QWidget::rect(), Qt::black);
        return;
    }
    const qreal ratio = devicePerLogical();
    // Qt's painter counts in logical units. Shrinking by the ratio makes one unit a device pixel,
    // so a picture 2560 wide fills 2048 units at 1.25.
    painter.scale(1 / ratio, 1 / ratio);
    paintInDevicePixels(painter);
}

// Empty when the window has no screen; the callers that divide by its size check for that.
QRect OverlayWindow::logicalPlace() const {
    return screen() ? screen()->geometry() : QRect();
}

QPoint OverlayWindow::toDesktop(QPointF local) const {
    const QRect place = logicalPlace();
    // The output's own pixels per logical unit, fractional scales included.
    const qreal ratioX = place.width() > 0 ? qreal(rect_.width) / place.width() : devicePixelRatioF();
    const qreal ratioY = place.height() > 0 ? qreal(rect_.height) / place.height() : devicePixelRatioF();
    // With rect_.x 1920 and a ratio of 1.25, a local x of 100.5 gives 125.625, so 2045. Rounding
    // down, not towards zero, keeps places left of the window apart from its first column: -0.5
    // becomes -1.
    return {rect_.x + static_cast<int>(std::floor(local.x() * ratioX)),
            rect_.y + static_cast<int>(std::floor(local.y() * ratioY))};
}

// While a button is held the window that took the press gets every pointer event, also those
// over the other outputs: a place is mapped through the output it lies on.
void OverlayWindow::forward(QMouseEvent* event, std::uint32_t message) {
    if (message == 0) return;
    // The event's position counts from this window's corner; adding the output's corner makes it a
    // place in the layout.
    const QPointF logical = QPointF(logicalPlace().topLeft()) + event->position();
    const OverlayWindow* over = overlay_.windowAt(logical);
    // In a gap between outputs no window is found, and this one's scale is used. Otherwise the
    // scale is that of the output under the pointer: at logical x 2148, a second output at 2048
    // with ratio 1 and rect x 2560 gives 2660, where a first output at ratio 1.25 would give 2685.
    const OverlayWindow& mapper = over ? *over : *this;
    const QPoint desktop = mapper.toDesktop(logical - QPointF(mapper.logicalPlace().topLeft()));
    overlay_.mouse(message, desktop.x(), desktop.y(), event->modifiers());
}

void OverlayWindow::mouseMoveEvent(QMouseEvent* event) { forward(event, WmMouseMove); }

void OverlayWindow::mousePressEvent(QMouseEvent* event) {
    forward(event, buttonMessage(event->button(), true));
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent* event) {
    forward(event, buttonMessage(event->button(), false));
}

SelectionOverlay::~SelectionOverlay() = default;

void SelectionOverlay::show(const capture::Picture& desktop,
                            const std::vector<OutputPicture>& outputs) {
    // Windows still up from an earlier show are retired and destroyed first, so the list starts
    // empty.
    hide();
    dropHidden();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        auto window =
            std::make_unique<OverlayWindow>(*this, outputs[i].rect, imageOf(desktop, outputs[i].rect));
        QScreen* screen = screenNamed(outputs[i].name, i);
        // The screen and geometry are set before showing, so that full screen lands on this
        // output.
        window->setScreen(screen);
        window->setGeometry(screen->geometry());
        window->showOnOutput();
        windows_.push_back(std::move(window));
    }
    // Only one window can hold the keyboard focus; the first one gets it.
    if (!windows_.empty()) {
        windows_.front()->activateWindow();
        windows_.front()->setFocus();
    }
}

// QRectF counts its edges as inside, so on a border shared by two outputs the earlier window wins.
const OverlayWindow* SelectionOverlay::windowAt(QPointF logical) const {
    for (const auto& window : windows_) {
        if (QRectF(window->logicalPlace()).contains(logical)) return window.get();
    }
    return nullptr;
}

void SelectionOverlay::hide() {
    for (auto& window : windows_) {
        window->hide();
        // Moving the windows out makes shown() false at once, while their destruction can wait.
        hidden_.push_back(std::move(window));
    }
    windows_.clear();
}

// Adds the edge or replaces the one with the same key. The key is only compared, never followed.
void SelectionOverlay::setEdge(const void* key, PixelRect rect, QColor colour, bool visible) {
    edges_[key] = Edge{rect, colour, visible};
    repaint();
}

void SelectionOverlay::removeEdge(const void* key) {
    edges_.erase(key);
    repaint();
}

void SelectionOverlay::repaint() {
    for (auto& window : windows_) window->redraw();
}

// Asks for the text at each paint, so a changed status appears with the next redraw.
void SelectionOverlay::paintStatus(QPainter& painter) const {
    if (!statusText_) return;
    const QString text = QString::fromStdString(statusText_());
    if (text.isEmpty()) return;
    constexpr int Margin = 8;
    constexpr int Padding = 4;
    const QFontMetrics metrics(painter.font());
    const QRect box(Margin, Margin, metrics.horizontalAdvance(text) + 2 * Padding,
                    metrics.height() + 2 * Padding);
    painter.fillRect(box, QColor(255, 255, 225));
    painter.setPen(Qt::black);
    // A one-unit pen draws a rectangle's right and bottom lines just outside its size; taking one
    // off keeps the frame on the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
}

void SelectionOverlay::paintEdges(QPainter& painter, const PixelRect& window) const {
    for (const auto& [key, edge] : edges_) {
        if (!edge.visible || edge.rect.width <= 0 || edge.rect.height <= 0) continue;
        // Moves the edge from desktop to window pixels: x 2600 becomes 40 in a window at 2560.
        // Parts that belong to other outputs fall outside and are clipped.
        painter.fillRect(QRect(edge.rect.x - window.x, edge.rect.y - window.y, edge.rect.width,
                               edge.rect.height),
                         edge.colour);
    }
}

}  // namespace wayland
