#include "platform/qt/button_peers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

#include "platform/qt/qt_convert.h"

namespace qt {
namespace {

// Breaks a caption into lines that fit the button, as a Windows button wraps its caption.
// An access key marker stays with its letter.
QString wrapCaption(const QString& caption, const QFontMetrics& metrics, int width) {
    QString wrapped;
    QString line;
    QString shown;
    for (int i = 0; i < caption.size(); ++i) {
        QString unit(caption.at(i));
        QString visible = unit;
        if (caption.at(i) == u'&' && i + 1 < caption.size()) {
            unit += caption.at(++i);
            visible = caption.at(i);
        }
        if (!line.isEmpty() && metrics.horizontalAdvance(shown + visible) > width) {
            wrapped += line.trimmed() + u'\n';
            line.clear();
            shown.clear();
        }
        line += unit;
        shown += visible;
    }
    return wrapped + line;
}

// The width an indicator and its caption take in the font, as the style draws them.
int besideIndicatorWidth(const QAbstractButton& button, bool exclusive, const QFont& font) {
    const QStyle* style = button.style();
    const int indicator = style->pixelMetric(
        exclusive ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr,
        &button);
    const int spacing = style->pixelMetric(
        exclusive ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr,
        &button);
    QString shown = button.text();
    shown.remove(u'&');
    return indicator + spacing + QFontMetrics(font).horizontalAdvance(shown);
}

// The layout's captions were measured for the designer's font: one that does not fit beside
// its indicator is drawn smaller until it does, down to 6 points, rather than losing its end.
void fitBesideIndicator(QAbstractButton& button, const forms::Control& control, bool exclusive) {
    QFont font = control.font() ? toQFont(*control.font()) : QApplication::font();
    // A pixel to spare: ink may pass a glyph's advance.
    while (besideIndicatorWidth(button, exclusive, font) > button.width() - 1 &&
           font.pointSizeF() > 6.0) {
        font.setPointSizeF(std::max(6.0, font.pointSizeF() - 0.5));
    }
    button.setFont(font);
}

bool changesFit(forms::Property property) {
    return property == forms::Property::Caption || property == forms::Property::Font ||
           property == forms::Property::Geometry;
}

}  // namespace

CommandButtonPeer::CommandButtonPeer(forms::CommandButton& button, QWidget* parent,
                                     std::shared_ptr<PeerState> state)
    : ControlPeer(button, std::move(state)), model_(button), button_(new QPushButton(parent)) {
    button_->setDefault(button.isDefault());
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this,
            [this] { propose([this] { model_.userClick(); }); });
    watch();
}

void CommandButtonPeer::apply(forms::Property property) {
    if (property != forms::Property::Caption) ControlPeer::apply(property);
    if (property == forms::Property::Caption || property == forms::Property::Geometry ||
        property == forms::Property::Font) {
        constexpr int kFrame = 8;
        const QString caption = QString::fromStdString(model_.caption());
        const QFontMetrics metrics = button_->fontMetrics();
        // A button too low for two lines keeps its caption on one.
        const bool roomForTwo = button_->height() >= 2 * metrics.lineSpacing();
        button_->setText(roomForTwo ? wrapCaption(caption, metrics, button_->width() - kFrame)
                                    : caption);
    }
}

CheckBoxPeer::CheckBoxPeer(forms::CheckBox& box, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(box, std::move(state)), model_(box), box_(new QCheckBox(parent)) {
    connect(box_, &QCheckBox::clicked, this, [this] {
        // Qt has toggled the box itself; the model's value is what it shows afterwards.
        const auto shared = this->state();
        propose([this] { model_.userClick(); });
        if (shared->alive) mirror(forms::Property::Value);
    });
    watch();
}

void CheckBoxPeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Caption:
            box_->setText(QString::fromStdString(model_.caption()));
            break;
        case forms::Property::Value:
            if (model_.value() == 2) box_->setTristate(true);
            box_->setCheckState(model_.value() == 0   ? Qt::Unchecked
                                : model_.value() == 1 ? Qt::Checked
                                                      : Qt::PartiallyChecked);
            break;
        default:
            ControlPeer::apply(property);
            break;
    }
    if (changesFit(property)) fitBesideIndicator(*box_, model_, false);
}

OptionButtonPeer::OptionButtonPeer(forms::OptionButton& button, QWidget* parent,
                                   std::shared_ptr<PeerState> state)
    : ControlPeer(button, std::move(state)), model_(button), button_(new QRadioButton(parent)) {
    // The model groups the buttons of a container; Qt's own grouping stays out of it.
    button_->setAutoExclusive(false);
    connect(button_, &QRadioButton::clicked, this, [this] {
        const auto shared = this->state();
        propose([this] { model_.userClick(); });
        if (shared->alive) mirror(forms::Property::Value);
    });
    watch();
}

void OptionButtonPeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Caption:
            button_->setText(QString::fromStdString(model_.caption()));
            break;
        case forms::Property::Value:
            button_->setChecked(model_.value());
            break;
        default:
            ControlPeer::apply(property);
            break;
    }
    if (changesFit(property)) fitBesideIndicator(*button_, model_, true);
}

}  // namespace qt
