#pragma once

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <optional>

#include <qcoro/qcorotask.h>

// The seeded demo audio of this build, which every test's server serves.
QString devServerAssetsDir();

// A running orvanta-devserver for integration tests: its own data folder and free ports, the
// shared seeded audio of the build folder, and a realtime secret the test knows.
class DevServerProcess {
public:
    explicit DevServerProcess(QStringList extraArguments = {});
    ~DevServerProcess();

    // Starts the server and waits until it listens, the event loop turning meanwhile. A later
    // start listens on the ports of the first one, with the same data folder, as a service that
    // comes back would. False with the reason and the server's output.
    bool start(QString *error);
    // Asks the server to stop (SIGTERM) and waits; false when it did not end cleanly (a crash,
    // a sanitizer report, a non-zero exit), with its output in `output()`.
    bool stop();
    // Ends the server at once (SIGKILL), as a crash or a power cut would, and waits for its end.
    void kill();
    bool running() const { return _process.state() != QProcess::NotRunning; }

    QString origin() const;
    quint16 realtimePort() const;
    QString realtimeKey() const;
    QByteArray realtimeSecret() const { return _secret; }
    QString dataDir() const { return _dir.filePath(QStringLiteral("data")); }
    QString output();

    // POST (or GET without a body) to an admin route such as "/admin/faults/fail"; its JSON answer.
    QCoro::Task<QJsonObject> admin(QString path, std::optional<QJsonObject> body = QJsonObject());

private:
    QStringList _extraArguments;
    QTemporaryDir _dir;
    QProcess _process;
    QByteArray _secret;
    QJsonObject _ready;
    QByteArray _output;
    QNetworkAccessManager _network;
};

// One HTTP exchange without the app's client, for answers the client would not show (headers,
// raw bytes, redirects).
struct RawReply {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;
    QByteArray header(const QByteArray &name) const;
};
QCoro::Task<RawReply> fetchRaw(QNetworkAccessManager &network, QNetworkRequest request,
                               QByteArray method = "GET", QByteArray body = QByteArray());

// The socket id of a pusher:connection_established frame; empty for any other frame.
QString establishedSocketId(const QJsonObject &frame);
// The pusher:subscribe frame for a private channel, as a client sends it.
QString pusherSubscribeFrame(const QString &channel, const QString &auth);

// A bare Pusher-protocol client that records every frame it receives.
class PusherProbe : public QObject {
    Q_OBJECT
public:
    explicit PusherProbe(const QUrl &url);

    // Waits for pusher:connection_established; false when it does not come.
    bool waitEstablished(int timeoutMs = 5000);
    QString socketId() const { return _socketId; }
    // The first frame after the first `skip` ones whose event is `event`, waiting for it.
    std::optional<QJsonObject> waitForEvent(const QString &event, int timeoutMs = 5000, qsizetype skip = 0);
    bool waitClosed(int timeoutMs);
    void send(const QJsonObject &frame);
    void subscribe(const QString &channel, const QString &auth);

    const QList<QJsonObject> &frames() const { return _frames; }
    bool closed() const { return _closed; }
    int closeCode() const { return _closeCode; }

private:
    QWebSocket _socket;
    QList<QJsonObject> _frames;
    QString _socketId;
    bool _closed = false;
    int _closeCode = 0;
};
