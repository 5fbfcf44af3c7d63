// The save-folder field: the trailing separator, the folder browser and the file manager.
#include <gtest/gtest.h>

#include "unit/app_fixture.h"

namespace app_test {
namespace {

using SaveFolderTest = AppFixture;

TEST_F(SaveFolderTest, LosingTheFocusAppendsOneSeparator) {
    struct Case {
        char separator;
        const char* typed;
        const char* after;
    };
    // An empty text gets the separator like any other, and a text that already ends in it gets no
    // second one. The last row keeps its inner forward slash: with '\\' as separator only the end
    // is looked at, so "C:/pics" becomes "C:/pics\\".
    const Case cases[] = {
        {'/', "", "/"},
        {'/', "/srv/pics", "/srv/pics/"},
        {'/', "/srv/pics/", "/srv/pics/"},
        {'\\', "", "\\"},
        {'\\', "C:\\pics", "C:\\pics\\"},
        {'\\', "C:\\pics\\", "C:\\pics\\"},
        {'\\', "C:/pics", "C:/pics\\"},
    };
    for (const Case& c : cases) {
        // Set before start(), so the form is built and used under the separator of the case.
        runtime.separator = c.separator;
        app::Form1& f = start();
        f.P().userEdit(c.typed);
        f.P().userLostFocus();
        EXPECT_EQ(f.P().text(), c.after) << c.typed;
        form.reset();
    }
}

// Losing the focus turns the empty text into "/", and that is the folder Command2 then tests. The
// click must therefore give no message and leave the form hidden.
TEST_F(SaveFolderTest, AnEmptiedFieldBecomesTheRootAndPassesTheFolderTest) {
    app::Form1& f = start();
    f.P().userEdit("");
    f.P().userLostFocus();
    f.Command2().userClick();
    EXPECT_TRUE(runtime.messages.empty());
    EXPECT_FALSE(shown());
}

TEST_F(SaveFolderTest, BrowsingSetsTextAndTooltip) {
    struct Case {
        char separator;
        const char* answer;
        const char* text;
        const char* tooltip;
    };
    // The text gets the separator, while the tooltip goes without it: "D:\\" stays as text but
    // shows as "D:". The root "/" is the exception, since cutting its only character would leave
    // an empty tooltip.
    const Case cases[] = {
        {'/', "/data/photos", "/data/photos/", "/data/photos"},
        {'/', "/", "/", "/"},
        {'\\', "C:\\Photos", "C:\\Photos\\", "C:\\Photos"},
        {'\\', "D:\\", "D:\\", "D:"},
    };
    for (const Case& c : cases) {
        runtime.separator = c.separator;
        app::Form1& f = start();
        pickers.folderAnswers = {std::string(c.answer)};
        f.Command3().userClick();
        EXPECT_EQ(f.P().text(), c.text) << c.answer;
        EXPECT_EQ(f.P().toolTipText(), c.tooltip) << c.answer;
        form.reset();
    }
}

TEST_F(SaveFolderTest, TheBrowserOpensAtTheCurrentDirectoryWithItsTitle) {
    runtime.currentDir = "/home/user/work";
    app::Form1& f = start();
    f.Command3().userClick();
    ASSERT_EQ(pickers.folderRequests.size(), 1u);
    const dialogs::FolderRequest& request = pickers.folderRequests[0];
    EXPECT_EQ(request.startFolder, "/home/user/work");
    EXPECT_EQ(request.title, "抓取的图片保存到...");
    EXPECT_FALSE(request.includeFiles);
    EXPECT_EQ(request.owner, f.hWnd());
}

TEST_F(SaveFolderTest, ACancelledBrowserChangesNothing) {
    app::Form1& f = start();
    pickers.folderAnswers = {std::string("/data/photos")};
    f.Command3().userClick();
    // A nullopt answer is the cancelled dialog. The pick before it fills text and tooltip, so a
    // cancel that cleared or changed either would show.
    pickers.folderAnswers = {std::nullopt};
    f.Command3().userClick();
    EXPECT_EQ(f.P().text(), "/data/photos/");
    EXPECT_EQ(f.P().toolTipText(), "/data/photos");
}

TEST_F(SaveFolderTest, DoubleClickOpensTheFolderWithOneArgument) {
    // Spaces and quotes must reach the program unescaped, as one element of the argument list.
    // Joining them into a command line would split or alter this path.
    stored("P", "/srv/my pictures/\"quoted\"/");
    app::Form1& f = start();
    f.Label1().userDblClick();
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].program, "xdg-open");
    EXPECT_EQ(runtime.started[0].arguments,
              (std::vector<std::string>{"/srv/my pictures/\"quoted\"/"}));
    EXPECT_EQ(runtime.started[0].style, forms::WindowStyle::Normal);
}

}  // namespace
}  // namespace app_test
