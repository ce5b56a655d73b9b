// The private realtime channel against soketi, a Pusher-protocol server written by a third
// party. Each run starts its own soketi (folder in ORVANTA_SOKETI_DIR); the authorization
// endpoint is a loopback route that signs with soketi's app secret, and events are published
// through soketi's HTTP API. Runs in a private network namespace (see run_in_private_network.sh).

#include "data/api_client.h"
#include "data/http_client.h"
#include "data/reverb_private_channel.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTest>
#include <QWebSocket>

#include <memory>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// The id, key and secret have to agree with the app soketi loads from soketi.config.json: the id
// goes into the publish path, the key into both kinds of authorization, and the secret signs them.
const QString kAppId = QStringLiteral("app-id-1");
const QString kAppKey = QStringLiteral("app-key-1");
const QByteArray kAppSecret = "app-secret-1";
// Port 6001 is repeated in the profile that init() builds and in the control socket's URL, so the
// three change together.
const QString kOrigin = QStringLiteral("http://127.0.0.1:6001");
// The 7 is the location id that connectChannel() passes in. The private- prefix is what makes a
// Pusher server demand a signed authorization before it accepts the subscription.
const QString kChannel = QStringLiteral("private-locations.7.player-commands");

QByteArray hmacHex(const QByteArray &message) {
    return QMessageAuthenticationCode::hash(message, kAppSecret, QCryptographicHash::Sha256).toHex();
}

// The channel authorization that the service's API would answer.
LoopbackHttpServer::Reply signChannel(const LoopbackHttpServer::Request &request) {
    // The form values are decoded before signing, because the server checks the signature against
    // the plain socket id and channel name.
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString socketId = form.queryItemValue(QStringLiteral("socket_id"), QUrl::FullyDecoded);
    const QString channel = form.queryItemValue(QStringLiteral("channel_name"), QUrl::FullyDecoded);
    // For socket 12.34 the signed text is 12.34:private-locations.7.player-commands, and the
    // answer is app-key-1: followed by 64 hex digits.
    const QByteArray auth = kAppKey.toUtf8() + ':' + hmacHex((socketId + ':' + channel).toUtf8());
    return {200,
            QJsonDocument(QJsonObject{{"auth", QString::fromUtf8(auth)}}).toJson(QJsonDocument::Compact)};
}

} // namespace

// One soketi process serves the whole run, while the log, authorization server, API client and
// channel are built anew for each test. A test connects the channel, waits for the subscription
// counter, publishes over HTTP and then looks at the events the channel handed back. Waiting for
// the counter matters: an event published before the subscription stands would reach nobody.
class TestReverbSoketi : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void receivesEventsPublishedOnItsChannel();
    void reconnectsAndResubscribesAfterServerRestart();
    void staysConnectedThroughLongSilence();

private:
    void startSoketi();
    void stopSoketi();
    void connectChannel();
    void publish(const QString &channel, const QString &event, const QJsonObject &data);

    QString _soketiDir;
    std::unique_ptr<QProcess> _soketi;
    std::unique_ptr<HttpClient> _soketiApi;
    std::unique_ptr<LoopbackHttpServer> _authServer;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<ReverbPrivateChannel> _channel;
    std::unique_ptr<CapturedLog> _log;
    QList<QPair<QString, QJsonValue>> _events;
    // Shared with the callback given to the channel, so a callback that runs late still has a live
    // counter to write to.
    std::shared_ptr<int> _subscriptions;
};

namespace {
// The pointer is taken by value so that the coroutine's frame holds its own share of the counter.
QCoro::Task<void> countSubscription(std::shared_ptr<int> count) {
    ++*count;
    co_return;
}
} // namespace

void TestReverbSoketi::initTestCase() {
    _soketiDir = qEnvironmentVariable("ORVANTA_SOKETI_DIR");
    QVERIFY2(!_soketiDir.isEmpty(), "ORVANTA_SOKETI_DIR is not set");
    QVERIFY2(QFile::exists(_soketiDir + "/node_modules/@soketi/soketi/bin/server.js"),
             qPrintable("soketi is not installed in " + _soketiDir));
    HttpClientOptions options;
    options.baseUrl = kOrigin;
    options.connectTimeout = 2s;
    options.receiveTimeout = 5s;
    // Has to exist before startSoketi(), which polls readiness through it.
    _soketiApi = std::make_unique<HttpClient>(options);
    startSoketi();
}

void TestReverbSoketi::cleanupTestCase() {
    stopSoketi();
}

void TestReverbSoketi::init() {
    // Created before the channel and released after it, so that the lines the tests count are
    // captured from the first connect to the disposal.
    _log = std::make_unique<CapturedLog>("orvanta.realtime");
    _authServer = std::make_unique<LoopbackHttpServer>();
    _authServer->on("POST", "/api/broadcasting/auth", &signChannel);
    _api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>(QStringLiteral("test-token")));
    AppServerProfile profile;
    profile.id = QStringLiteral("soketi");
    // Authorization goes to the loopback server while the realtime host and port point at soketi,
    // so the two halves of the handshake are served by different processes.
    profile.apiBaseUrl = _authServer->origin();
    profile.realtimeHost = QStringLiteral("127.0.0.1");
    profile.realtimePort = 6001;
    profile.realtimeScheme = QStringLiteral("http");
    profile.authPath = QStringLiteral("broadcasting/auth");
    _api->setActiveServer(profile);
    _channel = std::make_unique<ReverbPrivateChannel>(_api->http());
    _events.clear();
    // A new counter instead of a reset one: a leftover callback of the previous test counts on the
    // old object.
    _subscriptions = std::make_shared<int>(0);
}

void TestReverbSoketi::cleanup() {
    if (_channel) {
        // Disposal runs to its end while the HTTP client and the authorization server still exist;
        // the objects then go in reverse order of their creation.
        runTask(_channel->dispose());
    }
    _channel.reset();
    _api.reset();
    _authServer.reset();
    _log.reset();
}

void TestReverbSoketi::startSoketi() {
    _soketi = std::make_unique<QProcess>();
    _soketi->setWorkingDirectory(_soketiDir);
    _soketi->setProcessChannelMode(QProcess::ForwardedChannels);
    _soketi->start(QStringLiteral("node"),
                   {_soketiDir + "/node_modules/@soketi/soketi/bin/server.js", QStringLiteral("start"),
                    "--config=" + _soketiDir + "/soketi.config.json"});
    QVERIFY2(_soketi->waitForStarted(10000), "node could not be started");
    bool ready = false;
    // Ends at the first 200, when the process exits, or after 100 tries. While connections are
    // refused, the 200 ms pauses alone add up to about 20 s.
    for (int i = 0; i < 100 && !ready && _soketi->state() == QProcess::Running; ++i) {
        try {
            ready = runTask(_soketiApi->get(QStringLiteral("ready")), 5s).statusCode == 200;
        } catch (const ApiException &) {
            QTest::qWait(200);
        }
    }
    QVERIFY2(ready, "soketi did not become ready");
}

void TestReverbSoketi::stopSoketi() {
    if (_soketi && _soketi->state() != QProcess::NotRunning) {
        // Killed rather than asked to quit, so clients lose the connection without a closing
        // handshake. Waiting for the exit frees the port for the next start.
        _soketi->kill();
        _soketi->waitForFinished(5000);
    }
    _soketi.reset();
}

void TestReverbSoketi::connectChannel() {
    auto onEvent = [this](const QString &name, const QJsonValue &data) { _events.append({name, data}); };
    auto subscriptions = _subscriptions;
    InitResponse init;
    init.location.id = 7;
    init.realtime = RealtimeConfig();
    init.realtime->key = kAppKey;
    runTask(_channel->connect(init, onEvent, kChannel,
                              [subscriptions] { return countSubscription(subscriptions); }));
}

// Publishes through soketi's HTTP API, signed as the Pusher REST API wants it.
void TestReverbSoketi::publish(const QString &channel, const QString &event, const QJsonObject &data) {
    // The event's data is a JSON text inside the JSON body, as the Pusher API expects, not a
    // nested object. The body is serialized once, since its MD5 is signed and the same bytes must
    // be sent.
    const QByteArray body =
        QJsonDocument(QJsonObject{
                          {"name", event},
                          {"channels", QJsonArray{channel}},
                          {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))},
                      })
            .toJson(QJsonDocument::Compact);
    const QString path = "/apps/" + kAppId + "/events";
    // The parameters stand in alphabetical order, as the signature scheme requires; a new one has
    // to be inserted at its sorted place.
    const QString params =
        QStringLiteral("auth_key=%1&auth_timestamp=%2&auth_version=1.0&body_md5=%3")
            .arg(kAppKey)
            .arg(QDateTime::currentSecsSinceEpoch())
            .arg(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    const QByteArray signature = hmacHex(("POST\n" + path + "\n" + params).toUtf8());

    HttpRequest request;
    request.method = "POST";
    request.path = path;
    // The query is rebuilt from the very string that was signed, with the signature appended, so
    // the two cannot drift apart.
    for (const QString &pair : (params + "&auth_signature=" + QString::fromLatin1(signature)).split(u'&')) {
        request.query.append({pair.section(u'=', 0, 0), pair.section(u'=', 1)});
    }
    request.body = body;
    request.setHeader("Content-Type", "application/json");
    const HttpResponse response = runTask(_soketiApi->send(request));
    QCOMPARE(response.statusCode, 200);
}

void TestReverbSoketi::receivesEventsPublishedOnItsChannel() {
    connectChannel();
    QTRY_COMPARE_WITH_TIMEOUT(*_subscriptions, 1, 10000);
    QCOMPARE(_authServer->requestsTo("/api/broadcasting/auth").size(), 1);

    const QJsonObject command{{"id", 12}, {"type", "skip_next"}, {"payload", QJsonObject()}};
    // The foreign channel's event goes out first, so if it leaked through, id 99 would show up
    // beside or in place of id 12.
    publish(QStringLiteral("private-locations.8.player-commands"), QStringLiteral("RemotePlayerCommand"),
            QJsonObject{{"id", 99}});
    publish(kChannel, QStringLiteral("RemotePlayerCommand"), command);
    QTRY_COMPARE_WITH_TIMEOUT(_events.size(), 1, 10000);
    QCOMPARE(_events.at(0).first, QStringLiteral("RemotePlayerCommand"));
    QCOMPARE(_events.at(0).second, QJsonValue(command));
    // Leaves time for a stray second event to arrive before the count is checked again.
    QTest::qWait(300);
    QCOMPARE(_events.size(), 1);
}

void TestReverbSoketi::reconnectsAndResubscribesAfterServerRestart() {
    connectChannel();
    QTRY_COMPARE_WITH_TIMEOUT(*_subscriptions, 1, 10000);

    stopSoketi();
    QTRY_VERIFY_WITH_TIMEOUT(_log->count("🔌 stream end · ") == 1, 10000);
    startSoketi();
    // The count goes from 1 to 2 without another connectChannel(), so the channel resubscribed by
    // itself. The 40 s leave room for several reconnect attempts.
    QTRY_COMPARE_WITH_TIMEOUT(*_subscriptions, 2, 40000);
    QVERIFY(_log->count("🔌 reconnect scheduled in 1000ms · attempt=1") == 1);

    publish(kChannel, QStringLiteral("RemotePlayerCommand"), QJsonObject{{"id", 13}});
    QTRY_COMPARE_WITH_TIMEOUT(_events.size(), 1, 10000);
    QCOMPARE(_events.at(0).second, QJsonValue(QJsonObject{{"id", 13}}));
}

void TestReverbSoketi::staysConnectedThroughLongSilence() {
    // A client that never sends anything, as a control: soketi closes it after about 120 s.
    QWebSocket silent;
    // Opened before the channel, and only started here: the handshake completes while the event
    // loop turns in the waits below.
    silent.open(QUrl("ws://127.0.0.1:6001/app/" + kAppKey + "?protocol=7&client=js&version=8.6.0"));
    connectChannel();
    QTRY_COMPARE_WITH_TIMEOUT(*_subscriptions, 1, 10000);
    QCOMPARE(silent.state(), QAbstractSocket::ConnectedState);

    // Some 35 s past the point where soketi drops the silent client. The wait keeps the event loop
    // turning, which the channel's timers and pings depend on.
    QTest::qWait(155000);

    QCOMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    // Compared as a number: 4201 is not one of the enum's values.
    QCOMPARE(static_cast<int>(silent.closeCode()), 4201);
    // No stream end and a single transport open show that the first connection lasted, rather than
    // being replaced by a quick reconnect.
    QCOMPARE(_log->count("🔌 stream end"), 0);
    QCOMPARE(_log->count("🔌 WebSocket transport open"), 1);
    QCOMPARE(*_subscriptions, 1);
    // soketi asks for activity every 30 s: about five pings in 155 s.
    QVERIFY2(_log->count("🔌 no frame for 30s · pusher:ping") >= 4,
             qPrintable(QString::number(_log->count("🔌 no frame for 30s · pusher:ping"))));

    // An open socket alone does not prove a live subscription, so an event has to come through as
    // well.
    publish(kChannel, QStringLiteral("RemotePlayerCommand"), QJsonObject{{"id", 14}});
    QTRY_COMPARE_WITH_TIMEOUT(_events.size(), 1, 10000);
}

QTEST_GUILESS_MAIN(TestReverbSoketi)
#include "test_reverb_soketi.moc"
