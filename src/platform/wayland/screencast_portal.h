// A session of the ScreenCast portal (org.freedesktop.portal.ScreenCast), set up step by step
// from the event loop: CreateSession, SelectSources, Start (where the desktop may ask the user
// what to share, unless a restore token from an earlier run still holds), OpenPipeWireRemote.
// The session stays open until the object goes.
#pragma once

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wayland {

struct CastStream {
    std::uint32_t node = 0;
    bool placed = false;  // whether the portal told its logical place
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct CastStart {
    int remoteFd = -1;  // the PipeWire remote, owned by the receiver
    std::vector<CastStream> streams;
    std::string restoreToken;  // empty when the portal gave none
};

class ScreenCastPortal : public QObject {
    Q_OBJECT

  public:
    enum class Source : std::uint32_t { Monitor = 1, Window = 2 };

    // Begins at once; exactly one of started or failed runs later, from the event loop.
    ScreenCastPortal(Source source, const std::string& restoreToken,
                     std::function<void(CastStart)> started,
                     std::function<void(const std::string&)> failed);
    ~ScreenCastPortal() override;

  private slots:
    void response(uint code, const QVariantMap& results);

  private:
    enum class Step { CreateSession, SelectSources, Start, Done };

    void request(const QString& method, QList<QVariant> arguments, QVariantMap options);
    void stopListening();
    void selectSources();
    void start();
    void openRemote(const QVariantMap& results);
    void fail(const std::string& why);

    Source source_;
    QString restoreToken_;
    std::function<void(CastStart)> started_;
    std::function<void(const std::string&)> failed_;
    Step step_ = Step::CreateSession;
    QString requestPath_;
    QDBusObjectPath session_;
    bool finished_ = false;
};

// Reads the portal's a(ua{sv}) list of streams; the ones without a node id are left out.
std::vector<CastStream> castStreams(const QVariant& streams);

}  // namespace wayland
