// The numeric test and the whole-number conversions on any text: they agree with each other
// and with the value the text stands for.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "forms/failure.h"
#include "forms/numeric.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool numeric = forms::isNumeric(text);
    const std::optional<std::int32_t> whole32 = forms::toInt32HalfEven(text);
    const std::optional<std::int64_t> whole = forms::wholeNumber(text);

    if (!numeric) {
        check(!whole32 && !whole);
        bool failed = false;
        try {
            forms::numericValue(text);
        } catch (const forms::Failure&) {
            failed = true;
        }
        check(failed);
        return 0;
    }

    const double value = forms::numericValue(text);
    check(std::isfinite(value));
    // Half-even rounding of a value within the range lands in it, and never moves by more
    // than a half.
    const double rounded = std::nearbyint(value);
    const bool fits = rounded >= std::numeric_limits<std::int32_t>::min() &&
                      rounded <= std::numeric_limits<std::int32_t>::max();
    check(whole32.has_value() == fits);
    if (whole32) {
        check(std::fabs(value - *whole32) <= 0.5);
        check(*whole32 == static_cast<double>(rounded));
        if (std::fabs(value - *whole32) == 0.5) check(*whole32 % 2 == 0);
        check(whole && *whole == *whole32);
    }
    if (whole) check(std::fabs(static_cast<double>(*whole) - value) <= 0.5);
    return 0;
}
