// Failures raised by services and controls, and the one way a handler skips a failed step.
#pragma once

#include <stdexcept>
#include <string>

namespace forms {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one step of a handler that goes on after a failure: a failure of the step is
// dropped and the handler carries on. Returns whether the step succeeded.
template <class Step>
bool goOn(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace forms
