// Capture files on a real folder: whole files under their names, temporary files that
// never look like captures and never stay, and names that are never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "fakes/save_now.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "forms/failure.h"
#include "platform/qt/posix_file_store.h"

namespace {

namespace fs = std::filesystem;

using Temporaries = qt::PosixFileStore::Temporaries;

// Every case runs on the unnamed temporary files and on the named ones a file system without
// O_TMPFILE gets.
struct PosixFileStoreTest : ::testing::TestWithParam<Temporaries> {
    // mkdtemp writes the final name over the six X characters, so the pattern must be a writable
    // string and is the folder's real path only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "grab-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // ReadOnlyFolderFails leaves the folder without write permission, and nothing in it could
        // be deleted until the owner gets that back.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Hidden names count too, since directory_iterator leaves out just "." and "..", so a
    // temporary file that begins with a dot shows up here. The set makes comparisons independent
    // of the order of listing.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
        return names;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }

    // This tells which mode the test asked for, not what the file system granted.
    bool unnamed() const { return GetParam() == Temporaries::UnnamedWherePossible; }

    fs::path dir;
    qt::PosixFileStore store{GetParam()};
};

TEST_P(PosixFileStoreTest, FileAppearsWholeUnderItsNameOnlyWhenPublished) {
    auto file = store.create(path("Vorlik_Cap_1.bmp"));
    file->write("abc", 3);
    file->write("def", 3);
    file->sync();
    // The listing is taken while the file is still open and unpublished.
    const std::set<std::string> during = entries();
    if (unnamed()) {
        // Nothing a kill could leave behind.
        EXPECT_TRUE(during.empty());
    } else {
        ASSERT_EQ(during.size(), 1u);
        const std::string temporary = *during.begin();
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // check. A name like ".grab-...tmp" has neither the prefix nor the suffix of a capture.
        EXPECT_EQ(temporary.rfind(".grab-", 0), 0u) << temporary;
        EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");
    }
    file->close();
    EXPECT_TRUE(file->publish(path("Vorlik_Cap_1.bmp")));
    EXPECT_EQ(entries(), (std::set<std::string>{"Vorlik_Cap_1.bmp"}));
    EXPECT_EQ(read("Vorlik_Cap_1.bmp"), "abcdef");
    // Destroying the object cleans up its temporary file, which must not take the published one
    // with it.
    file.reset();
    EXPECT_EQ(entries(), (std::set<std::string>{"Vorlik_Cap_1.bmp"}));
}

TEST_P(PosixFileStoreTest, TakenNameIsRefusedAndKeptAnotherIsTaken) {
    put("Vorlik_Cap_1.bmp", "someone else's");
    auto file = store.create(path("Vorlik_Cap_1.bmp"));
    file->write("mine", 4);
    file->close();
    // A taken name gives false instead of an exception and leaves the written bytes usable, so the
    // same file can be offered under the next name without writing it again.
    EXPECT_FALSE(file->publish(path("Vorlik_Cap_1.bmp")));
    EXPECT_EQ(read("Vorlik_Cap_1.bmp"), "someone else's");
    EXPECT_TRUE(file->publish(path("Vorlik_Cap_2.bmp")));
    EXPECT_EQ(read("Vorlik_Cap_2.bmp"), "mine");
    // A successful publish uses the file up: a second name for the same bytes is an error, not a
    // refusal.
    EXPECT_THROW(file->publish(path("Vorlik_Cap_3.bmp")), forms::Failure);
}

// The first file is dropped while still open, the second after close() but before publish(). The
// destructor has to clean up in both states.
TEST_P(PosixFileStoreTest, AbandonedFileLeavesNothing) {
    {
        auto file = store.create(path("Vorlik_Cap_1.bmp"));
        file->write("half", 4);
    }
    {
        auto file = store.create(path("Vorlik_Cap_1.bmp"));
        file->close();
    }
    EXPECT_TRUE(entries().empty());
}

TEST_P(PosixFileStoreTest, TemporaryNamesDoNotClash) {
    std::vector<std::unique_ptr<capture::NewFile>> open;
    // All fifty are made for the same path and stay open together, so named temporaries must
    // differ although their targets do not. The name given to publish() need not be the one given
    // to create().
    for (int i = 0; i < 50; ++i) open.push_back(store.create(path("x")));
    EXPECT_EQ(entries().size(), unnamed() ? 0u : 50u);
    for (std::size_t i = 0; i < open.size(); ++i) {
        open[i]->close();
        EXPECT_TRUE(open[i]->publish(path("Vorlik_Cap_" + std::to_string(i) + ".bmp")));
    }
    EXPECT_EQ(entries().size(), 50u);
}

TEST_P(PosixFileStoreTest, FoldersThatCannotTakeAFileFail) {
    put("plain", "a file");
    EXPECT_THROW(store.create(path("missing/Vorlik_Cap_1.bmp")), forms::Failure);
    EXPECT_THROW(store.create(path("plain/Vorlik_Cap_1.bmp")), forms::Failure);

    auto file = store.create(path("a.bmp"));
    file->close();
    // Here creation worked and the target folder is missing. That throws, which keeps false for a
    // taken name, where trying another one makes sense.
    EXPECT_THROW(file->publish((dir / "elsewhere" / "a.bmp").string()), forms::Failure);
}

TEST_P(PosixFileStoreTest, ReadOnlyFolderFails) {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Root may write whatever the permission bits say, so for such a user the folder is not
    // read-only and the case would prove nothing.
    if (access(dir.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    EXPECT_THROW(store.create(path("Vorlik_Cap_1.bmp")), forms::Failure);
}

TEST_P(PosixFileStoreTest, EngineNeverReplacesAForeignCaptureAndFailsOnAMissingFolder) {
    fakes::FakeRuntime runtime;
    runtime.screenWidthPixels = 8;
    runtime.screenHeightPixels = 8;
    fakes::FakeScreen screen;
    fakes::FakeFrontBuffer frontBuffer;
    // The engine's callback captures this string by reference, so the later assignment moves the
    // engine to another folder.
    std::string folder = dir.string() + "/";
    capture::D3DCapture d3d(frontBuffer, store);
    capture::CaptureEngine engine(runtime, screen, d3d, store, [&] { return folder; });

    put("Vorlik_Cap_1.bmp", "someone else's");
    fakes::saveNow(engine, engine.CaptureByMode());
    EXPECT_EQ(engine.lastFileName(), path("Vorlik_Cap_2.bmp"));
    EXPECT_EQ(read("Vorlik_Cap_1.bmp"), "someone else's");
    // The headers take 14 + 40 = 54 bytes. A row of 8 pixels at 3 bytes is 24, already a multiple
    // of 4 and so unpadded, and 8 rows make 192, 246 bytes in all.
    EXPECT_EQ(fs::file_size(dir / "Vorlik_Cap_2.bmp"), 54u + 8 * 24);

    folder = dir.string() + "/gone/";
    EXPECT_THROW(fakes::saveNow(engine, engine.CaptureByMode()), forms::Failure);
    EXPECT_EQ(engine.CaptureCount, 3);
    // Folders are listed as well, so this also shows that the missing "gone" was not created.
    EXPECT_EQ(entries(), (std::set<std::string>{"Vorlik_Cap_1.bmp", "Vorlik_Cap_2.bmp"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, PosixFileStoreTest,
                         ::testing::Values(Temporaries::UnnamedWherePossible, Temporaries::Named),
                         [](const auto& info) {
                             return info.param == Temporaries::Named ? "Named" : "Unnamed";
                         });

}  // namespace
