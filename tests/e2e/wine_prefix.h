// A fresh Wine prefix for one test: a copy of a template that the first test of a run
// boots (wineboot -i) and prepares, so each later test costs a copy, not a boot.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class WinePrefix {
  public:
    // Fails (std::runtime_error) when the template cannot be made or copied.
    WinePrefix();
    // Ends every process of the prefix and removes it.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::string& path() const { return path_; }
    // The environment of a Wine program in this prefix on that X display (none when empty).
    std::vector<std::string> environment(const std::string& display) const;

  private:
    std::string path_;
};

// Starts a program with the environment entries added to the test's own, its standard
// input and output from the descriptors given (the test's own for -1); fails
// (std::runtime_error) when it cannot be started.
pid_t spawnWithPipes(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int input, int output);
// Runs a program to its end, up to timeoutSeconds, and returns what it wrote to its
// standard output; fails (std::runtime_error) when it does not end in time.
std::string runForOutput(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, double timeoutSeconds);

}  // namespace e2e
