// A runtime without a display: peers that record what the model tells them, a clock and
// timers the test advances by hand, and services that record their calls.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/form_peer.h"
#include "forms/runtime.h"

namespace fakes {

class FakeRuntime;

struct PeerChange {
    std::string control;  // empty for the form itself
    forms::Property property;
};

class FakePeer : public forms::FormPeer {
public:
    FakePeer(FakeRuntime& runtime, forms::Form& form, forms::NativeHandle handle);
    ~FakePeer() override;

    forms::NativeHandle handle() const override { return handle_; }
    void formChanged(forms::FormProperty property) override;
    void controlChanged(forms::Control& control, forms::Property property) override;
    void show(forms::Form* owner, bool modal) override;
    void hide() override;
    void focus(forms::Control& control) override;
    void setTopMost(bool topMost) override { topMostCalls.push_back(topMost); }

    forms::Form& form;
    bool shown = false;
    forms::Form* owner = nullptr;
    bool modal = false;
    forms::Control* focused = nullptr;
    std::vector<PeerChange> changes;
    std::vector<forms::FormProperty> formChanges;
    std::vector<bool> topMostCalls;

private:
    FakeRuntime& runtime_;
    forms::NativeHandle handle_;
};

class FakeRuntime : public forms::Runtime {
public:
    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override;

    double screenWidthTwips() const override { return screenWidthPixels * tppX; }
    double screenHeightTwips() const override { return screenHeightPixels * tppY; }
    double twipsPerPixelX() const override { return tppX; }
    double twipsPerPixelY() const override { return tppY; }
    forms::MousePointer mousePointer() const override { return pointer; }
    void setMousePointer(forms::MousePointer p) override { pointer = p; }
    forms::Form* activeForm() const override { return active; }

    std::string appFolder() const override { return folder; }
    std::string exeBaseName() const override { return baseName; }
    forms::Version version() const override { return {1, 0, 15}; }
    std::string fileDescription() const override { return description; }
    char pathSeparator() const override { return separator; }
    std::string shellOpener() const override { return opener; }
    std::string defaultViewer() const override { return viewer; }
    forms::NativeHandle appIcon() const override { return 77; }

    void startProgram(const forms::ProgramStart& start) override;
    void messageBox(const std::string& text, forms::MessageIcon icon) override;
    void beep() override { ++beeps; }
    void doEvents() override;
    std::string currentDirectory() const override { return currentDir; }
    bool folderWritable(const std::string& path) const override {
        return readOnlyFolders.count(path) == 0;
    }
    std::string picturesFolder() const override { return pictures; }
    std::string firstDirEntry(const std::string& path, int attributeMask) const override;
    double monotonicSeconds() const override { return nowMs / 1000.0; }
    forms::TimerId startTimer(int ms, bool repeating, std::function<void()> callback) override;
    void stopTimer(forms::TimerId id) override;
    // Posted tasks wait until the test moves the clock, handles events or runs them.
    void post(std::function<void()> task) override;
    // Runs the tasks posted so far, and those they post, after waitForWorkers.
    void runPosted();
    // Lets the threads that post finish what they were given first, so a test sees their
    // results at the same point every run.
    std::function<void()> waitForWorkers;
    void reportFailure(const std::string& what) override { failures.push_back(what); }

    // Moves the clock on, firing due timers in time order.
    void advance(double ms);
    // The peer of a loaded form, or nullptr.
    FakePeer* peerOf(const forms::Form& form) const;
    int runningTimers() const { return static_cast<int>(timers_.size()); }

    int screenWidthPixels = 1920;
    int screenHeightPixels = 1080;
    double tppX = 15;
    double tppY = 15;
    forms::MousePointer pointer = forms::MousePointer::Default;
    forms::Form* active = nullptr;
    std::string folder = "/opt/grab";
    std::string baseName = "grab";
    std::string description = "a screen grabber";
    char separator = '/';
    std::string opener = "xdg-open";
    std::string viewer = "mspaint.exe";
    std::string currentDir = "/home/user";
    std::set<std::string> readOnlyFolders;
    std::string pictures = "/home/user/Pictures";
    double nowMs = 1000.0;

    std::vector<forms::ProgramStart> started;
    bool failStart = false;
    std::vector<std::pair<std::string, forms::MessageIcon>> messages;
    int beeps = 0;
    int doEventsCalls = 0;
    std::function<void()> onDoEvents;
    std::vector<std::string> failures;
    std::map<const forms::Form*, FakePeer*> peers;

private:
    struct PendingTimer {
        int ms;
        bool repeating;
        double due;
        std::function<void()> callback;
    };
    std::map<forms::TimerId, PendingTimer> timers_;
    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    forms::TimerId nextTimer_ = 1;
    forms::NativeHandle nextHandle_ = 101;
};

}  // namespace fakes
