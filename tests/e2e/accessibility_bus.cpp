/*
 * Runs a private session bus, learns from it the address of the accessibility bus, and reads a
 * program's texts by running gdbus and picking the quoted strings out of what it prints. The
 * constructor stores that address, and the later queries go to it. A text is found by going from
 * the process id to the program's bus name, from there to the children of its root object, which
 * are taken as its windows, and then to the names of objects in them. A query that fails gives
 * nothing or an empty list, not an exception, so a test can ask again while the program is still
 * starting.
 */
#include "e2e/accessibility_bus.h"

#include <filesystem>
#include <stdexcept>

namespace e2e {
namespace {

constexpr const char* kNoObject = "/org/a11y/atspi/null";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

// One character after a backslash in a printed string, as g_variant_print escapes it.
char unescaped(char c) {
    // Quotes and the backslash itself fall to the default and stand for themselves, so \' gives a
    // plain single quote.
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        default:
            return c;
    }
}

// The object paths among a printed list of (bus name, object path) references.
std::vector<std::string> referencedPaths(const std::string& printed) {
    std::vector<std::string> paths;
    for (const std::string& text : printedStrings(printed)) {
        // rfind with position 0 can match only at the start, so this is a prefix test. It drops
        // the bus names: of ':1.0' and '/org/a11y/atspi/accessible/7' only the second stays. The
        // null object's path passes too, so textAt has to sort it out.
        if (text.rfind("/org/a11y/atspi/", 0) == 0) paths.push_back(text);
    }
    return paths;
}

}  // namespace

std::vector<std::string> printedStrings(const std::string& printed) {
    std::vector<std::string> strings;
    for (std::size_t at = 0; at < printed.size(); ++at) {
        const char quote = printed[at];
        // Whatever stands outside quotes, such as brackets, commas and type words, is skipped.
        if (quote != '\'' && quote != '"') continue;
        std::string text;
        // Only the quote that opened the text ends it: in "it's" the single quote is an ordinary
        // character. The loop stops on the closing quote and the outer ++at steps past it, so it
        // is not taken for the opening of another text.
        for (++at; at < printed.size() && printed[at] != quote; ++at) {
            if (printed[at] == '\\' && at + 1 < printed.size()) {
                text += unescaped(printed[++at]);
            } else {
                text += printed[at];
            }
        }
        strings.push_back(text);
    }
    return strings;
}

AccessibilityBus::AccessibilityBus(XSession& session) : session_(session) {
    const std::string socket = folder_.path() + "/session";
    // With --nofork the daemon stays the very process started here, so its process id is the one
    // that daemon_ stops later.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                 "--address=unix:path=" + socket},
        std::vector<std::string>{"HOME=" + folder_.path(), "XDG_RUNTIME_DIR=" + folder_.path(),
                                 "DISPLAY=" + session.displayName()},
        folder_.path() + "/buses.log");
    // The socket's file is the sign that the daemon has come up; gdbus needs it to connect.
    if (!waitFor(kEventually, [&] { return std::filesystem::exists(socket); })) {
        throw std::runtime_error("the session bus did not start");
    }
    // Asking for the address starts the accessibility bus, before any program looks for it.
    const auto address = printedStrings(
        runForOutput({"gdbus", "call", "--address", "unix:path=" + socket, "--dest", "org.a11y.Bus",
                      "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"},
                     {}, kEventually));
    // runForOutput passes on neither the exit status nor the error output, so a failed gdbus shows
    // up here as an answer without strings.
    if (address.empty()) throw std::runtime_error("the accessibility bus did not start");
    accessibilityAddress_ = address.front();
    // This has to follow the GetAddress call, because that call starts the launcher which sets the
    // property.
    forgetAnnouncedAddress();
}

AccessibilityBus::~AccessibilityBus() {
    // The bus ends before the property is removed, so an announcement made while it was still
    // running is cleared as well.
    daemon_.reset();
    forgetAnnouncedAddress();
}

// The launcher announces the bus on the root window too, which outlives it. Qt reads that
// first and, finding an address there, no longer asks the session bus for one.
void AccessibilityBus::forgetAnnouncedAddress() { session_.removeRootProperty("AT_SPI_BUS"); }

std::vector<std::string> AccessibilityBus::environment() const {
    // Qt publishes only for a screen reader, which the launcher does not announce here.
    return {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.path() + "/session",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

std::optional<std::string> AccessibilityBus::call(const std::string& destination,
                                                  const std::string& path,
                                                  const std::string& method,
                                                  const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"gdbus",    "call",      "--address",     accessibilityAddress_,
                                  "--dest",   destination, "--object-path", path,
                                  "--method", method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    try {
        std::string answer = runForOutput(argv, {}, kEventually);
        // A gdbus that fails prints its message to standard error, which leaves the answer empty.
        // One that runs out of time throws and ends in the catch below, with the same result for
        // the caller.
        if (answer.empty()) return std::nullopt;
        return answer;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::optional<std::string> AccessibilityBus::application(pid_t program) const {
    const auto apps =
        call("org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Accessible.GetChildren");
    if (!apps) return std::nullopt;
    for (const std::string& name : printedStrings(*apps)) {
        // The printed list mixes bus names with object paths. Unique bus names start with a colon,
        // as in :1.0, and only those can be asked for their process id.
        if (name.rfind(":", 0) != 0) continue;
        const auto owner = call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus.GetConnectionUnixProcessID", {name});
        // The answer looks like (uint32 4711,). The type word before the number and the comma
        // after it make the whole number match, so process 471 is not found in 4711.
        if (owner && owner->find("uint32 " + std::to_string(program) + ",") != std::string::npos) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<std::string> AccessibilityBus::name(const std::string& application,
                                                  const std::string& path) const {
    const auto text = call(application, path, "org.freedesktop.DBus.Properties.Get",
                           {"org.a11y.atspi.Accessible", "Name"});
    const auto strings = text ? printedStrings(*text) : std::vector<std::string>{};
    // An empty name is printed as '' and still yields one string, so it is returned as an empty
    // text. Nothing is returned only when the answer holds no string at all.
    if (strings.empty()) return std::nullopt;
    return strings.front();
}

std::vector<std::string> AccessibilityBus::children(const std::string& application,
                                                    const std::string& path) const {
    const auto listed = call(application, path, "org.a11y.atspi.Accessible.GetChildren");
    // A failed call and an object without children look the same to the caller: an empty list.
    return listed ? referencedPaths(*listed) : std::vector<std::string>{};
}

std::optional<std::string> AccessibilityBus::textAt(pid_t program, int x, int y) const {
    const auto app = application(program);
    if (!app) return std::nullopt;
    for (const std::string& window : children(*app, kRootPath)) {
        // In screen coordinates (0).
        const auto at = call(*app, window, "org.a11y.atspi.Component.GetAccessibleAtPoint",
                             {std::to_string(x), std::to_string(y), "0"});
        const auto paths = at ? referencedPaths(*at) : std::vector<std::string>{};
        // A window with no object at that point answers with the null path; the search then goes
        // on with the next window.
        if (paths.empty() || paths.front() == kNoObject) continue;
        if (const auto text = name(*app, paths.front())) return text;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> AccessibilityBus::textsIn(pid_t program,
                                                                  const std::string& title) const {
    const auto app = application(program);
    if (!app) return std::nullopt;
    for (const std::string& window : children(*app, kRootPath)) {
        // name gives an optional, and an empty one is unequal to every title, so a window whose
        // name cannot be read is passed over.
        if (name(*app, window) != title) continue;
        std::vector<std::string> texts;
        std::vector<std::string> pending = children(*app, window);
        // Walks the tree below the window with a stack instead of recursion. The last child is
        // taken first: with children A and B, the texts of B and of everything below it come
        // before that of A. The window's own title is not among the texts, since the walk starts
        // at its children.
        while (!pending.empty()) {
            const std::string path = pending.back();
            pending.pop_back();
            if (const auto text = name(*app, path); text && !text->empty()) texts.push_back(*text);
            const auto below = children(*app, path);
            pending.insert(pending.end(), below.begin(), below.end());
        }
        // The first window with the title decides, even when its list of texts is empty.
        return texts;
    }
    return std::nullopt;
}

}  // namespace e2e
