// One writer thread and a queue of at most two files. Results go back through the runtime
// to the user-interface thread, so every handler that reacts to them stays on that thread.
#include "capture/capture_writer.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "capture/capture_file_name.h"
#include "forms/failure.h"

namespace capture {

// A queued file and how far its bytes are final; it lives until both its filling and its
// writing have ended, so neither thread ever sees it go.
struct CaptureWriter::Queued {
    WriteJob job;
    std::size_t size = 0;
    std::size_t ready = 0;    // leading bytes that are final
    bool fillEnded = false;   // the filling thread no longer touches it
    bool givenUp = false;     // its filling failed: no file, no result
};

// Held by shared_ptr so that a delivery posted to the runtime can keep a weak one: if it runs
// after the writer is gone, it finds nothing and returns. The mutex guards the fields here and the
// progress fields of a Queued.
struct CaptureWriter::Shared {
    std::mutex mutex;
    // Serves several waits (a free buffer, more bytes, the end of a filling, an empty queue), so
    // notify_all is needed: waking one thread could wake the wrong one.
    std::condition_variable changed;
    std::deque<std::unique_ptr<Queued>> queue;
    std::vector<std::unique_ptr<FileBytes>> freeBuffers;
    int buffersMade = 0;
    bool writing = false;
    bool stopping = false;
    int undelivered = 0;  // submitted, result not yet delivered
    std::deque<Finished> finished;
    std::vector<std::function<void()>> idleWaiters;
};

CaptureWriter::CaptureWriter(forms::Runtime& runtime, FileStore& files)
    : runtime_(runtime), files_(files), shared_(std::make_shared<Shared>()) {
    thread_ = std::thread([this] { run(); });
}

CaptureWriter::~CaptureWriter() {
    {
        const std::lock_guard lock(shared_->mutex);
        // Files already queued are still written, since run returns only once the queue is empty.
        shared_->stopping = true;
    }
    shared_->changed.notify_all();
    thread_.join();
}

std::unique_ptr<FileBytes> CaptureWriter::takeBuffer(bool wait) {
    std::unique_lock lock(shared_->mutex);
    Shared& s = *shared_;
    if (s.freeBuffers.empty() && s.buffersMade < kInFlight) {
        ++s.buffersMade;
        return std::make_unique<FileBytes>();
    }
    if (s.freeBuffers.empty() && !wait) return nullptr;
    // run hands the buffers back. A caller that keeps kInFlight of them without submitting would
    // wait here forever.
    s.changed.wait(lock, [&] { return !s.freeBuffers.empty(); });
    std::unique_ptr<FileBytes> buffer = std::move(s.freeBuffers.back());
    s.freeBuffers.pop_back();
    return buffer;
}

bool CaptureWriter::hasRoom() const {
    const std::lock_guard lock(shared_->mutex);
    return !shared_->freeBuffers.empty() || shared_->buffersMade < kInFlight;
}

void CaptureWriter::submit(WriteJob job) {
    // Read before job is moved away, since the move takes bytes with it.
    const std::size_t size = job.bytes->size();
    submit(std::move(job), size, [size](FileBytes&, const BytesReady& ready) { ready(size); });
}

void CaptureWriter::submit(WriteJob job, std::size_t size, const FileFill& fill) {
    Shared& s = *shared_;
    auto owned = std::make_unique<Queued>();
    Queued& queued = *owned;
    FileBytes& bytes = *job.bytes;
    queued.job = std::move(job);
    queued.size = size;
    {
        const std::lock_guard lock(s.mutex);
        // Queued before it is filled, so writing can start with the first part. The reference
        // queued stays valid meanwhile, because run keeps the object until fillEnded.
        s.queue.push_back(std::move(owned));
        ++s.undelivered;
    }
    s.changed.notify_all();
    try {
        fill(bytes, [&](std::size_t ready) {
            {
                const std::lock_guard lock(s.mutex);
                queued.ready = std::min(ready, size);
            }
            s.changed.notify_all();
        });
        // A fill that stops short must fail here; otherwise writeParts would wait for bytes that
        // never come.
        if (queued.ready != size) throw forms::Failure("the file was not made whole");
    } catch (...) {
        {
            const std::lock_guard lock(s.mutex);
            // Both flags change under one lock: givenUp wakes writeParts, and fillEnded lets run
            // take the buffer back. No result will follow, so the count drops here instead of in
            // deliver.
            queued.givenUp = true;
            queued.fillEnded = true;
            --s.undelivered;
        }
        s.changed.notify_all();
        // What waited for an idle writer may have waited for this file alone.
        runtime_.post([weak = std::weak_ptr<Shared>(shared_)] {
            if (const auto shared = weak.lock()) deliver(shared);
        });
        throw;
    }
    {
        const std::lock_guard lock(s.mutex);
        // Once the lock is released run may destroy the object, so queued and bytes must not be
        // touched again.
        queued.fillEnded = true;
    }
    s.changed.notify_all();
}

bool CaptureWriter::busy() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->undelivered > 0;
}

void CaptureWriter::finish() {
    {
        std::unique_lock lock(shared_->mutex);
        // run sets writing under the same lock that pops the queue, so a file between the two is
        // not missed.
        shared_->changed.wait(lock, [&] { return shared_->queue.empty() && !shared_->writing; });
    }
    deliver(shared_);
}

void CaptureWriter::whenIdle(std::function<void()> then) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->undelivered > 0) {
            shared_->idleWaiters.push_back(std::move(then));
            return;
        }
    }
    then();
}

void CaptureWriter::run() {
    Shared& s = *shared_;
    for (;;) {
        std::unique_ptr<Queued> queued;
        bool givenUp = false;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
            if (s.queue.empty()) return;
            queued = std::move(s.queue.front());
            s.queue.pop_front();
            s.writing = true;
            givenUp = queued->givenUp;
        }
        SaveResult result;
        // A file given up before its turn is skipped and uses up no number.
        if (!givenUp) result = write(*queued);
        {
            // A file that could not be created is still being filled: its buffer is not
            // free before that ends.
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return queued->fillEnded; });
            // Read again, because the filling can fail while write is running; that result is
            // dropped.
            givenUp = queued->givenUp;
            s.freeBuffers.push_back(std::move(queued->job.bytes));
            if (!givenUp) {
                s.finished.push_back(Finished{std::move(result), std::move(queued->job.done)});
            }
            s.writing = false;
        }
        s.changed.notify_all();
        if (givenUp) continue;
        runtime_.post([weak = std::weak_ptr<Shared>(shared_)] {
            if (const auto shared = weak.lock()) deliver(shared);
        });
    }
}

SaveResult CaptureWriter::write(Queued& queued) {
    const WriteJob& job = queued.job;
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    SaveResult result;
    // An earlier file may have moved past taken names: with lastNumber_ 7, a job numbered 5
    // becomes 8. At the largest number no 1 is added, as that would overflow.
    result.number = lastNumber_ == largest ? largest : std::max(job.number, lastNumber_ + 1);
    result.path = captureFilePath(job.folder, result.number);
    try {
        if (result.number <= lastNumber_) {
            throw forms::Failure("the capture number cannot pass 2147483647");
        }
        const std::unique_ptr<NewFile> file = files_.create(result.path);
        writeParts(queued, *file);
        // Must precede publish, so that the name appears only after the bytes were synced.
        if (job.durable) file->sync();
        file->close();
        // Only the name is tried again, not the writing: job 3 with files 3 and 4 present ends as
        // 5.
        while (!file->publish(result.path)) {
            lastNumber_ = result.number;
            if (result.number == largest) {
                throw forms::Failure("the capture number cannot pass 2147483647");
            }
            ++result.number;
            result.path = captureFilePath(job.folder, result.number);
        }
        result.written = true;
    } catch (const std::exception& failure) {
        // An exception leaving the thread would end the program, so the failure travels to done as
        // text.
        result.error = failure.what();
    }
    // A failed file uses up its number too, so the next one goes on after it.
    lastNumber_ = std::max(lastNumber_, result.number);
    return result;
}

void CaptureWriter::writeParts(Queued& queued, NewFile& file) {
    Shared& s = *shared_;
    std::size_t written = 0;
    while (written < queued.size) {
        std::size_t ready = 0;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return queued.givenUp || queued.ready > written; });
            if (queued.givenUp) throw forms::Failure("the capture was given up");
            // Takes everything reported so far and writes it unlocked, so the filling goes on.
            // With size 100 and reports of 40 and 100, bytes 0 to 39 go out, then 40 to 99.
            ready = queued.ready;
        }
        file.write(queued.job.bytes->data() + written, ready - written);
        written = ready;
    }
}

void CaptureWriter::deliver(const std::shared_ptr<Shared>& shared) {
    Shared& s = *shared;
    for (;;) {
        Finished next;
        {
            const std::lock_guard lock(s.mutex);
            if (s.finished.empty()) break;
            next = std::move(s.finished.front());
            s.finished.pop_front();
            --s.undelivered;
        }
        // Runs unlocked, so the handler may submit another file or call finish. Its own file no
        // longer counts as undelivered by then.
        if (next.done) next.done(next.result);
    }
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard lock(s.mutex);
        // Swapped out so that each waiter runs once. If a handler above queued a new file, the
        // count is not zero and the waiters stay for a later delivery.
        if (s.undelivered == 0) waiters.swap(s.idleWaiters);
    }
    for (auto& then : waiters) then();
}

}  // namespace capture
