// The forms runtime on the Win32 API: screen and application facts, services, and the
// registry of the forms' native windows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "forms/runtime.h"
#include "platform/win32/app_facts.h"
#include "platform/win32/timer_window.h"

namespace win32 {

class Win32FormPeer;

class Win32Runtime : public forms::Runtime {
  public:
    explicit Win32Runtime(HINSTANCE instance);
    ~Win32Runtime() override;

    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override;

    double screenWidthTwips() const override;
    double screenHeightTwips() const override;
    double twipsPerPixelX() const override { return twipsPerPixelX_; }
    double twipsPerPixelY() const override { return twipsPerPixelY_; }
    forms::MousePointer mousePointer() const override { return pointer_; }
    void setMousePointer(forms::MousePointer pointer) override;
    forms::Form* activeForm() const override;

    std::string appFolder() const override { return facts_.folder; }
    std::string exeBaseName() const override { return facts_.baseName; }
    forms::Version version() const override;
    std::string fileDescription() const override;
    char pathSeparator() const override { return '\\'; }
    std::string shellOpener() const override { return "explorer"; }
    std::string defaultViewer() const override { return "mspaint.exe"; }
    forms::NativeHandle appIcon() const override;

    void startProgram(const forms::ProgramStart& start) override;
    void messageBox(const std::string& text, forms::MessageIcon icon) override;
    void beep() override;
    void doEvents() override;
    std::string currentDirectory() const override;
    bool folderWritable(const std::string& folder) const override;
    std::string picturesFolder() const override;
    std::string firstDirEntry(const std::string& path, int attributeMask) const override;
    double monotonicSeconds() const override;
    forms::TimerId startTimer(int ms, bool repeating, std::function<void()> callback) override;
    void stopTimer(forms::TimerId id) override;
    void post(std::function<void()> task) override;
    void reportFailure(const std::string& what) override;

    HINSTANCE instance() const { return instance_; }
    int dpiY() const { return dpiY_; }
    HICON smallAppIcon() const { return smallIcon_; }

    // Handles one message: key preview of its form, then dialog keys, then the window.
    void dispatch(MSG& message);
    // Handles messages until done() holds; false when the program was told to quit, which
    // is passed on so that outer loops end too.
    bool runUntil(const std::function<bool()>& done);

    // Peers enter and leave here; when the last form's window is gone the program ends.
    void addPeer(Win32FormPeer& peer);
    void removePeer(Win32FormPeer& peer);
    // The peer whose form window is window or holds it, or nullptr.
    Win32FormPeer* peerOfWindow(HWND window) const;

  private:
    std::string messageTitle() const;

    HINSTANCE instance_;
    AppFacts facts_;
    int dpiX_ = 96;
    int dpiY_ = 96;
    // Whole numbers, so that screen pixels convert to twips and back without a remainder.
    int twipsPerPixelX_ = 15;
    int twipsPerPixelY_ = 15;
    LARGE_INTEGER frequency_{};
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    forms::MousePointer pointer_ = forms::MousePointer::Default;
    TimerWindow timers_;
    std::vector<Win32FormPeer*> peers_;
};

}  // namespace win32
