#include "platform/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace qt {

FormWindow::FormWindow() : QWidget(nullptr) {}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the model unloads the form, which hides it.
    event->ignore();
    // A copy: the handler may end the peer that owns onClose.
    if (auto handler = onClose) handler();
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && onEnter) {
        if (auto handler = onEnter; handler()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qt
