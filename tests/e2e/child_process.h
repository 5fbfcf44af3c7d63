// A program the tests start and end again: by its process id, never by name.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class ChildProcess {
  public:
    // Starts program with its arguments and the environment given as NAME=value entries
    // (added to the test's own); fails the test when it cannot be started. A non-empty
    // errorFile receives its standard error.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it is still running; an ended child is reaped and its status kept.
    bool running();
    // The exit status once it has ended by itself, -1 otherwise.
    int exitStatus() const { return exitStatus_; }
    // Waits up to timeout seconds for it to end by itself.
    bool waitForExit(double timeoutSeconds);
    // SIGTERM, then SIGKILL when it does not end within a few seconds.
    void stop();

  private:
    pid_t pid_ = -1;
    int exitStatus_ = -1;
    bool ended_ = false;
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
