// What every end-to-end case in a compositor session starts from: a home folder of its own for
// grab, with grab's settings file and captures folder in it, and grab and the pattern window
// started from there.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session_tools.h"

namespace wayland_e2e {

class SessionCase : public ::testing::Test {
  protected:
    // The home folders of one compositor's cases are /tmp/grab-<compositor>-e2e-*.
    explicit SessionCase(std::string compositor) : compositor_(std::move(compositor)) {}

    // Makes the home folder; a compositor's own set-up decides first whether the case runs.
    void SetUp() override;
    // Ends grab and the pattern window, and removes the home folder unless KEEP is set.
    void TearDown() override;

    std::string settingsPath() const;
    // The settings grab starts from: its folder is the captures folder, its viewer unticked,
    // and entries follow in the main window's section.
    void writeSettings(const std::string& entries) const;
    // grab started in the home folder, its standard error kept; a copy started before ends first.
    void launchGrab(const std::vector<std::string>& environment = {});
    // A second start of grab, as a desktop shortcut makes it, handing action to the running copy.
    void action(const std::string& name);
    // A window of known pixels under everything else.
    void startPattern(const std::vector<std::string>& environment = {});

    // What grab said on its standard error.
    virtual std::string errors() const;
    // The names in the captures folder, sorted.
    std::vector<std::string> files() const;
    // The capture with this number once it is there and reads whole.
    std::optional<Image> capture(int number, double timeoutSeconds = kEventually) const;

    std::string home_;
    std::string out_;  // the captures folder, with its trailing slash
    std::unique_ptr<Child> grab_;
    std::unique_ptr<Child> pattern_;

  private:
    std::string compositor_;
};

}  // namespace wayland_e2e
