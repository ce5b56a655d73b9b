// Delivery latency of the realtime channel on loopback: from the server's send of an event frame
// to the channel's on-event callback, against a raw QWebSocket receiving the same frames in the
// same run (the floor). Prints both medians and their ratio; the target is a ratio of at most 1.5.
//
// The channel's log lines are formatted as always and then dropped, as when the log is
// redirected to nowhere.

#include "data/api_client.h"
#include "data/reverb_private_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each of these frames goes out twice, once down each path, so a complete run leaves 10000 samples
// on both sides.
constexpr int kEvents = 10000;
constexpr double kTargetRatio = 1.5;
// The 7 is the location id that main also puts into the InitResponse; the subscription reply and
// the event frames carry this same name.
const QString kChannel = QStringLiteral("private-locations.7.player-commands");

// Holds no sign-in: a read yields nothing, and writes and clears are dropped. That is enough here,
// because the auth route in main answers without looking at a token.
class NoToken final : public TokenStore {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
    QCoro::Task<void> write(QString) override { co_return; }
    QCoro::Task<void> clear() override { co_return; }
};

void dropRealtimeLog(QtMsgType, const QMessageLogContext &, const QString &) {}

// `done` is taken by value, so it lives in the coroutine's own frame and not in the lambda that
// made it. A QCoro task starts at once, so the flag is set by the time this call returns.
QCoro::Task<void> noteSubscribed(std::function<void()> done) {
    done();
    co_return;
}

// Turns the event loop until `done` is set; false after 10 s.
bool waitFor(const bool &done) {
    QElapsedTimer clock;
    clock.start();
    // `done` is a reference to a flag that callbacks set from inside processEvents, on this same
    // thread, so a plain bool is enough.
    while (!done && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return done;
}

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper of
// the two middle values: 10000 samples give index 5000. The list must not be empty.
double median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return static_cast<double>(values[values.size() / 2]);
}

// The command is serialised first and then embedded as a string, so `data` is JSON text inside
// JSON: id 3 travels as "{\"id\":3,...}" with its quotes escaped.
QString eventFrame(int id) {
    const QJsonObject command{{"id", id}, {"type", "skip_next"}, {"payload", QJsonObject()}};
    const QJsonObject frame{
        {"event", "RemotePlayerCommand"},
        {"channel", kChannel},
        {"data", QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact))}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(&dropRealtimeLog);

    QHttpServer auth;
    auth.route("/api/broadcasting/auth", [] { return QJsonObject{{"auth", "app-key:signature"}}; });
    // Port 0 lets the system pick a free port; listen returns the one chosen, which goes into the
    // profile's base URL.
    const quint16 authPort = auth.listen(QHostAddress::LocalHost, 0);

    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost, 0);
    // Kept in order of connection, so back() is the newest client; main relies on this to tell the
    // two server-side sockets apart.
    std::vector<QWebSocket *> peers;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        while (QWebSocket *peer = server.nextPendingConnection()) {
            peers.push_back(peer);
            peer->sendTextMessage(
                R"({"event":"pusher:connection_established","data":"{\"socket_id\":\"1.2\"}"})");
            QObject::connect(peer, &QWebSocket::textMessageReceived, peer, [peer](const QString &message) {
                if (message.contains(QLatin1String("pusher:subscribe"))) {
                    peer->sendTextMessage(
                        QStringLiteral(R"({"event":"pusher_internal:subscription_succeeded","channel":"%1"})")
                            .arg(kChannel));
                }
            });
        }
    });

    ApiClient api(std::make_unique<NoToken>());
    AppServerProfile profile;
    profile.id = QStringLiteral("bench");
    profile.apiBaseUrl = QStringLiteral("http://127.0.0.1:%1").arg(authPort);
    profile.realtimeHost = QStringLiteral("127.0.0.1");
    profile.realtimePort = server.serverPort();
    profile.realtimeScheme = QStringLiteral("http");
    api.setActiveServer(profile);

    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0;
    bool received = false;
    qint64 receivedAt = 0;

    ReverbPrivateChannel channel(api.http());
    bool subscribed = false;
    InitResponse init;
    init.location.id = 7;
    init.realtime = RealtimeConfig();
    init.realtime->key = QStringLiteral("app-key");
    auto connecting = channel.connect(
        init,
        [&](const QString &, const QJsonValue &) {
            receivedAt = clock.nsecsElapsed();
            received = true;
        },
        kChannel, [&subscribed] { return noteSubscribed([&subscribed] { subscribed = true; }); });
    if (!waitFor(subscribed)) {
        std::fprintf(stderr, "the channel did not subscribe\n");
        return 2;
    }
    QWebSocket *channelPeer = peers.back();

    QWebSocket raw;
    QObject::connect(&raw, &QWebSocket::textMessageReceived, [&](const QString &) {
        receivedAt = clock.nsecsElapsed();
        received = true;
    });
    // The flag is shared with the channel's callback, so it is cleared before the greeting is
    // awaited.
    received = false;
    raw.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/app/app-key").arg(server.serverPort())));
    if (!waitFor(received)) { // the server's greeting
        std::fprintf(stderr, "the raw socket did not connect\n");
        return 2;
    }
    QWebSocket *rawPeer = peers.back();

    std::vector<qint64> channelNs;
    std::vector<qint64> rawNs;
    // Only one frame is under way at a time, so the shared flag and timestamp belong to the frame
    // just sent. The flush pushes the bytes out now instead of on a later turn of the event loop.
    // A timeout adds no sample.
    auto deliver = [&](QWebSocket *peer, const QString &frame, std::vector<qint64> &into) {
        received = false;
        sentAt = clock.nsecsElapsed();
        peer->sendTextMessage(frame);
        peer->flush();
        if (!waitFor(received)) {
            return false;
        }
        into.push_back(receivedAt - sentAt);
        return true;
    };
    // Alternating, so that both see the same machine load.
    for (int i = 0; i < kEvents; ++i) {
        const QString frame = eventFrame(i);
        if (!deliver(channelPeer, frame, channelNs) || !deliver(rawPeer, frame, rawNs)) {
            std::fprintf(stderr, "a frame was not delivered\n");
            return 2;
        }
    }

    const double channelMedian = median(channelNs) / 1000.0;
    const double rawMedian = median(rawNs) / 1000.0;
    // Compared unrounded: 60.16 us over 40 us is 1.504, which prints as 1.50 but counts as MISSED.
    const double ratio = channelMedian / rawMedian;
    std::printf("realtime delivery, %d events on loopback: p50 channel %.1f us, raw QWebSocket %.1f us, "
                "ratio %.2f (target <= %.1f): %s\n",
                kEvents, channelMedian, rawMedian, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "MISSED");
    // 0 means the target was met and 1 that it was missed; 2 is returned above when a connection
    // or a delivery fails.
    return ratio <= kTargetRatio ? 0 : 1;
}
