// A capture's save waited for, so a test sees its outcome at once: queued, written by the
// writer thread, its result delivered here.
#pragma once

#include <optional>

#include "capture/capture_engine.h"
#include "forms/failure.h"

namespace fakes {

namespace detail {

inline void finish(capture::CaptureEngine& engine, bool queued,
                   const std::optional<capture::SaveResult>& result) {
    engine.finishWrites();
    if (queued && (!result || !result->written)) {
        throw forms::Failure(result ? result->error : "no result delivered");
    }
}

}  // namespace detail

// SaveP, then the wait; fails (forms::Failure) as SaveP or the write failed.
inline void saveNow(capture::CaptureEngine& engine, const capture::Picture* picture,
                    capture::Durability durability = capture::Durability::Synced) {
    std::optional<capture::SaveResult> result;
    const bool queued =
        engine.SaveP(picture, [&](const capture::SaveResult& r) { result = r; }, durability);
    detail::finish(engine, queued, result);
}

// SaveSelection, then the wait.
inline void saveSelectionNow(capture::CaptureEngine& engine, const capture::Picture* picture) {
    std::optional<capture::SaveResult> result;
    engine.SaveSelection(picture, [&](const capture::SaveResult& r) { result = r; });
    detail::finish(engine, true, result);
}

}  // namespace fakes
