// Ten thousand captures into one folder holding files of others: every save succeeds, the
// numbers run without holes except where a name was taken, every file is whole and shows
// what was captured, and nothing is left behind (no temporary file, no descriptor; the
// sanitizer build reports any leak at exit).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "capture_folder.h"

namespace robust {
namespace {

constexpr int kCaptures = 10000;

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(Soak, TenThousandCapturesIntoOneFolder) {
    TemporaryFolder folder("grab-soak");
    const std::map<int, std::string> foreign = {
        {1, "theirs 1"}, {7, "theirs 7"}, {8, "theirs 8"}, {4321, ""}, {10003, "last"}};
    for (const auto& [number, bytes] : foreign) {
        writeFile(folder.path() / ("Vorlik_Cap_" + std::to_string(number) + ".bmp"), bytes);
    }
    writeFile(folder.path() / "notes.txt", "mine");
    fs::create_directory(folder.path() / "Vorlik_Cap_20.bmp");

    EngineOnDisk<UnflushedFiles> disk(folder.path().string() + "/");
    disk.screen.width = 640;
    disk.screen.height = 480;
    const int descriptorsBefore = openDescriptors();

    // Region captures alternate with ticks of repeated capture; a region's top-left pixel
    // tells which capture a file holds.
    std::map<int, forms::Point> regionOrigin;
    std::set<int> ticks;
    for (int i = 0; i < kCaptures; ++i) {
        try {
            if (i % 2 == 0) {
                const forms::Point origin{(i / 2) % 600, (i / 2 / 600) % 400};
                disk.captureRegion(origin.x, origin.y, 9, 5);
                regionOrigin[disk.engine.CaptureCount] = origin;
            } else {
                disk.captureTick();
                ticks.insert(disk.engine.CaptureCount);
            }
        } catch (const forms::Failure& failure) {
            FAIL() << "capture " << i << " failed: " << failure.what();
        }
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);

    const FolderContents contents = contentsOf(folder.path());
    std::set<std::string> others(contents.others.begin(), contents.others.end());
    EXPECT_EQ(others, (std::set<std::string>{"notes.txt", "Vorlik_Cap_20.bmp"}));
    EXPECT_EQ(readFile(folder.path() / "notes.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(folder.path() / "Vorlik_Cap_20.bmp"));

    // Every number up to the last is someone else's file, untouched, or one whole capture.
    const std::set<int> taken = {1, 7, 8, 20, 4321, 10003};
    const int last = kCaptures + static_cast<int>(taken.size());
    EXPECT_EQ(disk.engine.CaptureCount, last);
    std::set<int> numbers;
    for (const auto& entry : contents.captures) numbers.insert(entry.first);
    std::set<int> expected;
    for (int n = 1; n <= last; ++n) {
        if (n != 20) expected.insert(n);
    }
    EXPECT_EQ(numbers, expected);
    for (const auto& [n, bytes] : contents.captures) {
        if (foreign.count(n)) {
            EXPECT_EQ(bytes, foreign.at(n)) << n;
            continue;
        }
        const auto image = wholeBmp(bytes);
        ASSERT_TRUE(image) << n;
        if (ticks.count(n)) {
            EXPECT_EQ(image->width, 16);
            EXPECT_EQ(image->height, 12);
            EXPECT_EQ(image->pixel(15, 11), fakes::FakeScreen::pixelAt(15, 11));
        } else {
            ASSERT_TRUE(regionOrigin.count(n)) << n;
            const forms::Point origin = regionOrigin.at(n);
            EXPECT_EQ(image->width, 9);
            EXPECT_EQ(image->height, 5);
            EXPECT_EQ(image->pixel(0, 0), fakes::FakeScreen::pixelAt(origin.x, origin.y)) << n;
        }
    }
    EXPECT_EQ(ticks.size() + regionOrigin.size(), static_cast<std::size_t>(kCaptures));
}

}  // namespace
}  // namespace robust
