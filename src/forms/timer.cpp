/*
 * Each change of the interval or the enabled state cancels the running runtime timer and starts a
 * new one only while the control is enabled with a non-zero interval.
 */
#include "forms/timer.h"

#include "forms/failure.h"
#include "forms/form.h"

namespace forms {

Timer::Timer(Form& form, std::string name, Control* container, int index)
    : Control(form, ControlKind::Timer, std::move(name), index, container) {
    setVisible(false);
}

// The runtime's callback holds this object's address, so it must be cancelled before the object
// goes.
Timer::~Timer() { stop(); }

void Timer::setInterval(std::int64_t ms) {
    if (ms < 0 || ms > 65535) throw Failure("timer interval out of range");
    interval_ = ms;
    restart();
}

void Timer::setTimerEnabled(bool enabled) {
    setEnabled(enabled);
    restart();
}

void Timer::tick() {
    if (enabled() && interval_ > 0) raise(onTimer);
}

void Timer::restart() {
    stop();
    if (!enabled() || interval_ == 0) return;
    runningId_ = form().runtime().startTimer(static_cast<int>(interval_), true, [this] { tick(); });
}

void Timer::stop() {
    if (runningId_ == 0) return;
    form().runtime().stopTimer(runningId_);
    runningId_ = 0;
}

}  // namespace forms
