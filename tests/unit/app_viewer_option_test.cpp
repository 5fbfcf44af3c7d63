// The viewer option: the tooltip of ChOp as the viewer, parked in its tag while unticked,
// chosen in the file dialog or dropped on the box.
#include <gtest/gtest.h>

#include "unit/app_fixture.h"

namespace app_test {
namespace {

using ViewerOptionTest = AppFixture;

TEST_F(ViewerOptionTest, UntickingParksTheViewer) {
    app::Form1& f = start();
    // The box starts ticked with "mspaint.exe" as the viewer, so this first click unticks it. The
    // path moves to the tag, where the next tick finds it, and no dialog opens.
    f.ChOp().userClick();
    EXPECT_EQ(f.ChOp().value(), 0);
    EXPECT_EQ(f.viewerPath(), "");
    EXPECT_EQ(f.ChOp().tag(), "mspaint.exe");
    EXPECT_TRUE(pickers.fileRequests.empty());
}

TEST_F(ViewerOptionTest, TickingAgainAndCancellingRestoresTheParkedViewer) {
    app::Form1& f = start();
    f.ChOp().userClick();
    // Ticking first copies the tag back to the viewer and then opens the dialog, so a cancel needs
    // no undoing. The tag keeps its copy, which is why both hold "mspaint.exe" afterwards.
    f.ChOp().userClick();
    EXPECT_EQ(f.viewerPath(), "mspaint.exe");
    EXPECT_EQ(f.ChOp().tag(), "mspaint.exe");
    ASSERT_EQ(pickers.fileRequests.size(), 1u);
    const dialogs::FileRequest& request = pickers.fileRequests[0];
    EXPECT_EQ(request.kind, 0);
    EXPECT_EQ(request.title, "用来打开抓到的图片的工具:");
    EXPECT_EQ(request.defaultExtension, "");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "所有文件");
    EXPECT_EQ(request.filters[0].pattern, "*");
}

TEST_F(ViewerOptionTest, APickedProgramBecomesTheViewer) {
    app::Form1& f = start();
    f.ChOp().userClick();
    pickers.fileRequests.clear();
    // The answer ends in a NUL, which makes it 13 characters long. The viewer path must come out
    // as the 12 before it, or it would not compare equal and would name no program.
    pickers.fileAnswers = {std::string("/usr/bin/eog") + '\0'};
    f.ChOp().userClick();
    EXPECT_EQ(f.viewerPath(), "/usr/bin/eog");
    // The pick changes the viewer alone; the tag still holds the path parked by the untick.
    EXPECT_EQ(f.ChOp().tag(), "mspaint.exe");
}

TEST_F(ViewerOptionTest, TheDialogStartsFromTheViewerPath) {
    runtime.viewer = "/opt/viewers/view";
    app::Form1& f = start();
    f.ChOp().userClick();
    std::string lastFileAtOpen;
    // LastFile is read while the dialog is open, because the answer may change it afterwards. The
    // lambda holds references to the locals, so the dialog has to run within this test.
    pickers.whileFileOpen = [&](const dialogs::FileRequest&) {
        lastFileAtOpen = f.dialogMemory().LastFile;
    };
    f.ChOp().userClick();
    EXPECT_EQ(lastFileAtOpen, "/opt/viewers/view");
    ASSERT_EQ(pickers.fileRequests.size(), 1u);
    // The folder is the viewer path up to and including its last separator.
    EXPECT_EQ(pickers.fileRequests[0].initialFolder, "/opt/viewers/");
}

TEST_F(ViewerOptionTest, OnWindowsTheDialogOffersProgramsFirst) {
    // The separator alone switches the form to the Windows filters here; with '/' the dialog
    // offers a single "*" filter.
    runtime.separator = '\\';
    app::Form1& f = start();
    f.ChOp().userClick();
    f.ChOp().userClick();
    ASSERT_EQ(pickers.fileRequests.size(), 1u);
    const auto& filters = pickers.fileRequests[0].filters;
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].name, "*.exe");
    EXPECT_EQ(filters[0].pattern, "*.exe");
    EXPECT_EQ(filters[1].name, "*.*");
    EXPECT_EQ(filters[1].pattern, "*.*");
}

TEST_F(ViewerOptionTest, ADropSetsTheViewerWhateverTheTick) {
    app::Form1& f = start();
    f.ChOp().userClick();
    // Of several dropped files the first one counts. The drop writes the viewer directly, so the
    // box stays unticked and the parked path in the tag survives.
    f.ChOp().userDropFiles({"/usr/bin/feh", "/usr/bin/eog"});
    EXPECT_EQ(f.viewerPath(), "/usr/bin/feh");
    EXPECT_EQ(f.ChOp().value(), 0);
    EXPECT_EQ(f.ChOp().tag(), "mspaint.exe");

    // An empty drop has no first file to take and must leave the viewer as it was.
    f.ChOp().userDropFiles({});
    EXPECT_EQ(f.viewerPath(), "/usr/bin/feh");

    // Ticking later puts the parked path back and opens the dialog.
    f.ChOp().userClick();
    EXPECT_EQ(f.viewerPath(), "mspaint.exe");
    EXPECT_EQ(pickers.fileRequests.size(), 1u);
}

TEST_F(ViewerOptionTest, StoredStatesAtStartUp) {
    struct Case {
        const char* stored;
        int value;
        const char* viewer;
        const char* tag;
        std::size_t dialogs;
    };
    // Each row gives the stored text, then the box's value, viewer, tag and number of dialogs
    // after start-up. "0" parks the default viewer as a click would, and "True" is read as 1.
    const Case cases[] = {
        {"1", 1, "mspaint.exe", "", 0},
        {"0", 0, "", "mspaint.exe", 0},
        // Grayed runs the ticked handling: the empty tag becomes the viewer and the dialog
        // opens during start-up; cancelling it leaves no viewer.
        {"2", 2, "", "", 1},
        {"True", 1, "mspaint.exe", "", 0},
    };
    for (const Case& c : cases) {
        // Store and requests outlive the form, so both are emptied for each case. Otherwise a
        // dialog from the grayed case would be counted again in the next one.
        store.entries.clear();
        pickers.fileRequests.clear();
        stored("ChOp", c.stored);
        app::Form1& f = start();
        EXPECT_EQ(f.ChOp().value(), c.value) << c.stored;
        EXPECT_EQ(f.viewerPath(), c.viewer) << c.stored;
        EXPECT_EQ(f.ChOp().tag(), c.tag) << c.stored;
        EXPECT_EQ(pickers.fileRequests.size(), c.dialogs) << c.stored;
        form.reset();
    }
}

}  // namespace
}  // namespace app_test
