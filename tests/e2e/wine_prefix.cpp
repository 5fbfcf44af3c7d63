#include "e2e/wine_prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "e2e/child_process.h"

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

}  // namespace e2e
