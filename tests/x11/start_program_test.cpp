// Starting a real program through the Linux runtime with hostile file names: the program
// receives exactly the argument vector it was given, and no shell ever sees the text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <chrono>
#include <memory>
#include <thread>

#include "capture_folder.h"
#include "platform/qt/qt_runtime.h"
#include "unit/hostile_names.h"

namespace robust {
namespace {

// A viewer that writes its argument vector, each word ended by NUL, to $GRAB_RECORD; the
// rename makes the record appear whole.
constexpr char kRecorder[] =
    "#!/bin/sh\n"
    "printf '%s\\0' \"$0\" \"$@\" > \"$GRAB_RECORD.part\"\n"
    "mv \"$GRAB_RECORD.part\" \"$GRAB_RECORD\"\n";

std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> words;
    std::size_t begin = 0;
    for (std::size_t nul; (nul = text.find('\0', begin)) != std::string::npos; begin = nul + 1) {
        words.push_back(text.substr(begin, nul - begin));
    }
    return words;
}

struct StartProgramTest : ::testing::Test {
    // The argument vector the recorder was started with, once it has written it.
    std::optional<std::vector<std::string>> recorded(const fs::path& record) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(record)) {
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return splitAtNul(readFile(record));
    }

    TemporaryFolder folder{"grab-start"};
};

TEST_F(StartProgramTest, TheViewerGetsExactlyTheFilePath) {
    // The viewer itself lives in a folder a shell would act on.
    const fs::path viewerFolder = folder.path() / "my viewer $(touch pwned) `touch pwned`; '\"";
    fs::create_directories(viewerFolder);
    const fs::path viewer = viewerFolder / "record";
    writeFile(viewer, kRecorder);
    fs::permissions(viewer, fs::perms::owner_all);

    std::vector<std::string> files;
    for (const std::string& name : hostile::folderNames()) {
        files.push_back(folder.path().string() + "/" + name + "/Vorlik_Cap_1.bmp");
    }
    files.push_back("-n/Vorlik_Cap_1.bmp");
    files.push_back("--help");
    files.push_back(hostile::longFolder(folder.path().string() + "/") + "Vorlik_Cap_1.bmp");

    qt::QtRuntime runtime;
    int serial = 0;
    for (const std::string& file : files) {
        const fs::path record = folder.path() / ("record-" + std::to_string(++serial));
        setenv("GRAB_RECORD", record.c_str(), 1);
        runtime.startProgram({viewer.string(), {file}, forms::WindowStyle::Normal});
        const auto words = recorded(record);
        ASSERT_TRUE(words) << "the viewer did not run for " << file;
        EXPECT_EQ(*words, (std::vector<std::string>{viewer.string(), file}));
    }
    unsetenv("GRAB_RECORD");
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename(), "pwned") << entry.path();
    }
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(StartProgramTest, AProgramThatCannotStartFails) {
    qt::QtRuntime runtime;
    const fs::path missing = folder.path() / "no such viewer";
    EXPECT_THROW(runtime.startProgram({missing.string(), {"x"}, forms::WindowStyle::Normal}),
                 forms::Failure);
    writeFile(folder.path() / "not executable", kRecorder);
    EXPECT_THROW(
        runtime.startProgram(
            {(folder.path() / "not executable").string(), {"x"}, forms::WindowStyle::Normal}),
        forms::Failure);
}

}  // namespace
}  // namespace robust
