// What grab is asked to do by its command line: run, hand an action to the running copy, or
// tell how it is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What one copy asks of the running one; also what a new start does once it runs itself.
enum class Action {
    Show,    // a plain start: the window shown and brought to the front
    Region,  // F9
    Toggle,  // F11
    Once,    // the automatic-capture start button (开始抓取)
};

// The action's word, on the command line and between two copies.
const char* actionName(Action action);
std::optional<Action> actionNamed(std::string_view name);

// Exit status for arguments grab does not take.
inline constexpr int kUsageStatus = 2;

struct CommandLine {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Run;
    Action action = Action::Show;
    // One line, without the program's name, for Outcome::Error.
    std::string error;
};

// arguments: the command line without the program's name.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);
// What grab --help prints.
std::string helpText();

}  // namespace app
