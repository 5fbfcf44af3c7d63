// The programs the main window starts get a save folder of any name as one argument, as it
// is: the viewer after a region capture gets the file written, the file manager the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "unit/app_fixture.h"
#include "unit/hostile_names.h"

namespace app_test {
namespace {


struct HostileFolderTest : AppFixture {
    // Every hostile name as a folder on disk below the fixture's folder, one as a relative
    // folder starting with "-", and one of 4,000 characters.
    std::vector<std::string> folders() {
        std::vector<std::string> texts;
        for (const std::string& name : hostile::folderNames()) {
            texts.push_back(folderText() + name + "/");
        }
        texts.push_back("-n/");
        texts.push_back(hostile::longFolder(folderText()));
        for (const std::string& text : texts) std::filesystem::create_directories(dir / text);
        return texts;
    }
};

TEST_F(HostileFolderTest, TheViewerGetsTheCaptureFileAsItsOnlyArgument) {
    // The relative folder resolves below the fixture's folder.
    struct WorkingFolder {
        explicit WorkingFolder(const std::filesystem::path& to) {
            std::filesystem::current_path(to);
        }
        ~WorkingFolder() { std::filesystem::current_path(before); }
        std::filesystem::path before = std::filesystem::current_path();
    } workingFolder(dir);
    const std::string viewer = folderText() + "$(touch pwned) `id`/view er";
    for (const std::string& folder : folders()) {
        app::Form1& f = start();
        f.P().setText(folder);
        f.ChOp().setToolTipText(viewer);
        selectRegion();
        ASSERT_EQ(runtime.started.size(), 1u) << folder;
        EXPECT_EQ(runtime.started[0].program, viewer);
        EXPECT_EQ(runtime.started[0].arguments,
                  std::vector<std::string>{folder + "Vorlik_Cap_1.bmp"});
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "Vorlik_Cap_1.bmp")) << folder;
        runtime.started.clear();
        form.reset();
    }
}

TEST_F(HostileFolderTest, TheFileManagerGetsTheFolderAsItsOnlyArgument) {
    std::vector<std::string> texts = folders();
    texts.push_back("--help");
    texts.push_back("-");
    texts.push_back(" leading blank");
    for (const std::string& folder : texts) {
        stored("P", folder);
        app::Form1& f = start();
        f.Label1().userDblClick();
        ASSERT_EQ(runtime.started.size(), 1u) << folder;
        EXPECT_EQ(runtime.started[0].program, "xdg-open");
        EXPECT_EQ(runtime.started[0].arguments, std::vector<std::string>{f.P().text()});
        EXPECT_EQ(f.P().text(), folder);
        runtime.started.clear();
        form.reset();
    }
}

}  // namespace
}  // namespace app_test
