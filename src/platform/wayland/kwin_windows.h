// Window geometry on KWin, which tells no client where windows are: a small KWin script,
// loaded over D-Bus for one question, reports the window's frame and surface rectangles back
// to grab's own D-Bus object, and is unloaded again.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/screen_source.h"
#include "platform/wayland/output_layout.h"

namespace wayland {

struct KWinWindow {
    std::string id;               // KWin's internal id of the window
    capture::WindowRect outer;    // logical units, title bar and borders included
    capture::WindowRect content;  // the client's own surface
};

// A script's report "x y width height x y width height id" (frame, then surface); none for
// "none" or anything malformed.
std::optional<KWinWindow> parseKWinReport(const std::string& report);

// A rectangle in logical units as desktop pixels, scaled by the output holding its top-left
// corner (else the first output); unchanged without outputs.
capture::WindowRect toDesktopPixels(const capture::WindowRect& logical,
                                    const std::vector<LogicalOutput>& places,
                                    const std::vector<PixelRect>& rects);

class KWinWindows : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.grab.KWinWindowReport")

  public:
    // Whether KWin's scripting interface is on the session bus.
    static bool offered();

    KWinWindows();
    ~KWinWindows() override;

    // The active window, or the window of a handle given before; fail (forms::Failure) when
    // KWin refuses the script or does not answer in time, none when there is no such window.
    std::optional<KWinWindow> active();
    std::optional<KWinWindow> byHandle(std::intptr_t handle);
    // A small handle for KWin's window id, the same for the same window.
    std::intptr_t handleOf(const std::string& id);

  public slots:
    Q_SCRIPTABLE void report(const QString& token, const QString& geometry);

  private:
    std::optional<KWinWindow> ask(const QString& windowId);

    QString objectPath_;
    bool registered_ = false;
    QString token_;
    bool answered_ = false;
    QString answer_;
    int questions_ = 0;
    std::map<std::string, std::intptr_t> handles_;
};

}  // namespace wayland
