// grab.exe under Wine: a fresh prefix for each test, every program of it in one virtual
// desktop filling the session's screen, and the probe program answering for the windows
// inside it, which are not the window manager's.
#pragma once

#include <map>
#include <memory>

#include "e2e/child_process.h"
#include "e2e/grab_under_test.h"
#include "e2e/wine_prefix.h"
#include "e2e/wine_probe.h"

namespace e2e {

class WineGrab : public GrabUnderTest {
  public:
    WineGrab();
    ~WineGrab() override;

    // The settings live in the registry of the test's own prefix: home is not used.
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
    // The program's thread holds the mouse capture, which a selection takes.
    bool selectionRunning() override;
    // The desktop's key state, which the program's thread takes over as it reads the keys.
    bool modifierDown(KeySym modifier) override;
    std::optional<std::string> statusText() override;
    std::optional<std::vector<std::string>> controlTexts(const std::string& title) override;
    std::optional<std::string> activeDialog() override;
    std::optional<bool> tickedAt(int x, int y) override;
    std::optional<Rect> editBox(const std::string& title) override;
    // A copy of the probe, which records when it runs under such a name.
    bool writeRecordingViewer(const std::string& path) override;
    // LogPixels of the prefix's user, written before the prefix's first program starts.
    bool useDotsPerInch(int dotsPerInch) override;
    std::string folderText(const std::string& linuxFolder) const override;
    std::optional<std::string> storedSetting(const std::string& section,
                                             const std::string& key) const override;
    void storeSettings(const std::string& home, const std::string& section,
                       const std::vector<std::pair<std::string, std::string>>& entries) override;

  private:
    // Starts the probe, and with it the desktop, on the session's display.
    WineProbe& probe(XSession& session);

    WinePrefix prefix_;
    std::string display_;
    std::shared_ptr<WineProbe> probe_;
    std::unique_ptr<ChildProcess> process_;
    int dotsPerInch_ = 0;
    // The values of a form read from the registry, kept until the next start.
    mutable std::map<std::string, std::map<std::string, std::string>> stored_;
};

}  // namespace e2e
