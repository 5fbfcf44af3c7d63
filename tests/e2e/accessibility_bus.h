// A session bus of the test's own with the desktop's accessibility bus behind it: a Qt program
// started on it publishes its windows and controls there (AT-SPI), and the test reads their
// texts from outside the program, as a screen reader does.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/scenario_support.h"
#include "e2e/x_session.h"

namespace e2e {

class AccessibilityBus {
  public:
    // Starts the session bus and, through it, the accessibility bus for programs on that
    // X session; fails (std::runtime_error) when either does not come up.
    explicit AccessibilityBus(XSession& session);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // What a program started on these buses needs to publish itself there.
    std::vector<std::string> environment() const;
    // The text of what the program with that process id shows at the screen point (x, y) in
    // one of its windows; nothing while it has not published itself or shows nothing there.
    std::optional<std::string> textAt(pid_t program, int x, int y) const;
    // The texts of everything in the program's window of that title, nothing while it has
    // no such window.
    std::optional<std::vector<std::string>> textsIn(pid_t program, const std::string& title) const;

  private:
    // gdbus on the accessibility bus: its answer, nothing when the call failed.
    std::optional<std::string> call(const std::string& destination, const std::string& path,
                                    const std::string& method,
                                    const std::vector<std::string>& arguments = {}) const;
    // The program's bus name, as the registry of applications lists it.
    std::optional<std::string> application(pid_t program) const;
    std::optional<std::string> name(const std::string& application, const std::string& path) const;
    std::vector<std::string> children(const std::string& application,
                                      const std::string& path) const;
    void forgetAnnouncedAddress();

    XSession& session_;
    TempFolder folder_;
    std::string accessibilityAddress_;
    std::unique_ptr<ChildProcess> daemon_;
};

// The strings of a value as gdbus prints it (GVariant text), in their order.
std::vector<std::string> printedStrings(const std::string& printed);

}  // namespace e2e
