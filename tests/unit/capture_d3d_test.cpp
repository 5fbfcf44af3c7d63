// The front-buffer capture object: what InitD3D builds and keeps, the exact device request,
// captures with and without a device, Cleanup and Render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/d3d_capture.h"
#include "fakes/bmp_reader.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/memory_file_store.h"
#include "forms/failure.h"

namespace {

using Calls = std::vector<std::string>;

struct D3DCaptureTest : ::testing::Test {
    // The three objects in the order InitD3D makes them. The defaulted comparison lets a test
    // check them in one expectation.
    struct State {
        bool root, direct3D, device;
        bool operator==(const State&) const = default;
    };
    State state() const { return {d3d.hasRoot(), d3d.hasDirect3D(), d3d.hasDevice()}; }

    // The fakes are declared before d3d, so they are built first and destroyed last. The capture
    // object releases its objects when it goes and needs the fake system alive then.
    fakes::FakeFrontBuffer system;
    fakes::MemoryFileStore files;
    capture::D3DCapture d3d{system, files};
};

TEST_F(D3DCaptureTest, InitAsksForAWindowedDeviceWithExactlyTheseParameters) {
    // The same value must come back as the back buffer format below, which shows that it is taken
    // from the adapter's mode.
    system.mode.format = 22;
    EXPECT_TRUE(d3d.InitD3D(4711));
    EXPECT_EQ(system.calls,
              (Calls{"createRoot", "direct3DCreate", "adapterDisplayMode", "createDevice"}));
    EXPECT_EQ(system.focusWindow, 4711);
    EXPECT_EQ(system.behaviourFlags, 0x20u);
    // The fields expected to be 0 are checked along with the set ones, so a value that slips into
    // the request does not go unnoticed.
    const capture::PresentParameters& p = system.present;
    EXPECT_EQ(p.windowed, 1u);
    EXPECT_EQ(p.swapEffect, 4u);
    EXPECT_EQ(p.backBufferFormat, 22u);
    EXPECT_EQ(p.backBufferWidth, 0u);
    EXPECT_EQ(p.backBufferHeight, 0u);
    EXPECT_EQ(p.backBufferCount, 0u);
    EXPECT_EQ(p.multiSampleType, 0u);
    EXPECT_EQ(p.deviceWindow, 0);
    EXPECT_EQ(p.enableAutoDepthStencil, 0u);
    EXPECT_EQ(p.autoDepthStencilFormat, 0u);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.fullScreenRefreshRateInHz, 0u);
    EXPECT_EQ(p.fullScreenPresentationInterval, 0u);
    EXPECT_EQ(state(), (State{true, true, true}));
}

TEST_F(D3DCaptureTest, InitSkipsEachFailedStepAndGoesOn) {
    struct Case {
        const char* failing;
        bool result;
        State after;
        Calls calls;
    };
    // A step is left out only when it needs an object that is not there. After a failed
    // direct3DCreate the root is kept but no device is requested, while a failed device leaves the
    // two objects before it in place. The result tells whether a device exists.
    const Case cases[] = {
        {"createRoot", false, {false, false, false}, {"createRoot"}},
        {"direct3DCreate", false, {true, false, false}, {"createRoot", "direct3DCreate"}},
        // Without the mode the back buffer format stays 0 and the device is still asked for.
        {"adapterDisplayMode",
         true,
         {true, true, true},
         {"createRoot", "direct3DCreate", "adapterDisplayMode", "createDevice"}},
        {"createDevice",
         false,
         {true, true, false},
         {"createRoot", "direct3DCreate", "adapterDisplayMode", "createDevice"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // A new fake for each case, because its call list grows and its failing steps stay set.
        fakes::FakeFrontBuffer fresh;
        fresh.failing = {c.failing};
        capture::D3DCapture object(fresh, files);
        EXPECT_EQ(object.InitD3D(1), c.result);
        EXPECT_EQ((State{object.hasRoot(), object.hasDirect3D(), object.hasDevice()}), c.after);
        EXPECT_EQ(fresh.calls, c.calls);
        if (std::string(c.failing) == "adapterDisplayMode") {
            EXPECT_EQ(fresh.present.backBufferFormat, 0u);
        }
    }
}

TEST_F(D3DCaptureTest, SecondInitThatFailsKeepsTheDeviceAndTheRoot) {
    ASSERT_TRUE(d3d.InitD3D(1));
    system.calls.clear();
    system.failing = {"direct3DCreate", "createDevice"};
    // The result is true although both steps fail, because the device of the first call is still
    // held. The failed direct3DCreate also leaves the old Direct3D object, through which the mode
    // and the device are asked for again.
    EXPECT_TRUE(d3d.InitD3D(1));
    EXPECT_EQ(state(), (State{true, true, true}));
    // The root object is made once; the rest is asked for again.
    EXPECT_EQ(system.calls, (Calls{"direct3DCreate", "adapterDisplayMode", "createDevice"}));
    // Root, Direct3D object and device: the failed attempts neither leaked an object nor dropped
    // one.
    EXPECT_EQ(system.liveObjects(), 3);
}

TEST_F(D3DCaptureTest, SecondInitThatSucceedsReplacesTheObjects) {
    ASSERT_TRUE(d3d.InitD3D(1));
    ASSERT_TRUE(d3d.InitD3D(2));
    EXPECT_EQ(system.liveObjects(), 3);  // root kept, old Direct3D object and device released
    EXPECT_EQ(system.focusWindow, 2);
}

TEST_F(D3DCaptureTest, WithoutDirect3DEveryCaptureFailsAndWritesNothing) {
    system.failing = {"createRoot"};
    EXPECT_FALSE(d3d.InitD3D(1));
    for (int i = 0; i < 3; ++i) {
        // A capture does not try the set-up again. The call list checked below still holds the
        // single createRoot of InitD3D after three attempts.
        EXPECT_THROW(d3d.CapScr("/shots/Vorlik_Cap_1.bmp"), forms::Failure);
    }
    EXPECT_EQ(system.calls, (Calls{"createRoot"}));
    EXPECT_EQ(files.created, 0);
}

TEST_F(D3DCaptureTest, CaptureWritesTheWholeDisplayInTheModeOfTheMoment) {
    ASSERT_TRUE(d3d.InitD3D(1));
    system.calls.clear();
    d3d.CapScr("/shots/a.bmp");
    // The mode is asked for at each capture and not remembered from InitD3D. A remembered size
    // would go wrong once the display changes, as it does before the second capture.
    EXPECT_EQ(system.calls, (Calls{"displayMode", "readFrontBuffer"}));
    system.mode.width = 1024;  // the display mode changed since InitD3D
    system.mode.height = 768;
    d3d.CapScr("/shots/b.bmp");

    const auto a = fakes::readBmp(files.files.at("/shots/a.bmp"));
    const auto b = fakes::readBmp(files.files.at("/shots/b.bmp"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 800);
    EXPECT_EQ(a->height, 600);
    EXPECT_EQ(b->width, 1024);
    EXPECT_EQ(b->height, 768);
    // The bottom right pixel lies outside the former 800 x 600, so it is right only if the whole
    // new display was read. The mask drops the byte the file does not store.
    EXPECT_EQ(b->pixel(1023, 767), fakes::FakeFrontBuffer::pixelAt(1023, 767) & 0xFFFFFF);
    EXPECT_EQ(state(), (State{true, true, true}));
}

TEST_F(D3DCaptureTest, FailedCaptureStepsLeaveNoFile) {
    ASSERT_TRUE(d3d.InitD3D(1));
    for (const char* step : {"displayMode", "readFrontBuffer"}) {
        SCOPED_TRACE(step);
        system.failing = {step};
        EXPECT_THROW(d3d.CapScr("/shots/a.bmp"), forms::Failure);
    }
    system.failing.clear();
    // Here the device steps succeed but the display has no width. The empty picture must fail as
    // well, without leaving a file or a temporary.
    system.mode.width = 0;
    EXPECT_THROW(d3d.CapScr("/shots/a.bmp"), forms::Failure);
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.temporaries, 0);
}

TEST_F(D3DCaptureTest, ATakenNameIsNeverReplaced) {
    ASSERT_TRUE(d3d.InitD3D(1));
    files.files["/shots/a.bmp"] = {'m', 'i', 'n', 'e'};
    // Without a second argument there is no other name to try, so the taken one ends the capture
    // with NameTaken and the temporary file is removed.
    EXPECT_THROW(d3d.CapScr("/shots/a.bmp"), capture::NameTaken);
    EXPECT_EQ(files.files["/shots/a.bmp"], (fakes::MemoryFileStore::Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(files.temporaries, 0);

    // The callback supplies the next name once the first is found taken, and the capture is
    // published under that one.
    d3d.CapScr("/shots/a.bmp", [] { return std::string("/shots/b.bmp"); });
    EXPECT_TRUE(files.files.count("/shots/b.bmp"));
}

TEST_F(D3DCaptureTest, CleanupReleasesEverythingAndMayBeRepeated) {
    // With nothing made yet there is nothing to release, so the call must simply do nothing. The
    // same holds for the second of the two calls below.
    d3d.Cleanup();  // before any InitD3D
    EXPECT_EQ(state(), (State{false, false, false}));
    ASSERT_TRUE(d3d.InitD3D(1));
    d3d.Cleanup();
    d3d.Cleanup();
    EXPECT_EQ(state(), (State{false, false, false}));
    EXPECT_EQ(system.liveObjects(), 0);
    // After Cleanup a capture fails as it does before InitD3D, so InitD3D has to come first again.
    EXPECT_THROW(d3d.CapScr("/shots/a.bmp"), forms::Failure);
}

TEST_F(D3DCaptureTest, DestructionReleasesTheObjects) {
    {
        capture::D3DCapture object(system, files);
        ASSERT_TRUE(object.InitD3D(1));
        // The fixture's own d3d was not initialised, so these three objects belong to the local
        // one. They must be gone when its block ends.
        EXPECT_EQ(system.liveObjects(), 3);
    }
    EXPECT_EQ(system.liveObjects(), 0);
}

TEST_F(D3DCaptureTest, RenderClearsToBlueOnlyWithADevice) {
    d3d.Render();
    EXPECT_TRUE(system.calls.empty());
    // The root and the Direct3D object exist in this state, yet Render must still do nothing: it
    // is the device that counts.
    system.failing = {"createDevice"};
    EXPECT_FALSE(d3d.InitD3D(1));
    system.calls.clear();
    d3d.Render();
    EXPECT_TRUE(system.calls.empty());

    system.failing.clear();
    ASSERT_TRUE(d3d.InitD3D(1));
    system.calls.clear();
    d3d.Render();
    EXPECT_EQ(system.calls, (Calls{"render"}));
    // One clear for one call, with blue in the lowest byte and the other bytes 0.
    EXPECT_EQ(system.clearColors, (std::vector<std::uint32_t>{0x000000FF}));
    system.failing = {"render"};
    // With a device present a failed render is passed on to the caller, unlike the silent return
    // without one.
    EXPECT_THROW(d3d.Render(), forms::Failure);
}

}  // namespace
