// A screen cast's frames as grab reads them: PipeWire buffers checked against their memory and
// cut to the compositor's crop, the streams' places, and the restore token kept between runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fakes/memory_store.h"
#include "forms/failure.h"
#include "platform/wayland/cast_frame.h"
#include "platform/wayland/restore_token_slot.h"
#include "platform/wayland/screencast_source.h"

namespace wayland {
namespace {

// Checks what lies between a cast's raw buffers and the desktop picture, on buffers built in
// memory. castFrameView turns a buffer, a frame size and an optional crop into a view, gives
// nothing for an empty chunk and throws on one whose sizes do not add up; a good view is judged by
// the pixels placeFrame copies from it. castPlaces pairs streams with their frames and gives
// desktopRects its input. RestoreTokenSlot runs on a store that records writes and can be made to
// fail.
constexpr std::uint32_t Xrgb = 1;  // wl_shm: B, G, R, X in memory

// A 3x2 frame of distinct pixels behind 4 bytes of other data, rows padded to 16 bytes.
struct Memory {
    // 36 bytes in all; 0xEE marks the lead-in and the 4 bytes after each row's 12, so a wrong
    // offset or stride shows in the pixels.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(4 + 16 * 2, 0xEE);
    Memory() {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // The value tells the pixel's place: y 1, x 2 gives 0x200000 + 0x30 = 0x200030.
                const std::uint32_t pixel = 0x100000u * (y + 1) + 0x10u * (x + 1);
                std::memcpy(bytes.data() + 4 + y * 16 + x * 4, &pixel, 4);
            }
        }
    }
    // Offset 4, chunk size 32, stride 16: the chunk ends at 4 + 32 = 36, exactly where the bytes
    // do. The buffer points into this object, which must outlive it.
    CastBuffer buffer() const { return {bytes.data(), bytes.size(), 4, 32, 16}; }
};

std::vector<std::uint32_t> placed(const FrameView& view) {
    capture::Picture picture(view.width, view.height);
    placeFrame(view, 0, 0, picture);
    return {picture.data(), picture.data() + view.width * view.height};
}

TEST(CastFrameView, CutsTheFrameToItsCrop) {
    const Memory memory;
    struct Case {
        const char* name;
        std::optional<CastCrop> crop;
        int width, height;
        std::vector<std::uint32_t> pixels;
    };
    // A crop reaching past the edge is cut: from x 2 with width 5, only one of the 3 columns is
    // left. One of no size or wholly outside gives the full frame, not an empty one.
    const std::vector<Case> cases = {
        {"no crop", std::nullopt, 3, 2,
         {0x100010, 0x100020, 0x100030, 0x200010, 0x200020, 0x200030}},
        {"crop inside", CastCrop{1, 1, 2, 1}, 2, 1, {0x200020, 0x200030}},
        {"crop past the right edge", CastCrop{2, 0, 5, 2}, 1, 2, {0x100030, 0x200030}},
        {"crop of no size", CastCrop{1, 1, 0, 0}, 3, 2,
         {0x100010, 0x100020, 0x100030, 0x200010, 0x200020, 0x200030}},
        {"crop outside the frame", CastCrop{7, 7, 2, 2}, 3, 2,
         {0x100010, 0x100020, 0x100030, 0x200010, 0x200020, 0x200030}},
    };
    for (const Case& c : cases) {
        const auto view = castFrameView(memory.buffer(), 3, 2, Xrgb, c.crop);
        // Ends the whole test on failure, since the checks below dereference the view.
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ(view->width, c.width) << c.name;
        EXPECT_EQ(view->height, c.height) << c.name;
        EXPECT_EQ(placed(*view), c.pixels) << c.name;
    }
}

TEST(CastFrameView, AnEmptyChunkIsNoPictureAndABadOneFails) {
    const Memory memory;
    CastBuffer empty = memory.buffer();
    empty.size = 0;  // the pointer moved, the screen did not
    EXPECT_FALSE(castFrameView(empty, 3, 2, Xrgb, std::nullopt));

    struct Bad {
        const char* name;
        CastBuffer buffer;
    };
    // Each bad buffer is the good one with a single field changed. Offset 8 makes the chunk end at
    // 8 + 32 = 40, beyond the 36 bytes.
    CastBuffer pastTheMapping = memory.buffer();
    pastTheMapping.offset = 8;
    CastBuffer shortStride = memory.buffer();
    // Three pixels need 12 bytes a row.
    shortStride.stride = 8;
    CastBuffer shortChunk = memory.buffer();
    // Row 1 starts at 16 and needs 12 bytes, so it would end at 28, past a chunk of 24.
    shortChunk.size = 16 + 8;
    CastBuffer noStride = memory.buffer();
    noStride.stride = 0;
    for (const Bad& bad : std::vector<Bad>{{"chunk past the mapping", pastTheMapping},
                                           {"stride shorter than a row", shortStride},
                                           {"chunk shorter than its rows", shortChunk},
                                           {"no stride", noStride}}) {
        EXPECT_THROW(castFrameView(bad.buffer, 3, 2, Xrgb, std::nullopt), forms::Failure)
            << bad.name;
    }
}

TEST(CastPlaces, StreamsLieWhereThePortalSaysElseSideBySide) {
    std::vector<capture::Picture> frames;
    frames.emplace_back(2560, 1440);
    frames.emplace_back(800, 600);
    // Two scale-2 monitors side by side in logical units.
    const auto placedRects = desktopRects(castPlaces(
        {CastStream{1, true, 0, 0, 1280, 720}, CastStream{2, true, 1280, 0, 400, 300}}, frames));
    // Both scales are 2 (2560 / 1280 and 800 / 400), so the second stream's logical x of 1280
    // becomes pixel 2560.
    EXPECT_EQ(placedRects, (std::vector<PixelRect>{{0, 0, 2560, 1440}, {2560, 0, 800, 600}}));
    // Streams without a place go in list order, the second starting where the first frame's 2560
    // pixels end.
    const auto unplacedRects =
        desktopRects(castPlaces({CastStream{1}, CastStream{2}}, frames));
    EXPECT_EQ(unplacedRects, (std::vector<PixelRect>{{0, 0, 2560, 1440}, {2560, 0, 800, 600}}));
}

TEST(RestoreTokenSlot, WritesATokenOnlyWhenItChanges) {
    settings::MemoryStore store;
    const settings::MemoryStore::Address address{"Vorlik_grab", ProgramSection, "CastToken"};
    store.entries[address] = "first";
    RestoreTokenSlot slot(store, "Vorlik_grab", "CastToken");
    EXPECT_EQ(slot.load(), "first");
    // Equal to the token just loaded, so it counts as saved without a write.
    EXPECT_TRUE(slot.save("first"));
    EXPECT_TRUE(slot.save(""));  // a portal that gives none keeps the last one
    EXPECT_TRUE(store.written.empty());
    EXPECT_TRUE(slot.save("second"));
    EXPECT_TRUE(slot.save("second"));
    // One write for two saves: the second matches what was just stored.
    EXPECT_EQ(store.written, std::vector<std::string>{"CastToken"});
    EXPECT_EQ(store.entries[address], "second");
}

TEST(RestoreTokenSlot, AStoreThatFailsLosesNoLaterToken) {
    settings::MemoryStore store;
    const settings::MemoryStore::Address address{"Vorlik_grab", ProgramSection, "CastToken"};
    store.entries[address] = "damaged";
    store.unreadable.insert(address);
    store.writesBeforeFailure = 0;
    RestoreTokenSlot slot(store, "Vorlik_grab", "CastToken");
    EXPECT_EQ(slot.load(), "");
    // A failed write must not be remembered as stored, or the same token would be skipped as
    // unchanged below.
    EXPECT_FALSE(slot.save("new"));
    store.writesBeforeFailure.reset();
    store.unreadable.clear();
    EXPECT_TRUE(slot.save("new"));  // tried again, since it was never stored
    EXPECT_EQ(store.entries[address], "new");
    // A slot built without a store still reports a save as done.
    EXPECT_TRUE(RestoreTokenSlot().save("anything"));
    EXPECT_EQ(RestoreTokenSlot().load(), "");
}

}  // namespace
}  // namespace wayland
