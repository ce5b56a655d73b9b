// The private realtime channel against a scripted Pusher-protocol server on loopback.

#include "core/build_config.h"
#include "data/api_client.h"
#include "data/reverb_private_channel.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/peak_memory.h"
#include "support/scripted_realtime_server.h"
#include "support/self_signed_tls.h"
#include "support/task_runner.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using test_support::peakMemoryKiB;
using test_support::runTask;

// QtTest moves data rows through QVariant, so the three structs used as column types need a
// metatype before addColumn and QFETCH can handle them. The macro has to stand outside the
// anonymous namespace.
Q_DECLARE_METATYPE(AppServerProfile)
Q_DECLARE_METATYPE(InitResponse)
Q_DECLARE_METATYPE(RealtimeConfig)

namespace {

// The 7 matches the location id that initWithKey() sets. The deliver-only test uses a twin name
// with 8 to show that a foreign channel is dropped.
const QString kChannel = QStringLiteral("private-locations.7.player-commands");
// Handed out by the scripted auth endpoint and expected unchanged in the client's subscribe frame.
const QString kSignature = QStringLiteral("app-key:signature");

// Tells two cases apart that both lack a usable key: std::nullopt leaves the realtime part out
// altogether, while an empty string gives a realtime part whose key is empty. The channel logs
// them differently.
InitResponse initWithKey(const std::optional<QString> &key) {
    InitResponse init;
    init.location.id = 7;
    if (key) {
        RealtimeConfig realtime;
        realtime.key = *key;
        init.realtime = realtime;
    }
    return init;
}

// A free coroutine with a by-value parameter: the shared pointer is copied into the coroutine
// frame, so the counter stays valid however long the task lives. A lambda coroutine would instead
// reach its captures through the lambda object, which may be gone by then.
QCoro::Task<void> countSubscription(std::shared_ptr<int> count) {
    ++*count;
    co_return;
}

// Port 0 lets the system choose a free port; closing the probe leaves nobody listening there, so
// connecting to it fails until a test listens on that port itself.
quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A realtime server on the bare socket, for what QWebSocketServer cannot send: an event of our
// channel in one text frame whose header announces `hugeFrameBytes`, the payload written no faster
// than the client reads it. The first connection gets that frame once the client has sent its
// first frame (the subscription); every later one a marker event after the greeting.
class BareRealtimeServer {
public:
    // Each accepted socket gets its own buffer and flag, held by shared pointers inside its
    // readyRead handler, because a request or a frame may arrive in several pieces and the state
    // must outlast one call. The server and the socket serve as context objects, so the handlers
    // go away with them.
    explicit BareRealtimeServer(qint64 hugeFrameBytes)
        : _hugeFrameBytes(hugeFrameBytes) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                // The post-increment compares the old count: the first connection sees 0 and owes
                // the huge frame, the second sees 1 and gets the marker instead.
                auto hugeFrameDue = std::make_shared<bool>(_connections++ == 0);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, buffer, hugeFrameDue] {
                                     *buffer += socket->readAll();
                                     read(socket, *buffer, *hugeFrameDue);
                                 });
            }
        });
    }

    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return _server.serverPort(); }
    int connections() const { return _connections; }
    // Counts the filler bytes given to the socket so far, without the frame header and the JSON
    // around them. It stays 0 when the huge frame is never started.
    qint64 payloadSent() const { return *_sent; }

private:
    static QByteArray textFrame(const QByteArray &payload) { return header(payload.size()) + payload; }

    // Builds an unmasked server frame header: 0x81 is a final text frame. Lengths below 126 fit in
    // the second byte; anything longer uses marker 127 and eight bytes, highest first. The 68-byte
    // greeting gives 81 44, and 150,000,000 gives 81 7F 00 00 00 00 08 F0 D1 80.
    static QByteArray header(qint64 length) {
        QByteArray bytes(1, char(0x81));
        if (length < 126) {
            bytes += char(length);
        } else {
            bytes += char(127);
            for (int shift = 56; shift >= 0; shift -= 8) {
                bytes += char((length >> shift) & 0xff);
            }
        }
        return bytes;
    }

    // Works in two stages on the bytes gathered so far. While they begin with "GET " they are the
    // upgrade request; after it has been answered and removed, the same call goes on to frames,
    // since some may have arrived along with it. Every early return for incomplete input leaves
    // the bytes in the buffer for the next readyRead.
    void read(QTcpSocket *socket, QByteArray &buffer, bool &hugeFrameDue) {
        if (buffer.startsWith("GET ")) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            const QByteArray request = buffer.left(end);
            buffer.remove(0, end + 4);
            // 19 is the length of "Sec-WebSocket-Key: ", so the position lands on the first
            // character of the key, which runs to the end of its line.
            const qsizetype at = request.indexOf("Sec-WebSocket-Key: ") + 19;
            const QByteArray key = request.mid(at, request.indexOf("\r\n", at) - at);
            // The WebSocket protocol has the server prove it understood the upgrade: SHA-1 over
            // the key followed by a fixed GUID, in Base64. The client gives up the handshake if
            // this value does not match.
            const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Accept: " +
                          accept + "\r\n\r\n");
            socket->write(
                textFrame(R"({"event":"pusher:connection_established","data":{"socket_id":"1.2"}})"));
            // Later connections get the marker without waiting for a subscription. This server
            // never confirms one, so the marker is how a test sees that the client has come back.
            if (!hugeFrameDue) {
                socket->write(
                    textFrame(R"({"event":"Marker","channel":")" + kChannel.toUtf8() + R"(","data":2})"));
            }
        }
        // The client's frames: a close is answered, the others are dropped.
        while (buffer.size() >= 2) {
            // The top bit of the second byte is the mask flag and is cut off. What remains is the
            // length itself up to 125, or 126 or 127 to say that 2 or 8 length bytes follow.
            const quint8 length7 = quint8(buffer[1]) & 0x7f;
            const int extra = length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
            // The 4 is the masking key, which client frames carry. Until the whole header is here,
            // the length bytes below cannot be read.
            if (buffer.size() < 2 + extra + 4) {
                return;
            }
            qint64 length = length7;
            if (extra) {
                // The 126 or 127 was a marker, not a length, so the count restarts at zero and
                // takes the bytes highest first: 01 00 becomes 256.
                length = 0;
                for (int i = 0; i < extra; ++i) {
                    length = (length << 8) | quint8(buffer[2 + i]);
                }
            }
            // A subscribe frame with 112 bytes of payload has no extra length bytes and takes 2 +
            // 0 + 4 + 112 = 118 bytes.
            const qint64 size = 2 + extra + 4 + length;
            if (buffer.size() < size) {
                return;
            }
            // The low four bits of the first byte are the opcode, and 8 means close. The payload
            // is never unmasked, because nothing here depends on its content.
            const bool close = (quint8(buffer[0]) & 0x0f) == 0x8;
            buffer.remove(0, size);
            if (close) {
                // The explicit size keeps the zero byte, at which a plain C string would end. The
                // two bytes are a close frame without payload.
                socket->write(QByteArray("\x88\x00", 2));
                socket->disconnectFromHost();
                return;
            }
            // Reads and clears the flag in one step, so further frames on the same connection do
            // not start a second huge frame.
            if (std::exchange(hugeFrameDue, false)) {
                sendHugeFrame(socket);
            }
        }
    }

    // The header announces the full length at once, then the payload follows in pieces as the
    // client takes them. A client that refuses the frame by its header therefore causes little to
    // be sent, and nothing near 150 MB is ever queued in the test process, which would spoil the
    // memory figures.
    void sendHugeFrame(QTcpSocket *socket) {
        const QByteArray head =
            R"({"event":"RemotePlayerCommand","channel":")" + kChannel.toUtf8() + R"(","data":")";
        const QByteArray tail = R"("})";
        socket->write(header(_hugeFrameBytes) + head);
        // The filler is what remains after the JSON around it, so the payload adds up to the
        // announced length: 150,000,000 - 87 - 2 = 149,999,911 bytes. The counter is shared
        // because refill runs long after this function has returned.
        auto left = std::make_shared<qint64>(_hugeFrameBytes - head.size() - tail.size());
        // The handler holds shared pointers and the socket, not the server object. `sent` is the
        // same counter that payloadSent() reads.
        const auto refill = [socket, left, tail, sent = _sent] {
            const QByteArray chunk(64 * 1024, 'x');
            // Stops when the client has gone, the filler is used up, or 256 KiB or more wait in
            // the socket's buffer. One more chunk may be added just below that mark, so the queue
            // stays under 320 KiB of filler.
            while (socket->state() == QAbstractSocket::ConnectedState && *left > 0 &&
                   socket->bytesToWrite() < 4 * chunk.size()) {
                // The last piece is shorter than a chunk: after 2288 full chunks, 53,543 bytes are
                // left.
                const qint64 size = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), size);
                *left -= size;
                *sent += size;
                // The closing JSON may follow only after the last filler byte; it completes the
                // announced length.
                if (*left == 0) {
                    socket->write(tail);
                }
            }
        };
        // From here on, each batch the socket has written calls for more. The direct call below
        // starts the first batch.
        QObject::connect(socket, &QIODevice::bytesWritten, socket, refill);
        refill();
    }

    QTcpServer _server;
    qint64 _hugeFrameBytes;
    int _connections = 0;
    // Shared with the refill handler, so the handler needs no pointer to this object.
    std::shared_ptr<qint64> _sent = std::make_shared<qint64>(0);
};

} // namespace

// Drives a real ReverbPrivateChannel over loopback sockets. QtTest runs init() and cleanup()
// around every data row, so each row gets fresh servers, client, channel and log. A test scripts
// the servers first, then connects through connectChannel() or connectAndSubscribe(), and judges
// the outcome by delivered events, the subscription count, the captured log lines and what the
// servers received. Delays inside the channel are shrunk by a time scale; tests with their own
// timing change it before connecting. The `_data` slots run before init(), so they cannot use the
// servers.
class TestReverbPrivateChannel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void effectiveRealtimeCombinesProfileAndInit_data();
    void effectiveRealtimeCombinesProfileAndInit();
    void connectWithoutKeyOpensNothing_data();
    void connectWithoutKeyOpensNothing();
    void handshakeAuthorizesAndSubscribesOnce_data();
    void handshakeAuthorizesAndSubscribesOnce();
    void schemeChoosesThePlainOrSecureSocket_data();
    void schemeChoosesThePlainOrSecureSocket();
    void certificatesAreVerified_data();
    void certificatesAreVerified();
    void authPathResolvesAgainstTheApiBase_data();
    void authPathResolvesAgainstTheApiBase();
    void authPathOutsideTheApiOriginIsRefused_data();
    void authPathOutsideTheApiOriginIsRefused();
    void oversizedMessagesEndTheSocket_data();
    void oversizedMessagesEndTheSocket();
    void answersServerPingWithExactPong();
    void deliversOnlyEventsOfItsChannel_data();
    void deliversOnlyEventsOfItsChannel();
    void logsLongFrameCut();
    void failedAuthorizationEndsSocketAndReconnects_data();
    void failedAuthorizationEndsSocketAndReconnects();
    void backoffDoublesToThirtySecondsAndResetsOnSubscription();
    void foregroundReconnectResubscribes();
    void nothingIsHandledAfterDispose();
    void unansweredHandshakeTimesOut();
    void disposeAbortsPendingHandshake();
    void destroyedWhileAuthorizing();
    void pingsAfterServerActivityTimeout_data();
    void pingsAfterServerActivityTimeout();
    void missingPongEndsSocketAndReconnects();

private:
    void useServer(const QString &host, quint16 port, const QString &scheme = QStringLiteral("http"),
                   const QString &authPath = QStringLiteral("broadcasting/auth"));
    void connectChannel(const InitResponse &init);
    void connectAndSubscribe();

    std::unique_ptr<LoopbackHttpServer> _http;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<ScriptedRealtimeServer> _server;
    std::unique_ptr<ReverbPrivateChannel> _channel;
    std::unique_ptr<CapturedLog> _log;
    // Name and decoded data of delivered events, in order of arrival.
    QList<QPair<QString, QJsonValue>> _events;
    // Shared with the callback given to the channel, and replaced in init(), so a callback left
    // over from an earlier row cannot raise the count of the current one.
    std::shared_ptr<int> _subscriptions;
};

// The order matters: useServer() needs the HTTP server's origin and the API client, and the
// channel is built on that client's HTTP access. Tests may still call useServer() again
// afterwards, as long as they do it before connecting.
void TestReverbPrivateChannel::init() {
    _log = std::make_unique<CapturedLog>("orvanta.realtime");
    _http = std::make_unique<LoopbackHttpServer>();
    // The default answer authorizes the subscription. Tests that want a refusal register another
    // reply for the same path.
    _http->on("POST", "/api/broadcasting/auth",
              LoopbackHttpServer::Reply{200, QJsonDocument(QJsonObject{{"auth", kSignature}}).toJson()});
    _api = std::make_unique<ApiClient>(std::make_unique<MemoryTokenStore>(QStringLiteral("test-token")));
    _server = std::make_unique<ScriptedRealtimeServer>();
    QVERIFY(_server->listen());
    useServer(QStringLiteral("127.0.0.1"), _server->port());
    _channel = std::make_unique<ReverbPrivateChannel>(_api->http());
    // A thousandth of real time: the first reconnect delay of 1000 ms becomes 1 ms, and the 30 s
    // handshake limit becomes 30 ms.
    _channel->setTimeScale(0.001);
    _events.clear();
    _subscriptions = std::make_shared<int>(0);
}

// Disposal runs to its end before anything is freed. The check covers an init() that stopped early
// and the test that destroys the channel itself. Some tests have already disposed of the channel,
// so dispose() must bear a second call.
void TestReverbPrivateChannel::cleanup() {
    if (_channel) {
        runTask(_channel->dispose());
    }
    // Released in reverse order of creation: the channel uses the API client's HTTP access, so it
    // goes before the client, and the log goes last so that it is there during the teardown.
    _channel.reset();
    _server.reset();
    _api.reset();
    _http.reset();
    _log.reset();
}

// Makes a profile the active server of the API client. The API base stays the loopback HTTP server
// whatever realtime address is given, so a test can redirect the socket without losing the auth
// endpoint.
void TestReverbPrivateChannel::useServer(const QString &host, quint16 port, const QString &scheme,
                                         const QString &authPath) {
    AppServerProfile profile;
    profile.id = QStringLiteral("test");
    profile.apiBaseUrl = _http->origin();
    profile.realtimeHost = host;
    profile.realtimePort = port;
    profile.realtimeScheme = scheme;
    profile.authPath = authPath;
    _api->setActiveServer(profile);
}

// Runs connect() to its end, which does not yet mean a subscription: tests wait for the counter or
// a log line afterwards. The callbacks stay with the channel for later reconnects. `onEvent`
// captures this, which holds because cleanup() destroys the channel while the test object still
// lives.
void TestReverbPrivateChannel::connectChannel(const InitResponse &init) {
    auto onEvent = [this](const QString &name, const QJsonValue &data) { _events.append({name, data}); };
    auto subscriptions = _subscriptions;
    runTask(_channel->connect(init, onEvent, kChannel,
                              [subscriptions] { return countSubscription(subscriptions); }));
}

void TestReverbPrivateChannel::connectAndSubscribe() {
    connectChannel(initWithKey(QStringLiteral("app-key")));
    // The count rises when the channel runs its subscribed callback, so authorization and the
    // server's confirmation are behind us here.
    QTRY_COMPARE(*_subscriptions, 1);
}

void TestReverbPrivateChannel::effectiveRealtimeCombinesProfileAndInit_data() {
    QTest::addColumn<AppServerProfile>("profile");
    QTest::addColumn<InitResponse>("init");
    QTest::addColumn<RealtimeConfig>("expected");

    // The spaces around the values are deliberate: host, scheme and auth path are expected to come
    // out trimmed.
    AppServerProfile profile;
    profile.realtimeHost = QStringLiteral(" rt.example.test ");
    profile.realtimePort = 6001;
    profile.realtimeScheme = QStringLiteral(" http ");
    profile.authPath = QStringLiteral(" /custom/auth ");

    // Host, port and scheme of the init response differ from the profile's in order to show that
    // they are ignored; the key is taken from it.
    InitResponse init = initWithKey(QStringLiteral("k1"));
    init.realtime->host = QStringLiteral("ignored.example.test");
    init.realtime->port = 1;
    init.realtime->scheme = QStringLiteral("https");
    init.realtime->authPath = QStringLiteral("  ");
    QTest::newRow("blank auth path of init: the profile's, trimmed")
        << profile << init << RealtimeConfig{"k1", "rt.example.test", 6001, "http", "/custom/auth"};

    // Changing `init` here leaves the first row alone, because the row already stored its own
    // copy.
    init.realtime->authPath = QStringLiteral(" api/own/auth ");
    QTest::newRow("auth path of init wins, untrimmed")
        << profile << init << RealtimeConfig{"k1", "rt.example.test", 6001, "http", " api/own/auth "};

    QTest::newRow("no realtime part: empty key")
        << profile << initWithKey(std::nullopt)
        << RealtimeConfig{"", "rt.example.test", 6001, "http", "/custom/auth"};

    // Blank and null strings both count as unset and fall back to defaults. The port has no such
    // fallback in this row: 443 is passed through.
    AppServerProfile blank;
    blank.realtimeHost = QStringLiteral("  ");
    blank.realtimePort = 443;
    blank.realtimeScheme = QString();
    blank.authPath = QStringLiteral(" ");
    QTest::newRow("blank profile fields: defaults")
        << blank << initWithKey(QStringLiteral("k2"))
        << RealtimeConfig{"k2", defaultRealtimeHost(), 443, "https", "broadcasting/auth"};
}

void TestReverbPrivateChannel::effectiveRealtimeCombinesProfileAndInit() {
    QFETCH(AppServerProfile, profile);
    QFETCH(InitResponse, init);
    QFETCH(RealtimeConfig, expected);
    // The rows were built before the HTTP server existed, so its origin is filled in here.
    profile.apiBaseUrl = _http->origin();
    _api->setActiveServer(profile);
    // A static call that takes just the init response; the profile part comes from the server made
    // active one line earlier. No socket is involved.
    const RealtimeConfig config = ReverbPrivateChannel::effectiveRealtime(init);
    QCOMPARE(config.key, expected.key);
    QCOMPARE(config.host, expected.host);
    QCOMPARE(config.port, expected.port);
    QCOMPARE(config.scheme, expected.scheme);
    QCOMPARE(config.authPath, expected.authPath);
}

void TestReverbPrivateChannel::connectWithoutKeyOpensNothing_data() {
    QTest::addColumn<InitResponse>("init");
    QTest::addColumn<QString>("line");
    QTest::newRow("no realtime part")
        << initWithKey(std::nullopt) << "🔌 connect skipped · missing realtime.key · init.realtime=null";
    QTest::newRow("empty key") << initWithKey(QString())
                               << "🔌 connect skipped · missing realtime.key · init.realtime=present";
}

void TestReverbPrivateChannel::connectWithoutKeyOpensNothing() {
    QFETCH(InitResponse, init);
    QFETCH(QString, line);
    connectChannel(init);
    _channel->reconnectAfterForeground(); // still never connected: does nothing
    // A hundred times the scaled first reconnect delay, so a wrongly scheduled attempt would have
    // shown itself.
    QTest::qWait(100);
    // Comparing the whole log proves more than the expected line: the foreground call logged
    // nothing either.
    QCOMPARE(_log->lines(), QStringList{line});
    QCOMPARE(_server->peerCount(), 0);
}

// The greeting's data may come as JSON text inside a string or as a plain object; both must yield
// the socket id. The second row also leaves out the activity timeout.
void TestReverbPrivateChannel::handshakeAuthorizesAndSubscribesOnce_data() {
    QTest::addColumn<QJsonValue>("data");
    QTest::newRow("data as JSON text") << QJsonValue(R"({"socket_id":"1.2","activity_timeout":120})");
    QTest::newRow("data as object") << QJsonValue(QJsonObject{{"socket_id", "1.2"}});
}

void TestReverbPrivateChannel::handshakeAuthorizesAndSubscribesOnce() {
    QFETCH(QJsonValue, data);
    // Must be set before connecting, as the server sends it at the start of a connection.
    _server->greeting = ScriptedRealtimeServer::established(data);
    connectAndSubscribe();

    QCOMPARE(_server->peerCount(), 1);
    const QUrl url = _server->peer(0).requestUrl;
    QCOMPARE(url.path(), QStringLiteral("/app/app-key"));
    QCOMPARE(url.query(), QStringLiteral("protocol=7&client=orvanta-desktop&version=1.0"));

    const auto auth = _http->requestsTo("/api/broadcasting/auth");
    QCOMPARE(auth.size(), 1);
    // The socket id comes from the greeting and the channel name from connect(), form-encoded as
    // the content type below says.
    QCOMPARE(auth[0].body, QByteArray("socket_id=1.2&channel_name=private-locations.7.player-commands"));
    QCOMPARE(auth[0].header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(auth[0].header("Authorization"), QByteArray("Bearer test-token"));

    // Compares everything the client sent: one subscribe frame carrying the signature unchanged,
    // with no second subscription and no ping.
    QCOMPARE(
        _server->peer(0).received,
        QStringList{R"({"event":"pusher:subscribe","data":{"channel":"private-locations.7.player-commands",)"
                    R"("auth":"app-key:signature"}})"});
    QVERIFY(_log->hasLine("🔌 pusher connection_established · socket_id=1.2 · channel=" + kChannel));
    QVERIFY(_log->hasLine("🔌 subscription_succeeded · channel=" + kChannel));
    QCOMPARE(_log->count("🔌 connect · channel=" + kChannel + " · ws=ws://127.0.0.1:"), 1);
}

void TestReverbPrivateChannel::schemeChoosesThePlainOrSecureSocket_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("socketScheme");
    QTest::newRow("http") << "http"
                          << "ws";
    QTest::newRow("https") << "https"
                           << "wss";
    // The scheme is compared without regard to case.
    QTest::newRow("HTTPS") << "HTTPS"
                           << "wss";
}

// The scripted server speaks plain WebSocket: a secure socket fails its TLS handshake there.
void TestReverbPrivateChannel::schemeChoosesThePlainOrSecureSocket() {
    QFETCH(QString, scheme);
    QFETCH(QString, socketScheme);
    useServer(QStringLiteral("127.0.0.1"), _server->port(), scheme);

    connectChannel(initWithKey(QStringLiteral("app-key")));

    // The app key shows up as *** in the log, so the line can be compared without it.
    QCOMPARE(_log->count(QStringLiteral("🔌 connect · channel=%1 · ws=%2://127.0.0.1:%3/app/***")
                             .arg(kChannel, socketScheme)
                             .arg(_server->port())),
             1);
    if (socketScheme == QLatin1String("wss")) {
        // More than zero rather than exactly one, because failed attempts are repeated after a few
        // milliseconds.
        QTRY_VERIFY(_log->count(QStringLiteral("🔌 WebSocket connect failed · channel=")) > 0);
        QCOMPARE(_server->peerCount(), 0);
    } else {
        QTRY_COMPARE(*_subscriptions, 1);
    }
}

void TestReverbPrivateChannel::certificatesAreVerified_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("self-signed, trusted by nobody") << false;
    QTest::newRow("the same, once trusted") << true; // the server itself works
}

// Certificate errors of wss are never ignored: a realtime server whose certificate nobody vouches
// for is refused during the handshake, so no socket reaches it.
void TestReverbPrivateChannel::certificatesAreVerified() {
    QFETCH(bool, trusted);
    const SelfSignedTls tls = makeSelfSignedTls();
    QVERIFY2(!tls.certificate.isNull(), "openssl could not make a certificate");
    ScriptedRealtimeServer secure(tls.server);
    QVERIFY(secure.listen());
    useServer(QStringLiteral("127.0.0.1"), secure.port(), QStringLiteral("https"));
    _channel->setTimeScale(1.0); // a TLS handshake under a sanitizer needs more than 30 ms
    // An optional, so that the trusting object exists in the trusted row alone, and from before
    // the connection until the end of the test. The handshake needs it in place.
    std::optional<TrustedForScope> trust;
    if (trusted) {
        trust.emplace(tls.certificate);
    }

    connectChannel(initWithKey(QStringLiteral("app-key")));

    if (trusted) {
        QTRY_COMPARE(*_subscriptions, 1);
        QCOMPARE(secure.peerCount(), 1);
    } else {
        QTRY_VERIFY(_log->count(QStringLiteral("🔌 WebSocket connect failed · channel=")) > 0);
        QCOMPARE(secure.peerCount(), 0);
        QCOMPARE(*_subscriptions, 0);
    }
}

// The path is appended to the API base with or without a leading slash: "/broadcasting/auth" does
// not jump to the root of the host but still ends up below /api.
void TestReverbPrivateChannel::authPathResolvesAgainstTheApiBase_data() {
    QTest::addColumn<QString>("authPath");
    QTest::addColumn<QString>("requestedPath");
    QTest::newRow("relative") << "broadcasting/auth"
                              << "/api/broadcasting/auth";
    QTest::newRow("leading slash") << "/broadcasting/auth"
                                   << "/api/broadcasting/auth";
    QTest::newRow("nested") << "v2/realtime/auth"
                            << "/api/v2/realtime/auth";
}

void TestReverbPrivateChannel::authPathResolvesAgainstTheApiBase() {
    QFETCH(QString, authPath);
    QFETCH(QString, requestedPath);
    _http->on("POST", requestedPath,
              LoopbackHttpServer::Reply{200, QJsonDocument(QJsonObject{{"auth", kSignature}}).toJson()});
    InitResponse init = initWithKey(QStringLiteral("app-key"));
    init.realtime->authPath = authPath;

    connectChannel(init);
    QTRY_COMPARE(*_subscriptions, 1);

    QCOMPARE(_http->requestsTo(requestedPath).size(), 1);
    // The total over all paths is also one, so no other address was tried first.
    QCOMPARE(_http->requests().size(), 1);
}

// The authorization carries the bearer token: it goes only to a path under the API origin.
void TestReverbPrivateChannel::authPathOutsideTheApiOriginIsRefused_data() {
    // The braces are placeholders, filled in by the test once both HTTP servers have their ports.
    QTest::addColumn<bool>("fromInit"); // else from the server profile
    QTest::addColumn<QString>("authPath");
    QTest::newRow("init: an absolute URL elsewhere") << true << "{elsewhere}/broadcasting/auth";
    // Being on the right origin does not help: an absolute URL is refused as such, and just a path
    // is accepted.
    QTest::newRow("init: an absolute URL on the API origin") << true << "{api}/api/broadcasting/auth";
    // Dropping one leading slash from this value would leave "//host/...", which URL resolution
    // reads as another host. The check has to hold after slashes are trimmed, too.
    QTest::newRow("init: a host after the slashes") << true << "///{elsewhere-authority}/broadcasting/auth";
    QTest::newRow("profile: an absolute URL elsewhere") << false << "{elsewhere}/broadcasting/auth";
}

void TestReverbPrivateChannel::authPathOutsideTheApiOriginIsRefused() {
    QFETCH(bool, fromInit);
    QFETCH(QString, authPath);
    LoopbackHttpServer elsewhere;
    const QString origin = elsewhere.origin();
    authPath
        .replace(QStringLiteral("{elsewhere-authority}"), origin.mid(origin.indexOf(QLatin1String("//")) + 2))
        .replace(QStringLiteral("{elsewhere}"), origin)
        .replace(QStringLiteral("{api}"), _http->origin());
    InitResponse init = initWithKey(QStringLiteral("app-key"));
    // An init path that is not blank would win over the profile's, so it is left empty when the
    // profile is under test.
    init.realtime->authPath = fromInit ? authPath : QString();
    if (!fromInit) {
        useServer(QStringLiteral("127.0.0.1"), _server->port(), QStringLiteral("http"), authPath);
    }
    // The other server would grant the authorization. If the client ever followed the path, the
    // subscription would go through and the checks below would fail.
    elsewhere.setFallback([](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Reply{200, QJsonDocument(QJsonObject{{"auth", kSignature}}).toJson()};
    });

    connectChannel(init);

    // Waiting for two scheduled reconnects covers the retry as well as the first attempt.
    QTRY_VERIFY(_log->count("🔌 reconnect scheduled") >= 2);
    QVERIFY2(elsewhere.requests().isEmpty(),
             qPrintable("the token went to " + origin + ": " +
                        elsewhere.requests().value(0).header("Authorization")));
    QVERIFY(_http->requests().isEmpty());
    // Pairs the refusals with the ended streams, so that no stream ended with auth_failed for
    // another reason.
    QCOMPARE(_log->count("🔌 broadcasting/auth refused · " + authPath + " is not a path under the API origin"),
             _log->count("🔌 stream end · auth_failed"));
    QCOMPARE(*_subscriptions, 0);
    QCOMPARE(_server->peer(0).received, QStringList());
}

// Frames and messages beyond 64 KiB end the socket before they are held whole: the channel
// reconnects as after any broken stream, and nothing of them is handed on.
void TestReverbPrivateChannel::oversizedMessagesEndTheSocket_data() {
    QTest::addColumn<bool>("oneFrame"); // one frame of 150 MB, else 16 MiB in frames of 16 KiB
    QTest::addColumn<QString>("reason");
    QTest::newRow("one frame of 150 MB") << true << "Maximum framesize exceeded.";
    // Each 16 KiB frame stays below the 64 KiB limit, so what must trip here is the limit on the
    // assembled message. The first row trips the frame limit instead.
    QTest::newRow("16 MiB in frames of 16 KiB") << false << "Received message is too big.";
}

void TestReverbPrivateChannel::oversizedMessagesEndTheSocket() {
    QFETCH(bool, oneFrame);
    QFETCH(QString, reason);
    _channel->setTimeScale(1.0); // no ping falls due while the big message is on its way
    // Constructed in both rows because the report below reads it. Without listen() it takes no
    // connections and reports 0 bytes.
    BareRealtimeServer bare(150'000'000);
    // Read for the report below; the figures are printed, not checked, as the peak belongs to the
    // whole process.
    const qint64 peakBefore = peakMemoryKiB();
    if (oneFrame) {
        QVERIFY(bare.listen());
        useServer(QStringLiteral("127.0.0.1"), bare.port());
        connectChannel(initWithKey(QStringLiteral("app-key")));
    } else {
        connectAndSubscribe();
        // Makes the server split the message into 16 KiB frames rather than send it as one.
        _server->last().socket->setOutgoingFrameSize(16 * 1024);
        const QString head = R"({"event":"RemotePlayerCommand","channel":")" + kChannel + R"(","data":")";
        // The 2 accounts for the closing quote and brace, which brings the message to exactly 16
        // MiB.
        _server->send(head + QString(16 * 1024 * 1024 - head.size() - 2, QLatin1Char('x')) + R"("})");
        // The second subscription shows that the channel has replaced its socket, so the marker
        // goes out on the new one. At real speed the reconnect alone takes a second, hence the
        // longer limit.
        QTRY_COMPARE_WITH_TIMEOUT(*_subscriptions, 2, 10000);
        _server->sendToChannel(QStringLiteral("Marker"), QJsonValue(2));
    }

    QTRY_VERIFY_WITH_TIMEOUT(!_events.isEmpty(), 10000);
    qInfo("%s: peak memory (VmHWM) %lld KiB before, %lld KiB after; %lld bytes of the frame sent",
          QTest::currentDataTag(), peakBefore, peakMemoryKiB(), bare.payloadSent());
    QStringList delivered;
    for (const auto &[name, data] : _events) {
        delivered << name + QLatin1Char(':') + QString::number(data.toInt());
    }
    QCOMPARE(delivered, QStringList{"Marker:2"}); // from the next socket
    // The oversized message must not reach the frame log either, where even its beginning would
    // show up.
    QCOMPARE(_log->count(R"(🔌 raw ← {"event":"RemotePlayerCommand")"), 0);
    // One entry in the list means one broken stream: the socket after it stayed up.
    QCOMPARE(_log->linesStartingWith("🔌 stream end · "),
             QStringList{"🔌 stream end · stream_done · channel=" + kChannel + " · " + reason});
}

void TestReverbPrivateChannel::answersServerPingWithExactPong() {
    connectAndSubscribe();
    _server->send(R"({"event":"pusher:ping","data":{}})");
    // The subscribe frame is the first one received and the pong the second.
    QTRY_COMPARE(_server->last().received.size(), 2);
    QCOMPARE(_server->last().received.at(1), QStringLiteral(R"({"event":"pusher:pong"})"));
}

void TestReverbPrivateChannel::deliversOnlyEventsOfItsChannel_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("name"); // empty: nothing delivered
    QTest::addColumn<QJsonValue>("data");

    // The first row sends this object as escaped text; comparing it with a parsed object shows
    // that the text was decoded.
    const QJsonObject command{{"id", 12}, {"type", "skip_next"}, {"payload", QJsonObject()}};
    QTest::newRow("leading dot removed, data text decoded")
        << R"({"event":".RemotePlayerCommand","channel":")" + kChannel +
               R"(","data":"{\"id\":12,\"type\":\"skip_next\",\"payload\":{}}"})"
        << "RemotePlayerCommand" << QJsonValue(command);
    QTest::newRow("pusher_internal: becomes pusher:")
        << R"({"event":"pusher_internal:member_added","channel":")" + kChannel + R"(","data":{"a":1}})"
        << "pusher:member_added" << QJsonValue(QJsonObject{{"a", 1}});
    QTest::newRow("data text that is not JSON stays a text")
        << R"({"event":"Note","channel":")" + kChannel + R"(","data":"hello"})"
        << "Note" << QJsonValue("hello");
    // An event without data is still delivered, with an undefined value rather than null.
    QTest::newRow("no data") << R"({"event":"Bare","channel":")" + kChannel + R"("})"
                             << "Bare" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("other channel")
        << R"({"event":"RemotePlayerCommand","channel":"private-locations.8.player-commands","data":{}})"
        << QString() << QJsonValue();
    // A frame without a channel is not taken for ours, even though the event name is a known one.
    QTest::newRow("no channel") << R"({"event":"RemotePlayerCommand","data":{}})" << QString()
                                << QJsonValue();
    QTest::newRow("not JSON") << "RemotePlayerCommand" << QString() << QJsonValue();
    QTest::newRow("a list") << R"([{"event":"RemotePlayerCommand","channel":")" + kChannel + R"("}])"
                            << QString() << QJsonValue();
    QTest::newRow("event not a text")
        << R"({"event":5,"channel":")" + kChannel + R"("})" << QString() << QJsonValue();
    QTest::newRow("pusher:error only logged")
        << R"({"event":"pusher:error","data":{"code":4200,"message":"x"}})" << QString() << QJsonValue();
}

void TestReverbPrivateChannel::deliversOnlyEventsOfItsChannel() {
    QFETCH(QString, frame);
    QFETCH(QString, name);
    QFETCH(QJsonValue, data);
    connectAndSubscribe();

    _server->send(frame);
    // Frames are handled in order: once the marker is in, the frame before it was handled.
    _server->sendToChannel(QStringLiteral("Marker"), QJsonValue(1));
    QTRY_VERIFY(!_events.isEmpty() && _events.last().first == QStringLiteral("Marker"));

    // The marker is always expected last, and the lists are compared whole, so an extra or
    // reordered event fails the test.
    QList<QPair<QString, QJsonValue>> expected;
    if (!name.isEmpty()) {
        expected.append({name, data});
    }
    expected.append({QStringLiteral("Marker"), QJsonValue(1)});
    QCOMPARE(_events, expected);
    // Frames are logged as received before any filtering, so the line is there for dropped frames
    // too.
    QVERIFY(_log->hasLine("🔌 raw ← " + frame));
    if (frame.contains("pusher:error")) {
        QVERIFY(_log->hasLine(R"(🔌 pusher:error · {"code":4200,"message":"x"})"));
        // A protocol error is no reason to leave the socket.
        QCOMPARE(_server->peerCount(), 1);
    }
}

void TestReverbPrivateChannel::logsLongFrameCut() {
    connectAndSubscribe();
    const QString head = R"({"event":"Long","channel":"elsewhere","data":")";
    // The head, the filler and two closing characters make 5000. The foreign channel keeps the
    // frame from being delivered, so the log is the one place it shows.
    const QString frame = head + QString(5000 - head.size() - 2, QLatin1Char('x')) + R"("})";
    QCOMPARE(frame.size(), 5000);
    _server->send(frame);
    // The first 1800 characters are kept, followed by the full length of the frame.
    const QString expected = "🔌 raw ← " + frame.left(1800) + "…(5000 chars)";
    QTRY_VERIFY(_log->hasLine(expected));
}

void TestReverbPrivateChannel::failedAuthorizationEndsSocketAndReconnects_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Lines that must appear in the log; others may appear beside them.
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("answer without auth")
        << 200 << QByteArray(R"({"token":"x"})")
        << QStringList{R"(🔌 broadcasting/auth missing auth field · status=200 · data={"token":"x"})",
                       "🔌 stream end · auth_failed · channel=" + kChannel + " · broadcasting auth missing"};
    // An empty signature counts the same as an absent one, even with status 200.
    QTest::newRow("empty auth")
        << 200 << QByteArray(R"({"auth":""})")
        << QStringList{R"(🔌 broadcasting/auth missing auth field · status=200 · data={"auth":""})"};
    QTest::newRow("server error")
        << 500 << QByteArray(R"({"message":"boom"})")
        << QStringList{"🔌 broadcasting/auth failed · status=500 · path=/api/broadcasting/auth",
                       R"(↳ {"message":"boom"})"};
}

void TestReverbPrivateChannel::failedAuthorizationEndsSocketAndReconnects() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, lines);
    // Replaces the granting reply registered in init().
    _http->on("POST", "/api/broadcasting/auth", LoopbackHttpServer::Reply{status, body});
    connectChannel(initWithKey(QStringLiteral("app-key")));

    // A second connection proves that the channel gave up the first socket and tried again.
    QTRY_VERIFY(_server->peerCount() >= 2);
    for (const QString &line : lines) {
        QVERIFY2(_log->hasLine(line), qPrintable(line));
    }
    // A failure's reconnect is scheduled once its socket has closed, a moment after its log line.
    QTRY_COMPARE(_log->count("🔌 stream end · auth_failed · channel=" + kChannel),
                 _log->count("🔌 reconnect scheduled"));
    // Looks at the first schedule alone, since later failures raise the attempt number and the
    // delay.
    QCOMPARE(_log->linesStartingWith("🔌 reconnect scheduled").value(0),
             "🔌 reconnect scheduled in 1000ms · attempt=1 · channel=" + kChannel);
    QCOMPARE(_server->peer(0).received, QStringList()); // never subscribed
    QCOMPARE(*_subscriptions, 0);
}

void TestReverbPrivateChannel::backoffDoublesToThirtySecondsAndResetsOnSubscription() {
    const quint16 port = closedPort();
    useServer(QStringLiteral("127.0.0.1"), port);
    // At 1/500 of real time, the 30 s delays become 60 ms: short enough for ten attempts, long
    // enough to measure.
    _channel->setTimeScale(0.002);
    QElapsedTimer clock;
    clock.start();
    connectChannel(initWithKey(QStringLiteral("app-key")));
    QTRY_VERIFY_WITH_TIMEOUT(_log->count("🔌 reconnect scheduled") >= 10, 10000);
    const qint64 elapsed = clock.elapsed();

    // Further attempts may have been logged by now, so the list is cut to the ten under test.
    const QStringList scheduled = _log->linesStartingWith("🔌 reconnect scheduled").mid(0, 10);
    // Doubles from one second, and 2 × 16000 = 32000 is capped at 30000, where it stays.
    const QList<int> delays{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(scheduled.at(i), QStringLiteral("🔌 reconnect scheduled in %1ms · attempt=%2 · channel=%3")
                                      .arg(delays.at(i))
                                      .arg(i + 1)
                                      .arg(kChannel));
    }
    // The first nine delays really passed (at 1/500 of real time) before the tenth was scheduled.
    QVERIFY2(elapsed >= 181000 * 0.002 * 0.9, qPrintable(QString::number(elapsed)));
    QVERIFY(_log->count("🔌 WebSocket connect failed · channel=" + kChannel) >= 10);

    // The server comes up: the next attempt subscribes, and that resets the backoff.
    ScriptedRealtimeServer server;
    // Takes over the port that was closed until now, so the channel's next attempt reaches a
    // server without being reconfigured.
    QVERIFY(server.listen(port));
    QTRY_COMPARE(*_subscriptions, 1);
    // Clears the failed attempts away, so that the first lines found below belong to the
    // disconnect that follows.
    _log->clear();
    // An ordinary close by the server: the stream ends as stream_done with no reason appended,
    // unlike an oversized message.
    server.last().socket->close();
    QTRY_VERIFY(_log->count("🔌 reconnect scheduled") >= 1);
    QCOMPARE(_log->linesStartingWith("🔌 stream end · ").value(0),
             "🔌 stream end · stream_done · channel=" + kChannel);
    // Back to attempt 1 and one second, although the last delays had reached the cap.
    QCOMPARE(_log->linesStartingWith("🔌 reconnect scheduled").value(0),
             "🔌 reconnect scheduled in 1000ms · attempt=1 · channel=" + kChannel);
    QTRY_COMPARE(*_subscriptions, 2);
    // The server is local to this test and dies before cleanup() runs, so the channel is ended
    // while it still exists.
    runTask(_channel->dispose());
}

void TestReverbPrivateChannel::foregroundReconnectResubscribes() {
    connectAndSubscribe();
    // The scripted server may delete the old socket. A QPointer turns null then, and the check
    // below accepts either a null or an unconnected socket.
    QPointer<QWebSocket> first = _server->peer(0).socket;
    _channel->reconnectAfterForeground();
    QTRY_COMPARE(*_subscriptions, 2);
    QCOMPARE(_server->peerCount(), 2);
    QTRY_VERIFY(!first || first->state() == QAbstractSocket::UnconnectedState);
    QVERIFY(_log->hasLine("🔌 reconnectAfterForeground · channel=" + kChannel));
    QVERIFY(_log->hasLine("🔌 softReconnect · tearing down then attach"));
    // A deliberate reconnect tears down and attaches at once. It uses no backoff delay and does
    // not count as a broken stream.
    QCOMPARE(_log->count("🔌 reconnect scheduled"), 0);
    QCOMPARE(_log->count("🔌 stream end"), 0);
}

void TestReverbPrivateChannel::nothingIsHandledAfterDispose() {
    connectAndSubscribe();
    // The frame is on its way when the channel is disposed.
    _server->sendToChannel(QStringLiteral("Late"), QJsonValue(1));
    // Called before the event loop runs again, so the client has not read the frame yet. It can
    // arrive only while the channel is being disposed of or afterwards.
    auto disposing = _channel->dispose();
    runTask(std::move(disposing));
    // A disposed channel must stay down, so the foreground call has to be ignored.
    _channel->reconnectAfterForeground();
    QTest::qWait(200); // far beyond every (scaled) delay of the channel
    QCOMPARE(_events, (QList<QPair<QString, QJsonValue>>()));
    QCOMPARE(_log->count("🔌 event · "), 0);
    QCOMPARE(_log->count("🔌 raw ← " + QStringLiteral(R"({"event":"Late")")), 0);
    QCOMPARE(_log->count("🔌 reconnect"), 0);
    QCOMPARE(_server->peerCount(), 1);
    QVERIFY(_log->hasLine("🔌 dispose · channel=" + kChannel));
}

void TestReverbPrivateChannel::unansweredHandshakeTimesOut() {
    QTcpServer silent; // accepts the connection, never answers the upgrade request
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    useServer(QStringLiteral("127.0.0.1"), silent.serverPort());
    connectChannel(initWithKey(QStringLiteral("app-key")));
    // Two schedules show that a timeout leads to a retry and that the retry times out too. The
    // limit is 30 ms here.
    QTRY_VERIFY(_log->count("🔌 reconnect scheduled") >= 2);
    QVERIFY(_log->count("🔌 WebSocket connect failed · channel=" + kChannel + " · handshake timed out") >= 2);
}

void TestReverbPrivateChannel::disposeAbortsPendingHandshake() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    useServer(QStringLiteral("127.0.0.1"), silent.serverPort());
    _channel->setTimeScale(1.0); // the handshake would wait 30 s
    // The task is kept instead of being run to its end, because connect() waits for the handshake
    // that never completes. No subscription callback is passed, as none can be reached.
    auto connecting = _channel->connect(
        initWithKey(QStringLiteral("app-key")), [](auto &&...) {}, kChannel);
    // The connection has arrived but gets no answer, so the client is now in the middle of its
    // handshake.
    QTRY_VERIFY(silent.hasPendingConnections());
    // Two seconds are far below the 30 s the handshake would take, so finishing in time proves
    // that it was aborted. The connect task must come to an end as well, not just the disposal.
    runTask(_channel->dispose(), 2s);
    runTask(std::move(connecting), 2s);
    QTest::qWait(100);
    QCOMPARE(_log->count("🔌 reconnect scheduled"), 0);
    QCOMPARE(_log->count("🔌 WebSocket transport open"), 0);
}

void TestReverbPrivateChannel::destroyedWhileAuthorizing() {
    _http->on("POST", "/api/broadcasting/auth",
              LoopbackHttpServer::Reply{200, R"({"auth":"a:b"})", "application/json", 200});
    connectChannel(initWithKey(QStringLiteral("app-key")));
    // The request has reached the server, which puts the channel between the greeting and its
    // subscribe frame.
    QTRY_COMPARE(_http->requestsTo("/api/broadcasting/auth").size(), 1);
    _channel.reset(); // without dispose: every pending continuation must notice
    QTest::qWait(400);
    // No subscribe frame was sent, whatever became of the authorization.
    QCOMPARE(_server->peer(0).received, QStringList());
    QTRY_VERIFY(!_server->peer(0).socket ||
                _server->peer(0).socket->state() == QAbstractSocket::UnconnectedState);
}

void TestReverbPrivateChannel::pingsAfterServerActivityTimeout_data() {
    QTest::addColumn<QJsonValue>("activityTimeout");
    QTest::addColumn<int>("expectedSeconds");
    QTest::newRow("server's 30 s") << QJsonValue(30) << 30;
    QTest::newRow("absent: 120 s") << QJsonValue(QJsonValue::Undefined) << 120;
    QTest::newRow("at most 120 s") << QJsonValue(600) << 120;
    // A number too large for an integer must be capped without being converted first into some
    // arbitrary value.
    QTest::newRow("beyond any integer: 120 s") << QJsonValue(7.7e71) << 120;
}

void TestReverbPrivateChannel::pingsAfterServerActivityTimeout() {
    QFETCH(QJsonValue, activityTimeout);
    QFETCH(int, expectedSeconds);
    // Makes 30 s last 600 ms and 120 s last 2400 ms.
    constexpr double scale = 0.02;
    QJsonObject data{{"socket_id", "1.2"}};
    if (!activityTimeout.isUndefined()) {
        data.insert("activity_timeout", activityTimeout);
    }
    _server->greeting = ScriptedRealtimeServer::established(QString::fromUtf8(QJsonDocument(data).toJson()));
    // With its pings answered the channel stays up, which the second round below depends on.
    _server->answerPings = true;
    _channel->setTimeScale(scale);
    connectAndSubscribe();
    QElapsedTimer silence; // the subscription confirmation was the server's last frame
    silence.start();

    const QString ping = R"({"event":"pusher:ping","data":{}})";
    QTRY_VERIFY_WITH_TIMEOUT(_server->last().received.contains(ping), 5000);
    const double expectedMs = expectedSeconds * 1000 * scale;
    // The windows do not overlap: 540 to 2100 ms for 30 s and 2160 to 3900 ms for 120 s. A channel
    // using the wrong timeout cannot pass by chance.
    QVERIFY2(silence.elapsed() >= expectedMs * 0.9 && silence.elapsed() <= expectedMs + 1500,
             qPrintable(QString::number(silence.elapsed())));
    QVERIFY(_log->hasLine(
        QStringLiteral("🔌 no frame for %1s · pusher:ping · channel=%2").arg(expectedSeconds).arg(kChannel)));

    // Answered pings keep the socket: a second round passes without a reconnect.
    QTRY_VERIFY_WITH_TIMEOUT(_server->last().received.count(ping) >= 2, 8000);
    QCOMPARE(_server->peerCount(), 1);
    QCOMPARE(_log->count("🔌 stream end"), 0);
}

void TestReverbPrivateChannel::missingPongEndsSocketAndReconnects() {
    _server->greeting =
        ScriptedRealtimeServer::established(QStringLiteral(R"({"socket_id":"1.2","activity_timeout":30})"));
    // Both the silence before the ping and the wait for the pong shrink from 30 s to 300 ms.
    _channel->setTimeScale(0.01);
    connectAndSubscribe();
    QTRY_VERIFY(_server->peer(0).received.contains(R"({"event":"pusher:ping","data":{}})"));
    // No answer: after 30 s (scaled) the socket counts as dead; the channel reconnects and
    // subscribes again, which runs onPrivateSubscribed again.
    QTRY_VERIFY(_log->hasLine("🔌 stream end · pong_timeout · channel=" + kChannel));
    QTRY_COMPARE(*_subscriptions, 2);
    QCOMPARE(_server->peerCount(), 2);
    // A lost pong goes through the ordinary backoff, starting from the first step because the
    // subscription had reset it.
    QVERIFY(_log->hasLine("🔌 reconnect scheduled in 1000ms · attempt=1 · channel=" + kChannel));
    QTRY_VERIFY(!_server->peer(0).socket ||
                _server->peer(0).socket->state() == QAbstractSocket::UnconnectedState);
}

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and timers
// need without a display. The moc include below is required because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestReverbPrivateChannel)
#include "test_reverb_private_channel.moc"
