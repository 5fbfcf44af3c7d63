// The writer pipeline: the next capture is read and queued while a file is written, at most
// two are in flight, results come back in order on the caller's thread naming the file
// really written, single captures reach the disk before their name, and nothing queued is
// lost when the engine ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/d3d_capture.h"
#include "fakes/fake_front_buffer.h"
#include "fakes/fake_runtime.h"
#include "fakes/fake_screen.h"
#include "fakes/gate.h"
#include "fakes/memory_file_store.h"
#include "forms/failure.h"

namespace {

using capture::Durability;
using capture::SaveResult;

struct CapturePipeline : ::testing::Test {
    CapturePipeline() {
        runtime.screenWidthPixels = 8;
        runtime.screenHeightPixels = 4;
        files.onCreate = [this](const std::string&) { gate.pass(); };
    }
    ~CapturePipeline() override { gate.open(); }

    std::string file(int number) const {
        return "/shots/Vorlik_Cap_" + std::to_string(number) + ".bmp";
    }
    // Queues one capture of the whole screen; its result goes to results.
    void queue(Durability durability = Durability::Cached) {
        engine->SaveP(
            engine->CaptureByMode(), [this](const SaveResult& r) { results.push_back(r); },
            durability);
    }

    fakes::FakeRuntime runtime;
    fakes::FakeScreen screen;
    fakes::FakeFrontBuffer frontBuffer;
    fakes::MemoryFileStore files;
    fakes::Gate gate;
    capture::D3DCapture d3d{frontBuffer, files};
    std::unique_ptr<capture::CaptureEngine> engine = std::make_unique<capture::CaptureEngine>(
        runtime, screen, d3d, files, [] { return std::string("/shots/"); });
    std::vector<SaveResult> results;
};

TEST_F(CapturePipeline, TheNextCaptureIsQueuedWhileAFileIsWrittenAndAThirdFindsNoRoom) {
    queue();
    ASSERT_TRUE(gate.waitForArrivals(1));  // the writer holds file 1
    EXPECT_TRUE(engine->writerHasRoom());
    queue();  // returns with file 1 still in flight: the caller never waits for the disk
    EXPECT_EQ(screen.copies.size(), 2u);
    EXPECT_FALSE(engine->writerHasRoom());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(files.files.empty());

    gate.open();
    engine->finishWrites();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path, file(1));
    EXPECT_EQ(results[1].path, file(2));
    EXPECT_TRUE(results[0].written && results[1].written);
    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_TRUE(engine->writerHasRoom());
}

TEST_F(CapturePipeline, ResultsArriveThroughTheRuntimeInQueueOrder) {
    gate.open();
    queue();
    queue();
    // Nothing is delivered behind the caller's back: only the runtime's posted tasks do it.
    while (gate.passed() < 2) std::this_thread::yield();
    EXPECT_TRUE(results.empty());
    runtime.runPosted();
    while (results.size() < 2) {
        std::this_thread::yield();
        runtime.runPosted();
    }
    EXPECT_EQ(results[0].number, 1);
    EXPECT_EQ(results[1].number, 2);
    EXPECT_EQ(engine->CaptureCount, 2);
}

// Names taken while files are in flight move every later file on, and the count follows
// what was really written; a failed write names the file it tried.
TEST_F(CapturePipeline, TakenNamesAndFailuresShowInTheResults) {
    gate.open();
    files.files[file(1)] = {'x'};
    files.files[file(3)] = {'y'};
    queue();
    queue();
    engine->finishWrites();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].path, file(2));
    EXPECT_EQ(results[1].path, file(4));
    EXPECT_EQ(engine->CaptureCount, 4);

    files.failCreate = true;
    queue();
    engine->finishWrites();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[2].written);
    EXPECT_EQ(results[2].number, 5);
    EXPECT_NE(results[2].error, "");
    EXPECT_EQ(files.temporaries, 0);
}

TEST_F(CapturePipeline, SingleCapturesReachTheDiskBeforeTheirNameRepeatedOnesDoNot) {
    gate.open();
    queue(Durability::Synced);
    queue(Durability::Cached);
    engine->SaveSelection(engine->CaptureScreenRect(0, 0, 2, 2));
    engine->finishWrites();
    EXPECT_EQ(files.synced, (std::set<std::string>{file(1), file(3)}));

    files.failSync = true;
    queue(Durability::Synced);
    engine->finishWrites();
    EXPECT_FALSE(results.back().written);
    EXPECT_EQ(files.files.count(file(4)), 0u);
}

TEST_F(CapturePipeline, FilesInFlightAreWrittenBeforeTheEngineEnds) {
    queue();
    queue();
    std::thread opener([this] {
        gate.waitForArrivals(1);
        gate.open();
    });
    engine.reset();
    opener.join();
    EXPECT_EQ(files.files.size(), 2u);
    EXPECT_EQ(files.temporaries, 0);
    // A result posted for a writer that is gone does nothing.
    runtime.runPosted();
    EXPECT_TRUE(results.empty());
}

TEST_F(CapturePipeline, WhatWaitsForTheWriterRunsWhenTheLastResultIsIn) {
    int ran = 0;
    engine->afterWrites([&] { ++ran; });
    EXPECT_EQ(ran, 1);  // nothing in flight
    queue();
    engine->afterWrites([&] { ran += 10; });
    EXPECT_EQ(ran, 1);
    gate.open();
    engine->finishWrites();
    EXPECT_EQ(ran, 11);
    EXPECT_EQ(results.size(), 1u);
}

// A file queued before it is encoded: the writer writes what is final while the rest is
// still being made, and a filling that fails leaves no file and no result behind.
struct WriterParts : ::testing::Test {
    WriterParts() {
        gate.open();
        files.onWrite = [this](std::size_t size) {
            writes.push_back(size);
            gate.pass();
        };
    }
    capture::WriteJob job() {
        capture::WriteJob job;
        job.bytes = writer.takeBuffer(false);
        if (!job.bytes) {
            ADD_FAILURE() << "no buffer free";
            job.bytes = std::make_unique<capture::FileBytes>();
        }
        job.folder = "/shots/";
        job.number = 1;
        job.done = [this](const SaveResult& r) { results.push_back(r); };
        return job;
    }
    static void put(capture::FileBytes& bytes, std::size_t from, std::size_t to, char value) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(to), static_cast<std::uint8_t>(value));
    }

    fakes::FakeRuntime runtime;
    fakes::MemoryFileStore files;
    fakes::Gate gate;  // counts the writes
    std::vector<std::size_t> writes;  // the writer's; read once it is idle
    capture::CaptureWriter writer{runtime, files};
    std::vector<SaveResult> results;
};

TEST_F(WriterParts, WhatIsFinalIsWrittenWhileTheRestIsMade) {
    writer.submit(job(), 10, [&](capture::FileBytes& bytes, const capture::BytesReady& ready) {
        bytes.resize(10);
        put(bytes, 0, 4, 'a');
        ready(4);
        // A writer that waited for the whole file would never get here in time.
        EXPECT_TRUE(gate.waitForArrivals(1));
        put(bytes, 4, 10, 'b');
        ready(10);
    });
    writer.finish();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].written);
    const fakes::MemoryFileStore::Bytes expected{'a', 'a', 'a', 'a', 'b', 'b', 'b', 'b', 'b', 'b'};
    EXPECT_EQ(files.files["/shots/Vorlik_Cap_1.bmp"], expected);
    EXPECT_EQ(writes, (std::vector<std::size_t>{4, 6}));
}

TEST_F(WriterParts, AFillingThatFailsLeavesNoFileNoResultAndItsBufferFree) {
    int idle = 0;
    EXPECT_THROW(
        writer.submit(job(), 10,
                      [&](capture::FileBytes& bytes, const capture::BytesReady& ready) {
                          bytes.resize(10);
                          ready(4);
                          ASSERT_TRUE(gate.waitForArrivals(1));  // part of it is written
                          writer.whenIdle([&] { ++idle; });
                          throw forms::Failure("out of memory");
                      }),
        forms::Failure);
    // Stopping short of the whole file fails the same way.
    EXPECT_THROW(writer.submit(job(), 10,
                               [](capture::FileBytes& bytes, const capture::BytesReady& ready) {
                                   bytes.resize(10);
                                   ready(9);
                               }),
                 forms::Failure);
    writer.finish();
    runtime.runPosted();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(files.files.empty());
    EXPECT_EQ(files.temporaries, 0);
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(idle, 1);  // what waited for the given-up file alone runs

    // Both buffers came back: two files can be in flight again, and they are written.
    writer.submit(job());
    writer.submit(job());
    writer.finish();
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(files.files.size(), 2u);
}

}  // namespace
