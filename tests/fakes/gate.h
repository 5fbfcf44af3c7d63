// A door that a writer thread waits at until the test opens it, so a test holds a write in
// flight for as long as it needs. Waits are bounded: a fault fails the test, never hangs it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fakes {

class Gate {
  public:
    // The writer's side: counts the arrival, then waits for the gate to open (at most
    // holdFor, as a slow disk would take).
    void pass(std::chrono::milliseconds holdFor = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        changed_.wait_for(lock, holdFor, [&] { return open_; });
        ++passed_;
        changed_.notify_all();
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The test's side: true once count writers have arrived (or passed).
    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return arrived_ >= count; });
    }
    // Closed again, with no one arrived: for the next case of a table.
    void reset() {
        const std::lock_guard lock(mutex_);
        open_ = false;
        arrived_ = 0;
        passed_ = 0;
    }
    int passed() {
        const std::lock_guard lock(mutex_);
        return passed_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
    int passed_ = 0;
};

}  // namespace fakes
