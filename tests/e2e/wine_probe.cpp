/*
 * Runs the probe under Wine as a child process and talks to it over two pipes. Construction waits
 * for the line "ready"; after that each question is one line down one pipe and one line back up
 * the other, so an answer belongs to its question by order alone. Bytes read past a newline stay
 * in pending_ for the next read.
 */
#include "e2e/wine_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "e2e/child_process.h"
#include "e2e/wine_prefix.h"

namespace e2e {

WineProbe::WineProbe(const std::vector<std::string>& environment, double timeoutSeconds) {
    // A probe that has ended answers the next command with an error, not a signal.
    signal(SIGPIPE, SIG_IGN);
    int toProbe[2], fromProbe[2];
    if (pipe2(toProbe, O_CLOEXEC) != 0 || pipe2(fromProbe, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for the probe");
    }
    try {
        pid_ = spawnWithPipes({"wine", GRAB_WINE_PROBE, "serve"}, environment, toProbe[0],
                              fromProbe[1]);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the four ends are closed
        // here.
        for (int end : {toProbe[0], toProbe[1], fromProbe[0], fromProbe[1]}) close(end);
        throw;
    }
    // The child's ends must go: while this process held the write end open, read would not report
    // the end of a probe that has ended.
    close(toProbe[0]);
    close(fromProbe[1]);
    input_ = toProbe[1];
    output_ = fromProbe[0];
    if (readLine(timeoutSeconds) != "ready") throw std::runtime_error("the probe did not start");
}

WineProbe::~WineProbe() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (pid_ <= 0) return;
    // Up to 100 waits of 20 ms, about 2 seconds, before the kill; waitpid also reaps the child.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

std::string WineProbe::ask(const std::vector<std::string>& fields) {
    std::string line;
    // {"window", "Notes"} becomes "window\tNotes\n", so a field must hold neither a tab nor a
    // newline.
    for (const auto& field : fields) line += (line.empty() ? "" : "\t") + field;
    line += "\n";
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("the probe has ended");
    }
    return readLine(10);
}

std::string WineProbe::readLine(double timeoutSeconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (const auto newline = pending_.find('\n'); newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        // The deadline is fixed before the loop, so an answer arriving in pieces gets no extra
        // time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{output_, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
            throw std::runtime_error("the probe did not answer");
        }
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got <= 0) throw std::runtime_error("the probe has ended");
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace e2e
