// The folder browser: where it starts, what it asks for, and what is made of its answer.
#include <gtest/gtest.h>

#include "dialogs/folder_browser.h"
#include "fakes/fake_runtime.h"
#include "fakes/scripted_pickers.h"

namespace {

using namespace std::string_literals;

// Runs the folder browser against scripted answers and checks the request it sends, the path it
// returns and the values it leaves behind. The start path and the owner are passed as variables
// that the call may overwrite, so the tests read them again afterwards. LastDir carries over from
// one browse to the next, and the order of calls within a test therefore matters.
struct FolderBrowserTest : ::testing::Test {
    fakes::FakeRuntime runtime;
    dialogs::ScriptedPickers pickers;
    dialogs::DialogMemory memory;
    forms::Form form1{runtime, "Form1"};
    forms::Form* owner = &form1;

    // On return start holds the same text as the result, so a second browse with the same variable
    // begins from the first one's answer.
    std::string browse(std::string& start, bool includeFiles = false) {
        return dialogs::BrowseForFolder(pickers, memory, runtime, start, owner,
                                        "抓取的图片保存到...", includeFiles);
    }
};

TEST_F(FolderBrowserTest, StartsAtTheStartPathThenLastDirThenTheCurrentDirectory) {
    struct Case {
        std::string startPath;
        std::string lastDir;
        std::string opened;
    };
    const Case cases[] = {
        {"/data/pics", "/last", "/data/pics"},
        {"", "/last", "/last"},
        {"", "", "/home/user"},
    };
    for (const Case& c : cases) {
        memory.LastDir = c.lastDir;
        std::string start = c.startPath;
        std::string seenStart;
        // Captures start while the dialog is open; once it closes, the answer overwrites it.
        pickers.whileFolderOpen = [&](const dialogs::FolderRequest&) { seenStart = start; };
        pickers.folderRequests.clear();
        browse(start);
        ASSERT_EQ(pickers.folderRequests.size(), 1u);
        EXPECT_EQ(pickers.folderRequests[0].startFolder, c.opened);
        EXPECT_EQ(seenStart, c.opened) << "the start path takes the chosen start";
        // The remembered path keeps a closing NUL, so it is one character longer than the folder
        // in the request.
        EXPECT_EQ(memory.BrowseInitPath, c.opened + '\0');
    }
}

TEST_F(FolderBrowserTest, AsksWithTheTitleOwnerAndFlags) {
    // Loading gives the form its window handle; the check against 0 below depends on it.
    form1.load();
    std::string start;
    browse(start);
    browse(start, true);
    const auto& requests = pickers.folderRequests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].title, "抓取的图片保存到...");
    EXPECT_EQ(requests[0].owner, form1.hWnd());
    EXPECT_NE(requests[0].owner, 0);
    EXPECT_EQ(requests[0].flags, 0x55u);
    EXPECT_FALSE(requests[0].includeFiles);
    EXPECT_EQ(requests[1].flags, 0x4054u);
    EXPECT_TRUE(requests[1].includeFiles);
    // The callback hands back the path that it is given.
    EXPECT_EQ(requests[0].onSelectionChanged("/home/user/a"), "/home/user/a");
}

TEST_F(FolderBrowserTest, WithoutAnOwnerTheActiveFormOwnsTheDialog) {
    forms::Form active{runtime, "About"};
    active.load();
    runtime.active = &active;
    // With a null owner the call stores the runtime's active form in this variable as well as
    // using it for the request.
    owner = nullptr;
    std::string start;
    browse(start);
    EXPECT_EQ(owner, &active);
    EXPECT_EQ(pickers.folderRequests.at(0).owner, active.hWnd());
}

TEST_F(FolderBrowserTest, TheAnswerLosesOneTrailingSeparator) {
    struct Case {
        char separator;
        std::optional<std::string> answer;
        std::string result;
    };
    const Case cases[] = {
        {'\\', "D:\\", "D:"},
        {'\\', "C:\\Photos", "C:\\Photos"},
        {'\\', "\\\\server\\share\\\\", "\\\\server\\share\\"},
        {'/', "/home/user/pics/", "/home/user/pics"},
        {'/', "/home/user/pics", "/home/user/pics"},
        {'/', "/", "/"},
        {'/', "/home/user\0garbage"s, "/home/user"},
        {'/', "", ""},
        {'/', std::nullopt, ""},
    };
    for (const Case& c : cases) {
        runtime.separator = c.separator;
        // A value that no case expects, so each case proves that LastDir was overwritten, even by
        // a cancel.
        memory.LastDir = "/before";
        pickers.folderAnswers = {c.answer};
        std::string start = "/start";
        EXPECT_EQ(browse(start), c.result) << c.result;
        EXPECT_EQ(start, c.result);
        EXPECT_EQ(memory.LastDir, c.result);
    }
}

// The cancel empties both start and LastDir. The second browse then has neither to begin from and
// falls back to the current directory.
TEST_F(FolderBrowserTest, ACancelSendsTheNextBrowseToTheCurrentDirectory) {
    memory.LastDir = "/last";
    std::string start;
    pickers.folderAnswers = {std::nullopt};
    EXPECT_EQ(browse(start), "");
    EXPECT_EQ(memory.LastDir, "");
    browse(start);
    EXPECT_EQ(pickers.folderRequests.at(1).startFolder, "/home/user");
}

}  // namespace
