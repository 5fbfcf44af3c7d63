// The forms runtime on Qt: screen and application facts, timers and general services.
#pragma once

#include <QIcon>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "forms/runtime.h"

namespace qt {

class QtFormPeer;

class QtRuntime : public forms::Runtime {
  public:
    QtRuntime();
    ~QtRuntime() override;

    std::unique_ptr<forms::FormPeer> createPeer(forms::Form& form) override;

    double screenWidthTwips() const override;
    double screenHeightTwips() const override;
    double twipsPerPixelX() const override;
    double twipsPerPixelY() const override;
    forms::MousePointer mousePointer() const override { return pointer_; }
    void setMousePointer(forms::MousePointer pointer) override;
    forms::Form* activeForm() const override;

    std::string appFolder() const override { return appFolder_; }
    std::string exeBaseName() const override { return exeBaseName_; }
    forms::Version version() const override;
    std::string fileDescription() const override;
    char pathSeparator() const override { return '/'; }
    std::string shellOpener() const override { return "xdg-open"; }
    std::string defaultViewer() const override { return "xdg-open"; }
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

    // The primary monitor in device pixels, the screen that the screen measures describe.
    QRect primaryMonitor() const;
    // Device pixels per Qt pixel on the primary screen.
    double devicePixelRatio() const;
    // Where the back end knows the monitors better than Qt's rounded logical geometry.
    std::function<QRect()> primaryMonitorPixels;
    // Places a window at a rectangle in device pixels, for windows that must sit on exact
    // screen pixels whatever Qt's scale; set by a back end that can.
    std::function<void(QWidget&, const QRect&)> placeInDevicePixels;

    // The icon behind a handle this runtime gave out, or nullptr.
    const QIcon* icon(forms::NativeHandle handle) const;
    // Called after a form's window is gone, when the form no longer counts as loaded.
    std::function<void()> onFormUnloaded;
    // Asks the desktop to raise and focus a window beyond what Qt can ask; set by a back
    // end whose window manager needs more than activateWindow().
    std::function<void(const QWidget&)> raiseThroughDesktop;

  private:
    friend class QtFormPeer;
    void peerCreated(QtFormPeer* peer);
    void peerDestroyed(QtFormPeer* peer);
    QWidget* dialogParent() const;
    QString messageTitle() const;

    struct RunningTimer {
        std::unique_ptr<QTimer> timer;
        std::function<void()> callback;
    };
    void fire(forms::TimerId id);

    std::string appFolder_;
    std::string exeBaseName_;
    QIcon appIcon_;
    forms::MousePointer pointer_ = forms::MousePointer::Default;
    std::vector<QtFormPeer*> peers_;
    std::map<forms::TimerId, RunningTimer> timers_;
    forms::TimerId nextTimer_ = 1;
};

}  // namespace qt
