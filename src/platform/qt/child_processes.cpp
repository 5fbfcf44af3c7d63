#include "platform/qt/child_processes.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "forms/failure.h"

extern char** environ;

namespace qt {
namespace {

// Only the children started here are reaped, so a wait elsewhere in the process still
// finds its own. The table is read by the signal handler, hence lock-free slots.
constexpr std::size_t kSlots = 256;
std::array<std::atomic<pid_t>, kSlots> children{};
struct sigaction previousAction {};

void reapStarted() {
    const int savedErrno = errno;
    for (auto& slot : children) {
        const pid_t pid = slot.load();
        if (pid <= 0) continue;
        const pid_t result = waitpid(pid, nullptr, WNOHANG);
        if (result == pid || (result < 0 && errno == ECHILD)) slot.store(0);
    }
    errno = savedErrno;
}

void onChildEnded(int signal, siginfo_t* info, void* context) {
    reapStarted();
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    }
}

void installReaper() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = onChildEnded;
        action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
        sigemptyset(&action.sa_mask);
        sigaction(SIGCHLD, &action, &previousAction);
    });
}

void remember(pid_t pid) {
    for (auto& slot : children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
    // A full table: reap what has ended and try once more; a child left out stays a
    // zombie until the program ends, which beats blocking here.
    reapStarted();
    for (auto& slot : children) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

}  // namespace

void startDetached(const std::string& program, const std::vector<std::string>& arguments) {
    if (program.empty()) throw forms::Failure("no program to start");
    installReaper();
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and its own process group, so a
    // Ctrl+C meant for grab's terminal does not end the viewer.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int error =
        posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw forms::Failure("cannot start " + program + ": " + std::strerror(error));
    }
    remember(pid);
    // It may have ended before it was remembered, when its signal found nothing to reap.
    reapStarted();
}

}  // namespace qt
