// Broadcast latency of the devserver's realtime server: 200 WebSocket clients subscribed to a
// venue's player-commands channel; one round is the POST of a remote command to the API until
// every client has the RemotePlayerCommand frame. The floor is a bare QWebSocketServer sending
// the same frame to 200 clients in the same process. Rounds of the two alternate, so both see
// the same machine. Target: p99 ratio at most 2.

#include "dev_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace devserver;

namespace {

constexpr int kClients = 200;
// These rounds run in full on both sides, but their times are dropped, so first-use costs stay out
// of the percentiles.
constexpr int kWarmupRounds = 5;
constexpr int kRounds = 200;

// Runs the event loop until `done` holds or `timeoutMs` pass; false on time-out.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at before the clock, so one that already holds returns true without
    // turning the event loop.
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// 200 clients that count the frames carrying `marker`.
class ClientSwarm {
public:
    // Opening only begins here; the connections complete once the event loop turns. That leaves
    // the owner time to set onEstablished after construction. The handlers capture this, so a
    // swarm must stay where it was built.
    explicit ClientSwarm(const QUrl &url) {
        for (int i = 0; i < kClients; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket *raw = socket.get();
            QObject::connect(raw, &QWebSocket::textMessageReceived,
                             [this, raw](const QString &text) { onFrame(raw, text); });
            raw->open(url);
            _sockets.push_back(std::move(socket));
        }
    }

    // Called with a client's socket and the socket id the server gave it, which the subscription's
    // signature needs. The floor's swarm leaves it empty, as its server has no subscriptions.
    std::function<void(QWebSocket *, const QString &)> onEstablished;

    // Counts matching frames, not distinct clients, and is set back to zero before each send.
    int received = 0;
    int subscribed = 0;
    // While this is empty no frame is counted, so the handshake frames all go on to be parsed.
    QString marker;

    std::vector<std::unique_ptr<QWebSocket>> &sockets() { return _sockets; }

private:
    void onFrame(QWebSocket *socket, const QString &text) {
        // A plain text search spares the clients from parsing JSON during a timed round, where 200
        // parses would add to the latency on both sides.
        if (!marker.isEmpty() && text.contains(marker)) {
            ++received;
            return;
        }
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString event = frame.value("event").toString();
        if (event == QLatin1String("pusher:connection_established") && onEstablished) {
            // The data field is itself JSON held in a string, so it takes a second parse to reach
            // the socket id.
            const QJsonObject data =
                QJsonDocument::fromJson(frame.value("data").toString().toUtf8()).object();
            onEstablished(socket, data.value("socket_id").toString());
        } else if (event == QLatin1String("pusher_internal:subscription_succeeded")) {
            ++subscribed;
        }
    }

    std::vector<std::unique_ptr<QWebSocket>> _sockets;
};

// Waits for the reply by turning the event loop, so a server living in this same process can
// answer meanwhile. The body is returned whatever the HTTP status. The reply is still readable
// after deleteLater, since deletion waits for the event loop.
QByteArray post(QNetworkAccessManager &network, const QUrl &url, const QJsonObject &body,
                const QByteArray &token) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    spinUntil([reply] { return reply->isFinished(); });
    reply->deleteLater();
    return reply->readAll();
}

// Picks the nearest rank without interpolating. For 200 values, p 0.99 gives 0.99 * 199 + 0.5 =
// 197.51, so index 197, the third largest; p 0.50 gives index 100. The values must not be empty,
// since size() - 1 would wrap around.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtInfoMsg && type != QtDebugMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });

    // Declared before the server, so the directory is removed only after the server is destroyed.
    QTemporaryDir data;
    DevServerOptions options;
    // Port 0 lets the system choose a free port; the real ones are read back from the server once
    // it has started.
    options.port = 0;
    options.realtimePort = 0;
    options.adminPort = 0;
    options.dataDir = data.path();
    options.assetDir = QStringLiteral(ORVANTA_BENCH_ASSETS);
    DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "devserver: %s\n", qPrintable(error));
        return 1;
    }

    QNetworkAccessManager network;
    const QUrl loginUrl(server.origin() + QStringLiteral("/api/auth/login"));
    const QByteArray token = QJsonDocument::fromJson(post(network, loginUrl,
                                                          QJsonObject{{"login", "demo-manager"},
                                                                      {"password", "manager-demo"},
                                                                      {"app_role", "controller"}},
                                                          {}))
                                 .object()
                                 .value("token")
                                 .toString()
                                 .toUtf8();

    const QString channel = QStringLiteral("private-locations.1.player-commands");
    ClientSwarm venue(QUrl(
        QStringLiteral("ws://127.0.0.1:%1/app/%2").arg(server.realtimePort()).arg(server.realtimeApp().key)));
    // Must be set before the event loop next turns: a client whose connection is established
    // without it would never subscribe, and the wait below would time out.
    venue.onEstablished = [&](QWebSocket *socket, const QString &socketId) {
        // The authorization covers both the socket id and the channel, so each client sends one of
        // its own.
        const QJsonObject subscribe{
            {"event", "pusher:subscribe"},
            {"data", QJsonObject{{"channel", channel},
                                 {"auth", QString::fromLatin1(channelAuthorization(server.realtimeApp(),
                                                                                   socketId, channel))}}}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(subscribe).toJson(QJsonDocument::Compact)));
    };

    QWebSocketServer floorServer(QStringLiteral("floor"), QWebSocketServer::NonSecureMode);
    floorServer.listen(QHostAddress::LocalHost, 0);
    std::vector<QWebSocket *> floorPeers;
    QObject::connect(&floorServer, &QWebSocketServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QWebSocket *peer = floorServer.nextPendingConnection()) {
            floorPeers.push_back(peer);
        }
    });
    ClientSwarm floor(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(floorServer.serverPort())));

    // Both groups must be complete before the first round, since a round ends only when all 200
    // clients have their frame.
    if (!spinUntil([&] { return venue.subscribed == kClients && floorPeers.size() == size_t(kClients); })) {
        std::fprintf(stderr, "clients did not connect: %d subscribed, %zu floor peers\n", venue.subscribed,
                     floorPeers.size());
        return 1;
    }

    const QUrl commandUrl(server.origin() + QStringLiteral("/api/player/remote-commands"));
    std::vector<double> serverMs;
    std::vector<double> floorMs;
    QElapsedTimer clock;
    for (int round = 0; round < kWarmupRounds + kRounds; ++round) {
        // The devserver: from the POST to the last client's frame.
        const double volume = (round % 100) / 100.0 + 0.001;
        venue.received = 0;
        // The command travels as JSON inside a string, so its quotes arrive escaped and the marker
        // has to contain the backslashes.
        venue.marker = QStringLiteral("\\\"volume\\\":%1").arg(volume);
        clock.start();
        QNetworkRequest request(commandUrl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = network.post(
            request,
            QJsonDocument(QJsonObject{{"type", "set_volume"}, {"payload", QJsonObject{{"volume", volume}}}})
                .toJson(QJsonDocument::Compact));
        if (!spinUntil([&] { return venue.received == kClients; })) {
            std::fprintf(stderr, "round %d: only %d clients got the command\n", round, venue.received);
            return 1;
        }
        const double elapsedServer = clock.nsecsElapsed() / 1e6;
        // The HTTP reply is no part of the measured time, but it is finished here so that its
        // handling does not fall into the floor's.
        spinUntil([reply] { return reply->isFinished(); });
        reply->deleteLater();

        // The floor: the same frame, sent by a bare server to as many clients.
        const QString frame = QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"event", "RemotePlayerCommand"},
                            {"channel", channel},
                            {"data", QStringLiteral("{\"created_at\":\"2025-01-01T00:00:00.000Z\",\"id\":%1,"
                                                    "\"payload\":{\"volume\":%2},\"type\":\"set_volume\"}")
                                         .arg(round)
                                         .arg(volume)}})
                .toJson(QJsonDocument::Compact));
        floor.received = 0;
        floor.marker = venue.marker;
        clock.start();
        for (QWebSocket *peer : floorPeers) {
            peer->sendTextMessage(frame);
        }
        if (!spinUntil([&] { return floor.received == kClients; })) {
            std::fprintf(stderr, "round %d: only %d floor clients got the frame\n", round, floor.received);
            return 1;
        }
        const double elapsedFloor = clock.nsecsElapsed() / 1e6;
        if (round >= kWarmupRounds) {
            serverMs.push_back(elapsedServer);
            floorMs.push_back(elapsedFloor);
        }
    }

    const double serverP50 = percentile(serverMs, 0.50);
    const double serverP99 = percentile(serverMs, 0.99);
    const double floorP50 = percentile(floorMs, 0.50);
    const double floorP99 = percentile(floorMs, 0.99);
    // The verdict rests on the p99 ratio alone; the p50 ratio is printed for information.
    const double ratio = serverP99 / floorP99;
    std::printf("devserver broadcast, %d clients, %d rounds\n", kClients, kRounds);
    std::printf("  devserver (POST → every client)  p50 %.2f ms  p99 %.2f ms\n", serverP50, serverP99);
    std::printf("  floor (bare QWebSocketServer)    p50 %.2f ms  p99 %.2f ms\n", floorP50, floorP99);
    std::printf("  p50 ratio %.2f · p99 ratio %.2f (target ≤ 2.00): %s\n", serverP50 / floorP50, ratio,
                ratio <= 2.0 ? "met" : "MISSED");
    // A missed target gives status 1, the same as a failed start or a round that timed out.
    return ratio <= 2.0 ? 0 : 1;
}
