// Writes encoded capture files on a thread of its own, so the screen read and conversion of
// the next capture overlap the write of this one and no event waits on the disk. A file can
// be queued before it is encoded: the writer writes each part as it becomes final, so the
// disk starts on a capture while the rest of it is still being converted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/bmp_encoder.h"
#include "capture/file_store.h"
#include "forms/runtime.h"

namespace capture {

// How one queued capture ended.
struct SaveResult {
    bool written = false;
    std::int32_t number = 0;  // in the name written, or the last one tried
    std::string path;         // the file written, or the name tried
    std::string error;        // why nothing was written
};

// Runs on the user-interface thread once the write has ended.
using SaveDone = std::function<void(const SaveResult&)>;

// A whole BMP file in memory, kept between captures so its pages stay mapped.
using FileBytes = std::vector<std::uint8_t>;

struct WriteJob {
    std::unique_ptr<FileBytes> bytes;
    std::string folder;      // the save folder text, separator included
    std::int32_t number = 0;  // the number proposed; a larger one when it is taken
    bool durable = false;     // on the disk before it is named
    SaveDone done;
};

// Fills a queued file's bytes on the caller's thread, telling ready how many leading bytes
// are final as it goes; the last report is the whole size.
using FileFill = std::function<void(FileBytes& bytes, const BytesReady& ready)>;

class CaptureWriter {
  public:
    // At most this many files are in flight: one written while the next is prepared.
    static constexpr int kInFlight = 2;

    CaptureWriter(forms::Runtime& runtime, FileStore& files);
    // Writes what is queued, then ends the thread; results that were not delivered are lost.
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // A buffer for the next file: nullptr when kInFlight files are queued or being written
    // and wait is false; with wait, blocks until the writer frees one.
    std::unique_ptr<FileBytes> takeBuffer(bool wait);
    // Whether takeBuffer would return at once.
    bool hasRoom() const;
    // Queues the file, whole in job.bytes; its result comes through the runtime to job.done,
    // in queue order.
    void submit(WriteJob job);
    // Queues a file of size bytes, then runs fill here to make them while the writer writes
    // what is final. When fill fails, the file is given up (nothing is written, no result
    // comes) and the failure goes on to the caller.
    void submit(WriteJob job, std::size_t size, const FileFill& fill);
    // True while a file is queued, being written, or its result not yet delivered.
    bool busy() const;
    // Waits for every queued file and delivers the results here, on the calling thread.
    void finish();
    // Runs then on the user-interface thread once no file is in flight; now when none is.
    void whenIdle(std::function<void()> then);

  private:
    struct Finished {
        SaveResult result;
        SaveDone done;
    };
    struct Queued;
    struct Shared;

    void run();
    SaveResult write(Queued& queued);
    // Writes the bytes as they become final, all that is ready in one call each time.
    void writeParts(Queued& queued, NewFile& file);
    // Delivers finished results and runs what waited for an idle writer.
    static void deliver(const std::shared_ptr<Shared>& shared);

    forms::Runtime& runtime_;
    FileStore& files_;
    std::shared_ptr<Shared> shared_;
    std::int32_t lastNumber_ = 0;  // writer thread only: the largest number written or tried
    std::thread thread_;
};

}  // namespace capture
