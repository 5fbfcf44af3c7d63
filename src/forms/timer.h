// A window timer: Interval 0..65535 ms, one Timer event per tick, never a tick at 0.
#pragma once

#include <cstdint>
#include <functional>

#include "forms/control.h"

namespace forms {

class Timer : public Control {
public:
    Timer(Form& form, std::string name, Control* container = nullptr, int index = -1);
    ~Timer() override;

    std::int64_t interval() const { return interval_; }
    // Fails, keeping the interval it had, for a value outside 0..65535.
    void setInterval(std::int64_t ms);
    bool timerEnabled() const { return enabled(); }
    void setTimerEnabled(bool enabled);

    std::function<void()> onTimer;

    // The runtime's timer fired.
    void tick();

private:
    void restart();
    void stop();

    std::int64_t interval_ = 0;
    std::uint64_t runningId_ = 0;
};

}  // namespace forms
