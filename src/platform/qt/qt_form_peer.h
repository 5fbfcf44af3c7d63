// The native window of a form: a top-level widget with a widget per control, kept equal
// to the model; native input goes to the model as its events.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "forms/form.h"
#include "forms/form_peer.h"
#include "platform/qt/control_peer.h"
#include "platform/qt/form_window.h"

namespace qt {

class QtRuntime;

class QtFormPeer : public QObject, public forms::FormPeer {
  public:
    QtFormPeer(QtRuntime& runtime, forms::Form& form);
    ~QtFormPeer() override;

    forms::Form& form() const { return form_; }
    QWidget* window() const { return window_; }

    forms::NativeHandle handle() const override;
    void formChanged(forms::FormProperty property) override;
    void controlChanged(forms::Control& control, forms::Property property) override;
    void show(forms::Form* owner, bool modal) override;
    void hide() override;
    void focus(forms::Control& control) override;
    void setTopMost(bool topMost) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void createControls();
    void setTabOrder();
    void applyCaption();
    void applyIcon();
    void applyGeometry();
    void placeAtFirstShow();
    void showNative();
    void raiseModalAbove();
    // Outline windows sit on exact device pixels, which Qt's scaled geometry cannot reach.
    bool onDevicePixels() const;
    void placeOnDevicePixels();
    void focusFirstControl();
    bool pressEnter();
    void keyReleased(QObject* watched, QKeyEvent* event);
    bool isFramed() const;
    bool isFixedSize() const;

    QtRuntime& runtime_;
    forms::Form& form_;
    std::shared_ptr<PeerState> state_;
    FormWindow* window_;
    std::vector<std::unique_ptr<ControlPeer>> controls_;
    std::map<const forms::Control*, ControlPeer*> byControl_;
    std::set<QObject*> keyReceivers_;
    QEventLoop* modalLoop_ = nullptr;
    bool wantShown_ = false;
    bool shownOnce_ = false;
    bool sizeless_ = false;
    bool placedByModel_ = false;
    int lastLeft_ = 0;
    int lastTop_ = 0;
    // Twips per device pixel, as the runtime reported them when the form was created.
    double deviceTwipsX_ = 15;
    double deviceTwipsY_ = 15;
};

}  // namespace qt
