// A text box as a one-line edit, or a plain-text edit when it is multi-line.
#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include "forms/text_box.h"
#include "platform/qt/control_peer.h"

namespace qt {

class TextBoxPeer : public ControlPeer {
  public:
    TextBoxPeer(forms::TextBox& box, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override;

  protected:
    void apply(forms::Property property) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString widgetText() const;
    void showText();
    void showSelection();
    void fitText();
    void userEdited();
    void userSelected();

    forms::TextBox& model_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* multi_ = nullptr;
    // The widget drops its selection when it loses the focus; the text box keeps it.
    bool losingFocus_ = false;
};

}  // namespace qt
