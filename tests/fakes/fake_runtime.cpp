/*
 * Drives a forms program from a test: events go into plain fields, and time passes only when
 * advance is called. createPeer hands out peers that enter themselves in the runtime's peers map
 * and set its active form as they are shown and hidden. Posted tasks may come from other threads,
 * so their queue has a lock; runPosted, doEvents and advance run them on the calling thread. Each
 * peer holds a reference to the runtime, which must outlive it.
 */
#include "fakes/fake_runtime.h"

#include <filesystem>

#include "forms/failure.h"

namespace fakes {

FakePeer::FakePeer(FakeRuntime& runtime, forms::Form& form, forms::NativeHandle handle)
    : form(form), runtime_(runtime), handle_(handle) {
    runtime_.peers[&form] = this;
}

FakePeer::~FakePeer() { runtime_.peers.erase(&form); }

void FakePeer::formChanged(forms::FormProperty property) { formChanges.push_back(property); }

void FakePeer::controlChanged(forms::Control& control, forms::Property property) {
    changes.push_back({control.name(), property});
}

void FakePeer::show(forms::Form* ownerForm, bool isModal) {
    shown = true;
    owner = ownerForm;
    modal = isModal;
    if (form.takesFocus()) runtime_.active = &form;
}

void FakePeer::hide() {
    shown = false;
    // Only the form that is active gives up that place; hiding another one leaves the active form
    // as it was.
    if (runtime_.active == &form) runtime_.active = nullptr;
}

void FakePeer::focus(forms::Control& control) { focused = &control; }

std::unique_ptr<forms::FormPeer> FakeRuntime::createPeer(forms::Form& form) {
    return std::make_unique<FakePeer>(*this, form, nextHandle_++);
}

FakePeer* FakeRuntime::peerOf(const forms::Form& form) const {
    auto it = peers.find(&form);
    return it == peers.end() ? nullptr : it->second;
}

void FakeRuntime::startProgram(const forms::ProgramStart& start) {
    if (failStart) throw forms::Failure("cannot start " + start.program);
    started.push_back(start);
}

void FakeRuntime::messageBox(const std::string& text, forms::MessageIcon icon) {
    messages.emplace_back(text, icon);
}

void FakeRuntime::post(std::function<void()> task) {
    const std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(task));
}

void FakeRuntime::runPosted() {
    if (waitForWorkers) waitForWorkers();
    // Swapping the queue out lets tasks run without the lock, so a task may itself call post. The
    // loop then takes what was added, until a round finds nothing.
    for (;;) {
        std::vector<std::function<void()>> tasks;
        {
            const std::lock_guard lock(postedMutex_);
            tasks.swap(posted_);
        }
        if (tasks.empty()) return;
        for (auto& task : tasks) task();
    }
}

void FakeRuntime::doEvents() {
    ++doEventsCalls;
    runPosted();
    if (onDoEvents) onDoEvents();
}

std::string FakeRuntime::firstDirEntry(const std::string& path, int) const {
    namespace fs = std::filesystem;
    // The error_code overloads turn a failed lookup into an empty answer instead of an exception.
    std::error_code error;
    if (!path.empty() && path.back() == separator) {
        return fs::is_directory(fs::path(path), error) ? "." : "";
    }
    return fs::exists(fs::path(path), error) ? fs::path(path).filename().string() : "";
}

forms::TimerId FakeRuntime::startTimer(int ms, bool repeating, std::function<void()> callback) {
    const forms::TimerId id = nextTimer_++;
    timers_[id] = PendingTimer{ms, repeating, nowMs + ms, std::move(callback)};
    return id;
}

void FakeRuntime::stopTimer(forms::TimerId id) { timers_.erase(id); }

void FakeRuntime::advance(double ms) {
    const double end = nowMs + ms;
    for (;;) {
        runPosted();
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            // The strict comparison leaves a tie to the lowest id, the timer started first.
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == timers_.end()) break;
        nowMs = next->second.due;
        // The copy keeps the callback alive when its timer is erased, here or by a stopTimer call
        // inside it.
        auto callback = next->second.callback;
        if (next->second.repeating) {
            // The next due time counts from the last one, so repeats do not drift: a 1000 ms timer
            // started at 1000 is due at 2000, 3000 and 4000.
            next->second.due += next->second.ms;
        } else {
            timers_.erase(next);
        }
        callback();
    }
    nowMs = end;
    runPosted();
}

}  // namespace fakes
