// Saving and restoring a form's control values, on a form laid out like the main window.
#include <gtest/gtest.h>

#include "fakes/fake_runtime.h"
#include "fakes/memory_store.h"
#include "forms/check_box.h"
#include "forms/command_button.h"
#include "forms/failure.h"
#include "forms/frame.h"
#include "forms/label.h"
#include "forms/list_box.h"
#include "forms/option_button.h"
#include "forms/text_box.h"
#include "settings/form_state.h"

namespace {

// This has the form that ApplicationName builds, the executable's base name behind a fixed prefix.
const std::string kApp = "Vorlik_grab";

// The controls are created in the order of their declarations, and saving and loading walk them in
// that order. Op3 comes before Op0 on purpose, so that creation order and index order give
// different results. Reordering these members changes the key lists and the click order that the
// tests expect.
struct FormStateTest : ::testing::Test {
    // The form keeps using the runtime, so the runtime has to be declared first and is destroyed
    // last.
    fakes::FakeRuntime runtime;
    forms::Form form{runtime, "Form1"};
    settings::MemoryStore store;
    std::vector<std::string> events;
    int captureMode = 0;

    forms::Label& label = form.add<forms::Label>("Label1");
    forms::TextBox& P = form.add<forms::TextBox>("P");
    forms::Frame& manual = form.add<forms::Frame>("Frame1");
    forms::CheckBox& ChOp = form.add<forms::CheckBox>("ChOp", &manual);
    forms::Frame& source = form.add<forms::Frame>("Frame2");
    forms::OptionButton& Op3 = form.add<forms::OptionButton>("Op", &source, 3);
    forms::CheckBox& Check1 = form.add<forms::CheckBox>("Check1");
    forms::TextBox& Text1 = form.add<forms::TextBox>("Text1");
    forms::OptionButton& Op0 = form.add<forms::OptionButton>("Op", &source, 0);
    forms::OptionButton& Op1 = form.add<forms::OptionButton>("Op", &source, 1);
    forms::OptionButton& Op2 = form.add<forms::OptionButton>("Op", &source, 2);
    forms::CommandButton& command = form.add<forms::CommandButton>("Command3");

    // The design values are set before the click handlers are attached, so events starts empty and
    // captureMode stays 0 although Op0 is selected.
    FormStateTest() {
        P.setText("/opt/grab/");
        ChOp.setValue(1);
        Op3.setEnabled(false);
        Text1.setText("200");
        Text1.setVisible(false);
        Op0.setValue(true);
        Op2.setEnabled(false);
        for (forms::CheckBox* box : {&ChOp, &Check1}) {
            box->onClick = [this, box] {
                events.push_back(box->name() + " " + std::to_string(box->value()));
            };
        }
        for (forms::OptionButton* op : {&Op0, &Op1, &Op2, &Op3}) {
            op->onClick = [this, op] {
                // The mode follows clicks only. Deselecting an option does not change it, so it
                // can go on naming a button that is no longer selected.
                captureMode = op->index();
                events.push_back("Op" + std::to_string(op->index()));
            };
        }
    }

    // An entry is found by application, form and key together; a difference in one of them makes
    // it another entry.
    void stored(const std::string& key, const std::string& text) {
        store.entries[{kApp, "Form1", key}] = text;
    }
    std::optional<std::string> entry(const std::string& key) const {
        return store.entry(kApp, "Form1", key);
    }
    void load() { settings::LoadFormState(form, store, kApp); }
};

TEST_F(FormStateTest, WithoutEntriesTheDesignValuesStay) {
    load();
    EXPECT_EQ(P.text(), "/opt/grab/");
    EXPECT_EQ(ChOp.value(), 1);
    EXPECT_EQ(Check1.value(), 0);
    EXPECT_EQ(Text1.text(), "200");
    EXPECT_TRUE(Op0.value());
    EXPECT_EQ(captureMode, 0);
    // Each control with a value is asked for even when nothing is stored. The label, the frames
    // and the command button have no key in the list.
    EXPECT_EQ(store.read, (std::vector<std::string>{"P", "ChOp", "Op3", "Check1", "Text1", "Op0",
                                                    "Op1", "Op2"}));
}

// Restoring goes through the normal setters, so a changed check box or a newly selected option
// runs its click handler. Op0 turning False, and Op2 and Op3 staying False, add no event.
TEST_F(FormStateTest, RestoreRunsClickHandlingInCreationOrder) {
    stored("P", "/data/pics");
    stored("ChOp", "0");
    stored("Op3", "False");
    stored("Check1", "1");
    stored("Text1", "1000");
    stored("Op0", "False");
    stored("Op1", "True");
    stored("Op2", "False");
    load();
    EXPECT_EQ(P.text(), "/data/pics") << "a stored folder is shown as stored";
    EXPECT_EQ(Text1.text(), "1000");
    EXPECT_TRUE(Op1.value());
    EXPECT_FALSE(Op0.value());
    EXPECT_EQ(captureMode, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"ChOp 0", "Check1 1", "Op1"}));
}

// Op3 is created first, so its True sets the mode to 3 for a moment. Op1 follows later in the
// walk, sets it to 1 and deselects Op3. The highest index does not win.
TEST_F(FormStateTest, CaptureModeIsTheLastOptionRestoredAsSelected) {
    stored("Op3", "True");
    stored("Op0", "False");
    stored("Op1", "True");
    load();
    EXPECT_EQ(captureMode, 1);
    EXPECT_TRUE(Op1.value());
    EXPECT_FALSE(Op3.value()) << "the later Op1 deselected its group";
}

TEST_F(FormStateTest, OptionEntriesInAnyLetterCaseOrNumbers) {
    struct Case {
        const char* op0;
        const char* op1;
        bool op1Selected;
    };
    const Case cases[] = {
        {"FALSE", "TRUE", true}, {"false", "tRuE", true}, {"0", "-1", true},   {" 0 ", "2.5", true},
        {"False", "0", false},   {"False", "yes", false}, {"True", "", false},
    };
    for (const Case& c : cases) {
        // Selecting Op0 again also runs its click handler, which puts captureMode back to 0 before
        // the next case.
        Op0.setValue(true);
        stored("Op0", c.op0);
        stored("Op1", c.op1);
        load();
        // Letter case does not matter and a number other than zero counts as True, as with -1 and
        // 2.5. A word such as "yes" does not select the button, and captureMode stays 0 because
        // Op1 was never clicked.
        EXPECT_EQ(Op1.value(), c.op1Selected) << c.op0 << " / " << c.op1;
        EXPECT_EQ(captureMode, c.op1Selected ? 1 : 0) << c.op0 << " / " << c.op1;
    }
}

// A check box holds 0, 1 or 2. For -1 and 3 the box keeps the 1 set at the top of the loop, while
// 2 is taken and a 0 with spaces around it is read as 0.
TEST_F(FormStateTest, CheckBoxTakesOnlyItsOwnValues) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"True", 1}, {"-1", 1}, {"3", 1}, {"", 1}, {"2", 2}, {" 0 ", 0}};
    for (const Case& c : cases) {
        ChOp.setValue(1);
        events.clear();
        stored("ChOp", c.text);
        stored("Check1", "1");
        load();
        EXPECT_EQ(ChOp.value(), c.value) << c.text;
        EXPECT_EQ(Check1.value(), 1) << "the walk goes on after " << c.text;
        // Check1 comes after ChOp in the walk, so its 1 shows that loading went on. It has to be
        // cleared here, or the next case would pass without being restored.
        Check1.setValue(0);
    }
}

// The keys either belong to controls without a stored value or fit no control: Op lacks the index
// that array members carry, and Op1List is a list key for an option button. The two P entries
// differ in application or form name.
TEST_F(FormStateTest, UnknownKeysAndOtherApplicationsAreIgnored) {
    stored("Label1", "label text");
    stored("Command3", "button");
    stored("Op", "True");
    stored("Op1List", "x");
    store.entries[{"Vorlik_other", "Form1", "P"}] = "/elsewhere/";
    store.entries[{kApp, "About", "P"}] = "/about/";
    load();
    EXPECT_EQ(P.text(), "/opt/grab/");
    EXPECT_EQ(label.caption(), "");
    EXPECT_TRUE(Op0.value());
    EXPECT_EQ(captureMode, 0);
}

// The failing read costs only ChOp its value. P before it and Text1 after it are still restored,
// and no exception leaves the load.
TEST_F(FormStateTest, AStepThatFailsIsSkipped) {
    stored("P", "/data/");
    stored("ChOp", "0");
    stored("Text1", "500");
    store.unreadable.insert({kApp, "Form1", "ChOp"});
    load();
    EXPECT_EQ(P.text(), "/data/");
    EXPECT_EQ(ChOp.value(), 1);
    EXPECT_EQ(Text1.text(), "500");
}

TEST_F(FormStateTest, AnAbsurdlyLongEntryIsSkipped) {
    const std::string path(4096, 'a');
    struct Case {
        std::string stored;
        std::string shown;
    };
    // One character above the limit is already refused and the text box keeps its value, while a
    // path of 4096 characters and two slashes is shown whole. Text1 shows that a refusal does not
    // end the walk.
    const Case cases[] = {{std::string(1 << 20, 'x'), "/opt/grab/"},
                          {std::string(settings::kLongestStoredText + 1, 'x'), "/opt/grab/"},
                          {"/" + path + "/", "/" + path + "/"}};
    for (const Case& c : cases) {
        P.setText("/opt/grab/");
        stored("P", c.stored);
        stored("Text1", "700");
        load();
        EXPECT_EQ(P.text(), c.shown) << c.stored.size();
        EXPECT_EQ(Text1.text(), "700");
    }
}

TEST_F(FormStateTest, SaveWritesEveryValueUnderItsKeyInOrder) {
    P.setText("/home/me/截图/");
    Check1.setValue(1);
    // Selecting Op1 deselects Op0 in the same group, which is why Op0 is stored as False below.
    Op1.setValue(true);
    settings::SaveFormState(form, store, kApp);
    EXPECT_EQ(store.written, (std::vector<std::string>{"P", "ChOp", "Op3", "Check1", "Text1", "Op0",
                                                       "Op1", "Op2"}));
    EXPECT_EQ(entry("P"), "/home/me/截图/");
    EXPECT_EQ(entry("ChOp"), "1");
    EXPECT_EQ(entry("Op3"), "False") << "disabled buttons are stored too";
    EXPECT_EQ(entry("Check1"), "1");
    EXPECT_EQ(entry("Text1"), "200") << "the hidden field is stored too";
    EXPECT_EQ(entry("Op0"), "False");
    EXPECT_EQ(entry("Op1"), "True");
    // The third check box value is stored as its number too, and a second save overwrites the
    // earlier entry.
    ChOp.setValue(2);
    settings::SaveFormState(form, store, kApp);
    EXPECT_EQ(entry("ChOp"), "2");
}

// The first three writes succeed and the fourth, for Check1, throws. Unlike loading, saving passes
// the failure on to its caller and skips the rest. What was written before stays in the store.
TEST_F(FormStateTest, SaveStopsAtTheFirstFailingWrite) {
    store.writesBeforeFailure = 3;
    EXPECT_THROW(settings::SaveFormState(form, store, kApp), forms::Failure);
    EXPECT_EQ(store.written, (std::vector<std::string>{"P", "ChOp", "Op3"}));
    EXPECT_FALSE(entry("Check1"));
}

// Index 0 is a real array index and gets its suffix; only a control created without an index has
// none.
TEST(FormStateSuffix, ArrayMembersGetTheirIndex) {
    fakes::FakeRuntime runtime;
    forms::Form form{runtime, "Form1"};
    EXPECT_EQ(settings::GetIndexSuffix(form.add<forms::OptionButton>("Op", nullptr, 0)), "0");
    EXPECT_EQ(settings::GetIndexSuffix(form.add<forms::OptionButton>("Op", nullptr, 12)), "12");
    EXPECT_EQ(settings::GetIndexSuffix(form.add<forms::TextBox>("P")), "");
}

TEST(FormStateApplication, IsNamedAfterTheExecutable) {
    fakes::FakeRuntime runtime;
    runtime.baseName = "grab2";
    EXPECT_EQ(settings::ApplicationName(runtime), "Vorlik_grab2");
}

// The index 2 becomes part of the key, giving L2 for the text and L2List for the entries. The
// index -1 stands for no array, so the other list uses Combo1 and Combo1List.
struct ListStateTest : ::testing::Test {
    fakes::FakeRuntime runtime;
    forms::Form form{runtime, "Form1"};
    settings::MemoryStore store;
    forms::ListBox& list = form.add<forms::ListBox>("L", nullptr, 2);
    forms::ListBox& combo = form.add<forms::ListBox>("Combo1", nullptr, -1, true);

    std::vector<std::string> items(const forms::ListBox& box) const {
        std::vector<std::string> all;
        for (int i = 0; i < box.listCount(); ++i) all.push_back(box.list(i));
        return all;
    }
};

// Tabs separate the entries and are not escaped. An entry that itself contains a tab is split on
// the way back: the two entries of the fourth case return as x, y and z.
TEST_F(ListStateTest, EntriesRoundTripJoinedByTabs) {
    struct Case {
        std::vector<std::string> entries;
        std::string stored;
        std::vector<std::string> restored;
    };
    const Case cases[] = {
        {{"a", "", "b"}, "a\t\tb", {"a", "", "b"}},
        {{""}, "", {}},
        {{}, "", {}},
        {{"x\ty", "z"}, "x\ty\tz", {"x", "y", "z"}},
        {{"", ""}, "\t", {"", ""}},
    };
    for (const Case& c : cases) {
        for (forms::ListBox* box : {&list, &combo}) {
            box->clear();
            for (const std::string& e : c.entries) box->addItem(e);
            box->setText("current");
        }
        settings::SaveFormState(form, store, "app");
        EXPECT_EQ(store.entry("app", "Form1", "L2List"), c.stored);
        EXPECT_EQ(store.entry("app", "Form1", "Combo1List"), c.stored);
        EXPECT_EQ(store.entry("app", "Form1", "L2"), "current");
        for (forms::ListBox* box : {&list, &combo}) {
            // The extra entry must be gone after loading, which shows that the stored entries
            // replace the list and are not added to it.
            box->addItem("left over");
            box->setText("changed");
        }
        settings::LoadFormState(form, store, "app");
        EXPECT_EQ(items(list), c.restored) << c.stored;
        EXPECT_EQ(items(combo), c.restored) << c.stored;
        EXPECT_EQ(list.text(), "current");
    }
}

// The list is cleared even when no entries are stored, while its text changes only if there is a
// stored value.
TEST_F(ListStateTest, WithoutEntriesTheListIsEmptiedAndItsTextKept) {
    list.addItem("a");
    list.setText("t");
    settings::LoadFormState(form, store, "app");
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(list.text(), "t");
}

// The list is cleared before its entries are read, so a failing read leaves it empty and does not
// bring the old ones back. The text has its own key and is restored even though no entry matches
// it.
TEST_F(ListStateTest, UnreadableEntriesLeaveTheListEmptyAndTheTextRestored) {
    list.addItem("a");
    store.entries[{"app", "Form1", "L2List"}] = "b\tc";
    store.entries[{"app", "Form1", "L2"}] = "b";
    store.unreadable.insert({"app", "Form1", "L2List"});
    settings::LoadFormState(form, store, "app");
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(list.text(), "b");
}

}  // namespace
