// The Linux program, started straight from the build.
#pragma once

#include <memory>

#include "e2e/child_process.h"
#include "e2e/grab_under_test.h"

namespace e2e {

class LinuxGrab : public GrabUnderTest {
  public:
    void start(XSession& session, const std::string& home) override;
    void stop() override;
    bool running() override { return process_ && process_->running(); }
    Window mainWindow() const override { return window_; }
    std::string folderText(const std::string& linuxFolder) const override { return linuxFolder; }
    std::string messageTitle() const override;
    int waitForExit(double timeoutSeconds) override;
    std::optional<std::string> storedSetting(const std::string& section,
                                             const std::string& key) const override;

    // The running program's process id, -1 when none was started.
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // Where the standard error of the next start goes; empty leaves it with the test's.
    void setErrorFile(std::string path) { errorFile_ = std::move(path); }

  private:
    std::string home_;
    std::string errorFile_;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = 0;
};

}  // namespace e2e
