// The file dialog wrapper: its request, the answer made into full paths, LastDir and LastFile.
#include <gtest/gtest.h>

#include "dialogs/file_dialog.h"
#include "fakes/fake_runtime.h"
#include "fakes/scripted_pickers.h"

namespace {

using namespace std::string_literals;

// Checks how a picker's raw answer, with its NUL-separated names, becomes full paths, and how the
// dialog wrapper builds its request and keeps its memory. The table test calls ExpandMultiSelect
// directly. The fixture's tests go through show, which runs the wrapper against scripted answers.
// Each test sets the memory, filter or answers first, calls show, then reads the recorded request,
// the result and what LastDir and LastFile became.
struct ExpandCase {
    char separator;
    std::string answer;
    std::string paths;
    std::string folder;
};

// The text is rewritten in place into full paths joined by NULs, and the folder is the return
// value. A name without a separator stays as it is and gives an empty folder.
TEST(ExpandMultiSelect, MakesFullPathsAndReturnsTheFolder) {
    const ExpandCase cases[] = {
        {'\\', "C:\\Tools\\view.exe\0"s, "C:\\Tools\\view.exe", "C:\\Tools\\"},
        {'/', "/usr/bin/eog\0"s, "/usr/bin/eog", "/usr/bin/"},
        {'/', "eog"s, "eog", ""},
        {'\\', "C:\\Docs\0x.txt\0y.txt\0\0"s, "C:\\Docs\\x.txt\0C:\\Docs\\y.txt"s, "C:\\Docs\\"},
        {'/', "/home/me\0a b\0c\0\0"s, "/home/me/a b\0/home/me/c"s, "/home/me/"},
        {'\\', "D:\\\0a\0b\0\0"s, "D:\\a\0D:\\b"s, "D:\\"},
        {'/', "/\0a\0b\0\0"s, "/a\0/b"s, "/"},
        {'\\', "C:\\Docs\0x.txt\0E:\\y.txt\0z\0\0"s, "C:\\Docs\\x.txt\0E:\\y.txt\0C:\\Docs\\z"s,
         "C:\\Docs\\"},
        {'/', "/home/me\0x\0/tmp/y\0\0"s, "/home/me/x\0/tmp/y"s, "/home/me/"},
        {'/', "/home/me\0back\\slash\0\0"s, "/home/me/back\\slash"s, "/home/me/"},
        {'\\', "C:\\Docs\0forward/slash\0\0"s, "C:\\Docs\\forward/slash"s, "C:\\Docs\\"},
    };
    for (const ExpandCase& c : cases) {
        // A copy, because the call overwrites its argument and the table is const.
        std::string text = c.answer;
        EXPECT_EQ(dialogs::ExpandMultiSelect(text, c.separator), c.folder) << c.paths;
        EXPECT_EQ(text, c.paths);
    }
}

struct FileDialogTest : ::testing::Test {
    fakes::FakeRuntime runtime;
    dialogs::ScriptedPickers pickers;
    dialogs::DialogMemory memory;
    std::string filter = "*.exe|*.exe|*.*|*.*";
    std::string title = "用来打开抓到的图片的工具:";

    // An empty string means the dialog gave no usable choice; nullopt means that it was not shown
    // or failed. The filter member is handed over as a variable and can come back changed.
    std::optional<std::string> show(std::int16_t kind, const std::string& extension = "") {
        return dialogs::ShowFileDialog(pickers, memory, runtime, kind, filter, title, extension);
    }
};

TEST_F(FileDialogTest, OneFileIsRememberedWithItsFolder) {
    pickers.fileAnswers = {"/usr/bin/eog\0"s};
    EXPECT_EQ(show(0), "/usr/bin/eog");
    EXPECT_EQ(memory.LastDir, "/usr/bin/");
    EXPECT_EQ(memory.LastFile, "/usr/bin/eog");
    ASSERT_EQ(pickers.fileRequests.size(), 1u);
    const dialogs::FileRequest& request = pickers.fileRequests[0];
    EXPECT_EQ(request.kind, 0);
    EXPECT_EQ(request.flags, 0x201004u);
    EXPECT_EQ(request.title, title);
    EXPECT_EQ(request.defaultExtension, "");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "*.exe");
    EXPECT_EQ(request.filters[0].pattern, "*.exe");
    EXPECT_EQ(request.filters[1].name, "*.*");
    EXPECT_EQ(request.filters[1].pattern, "*.*");
}

// Kind 1 takes both answer forms: a folder followed by names, or one full path. LastFile ends as
// the last file of the list, here y.txt.
TEST_F(FileDialogTest, SeveralFilesComeBackAsFullPaths) {
    // Set before the first call, since paths are split and joined with the runtime's separator.
    runtime.separator = '\\';
    pickers.fileAnswers = {"C:\\Docs\0x.txt\0y.txt\0\0"s, "C:\\Docs\\only.txt\0"s};
    EXPECT_EQ(show(1), "C:\\Docs\\x.txt\0C:\\Docs\\y.txt"s);
    EXPECT_EQ(memory.LastDir, "C:\\Docs\\");
    EXPECT_EQ(memory.LastFile, "C:\\Docs\\y.txt");
    EXPECT_EQ(pickers.fileRequests[0].flags, 0x280204u);
    EXPECT_EQ(show(1), "C:\\Docs\\only.txt");
    EXPECT_EQ(memory.LastFile, "C:\\Docs\\only.txt");
}

TEST_F(FileDialogTest, SaveAsksWithItsFlagsAndExtension) {
    pickers.fileAnswers = {"/home/me/shot.bmp\0"s};
    EXPECT_EQ(show(2, "bmp"), "/home/me/shot.bmp");
    EXPECT_EQ(pickers.fileRequests[0].flags, 0x200006u);
    EXPECT_EQ(pickers.fileRequests[0].kind, 2);
    EXPECT_EQ(pickers.fileRequests[0].defaultExtension, "bmp");
}

TEST_F(FileDialogTest, CancelEmptiesLastDirAndLastFile) {
    memory.LastDir = "/usr/bin/";
    memory.LastFile = "/usr/bin/eog";
    // No answer is scripted, which the fake treats as a cancel.
    EXPECT_EQ(show(0), "");
    EXPECT_EQ(memory.LastDir, "");
    EXPECT_EQ(memory.LastFile, "");
    // The request still carries the old folder, because the memory is emptied only after the
    // dialog has closed.
    EXPECT_EQ(pickers.fileRequests[0].initialFolder, "/usr/bin/");
}

// LastDir is seeded before the kind is looked at, so it changes even though no request is made,
// while LastFile stays.
TEST_F(FileDialogTest, AKindOutsideTheThreeShowsNothing) {
    memory.LastFile = "/usr/bin/eog";
    for (std::int16_t kind : {3, -1, 300}) {
        EXPECT_EQ(show(kind), std::nullopt) << kind;
    }
    EXPECT_TRUE(pickers.fileRequests.empty());
    EXPECT_EQ(memory.LastFile, "/usr/bin/eog");
    EXPECT_EQ(memory.LastDir, "/usr/bin/") << "seeded from LastFile all the same";
}

TEST_F(FileDialogTest, TheSentinelStandsForAllFiles) {
    filter = dialogs::kDefaultFilter;
    show(0);
    // The caller's own filter variable is replaced by the expanded text, not just the request's
    // copy.
    EXPECT_EQ(filter, "所有文件|*.*");
    ASSERT_EQ(pickers.fileRequests[0].filters.size(), 1u);
    EXPECT_EQ(pickers.fileRequests[0].filters[0].name, "所有文件");
    EXPECT_EQ(pickers.fileRequests[0].filters[0].pattern, "*.*");
}

TEST_F(FileDialogTest, FiltersSplitIntoPairs) {
    struct Case {
        std::string filter;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    // Parts are taken two at a time. The lone b in a|*.a|b has no pattern and is dropped, and a
    // closing bar adds no empty pair. An empty filter gives no pairs at all.
    const Case cases[] = {
        {"", {}},
        {"Pictures|*.bmp;*.png", {{"Pictures", "*.bmp;*.png"}}},
        {"a|*.a|b", {{"a", "*.a"}}},
        {"a|*.a|b|*.b|", {{"a", "*.a"}, {"b", "*.b"}}},
    };
    for (const Case& c : cases) {
        filter = c.filter;
        // Cleared so that at(0) is this case's request and not the first one's.
        pickers.fileRequests.clear();
        show(0);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& f : pickers.fileRequests.at(0).filters)
            pairs.emplace_back(f.name, f.pattern);
        EXPECT_EQ(pairs, c.pairs) << c.filter;
    }
}

TEST_F(FileDialogTest, LastDirIsSeededFromLastFileBeforeTheDialogOpens) {
    struct Case {
        std::string lastFile;
        std::string initialFolder;
    };
    // A bare name such as mspaint.exe has no folder part, so the dialog gets no initial folder.
    const Case cases[] = {{"/usr/bin/eog", "/usr/bin/"}, {"mspaint.exe", ""}, {"", ""}};
    for (const Case& c : cases) {
        // The cancelled dialog of the round before has changed the memory, so each case starts
        // from a fresh one.
        memory = {};
        memory.LastFile = c.lastFile;
        std::string seenLastDir = "unset";
        // LastDir has to be read while the dialog is open, since the cancel that follows empties
        // it. The value "unset" would remain if the hook never ran.
        pickers.whileFileOpen = [&](const dialogs::FileRequest&) { seenLastDir = memory.LastDir; };
        pickers.fileRequests.clear();
        show(0);
        EXPECT_EQ(pickers.fileRequests.at(0).initialFolder, c.initialFolder) << c.lastFile;
        EXPECT_EQ(seenLastDir, c.initialFolder) << c.lastFile;
    }
}

// Without a folder the answer counts as a cancel does: both memories are emptied and the name is
// not returned.
TEST_F(FileDialogTest, AnAnswerWithoutASeparatorIsNothing) {
    memory.LastFile = "/usr/bin/eog";
    pickers.fileAnswers = {"eog\0"s};
    EXPECT_EQ(show(0), "");
    EXPECT_EQ(memory.LastFile, "");
    EXPECT_EQ(memory.LastDir, "");
}

// The blanks after the NUL go as well, while the one inside the name stays.
TEST_F(FileDialogTest, BlanksAroundTheAnswerAreDropped) {
    pickers.fileAnswers = {"   /home/me/a b.exe\0    "s};
    EXPECT_EQ(show(0), "/home/me/a b.exe");
}

TEST_F(FileDialogTest, TooManyFilesGivesAMessageAndNothing) {
    // This answer ends in a byte of 1, where the complete lists in these tests end in two NULs.
    pickers.fileAnswers = {"/home/me\0a\x01"s};
    EXPECT_EQ(show(1), "");
    ASSERT_EQ(runtime.messages.size(), 1u);
    EXPECT_EQ(runtime.messages[0].first, "文件选取过多。");
    EXPECT_EQ(runtime.messages[0].second, forms::MessageIcon::Error);
    EXPECT_EQ(memory.LastDir, "");
    EXPECT_EQ(memory.LastFile, "");
}

// Unlike a cancel, a failure returns nullopt and leaves LastFile alone.
TEST_F(FileDialogTest, AFailingDialogGivesNothingAndKeepsTheSeededLastDir) {
    memory.LastFile = "/usr/bin/eog";
    pickers.failNextFile = true;
    EXPECT_EQ(show(0), std::nullopt);
    EXPECT_EQ(memory.LastDir, "/usr/bin/");
    EXPECT_EQ(memory.LastFile, "/usr/bin/eog");
}

}  // namespace
