// The native widget of one control: mirrors the control's properties and proposes native
// input to the control, which decides what happens.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>

#include "forms/control.h"

namespace qt {

class QtRuntime;

// What the control peers of one form share. It outlives the form peer while a native
// callback that unloaded the form is still running.
struct PeerState {
    QtRuntime& runtime;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    bool alive = true;
    // Set while a model change is copied into the widgets: their signals are not input.
    bool mirroring = false;
};

class ControlPeer : public QObject {
  public:
    ControlPeer(forms::Control& control, std::shared_ptr<PeerState> state);

    forms::Control& control() const { return control_; }
    // The widget, or nullptr for a control without one (a timer).
    virtual QWidget* widget() const = 0;
    // A widget that takes keys for this control, for tab order; nullptr when none.
    virtual QWidget* focusWidget() const { return widget(); }
    void mirror(forms::Property property);
    void mirrorAll();

  protected:
    // Copies one property; kinds override what they show differently.
    virtual void apply(forms::Property property);
    // Starts forwarding the widget's mouse, focus and drop events; extra is a second
    // receiver of mouse events (a viewport) or nullptr.
    void watch(QWidget* extra = nullptr);
    // Runs a model call for native input; false when the form's peer did not survive it.
    bool propose(const std::function<void()>& call);
    // Whether a left-button release inside the widget is a Click (static controls).
    virtual bool clicksOnRelease() const { return false; }
    bool eventFilter(QObject* watched, QEvent* event) override;

    QRect pixels(const forms::TwipsRect& rect) const;
    const std::shared_ptr<PeerState>& state() const { return state_; }

  private:
    void applyColors();
    bool handleDrop(QEvent* event);

    forms::Control& control_;
    std::shared_ptr<PeerState> state_;
    QWidget* extra_ = nullptr;
    bool afterDoubleClick_ = false;
};

// Copies a model change into widgets for as long as it lives; their signals are ignored.
class Mirroring {
  public:
    explicit Mirroring(PeerState& state) : state_(state), was_(state.mirroring) {
        state_.mirroring = true;
    }
    ~Mirroring() { state_.mirroring = was_; }
    Mirroring(const Mirroring&) = delete;
    Mirroring& operator=(const Mirroring&) = delete;

  private:
    PeerState& state_;
    bool was_;
};

// Creates the peer of a control kind with its widget as a child of parent.
std::unique_ptr<ControlPeer> createControlPeer(forms::Control& control, QWidget* parent,
                                               std::shared_ptr<PeerState> state);

}  // namespace qt
