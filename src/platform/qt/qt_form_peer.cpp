/*
 * Shows one forms::Form as a Qt window and keeps the two in step. The constructor builds the
 * window and a peer for each control, then registers with the runtime. Later changes of the model
 * come in through formChanged and controlChanged, while closing and key releases go back to the
 * form. wantShown_ and sizeless_ together decide whether the window is on the screen, and a modal
 * show runs its own event loop until hide ends it.
 */
#include "platform/qt/qt_form_peer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "platform/qt/button_peers.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_runtime.h"
#include "platform/qt/virtual_keys.h"

namespace qt {
namespace {

using forms::BorderStyle;

Qt::WindowFlags flagsFor(const forms::Form& form) {
    Qt::WindowFlags flags = Qt::Window;
    switch (form.borderStyle()) {
        case BorderStyle::None:
            flags |= Qt::FramelessWindowHint;
            // An outline window: above everything, never focused, not placed by the WM.
            if (!form.takesFocus()) {
                flags |= Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                         Qt::X11BypassWindowManagerHint;
            }
            return flags;
        // The minimise and maximise settings of the form are not looked at for this style.
        case BorderStyle::FixedToolWindow:
            return Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   (form.controlBox() ? Qt::WindowCloseButtonHint : Qt::WindowFlags());
        default:
            // CustomizeWindowHint turns off Qt's default title bar hints, so that only the buttons
            // added below are asked for.
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if (form.controlBox()) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (form.minButton()) flags |= Qt::WindowMinimizeButtonHint;
            // The other styles get a fixed size in applyGeometry, so a maximise button would have
            // nothing to do.
            if (form.maxButton() && form.borderStyle() == BorderStyle::Sizable) {
                flags |= Qt::WindowMaximizeButtonHint;
            }
            return flags;
    }
}

}  // namespace

// Two scales are kept. With 15 twips per device pixel and a ratio of 2, state_ holds 30 twips per
// Qt pixel for placing widgets, while deviceTwipsX_ and deviceTwipsY_ stay at 15 for
// placeOnDevicePixels.
QtFormPeer::QtFormPeer(QtRuntime& runtime, forms::Form& form)
    : runtime_(runtime),
      form_(form),
      // Widgets are placed in Qt's pixels, devicePixelRatio device pixels each.
      state_(std::make_shared<PeerState>(
          PeerState{runtime, runtime.twipsPerPixelX() * runtime.devicePixelRatio(),
                    runtime.twipsPerPixelY() * runtime.devicePixelRatio()})),
      window_(new FormWindow()),
      deviceTwipsX_(runtime.twipsPerPixelX()),
      deviceTwipsY_(runtime.twipsPerPixelY()) {
    window_->setWindowFlags(flagsFor(form));
    if (!form.takesFocus()) {
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    }
    if (const auto& back = form.backColor()) {
        QPalette palette = window_->palette();
        palette.setColor(QPalette::Window, toQColor(*back));
        window_->setPalette(palette);
        window_->setAutoFillBackground(true);
    }
    window_->onClose = [this] { form_.userClose(); };
    window_->onEnter = [this] { return pressEnter(); };
    window_->installEventFilter(this);
    // Holds the widgets that carry this event filter; keyReleased searches it for the one that
    // reports a key.
    keyReceivers_.insert(window_);
    // Noted before applyGeometry first runs, so that the form's initial place is not taken for a
    // move by the model.
    lastLeft_ = form.left();
    lastTop_ = form.top();
    // While this is false, applyGeometry leaves the place alone, and placeAtFirstShow may centre
    // the window.
    placedByModel_ = form.borderStyle() == BorderStyle::None ||
                     form.startUpPosition() == forms::StartUpPosition::Manual;

    createControls();
    setTabOrder();
    applyCaption();
    applyIcon();
    applyGeometry();
    // Captions fit within their window, whose size is known only now.
    for (const auto& peer : controls_) peer->mirror(forms::Property::Geometry);
    // The native window exists from the start: the form's handle is asked for at load.
    window_->winId();
    runtime_.peerCreated(this);
}

QtFormPeer::~QtFormPeer() {
    // The control peers share state_, so whoever still holds it after this object is gone can read
    // the flag.
    state_->alive = false;
    // Both callbacks capture this object, but the window lives on until deleteLater takes effect,
    // so they are cleared first.
    window_->onClose = nullptr;
    window_->onEnter = nullptr;
    window_->removeEventFilter(this);
    controls_.clear();
    window_->hide();
    // A native callback of this window may still be running below us.
    window_->deleteLater();
    runtime_.peerDestroyed(this);
}

void QtFormPeer::createControls() {
    for (const auto& control : form_.controls()) {
        QWidget* parent = window_;
        if (const forms::Control* container = control->container()) {
            auto it = byControl_.find(container);
            if (it != byControl_.end() && it->second->widget()) parent = it->second->widget();
        }
        auto peer = createControlPeer(*control, parent, state_);
        byControl_[control.get()] = peer.get();
        if (QWidget* widget = peer->widget()) {
            widget->installEventFilter(this);
            keyReceivers_.insert(widget);
        }
        controls_.push_back(std::move(peer));
    }
    // A container created after its controls still holds them.
    for (const auto& peer : controls_) {
        const forms::Control* container = peer->control().container();
        if (!container || !peer->widget()) continue;
        // at throws if the container is not one of this form's controls.
        QWidget* frame = byControl_.at(container)->widget();
        if (frame && peer->widget()->parentWidget() != frame) peer->widget()->setParent(frame);
    }
    // Runs once the widgets have their final parents, because setParent hides the widget it moves.
    for (const auto& peer : controls_) peer->mirrorAll();
}

void QtFormPeer::setTabOrder() {
    std::vector<ControlPeer*> order;
    for (const auto& peer : controls_) {
        if (peer->focusWidget()) order.push_back(peer.get());
    }
    // The sort is stable, so controls with equal tab indexes keep the order in which they were
    // created.
    std::stable_sort(order.begin(), order.end(), [](ControlPeer* a, ControlPeer* b) {
        return a->control().tabIndex() < b->control().tabIndex();
    });
    // Qt takes the order in pairs, each starting where the last one ended: A to B, then B to C.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1]->focusWidget(), order[i]->focusWidget());
    }
}

forms::NativeHandle QtFormPeer::handle() const {
    return static_cast<forms::NativeHandle>(window_->winId());
}

void QtFormPeer::formChanged(forms::FormProperty property) {
    switch (property) {
        case forms::FormProperty::Caption:
            applyCaption();
            break;
        case forms::FormProperty::Geometry:
            applyGeometry();
            break;
        case forms::FormProperty::Icon:
            applyIcon();
            break;
        case forms::FormProperty::TopMost:
            // Nothing is mirrored for this property; raising the window is the work of setTopMost.
            break;
    }
}

void QtFormPeer::controlChanged(forms::Control& control, forms::Property property) {
    auto it = byControl_.find(&control);
    if (it != byControl_.end()) it->second->mirror(property);
}

void QtFormPeer::applyCaption() {
    window_->setWindowTitle(QString::fromStdString(form_.caption()));
}

void QtFormPeer::applyIcon() {
    // The form's own icon comes first, then the application's; with neither, the window's icon
    // stays unchanged.
    const QIcon* icon = runtime_.icon(form_.icon());
    if (!icon) icon = runtime_.icon(runtime_.appIcon());
    if (icon) window_->setWindowIcon(*icon);
}

bool QtFormPeer::isFramed() const { return form_.borderStyle() != BorderStyle::None; }

bool QtFormPeer::isFixedSize() const { return form_.borderStyle() != BorderStyle::Sizable; }

void QtFormPeer::applyGeometry() {
    const auto& s = *state_;
    const int width = forms::twipsToPixels(form_.width(), s.twipsPerPixelX);
    const int height = forms::twipsToPixels(form_.height(), s.twipsPerPixelY);
    // A changed left or top counts as a placement by the model, which from then on rules out
    // centring at the first show.
    if (form_.left() != lastLeft_ || form_.top() != lastTop_) placedByModel_ = true;
    lastLeft_ = form_.left();
    lastTop_ = form_.top();

    // X has no window of width or height 0; such a form is simply not on the screen.
    sizeless_ = width <= 0 || height <= 0;
    // wantShown_ is left as it is, so the window can come back when the form gets a size.
    if (sizeless_) {
        window_->hide();
        return;
    }
    if (isFixedSize()) {
        window_->setFixedSize(width, height);
    } else {
        window_->resize(width, height);
    }
    if (placedByModel_) {
        window_->move(forms::twipsToPixels(form_.left(), s.twipsPerPixelX),
                      forms::twipsToPixels(form_.top(), s.twipsPerPixelY));
    }
    placeOnDevicePixels();
    // A form that was shown while it had no size appears here once it has one.
    if (wantShown_ && !window_->isVisible()) showNative();
}

// Applies only to borderless windows that take no focus, and only where the runtime has the
// placing hook set.
bool QtFormPeer::onDevicePixels() const {
    return runtime_.placeInDevicePixels && form_.borderStyle() == BorderStyle::None &&
           !form_.takesFocus();
}

void QtFormPeer::placeOnDevicePixels() {
    if (!onDevicePixels() || sizeless_) return;
    // Qt's pixels can be too coarse: with 15 twips per device pixel and a ratio of 2, a left of
    // 1515 twips is device pixel 101, but whole Qt pixels reach only 100 or 102.
    const QRect rect(forms::twipsToPixels(form_.left(), deviceTwipsX_),
                     forms::twipsToPixels(form_.top(), deviceTwipsY_),
                     forms::twipsToPixels(form_.width(), deviceTwipsX_),
                     forms::twipsToPixels(form_.height(), deviceTwipsY_));
    runtime_.placeInDevicePixels(*window_, rect);
}

void QtFormPeer::placeAtFirstShow() {
    if (placedByModel_ || form_.startUpPosition() != forms::StartUpPosition::CenterScreen) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    const QSize size = window_->size();
    // The screen's own origin is added because it need not be 0. On a screen 1920 wide starting at
    // 0, a window 400 wide goes to 760.
    window_->move(area.x() + (area.width() - size.width()) / 2,
                  area.y() + (area.height() - size.height()) / 2);
}

void QtFormPeer::showNative() {
    window_->show();
    // Qt maps the window at its own rounding of the place.
    placeOnDevicePixels();
    window_->raise();
    if (form_.takesFocus()) window_->activateWindow();
    raiseModalAbove();
}

// A modal box open over this window stays above it when the window is shown or raised:
// without a window manager to keep transient windows on top, it would end up beneath a
// window that takes no input until the box is closed.
void QtFormPeer::raiseModalAbove() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window_ || !modal->isVisible()) return;
    modal->raise();
    modal->activateWindow();
}

// Returns at once for a form that is not modal; a modal one holds the caller here until its loop
// ends, while events go on being handled.
void QtFormPeer::show(forms::Form* owner, bool modal) {
    wantShown_ = true;
    const bool first = !shownOnce_;
    if (first) {
        shownOnce_ = true;
        placeAtFirstShow();
    }
    // Stays null without an owner, or when the owner's peer is not a QtFormPeer.
    auto* ownerPeer = owner ? dynamic_cast<QtFormPeer*>(owner->peer()) : nullptr;
    if (modal) {
        // Has to be set before the window is shown, as Qt does not apply a change of modality to a
        // visible window.
        window_->setWindowModality(Qt::ApplicationModal);
        if (ownerPeer && window_->windowHandle()) {
            window_->windowHandle()->setTransientParent(ownerPeer->window()->windowHandle());
        }
    }
    if (!sizeless_) showNative();
    // Only the first show picks a control, so a form that is hidden and shown again is not sent
    // back to its first one.
    if (first) focusFirstControl();
    if (!modal) return;

    QEventLoop loop;
    // Points to a local variable and is therefore set only around exec; hide uses it to end the
    // loop.
    modalLoop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop_ = nullptr;
    window_->setWindowModality(Qt::NonModal);
    // The owner may have lost or changed its peer while the loop ran, so ownerPeer is used only if
    // it is still the current one.
    if (owner && owner->peer() == ownerPeer && ownerPeer && ownerPeer->window()->isVisible()) {
        ownerPeer->window()->activateWindow();
    }
}

void QtFormPeer::hide() {
    wantShown_ = false;
    window_->hide();
    if (modalLoop_) modalLoop_->quit();
}

void QtFormPeer::focus(forms::Control& control) {
    auto it = byControl_.find(&control);
    if (it == byControl_.end() || !it->second->focusWidget()) return;
    it->second->focusWidget()->setFocus(Qt::OtherFocusReason);
}

void QtFormPeer::focusFirstControl() {
    std::vector<ControlPeer*> order;
    for (const auto& peer : controls_) {
        QWidget* widget = peer->focusWidget();
        // isVisibleTo asks whether the widget would show along with the window, so the choice also
        // works while the window itself is hidden for lack of a size.
        if (widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
            widget->isVisibleTo(window_)) {
            order.push_back(peer.get());
        }
    }
    if (order.empty()) return;
    // Among equal tab indexes the control created first wins, in line with setTabOrder.
    auto first = std::min_element(order.begin(), order.end(), [](ControlPeer* a, ControlPeer* b) {
        return a->control().tabIndex() < b->control().tabIndex();
    });
    (*first)->focusWidget()->setFocus(Qt::TabFocusReason);
}

void QtFormPeer::setTopMost(bool topMost) {
    // False does nothing, and true raises the window once without setting a flag that would keep
    // it on top.
    if (!topMost || sizeless_) return;
    window_->raise();
    // A window that takes no focus is raised but not activated.
    if (!form_.takesFocus()) return;
    window_->activateWindow();
    if (runtime_.raiseThroughDesktop) runtime_.raiseThroughDesktop(*window_);
    raiseModalAbove();
}

bool QtFormPeer::pressEnter() {
    // A focused button takes Enter itself; elsewhere Enter clicks the default button.
    if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        focused && focused->window() == window_) {
        focused->click();
        return true;
    }
    for (const auto& peer : controls_) {
        // The cast below relies on this test: createControlPeer must give a CommandButton control
        // a CommandButtonPeer.
        if (peer->control().kind() != forms::ControlKind::CommandButton) continue;
        auto& button = static_cast<CommandButtonPeer&>(*peer);
        if (button.isDefault() && button.widget()->isEnabled() && button.widget()->isVisible()) {
            button.click();
            return true;
        }
    }
    return false;
}

bool QtFormPeer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        keyReleased(watched, static_cast<QKeyEvent*>(event));
    }
    // Lets the event go on to the widget as usual; the filter only listens.
    return false;
}

void QtFormPeer::keyReleased(QObject* watched, QKeyEvent* event) {
    // A held key can send repeated releases; only the final one counts as the key going up.
    if (event->isAutoRepeat()) return;
    // A release travels up from the focused widget; the form sees it once, at the first
    // widget of ours on that way.
    QWidget* first = QApplication::focusWidget();
    while (first && !keyReceivers_.contains(first)) first = first->parentWidget();
    // With no focused widget, or one outside this form, the window itself is the receiver.
    if (!first) first = window_;
    if (watched != first) return;
    const int key = virtualKey(*event);
    if (key == 0 || state_->mirroring) return;
    form_.userKeyUp(key, shiftBits(event->modifiers()));
}

}  // namespace qt
