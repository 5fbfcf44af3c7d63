/*
 * Starts programs with the test's environment plus extra entries, and collects their exit so that
 * they don't stay behind as zombies. In ChildProcess only running() collects the status;
 * waitForExit and stop go through it, so a process is reaped once and not signalled afterwards.
 * runForOutput covers a whole run by itself, from the pipe to the reaping. spawnWithPipes only
 * starts a program and leaves the waiting to its caller.
 */
#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// The test's environment with these NAME=value entries added, or in place of those of the
// same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string existing = *entry;
        // The name keeps its equals sign, so an entry for HOME= replaces HOME=/x but leaves
        // HOMEPAGE=/x alone.
        const std::string name = existing.substr(0, existing.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : entries) replaced |= mine.rfind(name, 0) == 0;
        if (!replaced) env.push_back(existing);
    }
    env.insert(env.end(), entries.begin(), entries.end());
    return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t& actions) {
    // posix_spawnp takes arrays of non-const pointers ended by a null. These copies own the
    // characters and must live until the call returns.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(environment);
    std::vector<char*> argPointers, envPointers;
    for (auto& arg : args) argPointers.push_back(arg.data());
    argPointers.push_back(nullptr);
    for (auto& entry : env) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args.front().c_str(), &actions, nullptr,
                                   argPointers.data(), envPointers.data());
    // posix_spawnp returns the error number itself instead of setting errno.
    if (error != 0) {
        throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(error));
    }
    return pid;
}

// File actions that end with the scope.
struct FileActions {
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t actions;
};

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment,
                           const std::string& errorFile) {
    FileActions files;
    if (!errorFile.empty()) {
        // The child opens the file as its descriptor 2, so the test's own standard error is
        // untouched; an existing file is emptied.
        posix_spawn_file_actions_addopen(&files.actions, 2, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_ = spawn(argv, environment, files.actions);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    if (ended_ || pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG the call returns 0 while the child still runs. Once it has returned the id, the
    // system may give that number to another process, so ended_ prevents any further use of it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        // An end by signal is stored as 128 plus its number: SIGTERM, 15, gives 143.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool ChildProcess::waitForExit(double timeoutSeconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The state is looked at before the clock, so a child that has already ended counts even with
    // a timeout of 0.
    while (running()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChildProcess::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (waitForExit(3)) return;
    kill(pid_, SIGKILL);
    // SIGKILL takes effect without the child's help, but the child still has to be reaped, which
    // this wait does.
    waitForExit(3);
}

pid_t spawnWithPipes(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int input, int output) {
    FileActions files;
    // The copies made by dup2 stay open in the new program even when the original descriptor is
    // marked close-on-exec.
    if (input >= 0) posix_spawn_file_actions_adddup2(&files.actions, input, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&files.actions, output, 1);
    return spawn(argv, environment, files.actions);
}

std::string runForOutput(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, double timeoutSeconds) {
    int pipeEnds[2];
    // With O_CLOEXEC other programs started meanwhile do not inherit the write end; one that did
    // would hold back the end of the output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_t pid = -1;
    try {
        pid = spawnWithPipes(argv, environment, -1, pipeEnds[1]);
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    // The test's own write end has to go, or read would never report the end of the output.
    close(pipeEnds[1]);
    std::string output;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        // Worked out anew in each round, so the limit holds for the whole run and is not extended
        // by each piece of output.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // poll gives 0 when the time is up and -1 on an error; both kill and reap the program
        // before throwing, so none is left running.
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
            close(pipeEnds[0]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error(argv.front() + " did not end in time");
        }
        char buffer[4096];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        // 0 means that every write end is closed, which normally happens when the program ends. A
        // read error ends the loop too, and the output so far is returned.
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    // The exit status is dropped, so a caller can judge success only by the output.
    waitpid(pid, nullptr, 0);
    return output;
}

}  // namespace e2e
