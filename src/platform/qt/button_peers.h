// Command buttons, check boxes and option buttons. A click proposes itself to the model,
// and the widget then shows whatever state the model decided on.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/option_button.h"
#include "platform/qt/control_peer.h"

namespace qt {

class CommandButtonPeer : public ControlPeer {
  public:
    CommandButtonPeer(forms::CommandButton& button, QWidget* parent,
                      std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return button_; }
    bool isDefault() const { return model_.isDefault(); }
    // A click by keyboard: Enter for the default button.
    void click() { button_->click(); }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::CommandButton& model_;
    QPushButton* button_;
};

class CheckBoxPeer : public ControlPeer {
  public:
    CheckBoxPeer(forms::CheckBox& box, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return box_; }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::CheckBox& model_;
    QCheckBox* box_;
};

class OptionButtonPeer : public ControlPeer {
  public:
    OptionButtonPeer(forms::OptionButton& button, QWidget* parent,
                     std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return button_; }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::OptionButton& model_;
    QRadioButton* button_;
};

}  // namespace qt
