/*
 * Keeps a QListWidget and an editable QComboBox in step with a forms::ListBox in both directions.
 * What the user picks or types arrives through Qt signals and reaches the model inside propose.
 * Changes of the model arrive in apply, which rewrites the widget from the model's entries and
 * text.
 */
#include "platform/qt/list_peers.h"

namespace qt {
namespace {

QStringList entries(const forms::ListBox& box) {
    QStringList list;
    for (int i = 0; i < box.listCount(); ++i) list.append(QString::fromStdString(box.list(i)));
    return list;
}

}  // namespace

ListBoxPeer::ListBoxPeer(forms::ListBox& box, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(box, std::move(state)), model_(box), list_(new QListWidget(parent)) {
    connect(list_, &QListWidget::currentTextChanged, this,
            [this](const QString& text) { propose([&] { model_.setText(text.toStdString()); }); });
    // itemClicked also fires for a click on the row that is already current, where
    // currentTextChanged stays silent.
    connect(list_, &QListWidget::itemClicked, this,
            [this] { propose([this] { model_.userClick(); }); });
    watch(list_->viewport());
}

void ListBoxPeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Items:
            list_->clear();
            list_->addItems(entries(model_));
            // Refilling loses the current row, so the caption step has to follow and select the
            // model's text again.
            [[fallthrough]];
        case forms::Property::Caption: {
            const auto found =
                list_->findItems(QString::fromStdString(model_.text()), Qt::MatchExactly);
            // A text that matches no entry leaves the list without a current row; among equal
            // entries the first is taken.
            list_->setCurrentItem(found.isEmpty() ? nullptr : found.front());
            break;
        }
        default:
            ControlPeer::apply(property);
            break;
    }
}

ComboBoxPeer::ComboBoxPeer(forms::ListBox& box, QWidget* parent, std::shared_ptr<PeerState> state)
    : ControlPeer(box, std::move(state)), model_(box), combo_(new QComboBox(parent)) {
    combo_->setEditable(true);
    // With another policy, Enter would add the typed text to the widget's entries without the
    // model having it.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    connect(combo_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { propose([&] { model_.setText(text.toStdString()); }); });
    connect(combo_, &QComboBox::activated, this,
            [this] { propose([this] { model_.userClick(); }); });
    watch();
}

void ComboBoxPeer::apply(forms::Property property) {
    switch (property) {
        case forms::Property::Items:
            combo_->clear();
            combo_->addItems(entries(model_));
            [[fallthrough]];
        case forms::Property::Caption:
            // The text is set as it is and need not be among the entries.
            combo_->setEditText(QString::fromStdString(model_.text()));
            break;
        default:
            ControlPeer::apply(property);
            break;
    }
}

}  // namespace qt
