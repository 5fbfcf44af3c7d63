// The numeric test and conversions of texts typed by the user or read from the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace forms {

std::string trimBlanks(std::string_view text);

// A decimal number with blanks around it, a sign, a decimal point and an exponent allowed.
bool isNumeric(std::string_view text);
// The value of a text that passes isNumeric; fails otherwise.
double numericValue(std::string_view text);
// The nearest signed 32-bit whole number, an exact half going to the even neighbour;
// nothing when the text is not numeric or the number lies outside that range.
std::optional<std::int32_t> toInt32HalfEven(std::string_view text);
// The text as a whole number when it is one exactly (after rounding as above).
std::optional<std::int64_t> wholeNumber(std::string_view text);

}  // namespace forms
