// The red frame: four edge windows just outside the rectangle, in twips, on the fake runtime.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fakes/fake_runtime.h"
#include "forms/failure.h"
#include "forms/form.h"
#include "selection/show_rect.h"

namespace {

using selection::clsShowRect;

// Window rectangles of a few known windows; every other handle names no window.
class RectScreen : public capture::ScreenSource {
  public:
    forms::NativeHandle desktopWindow() override { return 1; }
    forms::NativeHandle foregroundWindow() override { return 0; }
    capture::WindowRect primaryMonitor() override { return {0, 0, 1280, 1024}; }
    capture::WindowRect virtualScreen() override { return {0, 0, 1280, 1024}; }
    capture::WindowRect windowRect(forms::NativeHandle window) override {
        // Noted before the lookup, so a test can tell a window that was skipped from one that was
        // asked for and not found.
        asked.push_back(window);
        auto it = rects.find(window);
        // An unknown window gives a rectangle of zeros and no failure.
        return it == rects.end() ? capture::WindowRect{} : it->second;
    }
    void copy(forms::NativeHandle, capture::DcKind, int, int, int, int,
              capture::Picture&) override {
        // The frame has no need of screen contents, so a copy made by mistake fails the test
        // loudly.
        throw forms::Failure("not used");
    }

    std::map<forms::NativeHandle, capture::WindowRect> rects;
    std::vector<forms::NativeHandle> asked;
};

// A peer that notes each geometry change of its form with the value set.
struct GeometryLog {
    struct Step {
        int edge;
        forms::TwipsRect rect;
    };
    std::vector<Step> steps;
};

// Gives out peers that log geometry changes in place of the plain fake ones, which lets a test
// check the order in which the outline sets its properties and not just the final place.
class LoggingRuntime : public fakes::FakeRuntime {
  public:
    class Peer : public fakes::FakePeer {
      public:
        Peer(LoggingRuntime& runtime, forms::Form& form, forms::NativeHandle handle)
            : FakePeer(runtime, form, handle), runtime_(runtime) {}
        void formChanged(forms::FormProperty property) override {
            FakePeer::formChanged(property);
            // Other changes, such as visibility or colour, would only blur the order being
            // checked.
            if (property != forms::FormProperty::Geometry) return;
            // The rectangle is read from the form after the change, so each step holds the new
            // value together with those not yet set.
            runtime_.log.steps.push_back(
                {runtime_.edgeOf(form), {form.left(), form.top(), form.width(), form.height()}});
        }

      private:
        LoggingRuntime& runtime_;
    };

    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override {
        ++created;
        // The place in this list serves as the edge number. The form is entered before its peer is
        // built, so a change reported from then on can be matched.
        order.push_back(&form);
        // The counter has already been raised, so the first window gets 101, the next 102 and so
        // on. The tests on handles rely on these values.
        return std::make_unique<Peer>(*this, form, 101 + created - 1);
    }
    int edgeOf(const forms::Form& form) const {
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (order[i] == &form) return static_cast<int>(i);
        }
        // A form with no peer from this runtime has no number.
        return -1;
    }

    GeometryLog log;
    std::vector<const forms::Form*> order;
    int created = 0;
};

struct OutlineTest : ::testing::Test {
    LoggingRuntime runtime;
    RectScreen screen;

    forms::TwipsRect rectOf(const clsShowRect& outline, int edge) const {
        const forms::Form& form = outline.edge(edge);
        return {form.left(), form.top(), form.width(), form.height()};
    }
    bool shown(const clsShowRect& outline, int edge) const {
        const fakes::FakePeer* peer = runtime.peerOf(outline.edge(edge));
        // Visible means both that the form says so and that its peer was really shown, so a form
        // whose state and window disagree counts as hidden.
        return peer && peer->shown && outline.edge(edge).visible();
    }
    bool allShown(const clsShowRect& outline) const {
        for (int edge = 0; edge < 4; ++edge) {
            if (!shown(outline, edge)) return false;
        }
        return true;
    }
};

TEST_F(OutlineTest, EdgeWindowsAreBorderlessRedTopmostAndNeverTakeTheFocus) {
    clsShowRect outline(runtime, screen);
    EXPECT_EQ(runtime.created, 4);
    for (int edge = 0; edge < 4; ++edge) {
        const forms::Form& form = outline.edge(edge);
        SCOPED_TRACE(edge);
        EXPECT_EQ(form.name(), "FmLine");
        EXPECT_EQ(form.borderStyle(), forms::BorderStyle::None);
        EXPECT_FALSE(form.controlBox());
        EXPECT_FALSE(form.showInTaskbar());
        EXPECT_FALSE(form.takesFocus());
        ASSERT_TRUE(form.backColor().has_value());
        EXPECT_EQ(form.backColor()->red(), 255);
        EXPECT_EQ(form.backColor()->green(), 0);
        EXPECT_EQ(form.backColor()->blue(), 0);
        EXPECT_TRUE(form.loaded());
        // The windows are created along with the outline, yet stay hidden until a rectangle is
        // shown.
        EXPECT_FALSE(shown(outline, edge));
        EXPECT_EQ(rectOf(outline, edge), (forms::TwipsRect{0, 0, 10, 10}));
        // Topmost is set just once, and stays on, unlike the main window's brief switch to the
        // front.
        EXPECT_EQ(runtime.peerOf(form)->topMostCalls, std::vector<bool>{true});
    }
}

TEST_F(OutlineTest, HandlesStandBetweenNuls) {
    clsShowRect outline(runtime, screen);
    // The pieces are kept apart because "\0101" would be read as the octal escape \010 followed by
    // 1. The length must be given, since the text would otherwise end at its first NUL: 4 handles
    // of 3 digits and 5 NULs make 17.
    const std::string expected(
        "\0"
        "101"
        "\0"
        "102"
        "\0"
        "103"
        "\0"
        "104"
        "\0",
        17);
    EXPECT_EQ(outline.FmLinesHwnds(), expected);
    EXPECT_EQ(outline.FmLinesHwnds().size(), 17u);
    EXPECT_EQ(selection::handleText(-5), "-5");
    EXPECT_EQ(selection::handleText(0x7FFFFFFF), "2147483647");
}

TEST_F(OutlineTest, GeometryOfTheExampleTwipForTwip) {
    clsShowRect outline(runtime, screen);
    // At 15 twips to the pixel the rectangle starts at 150,75 and measures 300 by 150. The edges
    // are 10 twips thick and lie outside: left at 150 - 10 = 140, top at 75 - 10 = 65, right at
    // 150 + 300 = 450, bottom at 75 + 150 = 225.
    outline.ShowRect(10, 5, 20, 10, true);
    EXPECT_EQ(rectOf(outline, clsShowRect::Left), (forms::TwipsRect{140, 75, 10, 150}));
    EXPECT_EQ(rectOf(outline, clsShowRect::Top), (forms::TwipsRect{150, 65, 300, 10}));
    EXPECT_EQ(rectOf(outline, clsShowRect::Right), (forms::TwipsRect{450, 75, 10, 150}));
    EXPECT_EQ(rectOf(outline, clsShowRect::Bottom), (forms::TwipsRect{150, 225, 300, 10}));
    EXPECT_TRUE(allShown(outline));
}

TEST_F(OutlineTest, AtFifteenTwipsEachEdgeIsOnePixelJustOutsideTheRectangle) {
    clsShowRect outline(runtime, screen);
    outline.ShowRect(10, 5, 20, 10, true);
    struct Pixels {
        int left, top, width, height;
        bool operator==(const Pixels&) const = default;
    };
    const auto pixels = [&](int edge) {
        const forms::TwipsRect r = rectOf(outline, edge);
        return Pixels{forms::twipsToPixels(r.left, 15), forms::twipsToPixels(r.top, 15),
                      forms::twipsToPixels(r.width, 15), forms::twipsToPixels(r.height, 15)};
    };
    // Rectangle: columns 10..29, rows 5..14.
    EXPECT_EQ(pixels(clsShowRect::Left), (Pixels{9, 5, 1, 10}));      // column 9
    EXPECT_EQ(pixels(clsShowRect::Top), (Pixels{10, 4, 20, 1}));      // row 4
    EXPECT_EQ(pixels(clsShowRect::Right), (Pixels{30, 5, 1, 10}));    // column 30
    EXPECT_EQ(pixels(clsShowRect::Bottom), (Pixels{10, 15, 20, 1}));  // row 15
    // The corners (9,4), (30,4), (9,15), (30,15) lie on no edge.
    for (int edge = 0; edge < 4; ++edge) {
        const Pixels p = pixels(edge);
        // The side edges span only rows 5 to 14 and the other two only columns 10 to 29, so the
        // corners stay open.
        for (auto [x, y] : {std::pair{9, 4}, {30, 4}, {9, 15}, {30, 15}}) {
            EXPECT_FALSE(x >= p.left && x < p.left + p.width && y >= p.top && y < p.top + p.height)
                << edge << " covers " << x << "," << y;
        }
    }
}

TEST_F(OutlineTest, TwipsGiveTheSameWindowsAsPixels) {
    clsShowRect pixels(runtime, screen);
    clsShowRect twips(runtime, screen);
    pixels.ShowRect(10, 5, 20, 10, true);
    // With the last argument false the numbers are taken as twips, so they are 15 times those
    // above.
    twips.ShowRect(150, 75, 300, 150, false);
    for (int edge = 0; edge < 4; ++edge) {
        EXPECT_EQ(rectOf(twips, edge), rectOf(pixels, edge)) << edge;
    }
}

TEST_F(OutlineTest, TwelvePropertiesInTheirOrder) {
    clsShowRect outline(runtime, screen);
    // Whatever was logged while the outline was built must not count among the twelve.
    runtime.log.steps.clear();
    outline.ShowRect(10, 5, 20, 10, true);
    // Each step shows the edge's rectangle after the property was set.
    const std::vector<std::pair<int, forms::TwipsRect>> expected = {
        {0, {0, 0, 10, 150}}, {0, {140, 0, 10, 150}}, {0, {140, 75, 10, 150}},
        {1, {0, 0, 300, 10}}, {1, {150, 0, 300, 10}}, {1, {150, 65, 300, 10}},
        {2, {0, 0, 10, 150}}, {2, {450, 0, 10, 150}}, {2, {450, 75, 10, 150}},
        {3, {0, 0, 300, 10}}, {3, {150, 0, 300, 10}}, {3, {150, 225, 300, 10}},
    };
    // Stops the test on a wrong count, because the loop below indexes the log by the expected
    // size.
    ASSERT_EQ(runtime.log.steps.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(runtime.log.steps[i].edge, expected[i].first) << i;
        EXPECT_EQ(runtime.log.steps[i].rect, expected[i].second) << i;
    }
}

TEST_F(OutlineTest, EmptyWidthOrHeightLeavesTheOtherPairSideBySide) {
    clsShowRect outline(runtime, screen);
    outline.ShowRect(10, 5, 0, 10, true);
    EXPECT_EQ(rectOf(outline, clsShowRect::Top).width, 0);
    EXPECT_EQ(rectOf(outline, clsShowRect::Bottom).width, 0);
    EXPECT_EQ(rectOf(outline, clsShowRect::Left).left, 140);
    // With no width the right edge starts at 150 + 0, just where the left one, 140 plus 10, ends.
    // With no height the same holds for top and bottom, at 65 and 75.
    EXPECT_EQ(rectOf(outline, clsShowRect::Right).left, 150);
    outline.ShowRect(10, 5, 20, 0, true);
    EXPECT_EQ(rectOf(outline, clsShowRect::Left).height, 0);
    EXPECT_EQ(rectOf(outline, clsShowRect::Right).height, 0);
    EXPECT_EQ(rectOf(outline, clsShowRect::Top).top, 65);
    EXPECT_EQ(rectOf(outline, clsShowRect::Bottom).top, 75);
}

TEST_F(OutlineTest, ShowWindowRectSkipsOnlyWholeOwnHandles) {
    clsShowRect outline(runtime, screen);
    // The handle 10 is the beginning of all four own handles, 101 to 104. A plain text search
    // would take it for one of them, and the NULs around each handle prevent that. The rectangle
    // gives right and bottom, so it is 30 - 10 = 20 wide and 15 - 5 = 10 high.
    screen.rects[10] = {10, 5, 30, 15};
    outline.ShowWindowRect(102);
    // An own edge is turned away before the screen is asked, so the frame does not end up around
    // itself.
    EXPECT_TRUE(screen.asked.empty());
    EXPECT_FALSE(shown(outline, 0));

    outline.ShowWindowRect(10);
    EXPECT_EQ(screen.asked, std::vector<forms::NativeHandle>{10});
    EXPECT_EQ(rectOf(outline, clsShowRect::Left), (forms::TwipsRect{140, 75, 10, 150}));
    EXPECT_EQ(rectOf(outline, clsShowRect::Bottom), (forms::TwipsRect{150, 225, 300, 10}));
    EXPECT_TRUE(allShown(outline));
}

TEST_F(OutlineTest, AnUnknownWindowCollapsesTheFrameAtTheOrigin) {
    clsShowRect outline(runtime, screen);
    outline.ShowWindowRect(999);
    // The zero rectangle still gets its edges outside, hence -10, but they have no length and so
    // cover nothing.
    EXPECT_EQ(rectOf(outline, clsShowRect::Left), (forms::TwipsRect{-10, 0, 10, 0}));
    EXPECT_EQ(rectOf(outline, clsShowRect::Top), (forms::TwipsRect{0, -10, 0, 10}));
}

TEST_F(OutlineTest, HideKeepsPlaceAndSizeAndShowRectShowsAgain) {
    clsShowRect outline(runtime, screen);
    outline.ShowRect(10, 5, 20, 10, true);
    outline.Hide();
    for (int edge = 0; edge < 4; ++edge) EXPECT_FALSE(shown(outline, edge));
    EXPECT_EQ(rectOf(outline, clsShowRect::Right), (forms::TwipsRect{450, 75, 10, 150}));
    // Showing again moves the same four windows. The count of created windows would rise above 4
    // if a drag made new ones.
    for (int i = 0; i < 50; ++i) outline.ShowRect(i, i, 20, 10, true);
    EXPECT_TRUE(allShown(outline));
    EXPECT_EQ(runtime.created, 4);
}

TEST_F(OutlineTest, TwipsPerPixelAreTakenOnceRoundedHalfToEven) {
    struct Case {
        double tpp;
        int whole;
    };
    // Both 7.5 and 12.5 are exact halves and go to the even number, 8 and 12.
    for (const Case c : {Case{15, 15}, Case{7.5, 8}, Case{12.5, 12}, Case{14.4, 14}}) {
        runtime.tppX = c.tpp;
        runtime.tppY = 15;
        clsShowRect outline(runtime, screen);
        EXPECT_EQ(outline.TwipsX(), c.whole) << c.tpp;
        EXPECT_EQ(outline.TwipsY(), 15);
        // A change after construction must have no effect: at 7.5 the top edge stays at 2 * 8 = 16
        // and does not move to 60.
        runtime.tppX = 30;
        outline.ShowRect(2, 0, 1, 1, true);
        EXPECT_EQ(rectOf(outline, clsShowRect::Top).left, 2 * c.whole) << c.tpp;
    }
}

TEST_F(OutlineTest, OverflowFailsInsteadOfWrapping) {
    clsShowRect outline(runtime, screen);
    // 200000000 * 15 is 3000000000, beyond the 32-bit limit of 2147483647.
    EXPECT_THROW(outline.ShowRect(200000000, 0, 1, 1, true), forms::Failure);
    // In twips nothing is multiplied, but 1 plus the largest int overflows when the right edge is
    // placed.
    EXPECT_THROW(outline.ShowRect(1, 0, 0x7FFFFFFF, 1, false), forms::Failure);
    // The left edge would lie 10 below the smallest int.
    EXPECT_THROW(outline.ShowRect(-0x7FFFFFFF - 1, 0, 1, 1, false), forms::Failure);
}

TEST_F(OutlineTest, DestructionUnloadsTheFourWindows) {
    {
        clsShowRect outline(runtime, screen);
        outline.ShowRect(1, 1, 1, 1, true);
        EXPECT_EQ(runtime.peers.size(), 4u);
    }
    // The peers belong to the four edge forms, so an empty list shows that destroying the outline
    // left no window behind.
    EXPECT_TRUE(runtime.peers.empty());
}

}  // namespace
