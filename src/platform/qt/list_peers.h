// List boxes and combo boxes: their entries and current text.
#pragma once

#include <QComboBox>
#include <QListWidget>

#include "forms/list_box.h"
#include "platform/qt/control_peer.h"

namespace qt {

// Shows a forms::ListBox as a QListWidget whose current row is the entry equal to the model's
// text.
class ListBoxPeer : public ControlPeer {
  public:
    ListBoxPeer(forms::ListBox& box, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return list_; }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::ListBox& model_;
    // Created as a child of the constructor's parent widget, so Qt deletes it along with that
    // parent.
    QListWidget* list_;
};

// Shows the same kind of model as an editable QComboBox.
class ComboBoxPeer : public ControlPeer {
  public:
    ComboBoxPeer(forms::ListBox& box, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return combo_; }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::ListBox& model_;
    QComboBox* combo_;
};

}  // namespace qt
