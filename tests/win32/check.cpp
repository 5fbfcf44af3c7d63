// The runner behind check.h: a case fails on a failed expectation or an escaping exception.
#include "check.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace check {

namespace {

struct Case {
    const char* name;
    std::function<void()> body;
};

// A local static is built on first use. WIN32_TEST calls add while globals of other files are
// initialised, perhaps before a global vector here would exist.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

int failuresOfCase = 0;

}  // namespace

bool add(const char* name, std::function<void()> body) {
    cases().push_back({name, std::move(body)});
    return true;
}

// Counts and prints but doesn't throw, so the case runs on and may fail several expectations.
void fail(const char* file, int line, const std::string& what) {
    ++failuresOfCase;
    std::printf("%s:%d: Failure\n  %s\n", file, line, what.c_str());
}

int runAll() {
    int passed = 0;
    int failed = 0;
    for (const Case& c : cases()) {
        std::printf("[ RUN      ] %s\n", c.name);
        // Flushed before the body runs, so a crash still leaves the name of its case in the
        // output.
        std::fflush(stdout);
        failuresOfCase = 0;
        try {
            c.body();
        } catch (const std::exception& e) {
            fail(__FILE__, __LINE__, std::string("unexpected exception: ") + e.what());
        } catch (...) {
            fail(__FILE__, __LINE__, "unexpected exception");
        }
        if (failuresOfCase == 0) {
            ++passed;
            std::printf("[       OK ] %s\n", c.name);
        } else {
            ++failed;
            std::printf("[  FAILED  ] %s\n", c.name);
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // Counts cases, not expectations: three failures in one case add 1.
    return failed;
}

}  // namespace check
