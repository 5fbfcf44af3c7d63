/*
 * Turns text into numbers in two stages: a strict grammar check on the trimmed text, then strtod.
 * The check comes first because strtod alone would also take "inf", "nan", hexadecimal or a number
 * followed by other text. The integer conversions build on this, returning nothing where
 * numericValue would throw.
 */
#include "forms/numeric.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "forms/failure.h"

namespace forms {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts [sign] digits [. digits] [(e|E) [sign] digits], with at least one mantissa digit.
bool isDecimal(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
    // an empty text fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // Anything left over, such as the "x" in "12x", makes the text invalid.
    return i == s.size();
}

// strtod follows the C locale here: the program never changes LC_NUMERIC.
double parse(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

std::string trimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

bool isNumeric(std::string_view text) {
    const std::string trimmed = trimBlanks(text);
    // The finite test refuses well-formed numbers too large for a double, such as "1e999".
    return isDecimal(trimmed) && std::isfinite(parse(trimmed));
}

double numericValue(std::string_view text) {
    if (!isNumeric(text)) throw Failure("not a number: " + std::string(text));
    return parse(trimBlanks(text));
}

std::optional<std::int32_t> toInt32HalfEven(std::string_view text) {
    if (!isNumeric(text)) return std::nullopt;
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double rounded = std::nearbyint(numericValue(text));
    // Tested after rounding and before the cast, which is undefined out of range: 2147483647.5
    // rounds to 2147483648 and yields nothing.
    if (rounded < std::numeric_limits<std::int32_t>::min() ||
        rounded > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(rounded);
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    if (!isNumeric(text)) return std::nullopt;
    const double rounded = std::nearbyint(numericValue(text));
    // The limit lies just under 2^53, up to which a double holds every whole number exactly.
    if (std::fabs(rounded) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

}  // namespace forms
