// Restoring a form with every kind of control from stored texts of any content: the walk
// never fails, and every control is left in a state its setters allow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/fake_runtime.h"
#include "fakes/memory_store.h"
#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/failure.h"
#include "forms/frame.h"
#include "forms/label.h"
#include "forms/list_box.h"
#include "forms/numeric.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "forms/timer.h"
#include "settings/form_state.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

const std::string kApplication = "Vorlik_grab";

// The keys in the order the input's pieces fill them.
const char* const kKeys[] = {"P",          "ChOp",   "Op0",   "Op1",       "Op2",
                             "Op3",        "Check1", "Text1", "List1List", "List1",
                             "Combo1List", "Combo1", "Op",    "Check1List"};

// The input is pieces split at 0x1F; a piece's first byte says what the entry is: 'a' absent,
// 'u' there but unreadable, anything else a text (the rest of the piece).
void fill(settings::MemoryStore& store, const std::string& input) {
    std::size_t begin = 0;
    for (const char* key : kKeys) {
        if (begin > input.size()) break;
        std::size_t end = input.find('\x1F', begin);
        if (end == std::string::npos) end = input.size();
        const std::string piece = input.substr(begin, end - begin);
        begin = end + 1;
        const settings::MemoryStore::Address address{kApplication, "Form1", key};
        if (piece.empty() || piece[0] == 'a') continue;
        if (piece[0] == 'u') {
            store.unreadable.insert(address);
            continue;
        }
        store.entries[address] = piece.substr(1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fakes::FakeRuntime runtime;
    forms::Form form(runtime, "Form1");
    form.add<forms::Label>("Label1");
    auto& P = form.add<forms::TextBox>("P");
    auto& manual = form.add<forms::Frame>("Frame2");
    auto& ChOp = form.add<forms::CheckBox>("ChOp", &manual);
    form.add<forms::CommandButton>("Cap", &manual);
    auto& source = form.add<forms::Frame>("Frame1");
    std::vector<forms::OptionButton*> ops;
    for (int i = 0; i < 4; ++i) ops.push_back(&form.add<forms::OptionButton>("Op", &source, i));
    auto& Check1 = form.add<forms::CheckBox>("Check1", &source);
    auto& Text1 = form.add<forms::TextBox>("Text1", &source);
    auto& List1 = form.add<forms::ListBox>("List1");
    auto& Combo1 = form.add<forms::ListBox>("Combo1", nullptr, -1, true);
    auto& Ti = form.add<forms::Timer>("Ti");

    P.setText("/home/user/");
    Text1.setText("1000");
    ops[0]->setValue(true);
    List1.addItem("kept");
    // Handlers as the main window has them: a tick of Check1 reads the interval, which may
    // fail; a source choice fails on the last button.
    Check1.onClick = [&] {
        const auto interval = forms::toInt32HalfEven(Text1.text());
        if (!interval) throw forms::Failure("bad interval");
        Ti.setInterval(*interval);
    };
    for (forms::OptionButton* op : ops) {
        op->onClick = [op] {
            if (op->index() == 3) throw forms::Failure("no front buffer");
        };
    }
    form.load();

    settings::MemoryStore store;
    fill(store, std::string(reinterpret_cast<const char*>(data), size));
    settings::LoadFormState(form, store, kApplication);

    int chosen = 0;
    for (const forms::OptionButton* op : ops) chosen += op->value() ? 1 : 0;
    check(chosen <= 1);
    for (const forms::CheckBox* box : {&ChOp, &Check1})
        check(box->value() >= 0 && box->value() <= 2);
    for (const forms::TextBox* box : {&P, &Text1}) {
        check(box->text().size() <= settings::kLongestStoredText);
    }
    for (const forms::ListBox* list : {&List1, &Combo1}) {
        check(list->text().size() <= settings::kLongestStoredText);
    }
    check(Ti.interval() >= 0 && Ti.interval() <= 65535);

    // What was restored saves and restores to the same values.
    settings::MemoryStore again;
    settings::SaveFormState(form, again, kApplication);
    const auto saved = again.entries;
    settings::LoadFormState(form, again, kApplication);
    settings::MemoryStore twice;
    settings::SaveFormState(form, twice, kApplication);
    check(twice.entries == saved);
    return 0;
}
