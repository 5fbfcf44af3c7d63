// The walk over a form's controls that stores and restores their values.
#include "settings/form_state.h"

#include <optional>
#include <vector>

#include "forms/check_box.h"
#include "forms/failure.h"
#include "forms/list_box.h"
#include "forms/option_button.h"
#include "forms/text_box.h"

namespace settings {

namespace {

// joinEntries and splitEntries must agree on this separator, or stored lists come back wrong.
constexpr char kTab = '\t';

std::string joinEntries(const forms::ListBox& list) {
    std::string joined;
    for (int i = 0; i < list.listCount(); ++i) {
        if (i > 0) joined += kTab;
        joined += list.list(i);
    }
    return joined;
}

// Every piece between Tabs, empty ones included; the empty text gives none.
std::vector<std::string> splitEntries(const std::string& joined) {
    std::vector<std::string> pieces;
    if (joined.empty()) return pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = joined.find(kTab, begin);
        // At the last piece tab is npos, and substr cuts the oversized count to the rest of the
        // text. "a", Tab, Tab, "b" gives "a", an empty piece and "b"; a Tab at the end gives a
        // final empty piece.
        pieces.push_back(joined.substr(begin, tab - begin));
        if (tab == std::string::npos) return pieces;
        begin = tab + 1;
    }
}

// Holds references only, so the store and both names must outlive it.
struct Entries {
    SettingsStore& store;
    const std::string& application;
    const std::string& section;

    void save(const std::string& key, const std::string& text) {
        store.set(application, section, key, text);
    }

    // The stored text, or the default when there is none; fails when it cannot be had.
    std::string read(const std::string& key, const std::string& fallback) {
        const std::optional<std::string> text = store.get(application, section, key);
        if (!text) return fallback;
        // A text of exactly the limit is still accepted. In the load functions the failure ends
        // only the step that asked for the text, which goOn encloses.
        if (text->size() > kLongestStoredText) throw forms::Failure("stored text too long: " + key);
        return *text;
    }
};

// Members of a control array share a name, and the index keeps their keys apart: the name Opt with
// index 2 gives Opt2.
std::string keyOf(const forms::Control& control) {
    return control.name() + GetIndexSuffix(control);
}

// The casts rely on kind() matching the real type. Other kinds are skipped, and loadControl must
// handle the same kinds under the same keys.
void saveControl(forms::Control& control, Entries& entries) {
    const std::string key = keyOf(control);
    switch (control.kind()) {
        case forms::ControlKind::TextBox:
            entries.save(key, static_cast<forms::TextBox&>(control).text());
            break;
        case forms::ControlKind::ListBox:
        case forms::ControlKind::ComboBox: {
            auto& list = static_cast<forms::ListBox&>(control);
            // A list takes two keys: for the key Co, the entries go under CoList and the current
            // text under Co.
            entries.save(key + "List", joinEntries(list));
            entries.save(key, list.text());
            break;
        }
        case forms::ControlKind::OptionButton:
            entries.save(key, static_cast<forms::OptionButton&>(control).valueText());
            break;
        case forms::ControlKind::CheckBox:
            entries.save(key, static_cast<forms::CheckBox&>(control).valueText());
            break;
        default:
            break;
    }
}

// Each step has its own goOn, so a failed one does not stop the next. With no stored entries the
// list ends up empty.
void loadList(forms::ListBox& list, const std::string& key, Entries& entries) {
    std::string stored;
    forms::goOn([&] { stored = entries.read(key + "List", ""); });
    forms::goOn([&] { list.clear(); });
    forms::goOn([&] {
        for (const std::string& piece : splitEntries(stored)) list.addItem(piece);
    });
    // Comes last, so that the text is set on the refilled list. The default is read here too, and
    // is whatever text the control has after the refill.
    forms::goOn([&] { list.setText(entries.read(key, list.text())); });
}

void loadControl(forms::Control& control, Entries& entries) {
    const std::string key = keyOf(control);
    switch (control.kind()) {
        case forms::ControlKind::TextBox: {
            auto& box = static_cast<forms::TextBox&>(control);
            // The default is the present text, so a control with nothing stored keeps its value;
            // the buttons and check boxes below work the same way.
            forms::goOn([&] { box.setText(entries.read(key, box.text())); });
            break;
        }
        case forms::ControlKind::ListBox:
        case forms::ControlKind::ComboBox:
            loadList(static_cast<forms::ListBox&>(control), key, entries);
            break;
        case forms::ControlKind::OptionButton: {
            auto& button = static_cast<forms::OptionButton&>(control);
            forms::goOn([&] { button.setValueText(entries.read(key, button.valueText())); });
            break;
        }
        case forms::ControlKind::CheckBox: {
            auto& box = static_cast<forms::CheckBox&>(control);
            forms::goOn([&] { box.setValueText(entries.read(key, box.valueText())); });
            break;
        }
        default:
            break;
    }
}

}  // namespace

std::string ApplicationName(const forms::Runtime& runtime) {
    return "Vorlik_" + runtime.exeBaseName();
}

std::string GetIndexSuffix(const forms::Control& control) {
    // A member with index 0 gets the suffix "0"; only a control outside an array gets none.
    return control.isArrayMember() ? std::to_string(control.index()) : std::string();
}

void SaveFormState(forms::Form& form, SettingsStore& store, const std::string& application) {
    SettingsBatch batch(store, application);
    // The braces keep the section name alive as long as entries, even if name() returns a
    // temporary; parentheses would leave the reference dangling.
    Entries entries{store, application, form.name()};
    // No goOn here, unlike in loading: a control that fails to save ends the walk, and commit() is
    // not reached.
    for (const auto& control : form.controls()) saveControl(*control, entries);
    batch.commit();
}

void LoadFormState(forms::Form& form, SettingsStore& store, const std::string& application) {
    // The walk only reads from the store, so this batch is not committed.
    SettingsBatch batch(store, application);
    Entries entries{store, application, form.name()};
    // A handler run by a restored value may add controls; walk the ones there were.
    const std::size_t count = form.controls().size();
    // controls() is asked again for each index, because a control added by a handler could
    // invalidate an iterator or a reference held across the loop.
    for (std::size_t i = 0; i < count; ++i) loadControl(*form.controls()[i], entries);
}

}  // namespace settings
