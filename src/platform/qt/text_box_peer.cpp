#include "platform/qt/text_box_peer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

#include "platform/qt/qt_convert.h"

namespace qt {

TextBoxPeer::TextBoxPeer(forms::TextBox& box, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(box, std::move(state)), model_(box) {
    if (box.multiLine()) {
        multi_ = new QPlainTextEdit(parent);
        multi_->setReadOnly(box.locked());
        if (!box.border()) multi_->setFrameStyle(QFrame::NoFrame);
        connect(multi_, &QPlainTextEdit::textChanged, this, &TextBoxPeer::userEdited);
        connect(multi_, &QPlainTextEdit::cursorPositionChanged, this, &TextBoxPeer::userSelected);
        connect(multi_, &QPlainTextEdit::selectionChanged, this, &TextBoxPeer::userSelected);
        watch(multi_->viewport());
    } else {
        line_ = new QLineEdit(parent);
        line_->setReadOnly(box.locked());
        line_->setFrame(box.border());
        connect(line_, &QLineEdit::textEdited, this, &TextBoxPeer::userEdited);
        connect(line_, &QLineEdit::cursorPositionChanged, this, &TextBoxPeer::userSelected);
        connect(line_, &QLineEdit::selectionChanged, this, &TextBoxPeer::userSelected);
        watch();
    }
}

QWidget* TextBoxPeer::widget() const {
    if (multi_) return multi_;
    return line_;
}

QString TextBoxPeer::widgetText() const { return multi_ ? multi_->toPlainText() : line_->text(); }

void TextBoxPeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Caption:
            showText();
            fitText();
            break;
        case forms::Property::Font:
        case forms::Property::Geometry:
            ControlPeer::apply(property);
            fitText();
            break;
        case forms::Property::Selection:
            showSelection();
            break;
        default:
            ControlPeer::apply(property);
            break;
    }
}

bool TextBoxPeer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusOut || watched != widget()) {
        return ControlPeer::eventFilter(watched, event);
    }
    losingFocus_ = true;
    watched->removeEventFilter(this);
    watched->event(event);
    watched->installEventFilter(this);
    losingFocus_ = false;
    // Shown still where the box does not hide its selection without the focus.
    if (!model_.hideSelection()) mirror(forms::Property::Selection);
    ControlPeer::eventFilter(watched, event);
    return true;
}

void TextBoxPeer::showText() {
    const QString text = QString::fromStdString(model_.text());
    if (text == widgetText()) return;
    if (multi_) {
        multi_->setPlainText(text);
    } else {
        line_->setText(text);
    }
}

void TextBoxPeer::showSelection() {
    const QString text = widgetText();
    const int start = utf16Position(text, model_.selStart());
    const int end = utf16Position(text, model_.selStart() + model_.selLength());
    if (multi_) {
        QTextCursor cursor = multi_->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        multi_->setTextCursor(cursor);
    } else {
        line_->setSelection(start, end - start);
    }
}

// A locked box, such as an address to copy or a description, shows all of its text: drawn
// smaller, down to 6 points, where the layout's narrower font would have fitted it.
void TextBoxPeer::fitText() {
    if (!model_.locked()) return;
    QFont font = model_.font() ? toQFont(*model_.font()) : QApplication::font();
    const auto fits = [&](const QFont& f) {
        if (line_) {
            // The line's inner margins and the cursor's pixel.
            return QFontMetrics(f).horizontalAdvance(line_->text()) <=
                   line_->contentsRect().width() - 5;
        }
        // Laid out as narrow as with a scroll bar, so that none is needed; the layout counts
        // the taller lines of a fallback font for Chinese.
        const int bar = multi_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, multi_);
        QTextDocument document;
        document.setDocumentMargin(multi_->document()->documentMargin());
        document.setDefaultFont(f);
        document.setTextWidth(multi_->contentsRect().width() - bar);
        document.setPlainText(multi_->toPlainText());
        return document.size().height() <= multi_->contentsRect().height();
    };
    while (!fits(font) && font.pointSizeF() > 6.0) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    }
    widget()->setFont(font);
}

void TextBoxPeer::userEdited() {
    const std::string text = widgetText().toStdString();
    if (text == model_.text()) return;
    propose([&] { model_.userEdit(text); });
}

void TextBoxPeer::userSelected() {
    if (losingFocus_) return;
    // Without the focus the change is the widget's own (showing the window clears the
    // selection), not the user's: the model's selection stays and is shown again.
    if (!widget()->hasFocus()) {
        if (!model_.hideSelection()) {
            QTimer::singleShot(0, this, [this] { mirror(forms::Property::Selection); });
        }
        return;
    }
    const QString text = widgetText();
    int start = 0;
    int end = 0;
    if (multi_) {
        const QTextCursor cursor = multi_->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    } else if (line_->hasSelectedText()) {
        start = line_->selectionStart();
        end = line_->selectionEnd();
    } else {
        start = end = line_->cursorPosition();
    }
    const int from = codePointsBefore(text, start);
    propose([&] { model_.userSelect(from, codePointsBefore(text, end) - from); });
}

}  // namespace qt
