#include "platform/qt/static_peers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "forms/form.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_runtime.h"

namespace qt {
namespace {

Qt::Alignment toQt(forms::Alignment alignment) {
    switch (alignment) {
        case forms::Alignment::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case forms::Alignment::Center:
            return Qt::AlignHCenter | Qt::AlignTop;
        default:
            return Qt::AlignLeft | Qt::AlignTop;
    }
}

}  // namespace

LabelPeer::LabelPeer(forms::Label& label, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(label, std::move(state)), model_(label), label_(new QLabel(parent)) {
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(toQt(label.alignment()));
    if (label.singleBorder()) {
        label_->setFrameStyle(QFrame::Box | QFrame::Plain);
        label_->setLineWidth(1);
    }
    watch();
}

void LabelPeer::apply(forms::Property property) {
    if (property == forms::Property::Caption) {
        label_->setText(QString::fromStdString(model_.caption()));
    } else {
        ControlPeer::apply(property);
    }
    if (property == forms::Property::Caption || property == forms::Property::Font ||
        property == forms::Property::Geometry) {
        fitText();
    }
}

// The layout's captions were measured for the designer's font. A word wider than its label
// is drawn smaller until it fits, down to 6 points; a wrapped caption that needs more lines
// than the label holds is drawn smaller, down to 7 points, rather than losing its last line.
// The descenders of a one-line caption may reach below a see-through label's box, as they
// did on the designer's screen: such a label grows by what the font needs.
void LabelPeer::fitText() {
    QFont font = model_.font() ? toQFont(*model_.font()) : QApplication::font();
    const QString text = label_->text();
    const QRect designed = pixels(model_.geometry());
    const int margins = 2 * label_->frameWidth();
    const QRect box(0, 0, designed.width() - margins, designed.height() - margins);
    const auto needed = [&](const QFont& f) {
        return QFontMetrics(f).boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap,
                                            text);
    };
    // Two pixels to spare: ink may pass a glyph's advance, and a scaled box may round down.
    while (needed(font).width() > box.width() - 2 && font.pointSizeF() > 6.0) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    }
    const bool wrapped = needed(font).height() > QFontMetrics(font).lineSpacing() * 3 / 2;
    if (wrapped) {
        while (needed(font).height() > box.height() && font.pointSizeF() > 7.0) {
            font.setPointSizeF(std::max(7.0, font.pointSizeF() - 0.5));
        }
    }
    const bool seeThrough = !model_.singleBorder() && !model_.backColor();
    if (!seeThrough || wrapped) {
        label_->setFont(font);
        return;
    }
    // Below the box as far as the window reaches; a line taller than that is drawn smaller.
    const QWidget* parent = label_->parentWidget();
    const int room =
        std::max(designed.height(), parent ? parent->height() - designed.y() : designed.height());
    while (needed(font).height() > room && font.pointSizeF() > 6.0) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    }
    label_->setFont(font);
    const int height = std::max(designed.height(), std::min(room, needed(font).height()));
    if (label_->height() != height) label_->resize(designed.width(), height);
}

FramePeer::FramePeer(forms::Frame& frame, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(frame, std::move(state)), box_(new QGroupBox(parent)) {
    // The caption sits on the border line, as on a classic frame, so the controls placed
    // just below its top keep clear of it.
    box_->setStyleSheet(
        "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }");
    watch();
}

void FramePeer::apply(forms::Property property) {
    if (property == forms::Property::Caption) {
        box_->setTitle(QString::fromStdString(control().caption()));
        return;
    }
    ControlPeer::apply(property);
}

ImagePeer::ImagePeer(forms::Image& image, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(image, std::move(state)), model_(image), label_(new QLabel(parent)) {
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    watch();
}

void ImagePeer::apply(forms::Property property) {
    ControlPeer::apply(property);
    if (property == forms::Property::Picture || property == forms::Property::Geometry) {
        showPicture();
    }
}

void ImagePeer::showPicture() {
    const QIcon* icon = state()->runtime.icon(model_.picture());
    if (!icon) {
        label_->clear();
        return;
    }
    const QSize size = model_.stretch() ? label_->size() : QSize(32, 32);
    label_->setPixmap(
        icon->pixmap(size).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void LineWidget::setLine(QPoint from, QPoint to, int width, QColor color) {
    from_ = from;
    to_ = to;
    width_ = std::max(1, width);
    color_ = color;
    update();
}

void LineWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(color_, width_, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(from_, to_);
}

LinePeer::LinePeer(forms::Line& line, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(line, std::move(state)), model_(line), line_(new LineWidget(parent)) {
    line_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LinePeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Line:
        case forms::Property::Geometry: {
            const auto& s = *state();
            const QPoint from(forms::twipsToPixels(model_.from().x, s.twipsPerPixelX),
                              forms::twipsToPixels(model_.from().y, s.twipsPerPixelY));
            const QPoint to(forms::twipsToPixels(model_.to().x, s.twipsPerPixelX),
                            forms::twipsToPixels(model_.to().y, s.twipsPerPixelY));
            const int width = std::max(1, model_.borderWidth());
            // The widget covers the line's box widened by its pen on every side.
            const QRect box = QRect(from, to).normalized().adjusted(-width, -width, width, width);
            line_->setGeometry(box);
            const QColor color =
                model_.borderColor() ? toQColor(*model_.borderColor()) : QColor(Qt::black);
            line_->setLine(from - box.topLeft(), to - box.topLeft(), width, color);
            break;
        }
        default:
            ControlPeer::apply(property);
            break;
    }
}

}  // namespace qt
