// One place that knows which peer each control kind gets.
#include "platform/qt/button_peers.h"
#include "platform/qt/control_peer.h"
#include "platform/qt/list_peers.h"
#include "platform/qt/static_peers.h"
#include "platform/qt/text_box_peer.h"

namespace qt {

// The casts are unchecked, so kind() must agree with the control's real class. Every peer receives
// the same shared state, which is how a mirroring or alive flag set through one is seen by the
// others of the form.
std::unique_ptr<ControlPeer> createControlPeer(forms::Control& control, QWidget* parent,
                                               std::shared_ptr<PeerState> state) {
    using forms::ControlKind;
    switch (control.kind()) {
        case ControlKind::Label:
            return std::make_unique<LabelPeer>(static_cast<forms::Label&>(control), parent, state);
        case ControlKind::TextBox:
            return std::make_unique<TextBoxPeer>(static_cast<forms::TextBox&>(control), parent,
                                                 state);
        case ControlKind::CommandButton:
            return std::make_unique<CommandButtonPeer>(static_cast<forms::CommandButton&>(control),
                                                       parent, state);
        case ControlKind::CheckBox:
            return std::make_unique<CheckBoxPeer>(static_cast<forms::CheckBox&>(control), parent,
                                                  state);
        case ControlKind::OptionButton:
            return std::make_unique<OptionButtonPeer>(static_cast<forms::OptionButton&>(control),
                                                      parent, state);
        case ControlKind::Frame:
            return std::make_unique<FramePeer>(static_cast<forms::Frame&>(control), parent, state);
        case ControlKind::Image:
            return std::make_unique<ImagePeer>(static_cast<forms::Image&>(control), parent, state);
        case ControlKind::Line:
            return std::make_unique<LinePeer>(static_cast<forms::Line&>(control), parent, state);
        case ControlKind::ListBox:
            return std::make_unique<ListBoxPeer>(static_cast<forms::ListBox&>(control), parent,
                                                 state);
        // A combo box is modelled by forms::ListBox as well; only the kind tells it from a list
        // box and selects the other peer.
        case ControlKind::ComboBox:
            return std::make_unique<ComboBoxPeer>(static_cast<forms::ListBox&>(control), parent,
                                                  state);
        // The switch has no default, so a compiler that warns about unhandled enumerators points
        // here when a control kind is added.
        case ControlKind::Timer:
            break;
    }
    // Reached by the timer kind, which has no widget and so needs no parent. A kind without a case
    // above would also end here and show nothing on the form.
    return std::make_unique<TimerPeer>(control, state);
}

}  // namespace qt
