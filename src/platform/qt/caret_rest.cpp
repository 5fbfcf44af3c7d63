#include "platform/qt/caret_rest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace qt {
namespace {

// Input, and the window or a field taking the focus, which the user should see at once.
bool wakesTheCaret(QEvent::Type type) {
    switch (type) {
        case QEvent::WindowActivate:
        case QEvent::FocusIn:
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

}  // namespace

CaretRest::CaretRest(int restAfterMs, QObject* parent)
    : QObject(parent), flashTime_(QGuiApplication::styleHints()->cursorFlashTime()) {
    restTimer_.setSingleShot(true);
    restTimer_.setInterval(restAfterMs);
    connect(&restTimer_, &QTimer::timeout, this, &CaretRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    restTimer_.start();
}

CaretRest::~CaretRest() {
    QCoreApplication::instance()->removeEventFilter(this);
    wake();
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    if (wakesTheCaret(event->type())) {
        wake();
        restTimer_.start();
    }
    return QObject::eventFilter(watched, event);
}

// A flash time of 0 leaves the caret lit and still.
void CaretRest::rest() { QGuiApplication::styleHints()->setCursorFlashTime(0); }

void CaretRest::wake() {
    QStyleHints* hints = QGuiApplication::styleHints();
    if (hints->cursorFlashTime() != flashTime_) hints->setCursorFlashTime(flashTime_);
}

}  // namespace qt
