// The About box: its load sequence, Esc, the system's About dialog, the home page link and
// the e-mail field.
#include <gtest/gtest.h>

#include "about/about_form.h"
#include "fakes/fake_runtime.h"
#include "forms/form.h"
#include "unit/app_fixture.h"

namespace app_test {
namespace {

// Opens the box over a shown owner form. Showing the owner makes it the runtime's active form, and
// its icon, 55, is the value the tests look for in the box's picture and in the system dialog.
struct AboutTest : ::testing::Test {
    AboutTest() {
        runtime.description = "多功能抓屏程序。";
        owner.setIcon(55);
        owner.show();
    }
    about::AboutForm& open() {
        // The fake peer only records that it was shown, so the call returns with the box still
        // open and the test can go on using it.
        box.showModal(owner);
        return box;
    }

    // Declared before the forms, so it is destroyed after them: their peers use the runtime until
    // the end.
    fakes::FakeRuntime runtime;
    RecordingSystemAbout systemAbout;
    forms::Form owner{runtime, "Form1"};
    about::AboutForm box{runtime, systemAbout};
};

TEST_F(AboutTest, LoadFillsInNameVersionAndDescription) {
    about::AboutForm& a = open();
    EXPECT_EQ(a.caption(), "关于 grab --By Hemrit");
    EXPECT_EQ(a.Label1().caption(), "grab");
    // Built from the three parts of the version the fake runtime reports, 1, 0 and 15.
    EXPECT_EQ(a.Label2().caption(), "Ver: 1.0.15");
    EXPECT_EQ(a.Text2().text(), "多功能抓屏程序。");
    EXPECT_EQ(a.Img().picture(), 55);
    EXPECT_EQ(a.Label9().caption(), "https://grab.example.org/");
    EXPECT_EQ(a.Text1().text(), "grab@example.org");
    EXPECT_EQ(a.Text1().selStart(), 0);
    EXPECT_EQ(a.Text1().selLength(), a.Text1().textLength());
    EXPECT_EQ(runtime.beeps, 1);
    EXPECT_TRUE(runtime.failures.empty());
}

TEST_F(AboutTest, WithoutAnActiveFormTheRestIsStillFilledIn) {
    // Hiding the owner clears the runtime's active form, so the box has no icon to take over. The
    // picture stays 0 and the later steps of the load must still run.
    owner.hide();
    ASSERT_EQ(runtime.activeForm(), nullptr);
    about::AboutForm& a = open();
    EXPECT_EQ(a.Img().picture(), 0);
    EXPECT_EQ(a.Label2().caption(), "Ver: 1.0.15");
    EXPECT_EQ(a.Text1().selLength(), a.Text1().textLength());
}

// The box is not opened in this test; the values are read from it as constructed.
TEST_F(AboutTest, IsAFixedToolWindowOutsideTheTaskbar) {
    EXPECT_EQ(box.borderStyle(), forms::BorderStyle::FixedToolWindow);
    EXPECT_FALSE(box.minButton());
    EXPECT_FALSE(box.maxButton());
    EXPECT_TRUE(box.keyPreview());
    EXPECT_FALSE(box.showInTaskbar());
    EXPECT_EQ(box.startUpPosition(), forms::StartUpPosition::CenterScreen);
    EXPECT_EQ(box.width(), 4680);
    EXPECT_EQ(box.height(), 3330);
}

TEST_F(AboutTest, EscClosesWhateverTheModifiersAndEachOpeningBeeps) {
    // Runs through the eight combinations of three modifier bits. The two other keys come first,
    // to show that the box stays open until the Esc key code arrives.
    for (int shift = 0; shift <= 7; ++shift) {
        open();
        box.userKeyUp(13, shift);
        box.userKeyUp(32, shift);
        EXPECT_TRUE(box.loaded()) << shift;
        box.userKeyUp(about::AboutForm::kEscape, shift);
        EXPECT_FALSE(box.loaded()) << shift;
        // The beeps add up across openings: the first pass, with shift 0, ends at 1 and the last
        // at 8.
        EXPECT_EQ(runtime.beeps, shift + 1);
    }
}

TEST_F(AboutTest, TheCloseBoxUnloadsAndTheNextOpeningLoadsAfresh) {
    about::AboutForm& a = open();
    // The changed caption is a marker: had the old contents survived the close, the next opening
    // would still show it.
    a.Label1().setCaption("changed");
    a.userClose();
    EXPECT_FALSE(a.loaded());
    open();
    EXPECT_EQ(a.Label1().caption(), "grab");
    EXPECT_EQ(runtime.beeps, 2);
}

TEST_F(AboutTest, InfShowsTheSystemAboutWithNameAuthorAndIcon) {
    about::AboutForm& a = open();
    a.Command1().userClick();
    ASSERT_EQ(systemAbout.calls.size(), 1u);
    // The box itself owns the system dialog, not the form behind it.
    EXPECT_EQ(systemAbout.calls[0].owner, a.hWnd());
    EXPECT_EQ(systemAbout.calls[0].appText, "grab");
    EXPECT_EQ(systemAbout.calls[0].extraText, "Hemrit");
    EXPECT_EQ(systemAbout.calls[0].icon, 55);
}

TEST_F(AboutTest, TheLinkOpensTheHomePageMinimised) {
    about::AboutForm& a = open();
    a.Label9().userClick();
    ASSERT_EQ(runtime.started.size(), 1u);
    // The program is the runtime's shell opener and the link its only argument. The fake records
    // the start, so nothing is launched.
    EXPECT_EQ(runtime.started[0].program, "xdg-open");
    EXPECT_EQ(runtime.started[0].arguments,
              (std::vector<std::string>{"https://grab.example.org/"}));
    EXPECT_EQ(runtime.started[0].style, forms::WindowStyle::Minimized);
}

TEST_F(AboutTest, DoubleClickSelectsTheWholeAddressAgain) {
    about::AboutForm& a = open();
    // Loading has already selected the whole text, so a shorter selection is made first; otherwise
    // the double click would have nothing to change.
    a.Text1().userSelect(3, 2);
    a.Text1().userDblClick();
    EXPECT_EQ(a.Text1().selStart(), 0);
    // The full length of the address: 4 characters, the at sign and 11 more.
    EXPECT_EQ(a.Text1().selLength(), 16);
    EXPECT_TRUE(a.Text1().locked());
}

}  // namespace
}  // namespace app_test
