// Repeated capture into a real folder that goes away, turns read-only or fills up, partly in
// the middle of a save: each failed save fails, nothing half written ever carries a capture
// name, and capture goes on once the folder is back. Names taken by others, also at the last
// moment or by a second process, are never written over.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "capture_folder.h"
#include "forms/failure.h"

namespace robust {
namespace {

// The real file store with a hook that runs once after the first bytes of the next file,
// or just before it takes its name, as a folder changing under a save would.
class InterferingFiles : public capture::FileStore {
  public:
    std::unique_ptr<capture::NewFile> create(const std::string& path) override {
        return std::make_unique<File>(inner.create(path), *this);
    }

    qt::PosixFileStore inner;
    std::function<void()> afterFirstWrite;
    std::function<void(const std::string& name)> beforePublish;

  private:
    class File : public capture::NewFile {
      public:
        File(std::unique_ptr<capture::NewFile> file, InterferingFiles& owner)
            : file_(std::move(file)), owner_(owner) {}
        void write(const void* data, std::size_t size) override {
            file_->write(data, size);
            if (auto hook = std::exchange(owner_.afterFirstWrite, nullptr)) hook();
        }
        void sync() override { file_->sync(); }
        void close() override { file_->close(); }
        bool publish(const std::string& path) override {
            if (auto hook = std::exchange(owner_.beforePublish, nullptr)) hook(path);
            return file_->publish(path);
        }

      private:
        std::unique_ptr<capture::NewFile> file_;
        InterferingFiles& owner_;
    };
};

struct FolderFaults : ::testing::Test {
    FolderFaults() { fs::create_directory(shots); }
    ~FolderFaults() override {
        if (mounted) umount2(shots.c_str(), MNT_DETACH);
    }

    // A tick that is expected to fail with a forms::Failure; its message.
    std::string failingTick() {
        try {
            captureTick();
        } catch (const forms::Failure& failure) {
            return failure.what();
        }
        ADD_FAILURE() << "the save did not fail";
        return {};
    }
    void captureTick() { fakes::saveNow(engine, engine.CaptureByMode()); }

    // Only whole pictures of the screen under capture names, nothing else in the folder.
    void expectOnlyWholeCaptures(const std::set<int>& numbers) {
        const FolderContents contents = contentsOf(shots);
        EXPECT_TRUE(contents.others.empty()) << contents.others.front();
        std::set<int> found;
        for (const auto& [number, bytes] : contents.captures) {
            found.insert(number);
            const auto image = wholeBmp(bytes);
            ASSERT_TRUE(image) << number;
            EXPECT_EQ(image->width, runtime.screenWidthPixels);
            EXPECT_EQ(image->height, runtime.screenHeightPixels);
        }
        EXPECT_EQ(found, numbers);
    }

    // A small memory file system on the folder; false where this process may not mount.
    bool mountTmpfs(const char* options) {
        if (mount("tmpfs", shots.c_str(), "tmpfs", 0, options) != 0) return false;
        mounted = true;
        return true;
    }

    TemporaryFolder root{"grab-faults"};
    fs::path shots = root.path() / "shots";
    fakes::FakeRuntime runtime;
    fakes::FakeScreen screen;
    fakes::FakeFrontBuffer frontBuffer;
    InterferingFiles files;
    capture::D3DCapture d3d{frontBuffer, files};
    capture::CaptureEngine engine{runtime, screen, d3d, files,
                                  [this] { return shots.string() + "/"; }};
    bool mounted = false;

    void SetUp() override {
        runtime.screenWidthPixels = 40;
        runtime.screenHeightPixels = 30;
    }
};

TEST_F(FolderFaults, FolderDeletedDuringASaveAndThenBack) {
    for (int i = 0; i < 3; ++i) captureTick();
    files.afterFirstWrite = [this] { fs::remove_all(shots); };
    EXPECT_NE(failingTick(), "");
    EXPECT_FALSE(fs::exists(shots));
    EXPECT_NE(failingTick(), "");

    fs::create_directory(shots);
    captureTick();
    EXPECT_EQ(engine.CaptureCount, 6);
    expectOnlyWholeCaptures({6});
}

TEST_F(FolderFaults, FolderMadeReadOnlyAndWritableAgain) {
    if (geteuid() == 0) {
        // Permissions do not stop root; a read-only mount does.
        if (!mountTmpfs("size=1m")) GTEST_SKIP() << "mount not permitted: " << std::strerror(errno);
        captureTick();
        ASSERT_EQ(mount(nullptr, shots.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
            << std::strerror(errno);
        EXPECT_NE(failingTick(), "");
        EXPECT_NE(failingTick(), "");
        ASSERT_EQ(mount(nullptr, shots.c_str(), nullptr, MS_REMOUNT, "size=1m"), 0);
    } else {
        captureTick();
        // In the middle of a save: the bytes are written, the name cannot be given.
        files.afterFirstWrite = [this] {
            fs::permissions(shots, fs::perms::owner_read | fs::perms::owner_exec);
        };
        EXPECT_NE(failingTick(), "");
        EXPECT_NE(failingTick(), "");
        fs::permissions(shots, fs::perms::owner_all);
    }
    captureTick();
    EXPECT_EQ(engine.CaptureCount, 4);
    expectOnlyWholeCaptures({1, 4});
}

TEST_F(FolderFaults, FullFolderAndRoomAgain) {
    // 100 x 100 pixels make files of 30054 bytes: a few fit into 200 KiB, the next one runs
    // out of room halfway.
    runtime.screenWidthPixels = 100;
    runtime.screenHeightPixels = 100;
    if (!mountTmpfs("size=200k")) GTEST_SKIP() << "mount not permitted: " << std::strerror(errno);
    std::set<int> saved;
    int failures = 0;
    for (int i = 0; i < 12; ++i) {
        try {
            captureTick();
            saved.insert(engine.CaptureCount);
        } catch (const forms::Failure&) {
            ++failures;
        }
    }
    EXPECT_EQ(engine.CaptureCount, 12);
    EXPECT_GE(saved.size(), 3u);
    EXPECT_GE(failures, 3);
    expectOnlyWholeCaptures(saved);

    fs::remove(shots / ("Vorlik_Cap_" + std::to_string(*saved.begin()) + ".bmp"));
    saved.erase(saved.begin());
    captureTick();
    saved.insert(13);
    expectOnlyWholeCaptures(saved);
}

TEST_F(FolderFaults, ANameTakenByOthersIsNeverReplaced) {
    writeFile(shots / "Vorlik_Cap_1.bmp", "made by someone else");
    captureTick();
    EXPECT_EQ(engine.lastFileName(), (shots / "Vorlik_Cap_2.bmp").string());

    // Taken between the write and the rename.
    files.beforePublish = [](const std::string& name) { writeFile(name, "just now"); };
    captureTick();
    EXPECT_EQ(engine.CaptureCount, 4);
    EXPECT_EQ(readFile(shots / "Vorlik_Cap_1.bmp"), "made by someone else");
    EXPECT_EQ(readFile(shots / "Vorlik_Cap_3.bmp"), "just now");
    const FolderContents contents = contentsOf(shots);
    EXPECT_TRUE(contents.others.empty());
    ASSERT_EQ(contents.captures.size(), 4u);
    EXPECT_TRUE(wholeBmp(contents.captures.at(2)));
    EXPECT_TRUE(wholeBmp(contents.captures.at(4)));
}

// Region captures of one process into folder; the numbers it wrote.
std::set<int> captureRegions(const fs::path& folder, int left, int count) {
    EngineOnDisk disk(folder.string() + "/");
    disk.screen.width = 400;
    std::set<int> written;
    for (int i = 0; i < count; ++i) {
        disk.captureRegion(left, 0, 7, 3);
        written.insert(disk.engine.CaptureCount);
    }
    return written;
}

TEST_F(FolderFaults, TwoProcessesSavingIntoOneFolderNeverShareAName) {
    constexpr int kEach = 400;
    int start[2];
    int report[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go;
        if (read(start[0], &go, 1) != 1) _exit(2);
        std::string numbers;
        try {
            for (int n : captureRegions(shots, 200, kEach)) numbers += std::to_string(n) + " ";
        } catch (...) {
            _exit(3);
        }
        const bool sent = write(report[1], numbers.data(), numbers.size()) ==
                          static_cast<ssize_t>(numbers.size());
        _exit(sent ? 0 : 4);
    }
    close(report[1]);
    ASSERT_EQ(write(start[1], "g", 1), 1);
    const std::set<int> mine = captureRegions(shots, 0, kEach);

    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::set<int> theirs;
    for (std::size_t at = 0, end; (end = text.find(' ', at)) != std::string::npos; at = end + 1) {
        theirs.insert(std::stoi(text.substr(at, end - at)));
    }
    EXPECT_EQ(theirs.size(), static_cast<std::size_t>(kEach));
    EXPECT_EQ(mine.size(), static_cast<std::size_t>(kEach));

    const FolderContents contents = contentsOf(shots);
    EXPECT_TRUE(contents.others.empty());
    EXPECT_EQ(contents.captures.size(), 2u * kEach);
    for (const auto& [number, bytes] : contents.captures) {
        ASSERT_NE(mine.count(number), theirs.count(number)) << number;
        const auto image = wholeBmp(bytes);
        ASSERT_TRUE(image) << number;
        const int left = mine.count(number) ? 0 : 200;
        EXPECT_EQ(image->pixel(0, 0), fakes::FakeScreen::pixelAt(left, 0)) << number;
    }
}

}  // namespace
}  // namespace robust
