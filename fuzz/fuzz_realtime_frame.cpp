// One text frame from the realtime server to a subscribed private channel. The channel runs for
// the whole session against a scripted server on loopback; after each frame the server sends a
// sentinel event, and the events the channel hands on before it are those of the frame. The
// channel must go on delivering (no frame stalls it, and only a frame beyond its cap ends the
// socket, after which it subscribes again), hand on at most one event per frame, and only events
// of its own channel: every one of them that is not a protocol event, from no frame beyond the cap.

#include "core/ordered_json.h"
#include "data/api_client.h"
#include "data/reverb_private_channel.h"
#include "fuzz_support.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/scripted_realtime_server.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>

#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kChannel = QStringLiteral("private-locations.7.player-commands");
const QString kSentinel = QStringLiteral("fuzz-sentinel");

struct Session {
    LoopbackHttpServer http;
    ScriptedRealtimeServer server;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ReverbPrivateChannel> channel;
    QList<QPair<QString, QJsonValue>> events;
    qint64 round = 0;
    bool sentinelSeen = false;
    int subscriptions = 0;
};

Session *gSession = nullptr;

QCoro::Task<void> countSubscription() {
    ++gSession->subscriptions;
    co_return;
}

// Turns the event loop until `done` or the deadline.
template <typename Done> bool waitFor(Done done, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

bool isProtocolEvent(const QString &event) {
    return event == QLatin1String("pusher:connection_established") || event == QLatin1String("pusher:ping") ||
           event == QLatin1String("pusher:error") ||
           event == QLatin1String("pusher:subscription_succeeded") ||
           event == QLatin1String("pusher_internal:subscription_succeeded");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Session &session = *gSession;
    const QString frame = QString::fromUtf8(fuzz_support::bytes(data, size));
    const bool oversized = frame.toUtf8().size() > ReverbPrivateChannel::kMaxIncomingBytes;
    session.events.clear();
    session.sentinelSeen = false;
    const int subscriptionsBefore = session.subscriptions;
    const int peersBefore = session.server.peerCount();
    ++session.round;
    session.server.send(frame);
    if (oversized) {
        // The sentinel goes on the next socket.
        FUZZ_CHECK(waitFor([&] { return session.subscriptions > subscriptionsBefore; }, 10s), frame);
    }
    session.server.sendToChannel(kSentinel, QJsonObject{{"round", session.round}}, kChannel);
    FUZZ_CHECK(waitFor([&] { return session.sentinelSeen; }, 10s), frame);
    FUZZ_CHECK(session.server.peerCount() == peersBefore + (oversized ? 1 : 0), frame);

    // What the channel made of the frame, judged from the frame itself.
    QJsonValue decoded;
    const bool isObject = decodeJsonValue(frame.toUtf8(), &decoded) && decoded.isObject();
    const QJsonObject object = decoded.toObject();
    const bool forUs = isObject && object.value(QStringLiteral("channel")) == QJsonValue(kChannel) &&
                       object.value(QStringLiteral("event")).isString();
    const bool deliverable = forUs && !isProtocolEvent(object.value(QStringLiteral("event")).toString());
    FUZZ_CHECK(session.events.size() == (deliverable && !oversized ? 1 : 0), frame);
    // A confirmation of the subscription (the server may repeat one) runs the handler once more, and
    // so does the subscription of the next socket.
    const QString event = object.value(QStringLiteral("event")).toString();
    const bool confirmation = forUs && (event == QLatin1String("pusher:subscription_succeeded") ||
                                        event == QLatin1String("pusher_internal:subscription_succeeded"));
    FUZZ_CHECK(session.subscriptions == subscriptionsBefore + (confirmation || oversized ? 1 : 0), frame);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    gSession = new Session;
    Session &session = *gSession;
    session.http.on("POST", "/api/broadcasting/auth",
                    LoopbackHttpServer::Reply{200, R"({"auth":"app-key:signature"})"});
    session.server.answerPings = true;
    if (!session.server.listen()) {
        fuzz_support::fail("the scripted realtime server listens", QString());
    }
    session.api =
        std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>(QStringLiteral("fuzz-token")));
    AppServerProfile profile;
    profile.id = QStringLiteral("fuzz");
    profile.apiBaseUrl = session.http.origin();
    profile.realtimeHost = QStringLiteral("127.0.0.1");
    profile.realtimePort = session.server.port();
    profile.realtimeScheme = QStringLiteral("http");
    profile.authPath = QStringLiteral("broadcasting/auth");
    session.api->setActiveServer(profile);

    InitResponse init;
    init.location.id = 7;
    RealtimeConfig realtime;
    realtime.key = QStringLiteral("app-key");
    init.realtime = realtime;
    session.channel = std::make_unique<ReverbPrivateChannel>(session.api->http());
    auto onEvent = [](const QString &event, const QJsonValue &data) {
        if (event == kSentinel &&
            data.toObject().value(QStringLiteral("round")).toInteger() == gSession->round) {
            gSession->sentinelSeen = true;
        } else {
            gSession->events.append({event, data});
        }
    };
    test_support::runTask(
        session.channel->connect(init, onEvent, kChannel, [] { return countSubscription(); }));
    if (!waitFor([&] { return session.subscriptions == 1; }, 10s)) {
        fuzz_support::fail("the channel subscribes", QString());
    }
    return 0;
}
