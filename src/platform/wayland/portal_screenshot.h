// The Screenshot portal (org.freedesktop.portal.Screenshot) as a one-shot screen source where
// the compositor offers no screencopy: a picture of the whole desktop without a dialog; the
// file the portal writes is read, then deleted.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <string>

#include "capture/picture.h"

class QDBusPendingCallWatcher;

namespace wayland {

struct PortalBounds {
    // How long the portal has to come up, counted from the start of its PortalScreenshot.
    // The bus starts it on demand, and with its back ends that takes seconds on a busy
    // machine.
    int startMs = 60000;
    // How long a running portal has to take a call, and then to send its picture.
    int answerMs = 25000;
};

class PortalScreenshot : public QObject {
    Q_OBJECT

  public:
    // Whether the session bus has the portal with its Screenshot interface.
    static bool offered();

    // Has the portal started now, in the background, so that the first picture does not
    // wait for its start-up.
    explicit PortalScreenshot(PortalBounds bounds = {});

    // The desktop as the portal pictures it; fails (forms::Failure) when the portal refuses,
    // is cancelled, does not come up or gives nothing readable within its time, and says why
    // on stderr.
    void read(capture::Picture& desktop);

  private slots:
    void response(uint code, const QVariantMap& results);

  private:
    void readOnce(capture::Picture& desktop);
    void waitForStart();
    // Runs the event loop, user input aside, until done() holds or timeoutMs have passed.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    PortalBounds bounds_;
    QDBusPendingCallWatcher* starting_ = nullptr;  // the start-up call, until it has ended
    bool startTimedOut_ = false;
    std::string reported_;
    bool answered_ = false;
    uint code_ = 0;
    QString uri_;
    bool reading_ = false;
    int requests_ = 0;
};

}  // namespace wayland
