// One writer thread and a queue of at most two files. Results go back through the runtime
// to the user-interface thread, so every handler that reacts to them stays on that thread.
#include "capture/capture_writer.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "capture/capture_file_name.h"
#include "forms/failure.h"

namespace capture {

struct CaptureWriter::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<WriteJob> queue;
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
    s.changed.wait(lock, [&] { return !s.freeBuffers.empty(); });
    std::unique_ptr<FileBytes> buffer = std::move(s.freeBuffers.back());
    s.freeBuffers.pop_back();
    return buffer;
}

void CaptureWriter::giveBack(std::unique_ptr<FileBytes> buffer) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->freeBuffers.push_back(std::move(buffer));
    }
    shared_->changed.notify_all();
}

bool CaptureWriter::hasRoom() const {
    const std::lock_guard lock(shared_->mutex);
    return !shared_->freeBuffers.empty() || shared_->buffersMade < kInFlight;
}

void CaptureWriter::submit(WriteJob job) {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back(std::move(job));
        ++shared_->undelivered;
    }
    shared_->changed.notify_all();
}

bool CaptureWriter::busy() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->undelivered > 0;
}

void CaptureWriter::finish() {
    {
        std::unique_lock lock(shared_->mutex);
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
        WriteJob job;
        {
            std::unique_lock lock(s.mutex);
            s.changed.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
            if (s.queue.empty()) return;
            job = std::move(s.queue.front());
            s.queue.pop_front();
            s.writing = true;
        }
        SaveResult result = write(job);
        {
            const std::lock_guard lock(s.mutex);
            s.freeBuffers.push_back(std::move(job.bytes));
            s.finished.push_back(Finished{std::move(result), std::move(job.done)});
            s.writing = false;
        }
        s.changed.notify_all();
        runtime_.post([weak = std::weak_ptr<Shared>(shared_)] {
            if (const auto shared = weak.lock()) deliver(shared);
        });
    }
}

SaveResult CaptureWriter::write(WriteJob& job) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    SaveResult result;
    result.number = lastNumber_ == largest ? largest : std::max(job.number, lastNumber_ + 1);
    result.path = captureFilePath(job.folder, result.number);
    try {
        if (result.number <= lastNumber_) {
            throw forms::Failure("the capture number cannot pass 2147483647");
        }
        const std::unique_ptr<NewFile> file = files_.create(result.path);
        file->write(job.bytes->data(), job.bytes->size());
        if (job.durable) file->sync();
        file->close();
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
        result.error = failure.what();
    }
    lastNumber_ = std::max(lastNumber_, result.number);
    return result;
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
        if (next.done) next.done(next.result);
    }
    std::vector<std::function<void()>> waiters;
    {
        const std::lock_guard lock(s.mutex);
        if (s.undelivered == 0) waiters.swap(s.idleWaiters);
    }
    for (auto& then : waiters) then();
}

}  // namespace capture
