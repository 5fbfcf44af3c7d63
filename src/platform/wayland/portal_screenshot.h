// The Screenshot portal (org.freedesktop.portal.Screenshot) as a one-shot screen source where
// the compositor offers no screencopy: a picture of the whole desktop without a dialog; the
// file the portal writes is read, then deleted.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <string>

#include "capture/picture.h"

namespace wayland {

class PortalScreenshot : public QObject {
    Q_OBJECT

  public:
    // Whether the session bus has the portal with its Screenshot interface.
    static bool offered();

    // The desktop as the portal pictures it; fails (forms::Failure) when the portal refuses,
    // is cancelled, or gives nothing readable within its time, and says why on stderr.
    void read(capture::Picture& desktop);

  private slots:
    void response(uint code, const QVariantMap& results);

  private:
    void readOnce(capture::Picture& desktop);

    std::string reported_;
    bool answered_ = false;
    uint code_ = 0;
    QString uri_;
    bool reading_ = false;
    int requests_ = 0;
};

}  // namespace wayland
