/*
 * Drives the Windows program under Wine in a prefix of its own. One long-lived probe process
 * inside that prefix answers questions about windows, controls and keys in short text lines, which
 * the methods here parse; before it runs, most of them answer with nothing or false. The first
 * start or showKnownPixels brings the probe up, so the scaling has to be chosen earlier. Settings
 * are read from the registry and kept in stored_ until a start or storeSettings drops them.
 */
#include "e2e/wine_grab.h"

#include <X11/keysym.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "e2e/known_pixels.h"
#include "e2e/scenario_support.h"

namespace e2e {
namespace {

// The program's message boxes have its title without the main window's trailing blank.
constexpr const char* kMessageTitle = "Hemrit的抓屏器";

}  // namespace

WineGrab::WineGrab() = default;

WineGrab::~WineGrab() { stop(); }

// Starts the probe on first use and gives the same one afterwards. It also notes the display,
// which launch and the settings methods need for the environment of their processes.
WineProbe& WineGrab::probe(XSession& session) {
    if (!probe_) {
        display_ = session.displayName();
        if (dotsPerInch_ > 0) {
            ChildProcess scale({"wine", GRAB_WINE_PROBE, "scale", std::to_string(dotsPerInch_)},
                               prefix_.environment(display_));
            // The first program of a fresh prefix starts its server: as long as the probe's start.
            if (!scale.waitForExit(60) || scale.exitStatus() != 0) {
                throw std::runtime_error("the desktop's scaling could not be set");
            }
        }
        // The first program of the prefix starts its server and the desktop.
        probe_ = std::make_shared<WineProbe>(prefix_.environment(display_), 60);
    }
    return *probe_;
}

void WineGrab::start(XSession& session, const std::string&) {
    probe(session);
    // The new run may change the registry, so values read earlier must not answer for it.
    stored_.clear();
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"wine", GRAB_WINDOWS_EXE},
                                              prefix_.environment(display_));
    std::optional<WindowState> main;
    const bool shown = waitFor(30, [&] {
        main = window(kMainTitle);
        // A program that has already ended also stops the wait, which spares the rest of the 30 s.
        // That is why main is checked again below.
        return (main && main->shown && main->active) || !process_->running();
    });
    if (!shown || !main || !main->shown) {
        throw std::runtime_error("grab.exe's main window did not appear");
    }
    // Input goes to it once its controls have the focus too.
    sleepMs(300);
}

void WineGrab::stop() {
    // Wine lets a terminate request wait; the prefix is thrown away, so nothing is lost.
    if (process_ && process_->running()) kill(process_->pid(), SIGKILL);
    // The signal takes effect a little later; the wait lets the process be gone before the caller
    // goes on.
    if (process_) process_->waitForExit(5);
}

// The new process belongs to the caller alone: process_ stays as it is, so stop and waitForExit
// don't concern it.
std::unique_ptr<ChildProcess> WineGrab::launch(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"wine", GRAB_WINDOWS_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return std::make_unique<ChildProcess>(argv, prefix_.environment(display_));
}

// Gives -1 both when nothing was started and when the time ran out.
int WineGrab::waitForExit(double timeoutSeconds) {
    if (!process_ || !process_->waitForExit(timeoutSeconds)) return -1;
    return process_->exitStatus();
}

std::optional<WindowState> WineGrab::window(const std::string& title) {
    if (!probe_) return std::nullopt;
    std::istringstream answer(probe_->ask({"window", title}));
    std::string shown;
    WindowState state;
    Rect& f = state.frame;
    Rect& c = state.client;
    // The answer is one word and eight numbers, frame before client area, such as "shown 40 60 400
    // 300 44 84 392 272". Anything shorter counts as no such window; another first word means a
    // window that isn't shown.
    if (!(answer >> shown >> f.x >> f.y >> f.width >> f.height >> c.x >> c.y >> c.width >>
          c.height)) {
        return std::nullopt;
    }
    state.shown = shown == "shown";
    // Compared by title, so two windows with the same title can't be told apart here.
    state.active = probe_->ask({"foreground"}) == title;
    return state;
}

void WineGrab::activate(const std::string& title) {
    if (probe_) probe_->ask({"activate", title});
}

void WineGrab::requestClose(const std::string& title) {
    if (probe_) probe_->ask({"close", title});
}

std::shared_ptr<void> WineGrab::showKnownPixels(XSession& session, const Rect& rect) {
    WineProbe& shown = probe(session);
    const std::string answer = shown.ask({"pixels", std::to_string(rect.x), std::to_string(rect.y),
                                          std::to_string(rect.width), std::to_string(rect.height)});
    if (answer != "ok") throw std::runtime_error("the known pixels window was not shown");
    // Painted once it has been shown.
    sleepMs(300);
    // The pointer is null and serves only as a handle: a shared_ptr runs its deleter even then,
    // and the window closes with the last copy. Holding the probe itself keeps it alive even if
    // this object goes first.
    return std::shared_ptr<void>(nullptr, [probe = probe_](void*) {
        try {
            probe->ask({"close", KnownPixelsWindow::kTitle});
        } catch (const std::exception&) {
            // The prefix has ended, and the window with it.
        }
    });
}

std::optional<std::string> WineGrab::messageText() {
    if (!probe_) return std::nullopt;
    const std::string answer = probe_->ask({"message", kMessageTitle});
    // An empty message still gives an empty string, while nullopt means that no box was shown.
    if (answer.rfind("shown ", 0) != 0) return std::nullopt;
    return answer.substr(6);
}

bool WineGrab::selectionRunning() {
    // The selection holds the mouse capture of the main window, so that capture tells whether it
    // runs.
    return probe_ && probe_->ask({"capture", kMainTitle}) == "capture 1";
}

bool WineGrab::modifierDown(KeySym modifier) {
    int virtualKey = 0;
    // These are the Windows virtual-key codes for Shift, Control and Alt without a side. They are
    // sent in decimal, so Shift is asked for as "keydown 16".
    if (modifier == XK_Shift_L) virtualKey = 0x10;
    if (modifier == XK_Control_L) virtualKey = 0x11;
    if (modifier == XK_Alt_L) virtualKey = 0x12;
    if (virtualKey == 0) throw std::invalid_argument("not a modifier key the probe knows");
    return probe_ && probe_->ask({"keydown", std::to_string(virtualKey)}) == "down 1";
}

std::optional<std::string> WineGrab::statusText() {
    if (!probe_) return std::nullopt;
    // A point of the status line in the client area.
    int x = 0, y = 0;
    // A rectangle at the origin makes the point relative to the client area instead of the screen.
    pointOf(Rect{}, place::Lab, true, x, y);
    const std::string answer =
        probe_->ask({"textat", kMainTitle, std::to_string(x), std::to_string(y)});
    if (answer.rfind("text ", 0) != 0) return std::nullopt;
    return answer.substr(5);
}

std::optional<std::vector<std::string>> WineGrab::controlTexts(const std::string& title) {
    if (!probe_) return std::nullopt;
    const std::string answer = probe_->ask({"texts", title});
    if (answer.rfind("texts", 0) != 0) return std::nullopt;
    std::vector<std::string> texts;
    // Each text follows a tab, so empty ones are kept: "texts", tab, "OK", tab, tab, "No" gives
    // "OK", "" and "No". A window without controls gives an empty list, not nullopt.
    for (std::size_t at = answer.find('\t'); at != std::string::npos;) {
        const std::size_t next = answer.find('\t', at + 1);
        texts.push_back(answer.substr(at + 1, next == std::string::npos ? next : next - at - 1));
        at = next;
    }
    return texts;
}

std::optional<bool> WineGrab::tickedAt(int x, int y) {
    if (!probe_) return std::nullopt;
    const std::string answer = probe_->ask({"ticked", std::to_string(x), std::to_string(y)});
    // An answer of another form means that no tick state could be read, which is not the same as
    // unticked.
    if (answer.rfind("ticked ", 0) != 0) return std::nullopt;
    return answer == "ticked 1";
}

std::optional<std::string> WineGrab::activeDialog() {
    if (!probe_) return std::nullopt;
    const std::string answer = probe_->ask({"dialog"});
    if (answer.rfind("dialog ", 0) != 0) return std::nullopt;
    return answer.substr(7);
}

std::optional<Rect> WineGrab::editBox(const std::string& title) {
    if (!probe_) return std::nullopt;
    std::istringstream answer(probe_->ask({"edit", title}));
    std::string word;
    Rect r;
    if (!(answer >> word >> r.x >> r.y >> r.width >> r.height) || word != "edit") {
        return std::nullopt;
    }
    return r;
}

bool WineGrab::useDotsPerInch(int dotsPerInch) {
    // Every program reads it when it starts, so it holds only for a prefix not yet in use.
    if (probe_) return false;
    dotsPerInch_ = dotsPerInch;
    return true;
}

bool WineGrab::writeRecordingViewer(const std::string& path) {
    std::error_code error;
    // The probe's own program serves as the viewer under the given name. A failed copy gives false
    // instead of an exception.
    return std::filesystem::copy_file(GRAB_WINE_PROBE, path,
                                      std::filesystem::copy_options::overwrite_existing, error);
}

std::string WineGrab::folderText(const std::string& linuxFolder) const {
    // The Z: drive is the Linux root.
    std::string text = "Z:" + linuxFolder;
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

std::optional<std::string> WineGrab::storedSetting(const std::string& section,
                                                   const std::string& key) const {
    // The whole section is read once and looked up afterwards. A section without values is
    // remembered as empty too.
    auto values = stored_.find(section);
    if (values == stored_.end()) {
        // wine reg query prints a line "    NAME    REG_SZ    VALUE" for each value.
        const std::string listing = runForOutput(
            {"wine", "reg", "query", "HKCU\\Software\\Vorlik\\Vorlik_grab\\" + section},
            prefix_.environment(display_), 30);
        std::map<std::string, std::string> read;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::string separator = "    REG_SZ    ";
            const auto at = line.find(separator);
            if (at == std::string::npos || line.rfind("    ", 0) != 0) continue;
            // In "    P    REG_SZ    Z:\out\" the separator is found at 5, so the name is the one
            // character from 4 and the value is all that follows the separator. Blanks inside a
            // name or value survive.
            read[line.substr(4, at - 4)] = line.substr(at + separator.size());
        }
        values = stored_.emplace(section, std::move(read)).first;
    }
    const auto value = values->second.find(key);
    if (value == values->second.end()) return std::nullopt;
    return value->second;
}

void WineGrab::storeSettings(const std::string&, const std::string& section,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
    // Names and values alternate after the section. This runs as a process of its own, so the
    // settings can be stored without the probe.
    std::vector<std::string> argv{"wine", GRAB_WINE_PROBE, "store", section};
    for (const auto& [key, value] : entries) {
        argv.push_back(key);
        argv.push_back(value);
    }
    ChildProcess store(argv, prefix_.environment(display_));
    if (!store.waitForExit(30) || store.exitStatus() != 0) {
        throw std::runtime_error("the settings could not be stored");
    }
    stored_.clear();
}

}  // namespace e2e
