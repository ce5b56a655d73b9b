/*
 * Runs the devserver as a child process and talks to it over HTTP and WebSocket. A start waits for
 * the JSON ready file the server writes, and the origin, key and ports are then read from that
 * document, so the accessors and admin requests depend on a successful start. Server output
 * gathers in one buffer across reads. The probe fills its frame list from socket signals, and its
 * waits turn the event loop so that those signals can arrive.
 */
#include "devserver_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <qcoro/qcoronetworkreply.h>

#include <csignal>
#include <sys/prctl.h>

QString devServerAssetsDir() {
    return QStringLiteral(ORVANTA_DEVSERVER_ASSETS);
}

// The secret is 64 random bits as hex text without leading zeros (255 would give "ff"). It is
// drawn once per object, so a restarted server gets the same one.
DevServerProcess::DevServerProcess(QStringList extraArguments)
    : _extraArguments(std::move(extraArguments))
    , _secret(QByteArray::number(QRandomGenerator::system()->generate64(), 16)) {
    // Standard error joins standard output, so one readAll() collects both.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    // The server goes with the test, even when the test is killed or crashes.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

DevServerProcess::~DevServerProcess() {
    stop();
}

bool DevServerProcess::stop() {
    // Nothing to stop counts as success, so the destructor can follow an earlier stop() or kill().
    if (_process.state() == QProcess::NotRunning) {
        return true;
    }
    _process.terminate();
    if (!_process.waitForFinished(10000)) {
        _process.kill();
        _process.waitForFinished(5000);
        return false;
    }
    // Ending by an unhandled signal is not a NormalExit, so the server has to handle SIGTERM and
    // return 0 to count as clean.
    return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
}

QString DevServerProcess::output() {
    // readAll() hands over only what came since the last read. The bytes are kept and decoded
    // together, so a UTF-8 character split between two reads still comes out whole.
    _output += _process.readAll();
    return QString::fromUtf8(_output);
}

void DevServerProcess::kill() {
    if (_process.state() == QProcess::NotRunning) {
        return;
    }
    _process.kill();
    _process.waitForFinished(5000);
    _output += _process.readAll();
}

bool DevServerProcess::start(QString *error) {
    const QString readyFile = _dir.filePath(QStringLiteral("ready.json"));
    // A ready file left by an earlier start would end the wait below at once, with the old
    // contents.
    QFile::remove(readyFile);
    // 0 picks a free port the first time; a restart takes the same one again.
    const auto port = [this](const char *key) { return QString::number(_ready.value(key).toInt()); };
    QStringList arguments{"--data-dir",
                          dataDir(),
                          "--assets-dir",
                          devServerAssetsDir(),
                          "--port",
                          port("http_port"),
                          "--realtime-port",
                          port("realtime_port"),
                          "--admin-port",
                          port("admin_port"),
                          "--ready-file",
                          readyFile,
                          "--realtime-secret",
                          QString::fromLatin1(_secret)};
    _process.start(QStringLiteral(ORVANTA_DEVSERVER_PATH), arguments + _extraArguments);
    // The first start in a build folder makes the demo audio, which takes a while. The event
    // loop turns meanwhile, so whatever else the test watches keeps being served.
    const bool settled = QTest::qWaitFor(
        [&] {
            _output += _process.readAll();
            // An early exit ends the wait too, so a server that fails at startup is reported
            // without sitting out the 180 seconds.
            return QFile::exists(readyFile) || _process.state() == QProcess::NotRunning;
        },
        180000);
    // After a timeout the process may still be running; stop() or the destructor ends it.
    if (!settled || !QFile::exists(readyFile)) {
        *error = QStringLiteral("the devserver did not start:\n%1").arg(output());
        return false;
    }
    QFile file(readyFile);
    file.open(QIODevice::ReadOnly);
    _ready = QJsonDocument::fromJson(file.readAll()).object();
    return true;
}

QString DevServerProcess::origin() const {
    return _ready.value("origin").toString();
}
quint16 DevServerProcess::realtimePort() const {
    return quint16(_ready.value("realtime_port").toInt());
}
QString DevServerProcess::realtimeKey() const {
    return _ready.value("realtime_key").toString();
}

// Leaving out the body posts "{}", since the default is an empty object; only std::nullopt makes a
// GET.
QCoro::Task<QJsonObject> DevServerProcess::admin(QString path, std::optional<QJsonObject> body) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_ready.value("admin_port").toInt()).arg(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Named, not temporaries: g++ 12 destroys temporaries of a co_await expression twice.
    const QByteArray method = body ? "POST" : "GET";
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray();
    const RawReply reply = co_await fetchRaw(_network, request, method, payload);
    // A request that got no HTTP answer has status 0 and throws here as well.
    if (reply.status != 200) {
        throw std::runtime_error(
            QStringLiteral("admin %1 answered %2").arg(path).arg(reply.status).toStdString());
    }
    co_return QJsonDocument::fromJson(reply.body).object();
}

QByteArray RawReply::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

// The request, method and body are taken by value so that they live in the coroutine while it is
// suspended. The network manager is a reference and must outlive the task.
QCoro::Task<RawReply> fetchRaw(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method,
                               QByteArray body) {
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    co_await reply;
    RawReply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->isOpen() ? reply->readAll() : QByteArray();
    result.headers = reply->rawHeaderPairs();
    // HTTP error statuses such as 404 also set an error, so status, body and error text can all be
    // filled.
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    }
    reply->deleteLater();
    co_return result;
}

QString establishedSocketId(const QJsonObject &frame) {
    if (frame.value("event").toString() != QLatin1String("pusher:connection_established")) {
        return QString();
    }
    // The data field is itself JSON text, hence the second parse: "{\"socket_id\":\"1.2\"}" gives
    // 1.2.
    return QJsonDocument::fromJson(frame.value("data").toString().toUtf8())
        .object()
        .value("socket_id")
        .toString();
}

QString pusherSubscribeFrame(const QString &channel, const QString &auth) {
    const QJsonObject frame{{"event", "pusher:subscribe"},
                            {"data", QJsonObject{{"channel", channel}, {"auth", auth}}}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

PusherProbe::PusherProbe(const QUrl &url) {
    // Handlers are connected before the socket opens, so the first frame is recorded. Text that is
    // not a JSON object is stored as an empty object and still counts towards `skip`.
    connect(&_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        _frames.append(frame);
        if (const QString socketId = establishedSocketId(frame); !socketId.isEmpty()) {
            _socketId = socketId;
        }
    });
    connect(&_socket, &QWebSocket::disconnected, this, [this] {
        _closed = true;
        _closeCode = int(_socket.closeCode());
    });
    _socket.open(url);
}

bool PusherProbe::waitEstablished(int timeoutMs) {
    return QTest::qWaitFor([this] { return !_socketId.isEmpty(); }, timeoutMs);
}

std::optional<QJsonObject> PusherProbe::waitForEvent(const QString &event, int timeoutMs, qsizetype skip) {
    std::optional<QJsonObject> found;
    [[maybe_unused]] const bool arrived = QTest::qWaitFor(
        [&] {
            // With frames A, B, A and a skip of 1, a search for A finds index 2. Passing
            // frames().size() taken before an action ignores everything received earlier.
            for (qsizetype i = skip; i < _frames.size(); ++i) {
                if (_frames[i].value("event").toString() == event) {
                    found = _frames[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

bool PusherProbe::waitClosed(int timeoutMs) {
    return QTest::qWaitFor([this] { return _closed; }, timeoutMs);
}

void PusherProbe::send(const QJsonObject &frame) {
    _socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void PusherProbe::subscribe(const QString &channel, const QString &auth) {
    _socket.sendTextMessage(pusherSubscribeFrame(channel, auth));
}
