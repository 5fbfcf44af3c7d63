// System-wide F9 and F11 through the GlobalShortcuts portal, where the desktop offers it: one
// session for the program's life, both keys bound in it (the desktop may show the user what
// it bound, or bind nothing), and each activation handed on by its shortcut's id. Everything
// runs from the event loop, never blocking the start: the portal may take seconds to start.
// Where it is absent or binds nothing, nothing is said: `grab --action` bound as a desktop
// shortcut does the same.
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <string>

namespace wayland {

// One shortcut as the portal lists them: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

class PortalShortcuts : public QObject {
    Q_OBJECT

  public:
    // The ids: "region" for F9, "toggle" for F11.
    using Activated = std::function<void(const std::string& id)>;

    explicit PortalShortcuts(Activated activated);

    // Asks the portal; the answers arrive later, from the event loop.
    void start();

    // Where the sequence stands, for tests: "", "session", "bound", "bound nothing", or
    // "unavailable: WHY".
    const std::string& state() const { return state_; }

  private slots:
    void versionAnswered(const QDBusMessage& reply);
    void callFailed(const QDBusError& error, const QDBusMessage& call);
    void sessionCreated(uint code, const QVariantMap& results);
    void shortcutsBound(uint code, const QVariantMap& results);
    void activated(const QDBusMessage& signal);

  private:
    // A portal request: its Response is listened for on the path that follows from the token
    // before the call goes out.
    void request(const QString& method, const QVariantList& arguments, const QString& token,
                 const char* responseSlot);
    void listenOnce(const QString& path, const char* responseSlot);

    Activated activated_;
    std::string state_;
    QString session_;
    QString listening_;
    const char* listeningSlot_ = nullptr;
    int requests_ = 0;
};

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut);

}  // namespace wayland

Q_DECLARE_METATYPE(wayland::PortalShortcut)
