// Model work started from a window procedure: no failure may unwind through the system's
// frames, so each one is reported and dropped there.
#pragma once

#include <exception>

#include "forms/runtime.h"

namespace win32 {

template <class Work>
void guarded(forms::Runtime& runtime, Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& failure) {
        runtime.reportFailure(failure.what());
    } catch (...) {
        runtime.reportFailure("unknown failure");
    }
}

}  // namespace win32
