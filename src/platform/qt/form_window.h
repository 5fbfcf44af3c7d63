// The top-level widget of a form: hands the close box and Enter to its peer.
#pragma once

#include <QWidget>
#include <functional>

namespace qt {

class FormWindow : public QWidget {
  public:
    FormWindow();

    // The user asked to close the window; the model decides and unloads.
    std::function<void()> onClose;
    // Enter reached the window, not taken by the focused control; true when handled.
    std::function<bool()> onEnter;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qt
