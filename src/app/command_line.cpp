/*
 * Turns the argument list into one CommandLine value and translates actions to and from their
 * words. Parsing runs left to right and stops at the first argument it cannot accept, returning an
 * error in place of whatever was gathered so far. A single table serves both directions of the
 * translation, so a word that is written is also a word that is read.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

namespace app {
namespace {

// A new Action needs an entry here and a larger array size; without one, actionName returns an
// empty string for it. The error messages and helpText spell the words out separately and must be
// changed too.
constexpr std::array<std::pair<Action, const char*>, 4> kActionNames{{
    {Action::Show, "show"},
    {Action::Region, "region"},
    {Action::Toggle, "toggle"},
    {Action::Once, "once"},
}};

constexpr std::string_view kActionOption = "--action";

// The action stays at its default, Show, so callers must look at outcome before using it.
CommandLine failed(std::string error) {
    CommandLine line;
    line.outcome = CommandLine::Outcome::Error;
    line.error = std::move(error);
    return line;
}

}  // namespace

const char* actionName(Action action) {
    for (const auto& [known, name] : kActionNames) {
        if (known == action) return name;
    }
    return "";
}

// The match is exact and case-sensitive: "once" is found, "Once" and an empty name are not.
std::optional<Action> actionNamed(std::string_view name) {
    for (const auto& [action, known] : kActionNames) {
        if (name == known) return action;
    }
    return std::nullopt;
}

// An empty list gives Run with Show, the plain start.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    bool actionGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            // Parsing goes on after help, so "--help x" still ends as an error, while "--help
            // --action once" stays Help.
            line.outcome = CommandLine::Outcome::Help;
            continue;
        }
        std::string value;
        if (argument == kActionOption) {
            // Checked before the index moves on, so the read below stays inside the list.
            if (i + 1 == arguments.size()) {
                return failed("--action needs one of region, toggle, once, show");
            }
            value = arguments[++i];
        } else if (argument.rfind(std::string(kActionOption) + "=", 0) == 0) {
            // The extra 1 skips the equals sign: in "--action=once" the option takes 8 characters
            // and the value starts at position 9. "--action=" yields an empty value, refused below
            // as unknown.
            value = argument.substr(kActionOption.size() + 1);
        } else {
            return failed("unknown argument '" + argument + "' (grab --help lists them)");
        }
        // A second action is refused even when it repeats the first.
        if (actionGiven) return failed("only one --action at a time");
        const auto action = actionNamed(value);
        if (!action) {
            return failed("unknown action '" + value + "' (region, toggle, once or show)");
        }
        line.action = *action;
        actionGiven = true;
    }
    return line;
}

std::string helpText() {
    return "Usage: grab [--action ACTION]\n"
           "\n"
           "Saves pictures of the screen as numbered BMP files. One copy runs per session:\n"
           "starting grab again brings the running copy's window to the front.\n"
           "\n"
           "  --action region   start a region selection, as F9 does\n"
           "  --action toggle   hide or show the window and stop repeated capture, as F11 does\n"
           "  --action once     start an automatic capture with the current settings,\n"
           "                    as the start button of the automatic capture does\n"
           "  --action show     show the window and bring it to the front (a plain start)\n"
           "  -h, --help        show this help\n"
           "\n"
           "An action goes to the running copy; when none runs, grab starts and then does it\n"
           "(toggle and show just start it). Bind these commands to keys in the desktop's\n"
           "keyboard settings to use other keys than F9 and F11.\n";
}

}  // namespace app
