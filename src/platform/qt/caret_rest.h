#pragma once
// The text caret stops blinking once the user has left the program alone for a while, as
// GNOME's text fields do; the next key or click starts it again, and so does the window or a
// field taking the focus. A blinking caret repaints its field twice a second for as long as
// the window keeps the focus, which is most of the CPU an idle grab spends.
#include <QObject>
#include <QTimer>

namespace qt {

class CaretRest : public QObject {
  public:
    static constexpr int kRestAfterMs = 10000;

    explicit CaretRest(int restAfterMs = kRestAfterMs, QObject* parent = nullptr);
    ~CaretRest() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rest();
    void wake();

    int flashTime_;
    QTimer restTimer_;
};

}  // namespace qt
