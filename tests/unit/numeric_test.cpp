// The numeric test and the whole-number conversion, halves to even.
#include <gtest/gtest.h>

#include "forms/numeric.h"

namespace {

// Blanks and tabs around a number are accepted, but not inside it, as in "1 2". An exponent needs
// digits, so "1e" fails, and "1e400" fails because it is beyond the range of a double.
TEST(Numeric, Test) {
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {{"200", true},   {" 200 ", true}, {"-5", true},    {"+5", true},
                          {"1.5", true},   {".5", true},    {"5.", true},    {"1e3", true},
                          {"1E-3", true},  {"", false},     {" ", false},    {"abc", false},
                          {"1e", false},   {"1 2", false},  {"--1", false},  {"0x10", false},
                          {"1e400", false}, {".", false},   {"12a", false},  {"\t7\t", true}};
    for (const Case& c : cases) EXPECT_EQ(forms::isNumeric(c.text), c.numeric) << c.text;
}

TEST(Numeric, HalfToEvenConversion) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    };
    // Exact halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values outside 32
    // bits give nullopt, just as unreadable text does. The minimum is written as a subtraction
    // because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {{"1.5", 2},         {"2.5", 2},          {"3.5", 4},
                          {"-2.5", -2},       {"1e3", 1000},       {"0.49", 0},
                          {"2147483647", 2147483647}, {"2147483648", std::nullopt},
                          {"-2147483648", -2147483647 - 1}, {"1e10", std::nullopt},
                          {"abc", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(forms::toInt32HalfEven(c.text), c.value) << c.text;
}

}  // namespace
