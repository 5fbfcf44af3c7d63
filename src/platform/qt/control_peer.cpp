/*
 * Keeps a control and its native widget in step in both directions. Model changes enter through
 * mirror, which raises the shared mirroring flag while apply copies the property; native events
 * enter through the event filter and reach the model through propose, which drops them while that
 * flag is up. The state is shared because a model call may destroy the peer that made it, and its
 * alive flag then still tells so.
 */
#include "platform/qt/control_peer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "forms/form.h"
#include "platform/qt/qt_convert.h"

namespace qt {

ControlPeer::ControlPeer(forms::Control& control, std::shared_ptr<PeerState> state)
    : control_(control), state_(std::move(state)) {}

QRect ControlPeer::pixels(const forms::TwipsRect& rect) const {
    const double x = state_->twipsPerPixelX;
    const double y = state_->twipsPerPixelY;
    // At 15 twips per pixel both ways, a rectangle at 150, 300 sized 1500 by 450 becomes 10, 20
    // and 100 by 30.
    return QRect(forms::twipsToPixels(rect.left, x), forms::twipsToPixels(rect.top, y),
                 forms::twipsToPixels(rect.width, x), forms::twipsToPixels(rect.height, y));
}

void ControlPeer::mirror(forms::Property property) {
    // apply uses the widget unchecked, so a peer without one stops here.
    if (!widget()) return;
    Mirroring mirroring(*state_);
    apply(property);
}

void ControlPeer::mirrorAll() {
    using forms::Property;
    // Items and Caption precede Selection and Value, which may refer to them, and Visible comes
    // last so the widget appears fully set up. BackColor needs no entry because apply handles
    // ForeColor by setting both colours.
    for (Property property : {Property::Geometry, Property::Font, Property::ForeColor,
                              Property::Items, Property::Caption, Property::Selection,
                              Property::Value, Property::Picture, Property::Line, Property::ToolTip,
                              Property::MousePointer, Property::Enabled, Property::Visible}) {
        mirror(property);
    }
}

void ControlPeer::apply(forms::Property property) {
    QWidget* w = widget();
    switch (property) {
        case forms::Property::Geometry:
            w->setGeometry(pixels(control_.geometry()));
            break;
        case forms::Property::Visible:
            w->setVisible(control_.visible());
            break;
        case forms::Property::Enabled:
            w->setEnabled(control_.enabled());
            break;
        case forms::Property::ToolTip:
            w->setToolTip(QString::fromStdString(control_.toolTipText()));
            break;
        case forms::Property::ForeColor:
        case forms::Property::BackColor:
            applyColors();
            break;
        case forms::Property::Font:
            if (control_.font()) w->setFont(toQFont(*control_.font()));
            break;
        case forms::Property::MousePointer:
            if (control_.mousePointer() == forms::MousePointer::Crosshair) {
                w->setCursor(Qt::CrossCursor);
            } else {
                w->unsetCursor();
            }
            break;
        default:
            break;
    }
}

// Starts from the widget's current palette, so a colour the control does not set stays as it was.
void ControlPeer::applyColors() {
    QWidget* w = widget();
    QPalette palette = w->palette();
    if (const auto& fore = control_.foreColor()) {
        const QColor color = toQColor(*fore);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            // The Disabled group is left alone, so a disabled widget keeps its greyed text.
            palette.setColor(QPalette::Active, role, color);
            palette.setColor(QPalette::Inactive, role, color);
        }
    }
    if (const auto& back = control_.backColor()) {
        const QColor color = toQColor(*back);
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            palette.setColor(role, color);
        }
        // Without this Qt does not paint a plain child widget's Window colour.
        w->setAutoFillBackground(true);
    }
    w->setPalette(palette);
}

// Needs the widget to exist, so a derived peer calls it from its own constructor once the widget
// is made.
void ControlPeer::watch(QWidget* extra) {
    widget()->installEventFilter(this);
    extra_ = extra;
    if (extra_) extra_->installEventFilter(this);
    if (control_.acceptsDrops()) widget()->setAcceptDrops(true);
}

bool ControlPeer::propose(const std::function<void()>& call) {
    // The call may unload the form and destroy this peer, so the result is read through a local
    // copy that keeps the state alive.
    const auto state = state_;
    if (state->mirroring || !state->alive) return false;
    call();
    return state->alive;
}

bool ControlPeer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !clicksOnRelease()) break;
            // The second release of a double click is no Click of its own.
            if (afterDoubleClick_) {
                afterDoubleClick_ = false;
                break;
            }
            auto* target = static_cast<QWidget*>(watched);
            // Qt sends the release to the widget that was pressed even if the pointer has left it;
            // such a release is no click.
            if (target->rect().contains(mouse->position().toPoint())) {
                propose([this] { control_.userClick(); });
            }
            break;
        }
        case QEvent::MouseButtonDblClick: {
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
            // Qt reports a double click as press, release, double click, release; the flag makes
            // the last release be skipped.
            afterDoubleClick_ = clicksOnRelease();
            // The widget's own answer (a text box selects a word) comes first, so the
            // handler's changes are what stays.
            const auto state = state_;
            // While the filter is off, events sent to this widget by its own answer or by the
            // handler do not come back here.
            watched->removeEventFilter(this);
            watched->event(event);
            propose([this] { control_.userDblClick(); });
            // After an unload neither this peer nor the widget may be touched.
            if (state->alive) watched->installEventFilter(this);
            // The widget has already had the event, so Qt must not deliver it again.
            return true;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window taking the focus, or a menu, moves no focus inside the form.
            if (watched == widget() && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason) {
                propose([this] { control_.userLostFocus(); });
            }
            break;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return handleDrop(event);
        default:
            break;
    }
    return false;
}

bool ControlPeer::handleDrop(QEvent* event) {
    // Qt's drag enter and drag move events derive from QDropEvent, so one cast serves all three.
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> files;
    if (control_.acceptsDrops() && drop->mimeData()->hasUrls()) {
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
        }
    }
    // Without a local file the drag is refused, and returning true keeps the widget's own drop
    // handling from running.
    if (files.empty()) {
        drop->ignore();
        return true;
    }
    // Enter and move must be accepted too, or Qt would never deliver the drop; the files go to the
    // model only on the drop itself.
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop) propose([&] { control_.userDropFiles(files); });
    return true;
}

}  // namespace qt
