// A minimal test runner for the Windows service tests, which run under Wine without gtest.
#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace check {

// Registers a case under its "Group.Name"; cases run in registration order.
bool add(const char* name, std::function<void()> body);
// Records a failed expectation of the running case.
void fail(const char* file, int line, const std::string& what);
// Runs every case, prints gtest-style lines and a summary; returns the number of failures.
int runAll();

template <class A, class B>
std::string describe(const A& a, const B& b) {
    std::ostringstream out;
    out << a << " vs " << b;
    return out.str();
}

}  // namespace check

#define WIN32_TEST(group, name)                                                              \
    static void group##_##name();                                                            \
    static const bool group##_##name##_added = check::add(#group "." #name, group##_##name); \
    static void group##_##name()

#define EXPECT_TRUE(condition) \
    ((condition) ? (void)0 : check::fail(__FILE__, __LINE__, "expected: " #condition))

#define EXPECT_EQ(a, b)                             \
    (((a) == (b)) ? (void)0                         \
                  : check::fail(__FILE__, __LINE__, \
                                "expected " #a " == " #b ": " + check::describe((a), (b))))

#define EXPECT_THROW(statement, exception)                                                         \
    do {                                                                                           \
        bool thrown_ = false;                                                                      \
        try {                                                                                      \
            statement;                                                                             \
        } catch (const exception&) {                                                               \
            thrown_ = true;                                                                        \
        }                                                                                          \
        if (!thrown_) check::fail(__FILE__, __LINE__, "expected " #exception " from " #statement); \
    } while (false)
