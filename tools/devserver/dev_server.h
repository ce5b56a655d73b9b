#pragma once

#include "api_service.h"
#include "audio_storage.h"
#include "faults.h"
#include "pusher_server.h"
#include "state_store.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <QUrl>

#include <memory>

class QTcpSocket;

namespace devserver {

struct DevServerOptions {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8787;
    quint16 realtimePort = 8788;
    // The admin routes always listen on the loopback interface only.
    quint16 adminPort = 8789;
    QString dataDir;
    // Seeded audio and covers; shared between data folders when given (they never change).
    QString assetDir;
    bool reset = false;
    // When set, a JSON file with the chosen ports is written here once the server listens.
    QString readyFile;
    // Realtime credentials to use instead of those made for the data folder.
    QString realtimeKey;
    QByteArray realtimeSecret;
    // When set, events go to this external Pusher-compatible server (its HTTP API) instead of
    // our own realtime server, which then does not start.
    QUrl pusherUrl;
    PusherApp pusherApp;
    PusherServer::Timing timing;
    ServiceConfig config;
    bool restrictManage = false;
    // Every seeded track this many seconds long; 0 keeps the demo's own lengths.
    int trackSeconds = 0;
    Faults faults;
};

// The local stand-in for the service: the HTTP API, the audio storage and the realtime server,
// plus the admin routes that inject faults. One request log line each.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(DevServerOptions options, QObject *parent = nullptr);
    ~DevServer() override;

    // Loads or seeds the state and starts listening. False with a reason on failure.
    bool start(QString *error);
    // Loads or seeds the state and makes the demo audio, without listening.
    bool loadOrSeed(QString *error);
    // Writes pending state.
    void flush() { _store->flush(); }

    quint16 httpPort() const { return _httpPort; }
    quint16 realtimePort() const { return _realtimeServer ? _realtimeServer->port() : 0; }
    quint16 adminPort() const { return _adminPort; }
    QString origin() const;
    QString banner() const;

    PusherApp realtimeApp() const { return _realtimeApp; }
    PusherServer *realtimeServer() const { return _realtimeServer.get(); }

private:
    struct Pending;
    void resetState();
    void onRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void answer(const std::shared_ptr<Pending> &pending);
    void sendThrottled(const std::shared_ptr<Pending> &pending, const Reply &reply);
    void logAnswer(const Pending &pending, int status, const QString &note) const;
    Reply route(const Request &request);
    void addAdminRoutes();
    QJsonObject status() const;
    void setApiDown(bool down);
    void releaseStalled();
    bool writeReadyFile(QString *error) const;

    DevServerOptions _options;
    Faults &_faults;
    const ServiceConfig _initialConfig;
    std::unique_ptr<StateStore> _store;
    std::unique_ptr<AudioStorage> _storage;
    std::unique_ptr<PusherServer> _realtimeServer;
    std::unique_ptr<Broadcaster> _externalBroadcaster;
    std::unique_ptr<ApiService> _api;
    PusherApp _realtimeApp;
    QHttpServer _http;
    QHttpServer _admin;
    Router _adminRouter;
    quint16 _httpPort = 0;
    quint16 _adminPort = 0;
    QList<std::shared_ptr<Pending>> _stalled;
};

} // namespace devserver
