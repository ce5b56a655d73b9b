// Remote command latency end to end on loopback: a real orvanta-devserver process, the player
// screen's state signed in as the demo venue's player (real API client and realtime channel; a
// scripted audio player, whose volume shows when a command has been applied), and a controller
// that posts "set_volume" commands. One round is the controller's POST until the player has
// applied the command. The floor is the devserver's own broadcast: the same POST until a plain
// WebSocket client subscribed to the same channel has the frame, measured in the same rounds. The
// plain client runs on a thread of its own, so the player's work cannot delay it.
// 200 commands; prints p50 and p99 of both; target: p99 ratio at most 2.
//
// The app's log lines are formatted as always and then dropped, as when the log goes nowhere.

#include "broadcaster.h"
#include "playback/playback_coordinator.h"
#include "scripted_venue.h"
#include "support/playback/fake_audio_player.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QWebSocket>

#include <atomic>
#include <cstdio>
#include <vector>

using test_support::runTask;

using namespace player_bench;

namespace {

constexpr int kWarmupRounds = 10;
constexpr int kRounds = 200;
constexpr double kTargetRatio = 2.0;

// A bare WebSocket subscribed to the venue's command channel, on a thread of its own, that notes
// when a frame holding the round's marker arrives.
class PlainSubscriber : public QObject {
public:
    PlainSubscriber(const QElapsedTimer &clock, devserver::PusherApp app, QString channel)
        : _clock(clock)
        , _app(std::move(app))
        , _channel(std::move(channel)) {
        connect(&_socket, &QWebSocket::textMessageReceived, this, &PlainSubscriber::onFrame);
    }

    std::atomic<bool> subscribed{false};
    std::atomic<double> receivedAt{-1};

    // Opens the socket on this object's thread.
    void open(const QUrl &url) {
        QMetaObject::invokeMethod(this, [this, url] { _socket.open(url); });
    }
    void close() {
        QMetaObject::invokeMethod(
            this, [this] { _socket.abort(); }, Qt::BlockingQueuedConnection);
    }
    // The text that marks the round's frame; the time is noted once.
    void expect(const QString &marker) {
        const QMutexLocker lock(&_mutex);
        _marker = marker;
        receivedAt = -1;
    }

private:
    void onFrame(const QString &text) {
        {
            const QMutexLocker lock(&_mutex);
            if (!_marker.isEmpty() && receivedAt < 0 && text.contains(_marker)) {
                receivedAt = _clock.nsecsElapsed() / 1e6;
                return;
            }
        }
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (const QString socketId = establishedSocketId(frame); !socketId.isEmpty()) {
            const QString auth =
                QString::fromLatin1(devserver::channelAuthorization(_app, socketId, _channel));
            _socket.sendTextMessage(pusherSubscribeFrame(_channel, auth));
        } else if (frame.value(QStringLiteral("event")).toString() ==
                   QLatin1String("pusher_internal:subscription_succeeded")) {
            subscribed = true;
        }
    }

    const QElapsedTimer &_clock;
    const devserver::PusherApp _app;
    const QString _channel;
    QWebSocket _socket{QString(), QWebSocketProtocol::VersionLatest, this};
    QMutex _mutex;
    QString _marker;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta bench"));
    qInstallMessageHandler(&dropLog);

    ScriptedVenue venue;
    if (!venue.start()) {
        return 2;
    }
    DevServerProcess &server = venue.server;
    PlayerScreenState &state = *venue.state;
    FakeAudioPlayer *&audio = venue.audio;

    // The plain client on the venue's command channel: a bare WebSocket that notes the time of
    // each frame as it arrives.
    const qint64 locationId = state.coordinator()->initPayload()->location.id;
    const QString channel = QStringLiteral("private-locations.%1.player-commands").arg(locationId);
    const devserver::PusherApp pusherApp{QString(), server.realtimeKey(), server.realtimeSecret()};
    QElapsedTimer clock;
    clock.start();
    double volume = -1;
    double applied = -1;
    QThread plainThread;
    PlainSubscriber plain(clock, pusherApp, channel);
    plain.moveToThread(&plainThread);
    plainThread.start();
    // Closed and stopped on every way out of main.
    const auto stopPlain = qScopeGuard([&] {
        plain.close();
        plainThread.quit();
        plainThread.wait();
    });
    plain.open(QUrl(
        QStringLiteral("ws://127.0.0.1:%1/app/%2").arg(server.realtimePort()).arg(server.realtimeKey())));
    // The player notes the time of the screen's rebuild that follows the applied command.
    QObject::connect(&state, &PlayerScreenState::changed, [&] {
        if (applied < 0 && audio->volume() == volume) {
            applied = clock.nsecsElapsed() / 1e6;
        }
    });
    if (!spinUntil([&] { return plain.subscribed && state.realtimeChannel() != nullptr; })) {
        std::fprintf(stderr, "the plain client or the player is not on the channel\n");
        return 2;
    }

    std::vector<double> appliedMs;
    std::vector<double> broadcastMs;
    for (int round = 0; round < kWarmupRounds + kRounds; ++round) {
        // n / 100 is written back as "0.nn" exactly, so the frame can be found by its text.
        volume = (10 + round % 80) / 100.0;
        plain.expect(QStringLiteral("\\\"volume\\\":") +
                     QString::number(volume, 'g', QLocale::FloatingPointShortest));
        QJsonObject payload;
        payload.insert(QStringLiteral("volume"), volume);
        applied = -1;

        const double sentAt = clock.nsecsElapsed() / 1e6;
        auto posting = venue.manager->repository.postRemoteCommand(QStringLiteral("set_volume"), payload);
        if (!spinUntil([&] { return plain.receivedAt >= 0 && applied >= 0; })) {
            std::fprintf(stderr, "round %d: the command did not arrive (broadcast %.1f, applied %.1f)\n",
                         round, plain.receivedAt.load(), applied);
            return 2;
        }
        runTask(std::move(posting));
        // The acknowledgement and the sync of this round go out before the next one.
        spinFor(30);
        if (round >= kWarmupRounds) {
            appliedMs.push_back(applied - sentAt);
            broadcastMs.push_back(plain.receivedAt - sentAt);
        }
    }

    const double p50 = percentile(appliedMs, 0.50);
    const double p99 = percentile(appliedMs, 0.99);
    const double floorP50 = percentile(broadcastMs, 0.50);
    const double floorP99 = percentile(broadcastMs, 0.99);
    const double ratio = p99 / floorP99;
    std::printf("remote command latency, %d commands (POST → applied, against POST → plain client)\n",
                kRounds);
    std::printf("  player applied      p50 %.2f ms  p99 %.2f ms\n", p50, p99);
    std::printf("  floor: broadcast    p50 %.2f ms  p99 %.2f ms\n", floorP50, floorP99);
    std::printf("%-40s measured %10.2f ms   floor %10.2f ms   ratio %5.2f   target <= %.2f   %s\n",
                "remote command latency p99", p99, floorP99, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "ok" : "OVER");
    state.dispose();
    server.stop();
    return ratio <= kTargetRatio ? 0 : 1;
}
