// The Linux program, started straight from the build.
#pragma once

#include <map>
#include <memory>

#include "e2e/accessibility_bus.h"
#include "e2e/child_process.h"
#include "e2e/grab_under_test.h"

namespace e2e {

class LinuxGrab : public GrabUnderTest {
  public:
    void start(XSession& session, const std::string& home) override;
    void stop() override;
    bool running() override { return process_ && process_->running(); }
    int waitForExit(double timeoutSeconds) override;
    std::unique_ptr<ChildProcess> launch(const std::vector<std::string>& arguments) override;
    std::optional<WindowState> window(const std::string& title) override;
    void activate(const std::string& title) override;
    void requestClose(const std::string& title) override;
    std::shared_ptr<void> showKnownPixels(XSession& session, const Rect& rect) override;
    std::optional<std::string> messageText() override;
    // The program grabs the pointer for a selection.
    bool selectionRunning() override { return session_ && session_->pointerGrabbed(); }
    // The program reads the modifiers from each X event, that is from the server's keys.
    bool modifierDown(KeySym modifier) override { return session_ && session_->keyDown(modifier); }
    // Read as a screen reader reads them, once readTextsFromOutside() was asked for: Qt
    // draws the texts, X does not tell them.
    std::optional<std::string> statusText() override;
    void readTextsFromOutside() override { readTexts_ = true; }
    std::optional<std::vector<std::string>> controlTexts(const std::string& title) override;
    // Any dialog window of the program's process. Openbox may leave the focus where it was
    // when a dialog without an owner opens (the program's file chooser); a user then clicks
    // into it, and this asks the window manager to activate it instead.
    std::optional<std::string> activeDialog() override;
    // A shell script.
    bool writeRecordingViewer(const std::string& path) override;
    // Xft.dpi in the X resources, as the desktops set it for their scaling.
    bool useDotsPerInch(int dotsPerInch) override {
        dotsPerInch_ = dotsPerInch;
        return true;
    }
    std::string folderText(const std::string& linuxFolder) const override { return linuxFolder; }
    std::optional<std::string> storedSetting(const std::string& section,
                                             const std::string& key) const override;
    void storeSettings(const std::string& home, const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& entries) override;

    // The client window of the main window.
    Window mainWindow() const { return window_; }
    std::string settingsFile() const { return settingsFile(home_); }
    static std::string settingsFile(const std::string& home) {
        return home + "/.config/Vorlik/Vorlik_grab.ini";
    }
    // The running program's process id, -1 when none was started.
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    // An entry NAME=value added to the environment of the next starts.
    void addEnvironment(std::string entry) { extraEnvironment_.push_back(std::move(entry)); }
    // Where the standard error of the next start goes; empty leaves it with the test's.
    void setErrorFile(std::string path) { errorFile_ = std::move(path); }

  private:
    std::vector<std::string> environment() const;
    // The main window by the one found at start, any other by its title.
    std::optional<Window> find(const std::string& title);
    // A shown dialog window of the running program, the active one first.
    std::optional<Window> shownDialog();

    // The dialogs told by activeDialog, by title: the window manager forgets a window once
    // it is hidden, while the program destroys it only when it has left the dialog.
    std::map<std::string, Window> dialogs_;

    XSession* session_ = nullptr;
    std::string home_;
    std::string errorFile_;
    bool readTexts_ = false;
    // From the first start that reads the status on; it outlives the program.
    std::unique_ptr<AccessibilityBus> accessibility_;
    std::unique_ptr<ChildProcess> process_;
    Window window_ = 0;
    int dotsPerInch_ = 0;
    std::vector<std::string> extraEnvironment_;
};

}  // namespace e2e
