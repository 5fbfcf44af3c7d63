// Peers of the controls that show something and take no keys: labels, frames, images,
// lines, and timers, which have no widget at all.
#pragma once

#include <QGroupBox>
#include <QLabel>

#include "forms/frame.h"
#include "forms/image.h"
#include "forms/label.h"
#include "forms/line.h"
#include "forms/timer.h"
#include "platform/qt/control_peer.h"

namespace qt {

// A change of caption, font or geometry ends in fitText, since each can decide whether the text
// still fits.
class LabelPeer : public ControlPeer {
  public:
    LabelPeer(forms::Label& label, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return label_; }

  protected:
    void apply(forms::Property property) override;
    bool clicksOnRelease() const override { return true; }

  private:
    // Starts over from the model's font and designed box on each call, not from what the label
    // shows now, so a shorter caption gets its full size back.
    void fitText();

    forms::Label& model_;
    QLabel* label_;
};

class FramePeer : public ControlPeer {
  public:
    FramePeer(forms::Frame& frame, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return box_; }
    QWidget* focusWidget() const override { return nullptr; }

  protected:
    void apply(forms::Property property) override;
    bool clicksOnRelease() const override { return true; }

  private:
    QGroupBox* box_;
};

class ImagePeer : public ControlPeer {
  public:
    ImagePeer(forms::Image& image, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return label_; }

  protected:
    void apply(forms::Property property) override;
    bool clicksOnRelease() const override { return true; }

  private:
    // Clears the label when the runtime has no icon for the picture; otherwise scales it to the
    // label's size if the model stretches it, or to 32 by 32 pixels.
    void showPicture();

    forms::Image& model_;
    QLabel* label_;
};

// Paints one straight line across the part of its container that the line covers.
class LineWidget : public QWidget {
  public:
    using QWidget::QWidget;
    // Takes points relative to this widget, not to its container.
    void setLine(QPoint from, QPoint to, int width, QColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPoint from_;
    QPoint to_;
    int width_ = 1;
    QColor color_;
};

// Each change of the line moves the widget and hands it shifted points. From (10, 20) to (50, 20)
// with width 1, the widget lies at (9, 19), 43 by 3 pixels, and paints from (1, 1) to (41, 1).
class LinePeer : public ControlPeer {
  public:
    LinePeer(forms::Line& line, QWidget* parent, std::shared_ptr<PeerState> state);
    QWidget* widget() const override { return line_; }
    QWidget* focusWidget() const override { return nullptr; }

  protected:
    void apply(forms::Property property) override;

  private:
    forms::Line& model_;
    LineWidget* line_;
};

class TimerPeer : public ControlPeer {
  public:
    using ControlPeer::ControlPeer;
    // Code that holds a ControlPeer must allow for this null.
    QWidget* widget() const override { return nullptr; }
};

}  // namespace qt
