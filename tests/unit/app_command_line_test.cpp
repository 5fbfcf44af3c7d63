// The command line: what runs, what goes to the running copy, and what is refused.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

using app::Action;
using Outcome = app::CommandLine::Outcome;

// One table covers runs, help and refusals. The Action::Show in the error rows is a filler,
// because the loop compares the action just when no error is expected.
TEST(CommandLine, ArgumentsGiveAnOutcomeAndAnAction) {
    struct Case {
        std::vector<std::string> arguments;
        Outcome outcome;
        Action action;
        // A fragment that the message must contain. It is left empty in rows that expect no error,
        // where it is not read.
        const char* errorPart;
    };
    const Case cases[] = {
        {{}, Outcome::Run, Action::Show, ""},
        {{"--action", "region"}, Outcome::Run, Action::Region, ""},
        {{"--action", "toggle"}, Outcome::Run, Action::Toggle, ""},
        {{"--action", "once"}, Outcome::Run, Action::Once, ""},
        {{"--action", "show"}, Outcome::Run, Action::Show, ""},
        {{"--action=region"}, Outcome::Run, Action::Region, ""},
        {{"--help"}, Outcome::Help, Action::Show, ""},
        {{"-h"}, Outcome::Help, Action::Show, ""},
        {{"--action", "once", "--help"}, Outcome::Help, Action::Once, ""},
        {{"--action"}, Outcome::Error, Action::Show, "needs one of"},
        {{"--action", "Region"}, Outcome::Error, Action::Show, "unknown action 'Region'"},
        {{"--action="}, Outcome::Error, Action::Show, "unknown action ''"},
        {{"--action", "region", "--action", "once"}, Outcome::Error, Action::Show, "only one"},
        {{"region"}, Outcome::Error, Action::Show, "unknown argument 'region'"},
        {{"--actions=region"}, Outcome::Error, Action::Show, "unknown argument"},
        {{"-display", ":1"}, Outcome::Error, Action::Show, "unknown argument '-display'"},
        {{"--help", "--bogus"}, Outcome::Error, Action::Show, "unknown argument '--bogus'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Brackets keep the argument boundaries visible in a failure message: "--action" and
        // "once" print as " [--action] [once]", while the single "--action=region" prints as "
        // [--action=region]".
        for (const auto& argument : c.arguments) shown += " [" + argument + "]";
        const app::CommandLine line = app::parseCommandLine(c.arguments);
        EXPECT_EQ(line.outcome, c.outcome) << shown;
        if (c.outcome == Outcome::Error) {
            EXPECT_NE(line.error.find(c.errorPart), std::string::npos)
                << shown << ": " << line.error;
            // The message must stay on one line, so a newline anywhere in it fails the row.
            EXPECT_EQ(line.error.find('\n'), std::string::npos) << "not one line:" << shown;
        } else {
            EXPECT_EQ(line.action, c.action) << shown;
        }
    }
}

// Names must round-trip: the text from actionName has to lead actionNamed back to the same action,
// and the help has to show that text after "--action ". An action added to the enum must be added
// to this list by hand to be covered.
TEST(CommandLine, EveryActionTravelsByItsNameAndTheHelpListsIt) {
    const std::string help = app::helpText();
    for (Action action : {Action::Show, Action::Region, Action::Toggle, Action::Once}) {
        const std::string name = app::actionName(action);
        EXPECT_EQ(app::actionNamed(name), action) << name;
        EXPECT_NE(help.find("--action " + name), std::string::npos) << name;
    }
    // The name has to match exactly. A trailing newline is not trimmed away, so this text names no
    // action.
    EXPECT_FALSE(app::actionNamed("show\n"));
}

}  // namespace
