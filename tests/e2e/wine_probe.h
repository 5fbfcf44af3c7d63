// The test's helper program inside the Wine prefix (wine_probe/probe.cpp), asked about the
// windows of the virtual desktop one command line at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class WineProbe {
  public:
    // Starts it with the environment of its prefix and display; fails (std::runtime_error)
    // unless it answers within timeoutSeconds.
    WineProbe(const std::vector<std::string>& environment, double timeoutSeconds);
    // Closes its input, which ends it.
    ~WineProbe();
    WineProbe(const WineProbe&) = delete;
    WineProbe& operator=(const WineProbe&) = delete;

    // Sends the fields joined by tabs; the answer line. Fails when none comes in time.
    std::string ask(const std::vector<std::string>& fields);

  private:
    std::string readLine(double timeoutSeconds);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace e2e
