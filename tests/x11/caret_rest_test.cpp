// The caret of a focused text field stops blinking after the rest time without input and
// blinks again at the next key: counted on the paint events of a real Qt line edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleHints>

#include "platform/qt/caret_rest.h"

namespace robust {
namespace {

class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct CaretRestTest : ::testing::Test {
    CaretRestTest() {
        QGuiApplication::styleHints()->setCursorFlashTime(200);
        edit.show();
        edit.activateWindow();
        edit.setFocus();
        edit.installEventFilter(&counter);
        run(100);
    }
    ~CaretRestTest() override { QGuiApplication::styleHints()->setCursorFlashTime(1000); }

    static void run(int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Paint events of the field during ms of no input.
    int paintsDuring(int ms) {
        counter.paints = 0;
        run(ms);
        return counter.paints;
    }
    void press(Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&edit, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&edit, &up);
    }

    QLineEdit edit;
    PaintCounter counter;
};

TEST_F(CaretRestTest, TheCaretRestsWithoutInputAndBlinksAgainAtTheNextKey) {
    const qt::CaretRest rest(400);
    ASSERT_TRUE(edit.hasFocus());
    EXPECT_GE(paintsDuring(350), 1) << "the caret did not blink before the rest";
    run(300);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    EXPECT_EQ(paintsDuring(600), 0) << "the caret still blinks at rest";

    press(Qt::Key_End);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 200);
    EXPECT_GE(paintsDuring(350), 1) << "a key did not wake the caret";
}

TEST_F(CaretRestTest, EndingTheRestKeepsTheUsersFlashTime) {
    {
        const qt::CaretRest rest(50);
        run(200);
        ASSERT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    }
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 200);
}

}  // namespace
}  // namespace robust
