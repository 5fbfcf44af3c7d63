#include "e2e/wine_prefix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "e2e/child_process.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> wineEnvironment(const std::string& prefix, const std::string& display) {
    // No menu entries for the prefix, no Mono or Gecko installer, no debug output.
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "DISPLAY=" + display,
            "WINEDLLOVERRIDES=winemenubuilder.exe=d;mscoree,mshtml="};
}

void run(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
         double timeoutSeconds) {
    ChildProcess process(argv, environment);
    if (!process.waitForExit(timeoutSeconds)) {
        throw std::runtime_error(argv.front() + " did not end in time");
    }
    if (process.exitStatus() != 0) {
        throw std::runtime_error(argv.front() + " " + (argv.size() > 1 ? argv[1] : "") +
                                 " failed with " + std::to_string(process.exitStatus()));
    }
}

// Boots the template once and prepares it; tests running at once wait for each other here.
void makeTemplate(const std::string& templatePath) {
    const std::string ready = templatePath + "/.ready";
    if (fs::exists(ready)) return;
    fs::remove_all(templatePath);
    fs::create_directories(templatePath);
    const auto environment = wineEnvironment(templatePath, "");
    run({"wineboot", "-i"}, environment, 120);
    run({"wine", GRAB_WINE_PROBE, "setup"}, environment, 60);
    // The window buttons are drawn with Marlett, which the prefix finds only among its own.
    std::error_code error;
    fs::copy_file("/usr/share/wine/fonts/marlett.ttf",
                  templatePath + "/drive_c/windows/Fonts/marlett.ttf",
                  fs::copy_options::overwrite_existing, error);
    // The registry reaches its files when the server ends.
    run({"wineserver", "-w"}, environment, 60);
    if (FILE* file = std::fopen(ready.c_str(), "w")) std::fclose(file);
}

}  // namespace

WinePrefix::WinePrefix() {
    const std::string templatePath = GRAB_WINE_TEMPLATE;
    const std::string lockPath = templatePath + ".lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + lockPath);
    }
    try {
        makeTemplate(templatePath);
        char pattern[] = "/tmp/wine-e2e-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for a prefix");
        path_ = pattern;
        run({"cp", "-a", templatePath + "/.", path_}, {}, 60);
    } catch (...) {
        close(lock);
        throw;
    }
    close(lock);
}

WinePrefix::~WinePrefix() {
    if (path_.empty()) return;
    try {
        run({"wineserver", "-k"}, wineEnvironment(path_, ""), 20);
    } catch (const std::exception&) {
        // No server was running.
    }
    std::error_code error;
    fs::remove_all(path_, error);
}

std::vector<std::string> WinePrefix::environment(const std::string& display) const {
    return wineEnvironment(path_, display);
}

pid_t spawnWithPipes(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, int input, int output) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string existing = *entry;
        const std::string name = existing.substr(0, existing.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : environment) replaced |= mine.rfind(name, 0) == 0;
        if (!replaced) env.push_back(existing);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<std::string> args = argv;
    std::vector<char*> argPointers, envPointers;
    for (auto& arg : args) argPointers.push_back(arg.data());
    argPointers.push_back(nullptr);
    for (auto& entry : env) envPointers.push_back(entry.data());
    envPointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args.front().c_str(), &actions, nullptr,
                                   argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(error));
    }
    return pid;
}

std::string runForOutput(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment, double timeoutSeconds) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    pid_t pid = -1;
    try {
        pid = spawnWithPipes(argv, environment, -1, pipeEnds[1]);
    } catch (...) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw;
    }
    close(pipeEnds[1]);
    std::string output;
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
            close(pipeEnds[0]);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            throw std::runtime_error(argv.front() + " did not end in time");
        }
        char buffer[4096];
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    waitpid(pid, nullptr, 0);
    return output;
}

}  // namespace e2e
