/*
 * Runs a local development server with two HTTP listeners, one for the public API and audio files
 * and one for admin commands that inject faults, and a realtime channel that is either its own
 * server or an external publisher. start() loads or seeds the state, sets up realtime, builds the
 * API service and only then opens the HTTP ports. A public request passes from onRequest, which
 * may refuse, stall or delay it, to answer, which calls route and sends the reply whole, cut or
 * throttled. The admin routes change the same _faults, _options.config and store that this path
 * reads, so a change takes effect without a restart.
 */
#include "dev_server.h"

#include "demo_seed.h"
#include "pusher_http_publisher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

namespace devserver {

// One public request on its way to an answer. It is held by shared_ptr because a latency timer,
// the stalled list or a throttle timer may outlive the handler that received it. The QPointer
// turns null when the socket is destroyed, which is how later steps notice that the client has
// gone. The clock starts on arrival, so logged times include injected latency.
struct DevServer::Pending {
    Request request;
    std::shared_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    QElapsedTimer clock;
};

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    // Methods outside the list share one name. No admin route is registered under it, as those use
    // only GET and POST.
    default:
        return "OTHER";
    }
}

// Copies what the handlers need into a value of our own, since the incoming object belongs to the
// HTTP server and an answer may be made long after the handler has returned.
Request copyRequest(const QHttpServerRequest &incoming, const QString &fallbackOrigin) {
    Request request;
    request.method = methodName(incoming.method());
    request.path = incoming.url().path();
    request.query = incoming.query();
    request.headers = incoming.headers();
    request.body = incoming.body();
    request.remoteAddress = incoming.remoteAddress();
    // Absolute URLs in answers use the host the client asked for, so they work from wherever
    // the client reached us; anything odd in the header falls back to our own address.
    static const QRegularExpression hostShape(
        QStringLiteral(R"(^[A-Za-z0-9.\-]+(:\d{1,5})?$|^\[[0-9A-Fa-f:.]+\](:\d{1,5})?$)"));
    const QString host = QString::fromLatin1(request.header("Host"));
    request.origin = hostShape.match(host).hasMatch() ? QStringLiteral("http://") + host : fallbackOrigin;
    return request;
}

// Separate from writeReply because cut and throttled answers send the head first and the body in
// their own way.
void writeHead(QHttpServerResponder &responder, const Reply &reply) {
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    for (const auto &[name, value] : reply.headers) {
        responder.writeHeader(name, value);
    }
    // Always the full body size, even when the caller then sends less. A cut answer relies on
    // this: the client can tell that bytes are missing.
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
}

void writeReply(QHttpServerResponder &responder, const Reply &reply) {
    writeHead(responder, reply);
    responder.writeBody(reply.body);
}

// A throttled body goes out one chunk per tick of a timer, so the server answers other requests
// in between.
constexpr int kThrottleTickMs = 100;
// How long a cut audio body waits before its connection closes.
constexpr int kCutPauseMs = 200;

// The wildcard address is good for listening but not for a URL, so it is shown as loopback. An
// IPv6 address gets brackets, as in "[::1]", because its colons would otherwise run into the port.
QString hostText(const QHostAddress &address) {
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4) {
        return QStringLiteral("127.0.0.1");
    }
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]").arg(address.toString())
               : address.toString();
}

// A body that is missing, is not valid JSON or is not an object yields an empty object, so an
// admin action then runs with its defaults instead of failing.
QJsonObject bodyObject(const Request &request) {
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// The members are filled from _options, not from the parameter, which has been moved from by then.
// _initialConfig keeps the starting values, because the config route edits _options.config in
// place and a reset needs them back.
DevServer::DevServer(DevServerOptions options, QObject *parent)
    : QObject(parent)
    , _options(std::move(options))
    , _faults(_options.faults)
    , _initialConfig(_options.config) {
    _store = std::make_unique<StateStore>(QDir(_options.dataDir).filePath(QStringLiteral("state.json")));
    // Must be settled before AudioStorage takes the folder. loadOrSeed and resetState later read
    // the same option, so the seeded files land where the storage looks for them.
    if (_options.assetDir.isEmpty()) {
        _options.assetDir = QDir(_options.dataDir).filePath(QStringLiteral("assets"));
    }
    _storage = std::make_unique<AudioStorage>(*_store, _faults, _options.assetDir,
                                              QDir(_options.dataDir).filePath(QStringLiteral("uploads")));
    _http.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        onRequest(request, std::move(responder));
    });
    _admin.setMissingHandler([this](const QHttpServerRequest &incoming, QHttpServerResponder &&responder) {
        const Request request = copyRequest(incoming, QString());
        // The peer address is checked here as well as by listening on LocalHost in start(). Other
        // peers get the forbidden reply without reaching a route.
        const Reply reply =
            incoming.remoteAddress().isLoopback() ? _adminRouter.dispatch(request) : forbidden();
        writeReply(responder, reply);
        qInfo("%s %d %s %s (admin)",
              qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), reply.status,
              request.method.constData(), qPrintable(request.path));
    });
    addAdminRoutes();
}

// Requests still stalled would never be answered, so their connections are aborted before the
// store is flushed.
DevServer::~DevServer() {
    releaseStalled();
    _store->flush();
}

// Uses the port that listen() returned, so the result is only meaningful once start() has opened
// the HTTP port.
QString DevServer::origin() const {
    return QStringLiteral("http://%1:%2").arg(hostText(_options.host)).arg(_httpPort);
}

// Brings the store to a usable state and makes sure the audio exists. The data folder comes first,
// because the state file and, by default, the assets live under it. Returns false with a reason
// only when the folder or an audio file cannot be made; an unreadable state file leads to a new
// seed instead.
bool DevServer::loadOrSeed(QString *error) {
    if (!QDir().mkpath(_options.dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(_options.dataDir);
        return false;
    }
    // Removing the file makes the load below fail, which leads into the seeding branch. The
    // uploads go too, since they belong to the state being thrown away.
    if (_options.reset) {
        QFile::remove(_store->filePath());
        QDir(_storage->uploadDir()).removeRecursively();
    }
    QString reason;
    if (!_store->load(&reason)) {
        // A first run has no file and needs no warning. Only a file that is there but could not be
        // loaded is reported before its content is replaced.
        if (QFile::exists(_store->filePath())) {
            qWarning("⚠️ %s is unreadable (%s): seeding a fresh demo venue",
                     qPrintable(_store->filePath()), qPrintable(reason));
        }
        qInfo("🌱 seeding the demo venue in %s", qPrintable(_options.dataDir));
        _store->replace(seedDemoState(!findEncoder().isEmpty(), _options.trackSeconds));
    }
    // Applied to a loaded state as well as a seeded one. The option only switches the restriction
    // on: without it, the locations keep the value they have.
    if (_options.restrictManage) {
        for (Location &location : _store->state().locations) {
            location.restrictManage = true;
        }
        _store->changed();
    }
    qInfo("🎼 checking the demo audio in %s", qPrintable(_options.assetDir));
    return ensureDemoAssets(_store->state(), _options.assetDir, error);
}

// Reseeds while the server is running, so unlike loadOrSeed it treats missing audio as a warning
// and carries on.
void DevServer::resetState() {
    const DevState &old = _store->state();
    DevState fresh = seedDemoState(!findEncoder().isEmpty(), _options.trackSeconds);
    // Keys stay, so connected clients and handed-out URLs keep working.
    fresh.realtimeAppId = old.realtimeAppId;
    // These copies must be made before replace() below, because `old` refers to the state inside
    // the store.
    fresh.realtimeKey = old.realtimeKey;
    fresh.realtimeSecret = old.realtimeSecret;
    fresh.storageSecret = old.storageSecret;
    QDir(_storage->uploadDir()).removeRecursively();
    _store->replace(std::move(fresh));
    QString error;
    if (!ensureDemoAssets(_store->state(), _options.assetDir, &error)) {
        qWarning("⚠️ %s", qPrintable(error));
    }
}

// Order matters here: the state supplies the realtime keys, realtime supplies the broadcaster and
// endpoint, and the API service needs all of these. On failure it returns false with a reason, and
// parts that were already started stay up until the object is destroyed.
bool DevServer::start(QString *error) {
    if (!loadOrSeed(error)) {
        return false;
    }
    const DevState &state = _store->state();
    RealtimeEndpoint endpoint;
    if (_options.pusherUrl.isValid() && !_options.pusherUrl.isEmpty()) {
        _realtimeApp = _options.pusherApp;
        endpoint.host = _options.pusherUrl.host();
        endpoint.scheme = _options.pusherUrl.scheme();
        endpoint.port =
            quint16(_options.pusherUrl.port(endpoint.scheme == QLatin1String("https") ? 443 : 80));
        _externalBroadcaster = std::make_unique<PusherHttpPublisher>(_options.pusherUrl, _realtimeApp);
    } else {
        // The id comes from the state, while key and secret can each be overridden by an option.
        // The result goes to both the realtime server and the API service, so the two agree on the
        // keys.
        _realtimeApp = PusherApp{state.realtimeAppId, state.realtimeKey, state.realtimeSecret};
        if (!_options.realtimeKey.isEmpty()) {
            _realtimeApp.key = _options.realtimeKey;
        }
        if (!_options.realtimeSecret.isEmpty()) {
            _realtimeApp.secret = _options.realtimeSecret;
        }
        _realtimeServer = std::make_unique<PusherServer>(_realtimeApp, _options.timing, _faults);
        if (!_realtimeServer->listen(_options.host, _options.realtimePort)) {
            *error = QStringLiteral("realtime port %1: %2")
                         .arg(_options.realtimePort)
                         .arg(_realtimeServer->errorString());
            return false;
        }
        endpoint.port = _realtimeServer->port();
        endpoint.scheme = QStringLiteral("http");
    }
    // Exactly one of the two pointers is set at this point. The cast gives both branches the
    // common base type that the conditional needs.
    Broadcaster &broadcaster =
        _realtimeServer ? static_cast<Broadcaster &>(*_realtimeServer) : *_externalBroadcaster;
    // Built before the HTTP and admin ports open, because route() and status() use _api without
    // checking it.
    _api = std::make_unique<ApiService>(*_store, *_storage, broadcaster, _options.config, _realtimeApp,
                                        endpoint);

    _httpPort = _http.listen(_options.host, _options.port);
    // listen() returns the port in use, and 0 means failure.
    if (_httpPort == 0) {
        *error = QStringLiteral("HTTP port %1 is not free").arg(_options.port);
        return false;
    }
    _adminPort = _admin.listen(QHostAddress::LocalHost, _options.adminPort);
    if (_adminPort == 0) {
        *error = QStringLiteral("admin port %1 is not free").arg(_options.adminPort);
        return false;
    }
    // Comes last, so whoever waits for this file finds all the ports open and their final numbers
    // inside.
    return _options.readyFile.isEmpty() || writeReadyFile(error);
}

// QSaveFile writes to a temporary file and commit() puts it in place, so a reader never sees half
// the JSON. If an earlier step fails, the chain stops before commit() and an existing file stays
// as it was.
bool DevServer::writeReadyFile(QString *error) const {
    QSaveFile file(_options.readyFile);
    const QJsonObject ready{{"origin", origin()},
                            {"http_port", _httpPort},
                            {"realtime_port", realtimePort()},
                            {"admin_port", _adminPort},
                            {"realtime_key", _realtimeApp.key},
                            {"pid", QCoreApplication::applicationPid()}};
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(ready).toJson()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(_options.readyFile, file.errorString());
        return false;
    }
    return true;
}

QString DevServer::banner() const {
    QString text;
    QTextStream out(&text);
    // Needs at least one location, as first() must not be called on an empty list. The seed
    // provides one.
    const Location &location = _store->state().locations.first();
    out << "Orvanta devserver: the local stand-in for the service\n"
        << "  API        " << origin() << "/api\n"
        << "  Catalogue  " << origin() << "/api/public/app-servers\n";
    if (_realtimeServer) {
        out << "  Realtime   ws://" << hostText(_options.host) << ':' << realtimePort() << "/app/"
            << _realtimeApp.key << "  (Pusher protocol 7)\n";
    } else {
        out << "  Realtime   published to " << _options.pusherUrl.toString() << " (app " << _realtimeApp.id
            << ")\n";
    }
    out << "  Admin      http://127.0.0.1:" << _adminPort << "/admin/status  (loopback only)\n"
        << "  Data       " << QDir(_options.dataDir).absolutePath() << '\n'
        << "Demo logins of \"" << location.name << "\" (as seeded; --reset restores them):\n";
    // These are the seeded logins, not those now in the store, so logins changed since then are
    // not shown. The padding lines up the columns but does not shorten a longer text.
    for (const DemoLogin &login : demoLogins()) {
        out << "  " << login.role.leftJustified(11) << login.login.leftJustified(14) << login.password
            << '\n';
    }
    return text;
}

// ---- the request path --------------------------------------------------------------------------

void DevServer::onRequest(const QHttpServerRequest &incoming, QHttpServerResponder &&responder) {
    auto pending = std::make_shared<Pending>();
    pending->request = copyRequest(incoming, origin());
    pending->socket = responder.socket();
    pending->responder = std::make_shared<QHttpServerResponder>(std::move(responder));
    pending->clock.start();
    const Request &request = pending->request;
    const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));

    // apiDown is tested first, so requests refused while the API is down do not use up a pending
    // drop. The check is needed besides closing the listener, because connections that were
    // already open can still deliver requests.
    if (_faults.apiDown || _faults.takeDrop(request.path)) {
        qInfo("%s — %s %s · %s", qPrintable(time), request.method.constData(), qPrintable(request.path),
              _faults.apiDown ? "refused (API down)" : "dropped");
        // Queued, so the socket is aborted after this handler has returned to the HTTP server and
        // not in the middle of its work.
        QMetaObject::invokeMethod(pending->socket, &QTcpSocket::abort, Qt::QueuedConnection);
        return;
    }
    if (_faults.takeStall(request.path)) {
        qInfo("%s — %s %s · stalled", qPrintable(time), request.method.constData(), qPrintable(request.path));
        // Kept without an answer, with the connection open, until releaseStalled() aborts it. A
        // stalled request never reaches route().
        _stalled.append(pending);
        return;
    }
    if (_faults.latencyMs > 0) {
        // The timer blocks nothing, so other requests go on meanwhile. The lambda's copy of
        // `pending` keeps the responder alive until then.
        QTimer::singleShot(_faults.latencyMs, this, [this, pending] { answer(pending); });
        return;
    }
    answer(pending);
}

Reply DevServer::route(const Request &request) {
    // An injected failure goes before both handlers, so the request it replaces has no effect on
    // the storage or the API.
    if (const auto failure = _faults.takeFailure(request.path)) {
        return *failure;
    }
    if (request.path.startsWith(QLatin1String("/storage/"))) {
        return _storage->serve(request);
    }
    // Compares with "/api" itself and "/api/" so that a path such as "/apix" does not count as an
    // API call.
    if (request.path == QLatin1String("/api") || request.path.startsWith(QLatin1String("/api/"))) {
        return _api->handle(request);
    }
    return notFound();
}

// Routing happens here and not on arrival, so a delayed request sees the state and faults as they
// are after the delay.
void DevServer::answer(const std::shared_ptr<Pending> &pending) {
    if (!pending->socket) {
        return; // the client has gone meanwhile
    }
    const Reply reply = route(pending->request);
    // The cut comes before the throttle. With a cut of 100000, a body of 500000 bytes is announced
    // in full but stops after 100000, while one of 100000 or less goes on to the checks below.
    if (_faults.cutAudioBytes > 0 && reply.contentType.startsWith("audio/") &&
        reply.body.size() > _faults.cutAudioBytes) {
        writeHead(*pending->responder, reply);
        pending->responder->writeBody(reply.body.constData(), _faults.cutAudioBytes);
        // A pause first, as when a network fails: the client has read all there is by the end.
        QTimer::singleShot(kCutPauseMs, pending->socket, &QAbstractSocket::disconnectFromHost);
        logAnswer(*pending, reply.status,
                  QStringLiteral(" · cut after %1 bytes").arg(_faults.cutAudioBytes));
        return;
    }
    // An empty body must not get past this test, since the throttle works with chunks of at least
    // one byte.
    if (_faults.throttleAudioBytesPerSecond > 0 && reply.contentType.startsWith("audio/") &&
        !reply.body.isEmpty()) {
        sendThrottled(pending, reply);
        return;
    }
    writeReply(*pending->responder, reply);
    logAnswer(*pending, reply.status, QString());
}

void DevServer::logAnswer(const Pending &pending, int status, const QString &note) const {
    // Paths only: the query of an audio URL holds its signature.
    qInfo("%s %d %s %s · %lld ms%s",
          qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), status,
          pending.request.method.constData(), qPrintable(pending.request.path), pending.clock.elapsed(),
          qPrintable(note));
}

// Sends the head at once and the body in steps. The timer belongs to the server and deletes itself
// through one of two ends: the whole body is sent or the client has gone. The log line is written
// only then, so its time covers the whole transfer.
void DevServer::sendThrottled(const std::shared_ptr<Pending> &pending, const Reply &reply) {
    writeHead(*pending->responder, reply);
    auto *timer = new QTimer(this);
    timer->setInterval(kThrottleTickMs);
    // Shared, because connect() stores a copy of the lambda while the first call below uses the
    // local one. With a counter in each copy, the first chunk would go out twice.
    const auto sent = std::make_shared<qint64>(0);
    const auto tick = [this, timer, pending, sent, body = reply.body, status = reply.status] {
        if (!pending->socket || pending->socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            timer->deleteLater();
            logAnswer(*pending, status,
                      QStringLiteral(" · throttled, client gone after %1 bytes").arg(*sent));
            return;
        }
        // Off (0) sends the rest at once.
        const qint64 rate = _faults.throttleAudioBytesPerSecond;
        const qint64 left = body.size() - *sent;
        // At 64000 bytes per second a tick of 100 ms sends 6400 bytes. At 5 the division gives 0,
        // which the lower bound lifts to 1 so the transfer still ends. `left` is at least 1 here,
        // because the timer stops as soon as all is sent. The rate is read on each tick, so an
        // admin change also affects transfers under way.
        const qint64 chunk = rate > 0 ? std::clamp<qint64>(rate * kThrottleTickMs / 1000, 1, left) : left;
        pending->responder->writeBody(body.constData() + *sent, chunk);
        *sent += chunk;
        if (*sent == body.size()) {
            timer->stop();
            // deleteLater and not delete, because this code may be running from the timer's own
            // signal.
            timer->deleteLater();
            logAnswer(*pending, status, QStringLiteral(" · throttled"));
        }
    };
    connect(timer, &QTimer::timeout, this, tick);
    timer->start();
    // The first chunk does not wait for a tick. A body that fits into it is finished here, and the
    // timer never fires.
    tick();
}

// Ends the waiting requests by aborting their connections; they get no answer. Clients that gave
// up earlier have a null socket and are skipped.
void DevServer::releaseStalled() {
    for (const auto &pending : std::as_const(_stalled)) {
        if (pending->socket) {
            pending->socket->abort();
        }
    }
    _stalled.clear();
}

void DevServer::setApiDown(bool down) {
    _faults.apiDown = down;
    // Closing a server only stops new connections, and the flag set above handles the open ones.
    // Coming back up uses the same port number, so known URLs stay valid. A server that is still
    // listening is left alone, which makes repeated calls harmless.
    for (QTcpServer *server : _http.servers()) {
        if (down) {
            server->close();
        } else if (!server->isListening() && !server->listen(_options.host, _httpPort)) {
            qWarning("⚠️ cannot listen again on %d: %s", _httpPort, qPrintable(server->errorString()));
        }
    }
}

// ---- admin routes ------------------------------------------------------------------------------

QJsonObject DevServer::status() const {
    return QJsonObject{{"origin", origin()},
                       {"faults", _faults.toJson()},
                       {"stalled_requests", int(_stalled.size())},
                       {"realtime_connections", _realtimeServer ? _realtimeServer->connectionCount() : 0},
                       {"queued_commands", int(_store->state().commands.size())},
                       {"acknowledged_commands", _api->acknowledgedCommands()},
                       {"config", _options.config.toJson()}};
}

void DevServer::addAdminRoutes() {
    // Puts the "/admin" prefix before the path and hands the action the parsed JSON body. The list
    // of numbers from the router is not needed by these routes.
    const auto add = [this](const QByteArray &method, const QString &path,
                            std::function<Reply(const QJsonObject &)> action) {
        _adminRouter.add(method, QStringLiteral("/admin") + path,
                         [action = std::move(action)](const Request &request, const QList<qint64> &) {
                             return action(bodyObject(request));
                         });
    };
    // Each action ends with this, so the caller gets the status as it is after the change.
    const auto done = [this] { return Reply::json(status()); };

    add("GET", "/status", [done](const QJsonObject &) { return done(); });
    add("POST", "/faults/fail", [this, done](const QJsonObject &body) {
        const QJsonValue answer = body.value("body");
        // A string is sent as it stands, so a test can also inject text that is not JSON. An
        // object is sent as compact JSON, and anything else, arrays included, gives the default
        // message.
        const QByteArray bytes = answer.isString() ? answer.toString().toUtf8()
                                 : answer.isObject()
                                     ? QJsonDocument(answer.toObject()).toJson(QJsonDocument::Compact)
                                     : QByteArray(R"({"message":"Injected failure."})");
        _faults.failNext(body.value("path").toString("/"), body.value("count").toInt(1),
                         body.value("status").toInt(500), bytes);
        return done();
    });
    add("POST", "/faults/stall", [this, done](const QJsonObject &body) {
        _faults.stallNext(body.value("path").toString("/"), body.value("count").toInt(1));
        return done();
    });
    add("POST", "/faults/drop", [this, done](const QJsonObject &body) {
        _faults.dropNext(body.value("path").toString("/"), body.value("count").toInt(1));
        return done();
    });
    add("POST", "/faults/latency", [this, done](const QJsonObject &body) {
        // A missing or negative value becomes 0, which switches the delay off.
        _faults.latencyMs = std::max(0, body.value("ms").toInt());
        return done();
    });
    add("POST", "/faults/clear", [this, done](const QJsonObject &) {
        setApiDown(false);
        _faults.clear();
        releaseStalled();
        return done();
    });
    add("POST", "/api/down", [this, done](const QJsonObject &) {
        setApiDown(true);
        return done();
    });
    add("POST", "/api/up", [this, done](const QJsonObject &) {
        setApiDown(false);
        return done();
    });
    add("POST", "/realtime/drop", [this, done](const QJsonObject &body) {
        // With `every_seconds`, again and again until cleared.
        _faults.realtimeDropEverySeconds = std::max(0, body.value("every_seconds").toInt());
        if (_realtimeServer) {
            _realtimeServer->drop(body.value("channel").toString());
        }
        return done();
    });
    add("POST", "/realtime/pings", [this, done](const QJsonObject &body) {
        // Without the field, pings are answered again.
        _faults.answerPings = body.value("answer").toBool(true);
        return done();
    });
    add("POST", "/audio/truncate", [this, done](const QJsonObject &body) {
        _faults.truncateAudioBytes = std::max<qint64>(0, body.value("bytes").toInteger());
        return done();
    });
    add("POST", "/audio/cut", [this, done](const QJsonObject &body) {
        _faults.cutAudioBytes = std::max<qint64>(0, body.value("bytes").toInteger());
        return done();
    });
    add("POST", "/audio/spoil", [this, done](const QJsonObject &body) {
        const QString mode = body.value("mode").toString();
        // An unknown or missing mode selects None, so an empty body turns spoiling off.
        _faults.spoiledAudio = mode == QLatin1String("empty")     ? Faults::SpoiledAudio::Empty
                               : mode == QLatin1String("garbage") ? Faults::SpoiledAudio::Garbage
                                                                  : Faults::SpoiledAudio::None;
        return done();
    });
    add("POST", "/audio/throttle", [this, done](const QJsonObject &body) {
        _faults.throttleAudioBytesPerSecond = std::max<qint64>(0, body.value("bytes_per_second").toInteger());
        return done();
    });
    add("POST", "/audio/redirects", [this, done](const QJsonObject &body) {
        // With 80 hops asked for, 50 are set; a negative number gives 0.
        _faults.audioRedirectHops = std::clamp(body.value("hops").toInt(), 0, 50);
        return done();
    });
    add("POST", "/location", [this, done](const QJsonObject &body) {
        for (Location &location : _store->state().locations) {
            // The present value is the default, so a field that is left out stays unchanged. The
            // change applies to all locations.
            location.restrictManage = body.value("restrict_manage").toBool(location.restrictManage);
            location.isActive = body.value("is_active").toBool(location.isActive);
        }
        // The locations were edited in place through a reference, so the store has to be told.
        _store->changed();
        return done();
    });
    add("POST", "/config", [this, done](const QJsonObject &body) {
        ServiceConfig &c = _options.config;
        // Pairs each JSON key with a pointer to the member it sets, so a new setting that is to be
        // changeable here needs a row. A key that is absent or not a whole number keeps the
        // present value.
        const QList<QPair<const char *, int *>> fields{
            {"heartbeat_interval_seconds", &c.heartbeatIntervalSeconds},
            {"player_state_push_interval_seconds", &c.playerStatePushIntervalSeconds},
            {"player_online_green_seconds", &c.playerOnlineGreenSeconds},
            {"player_online_yellow_seconds", &c.playerOnlineYellowSeconds},
            {"signed_url_ttl_minutes", &c.signedUrlTtlMinutes},
            {"same_track_cooldown_minutes", &c.sameTrackCooldownMinutes},
            {"player_sync_poll_seconds", &c.playerSyncPollSeconds},
            {"controller_state_poll_seconds", &c.controllerStatePollSeconds},
            {"player_command_ttl_seconds", &c.playerCommandTtlSeconds}};
        for (const auto &[key, field] : fields) {
            *field = body.value(QLatin1String(key)).toInt(*field);
        }
        return done();
    });
    // Clears the injected faults and ends stalled requests before the state is replaced, so the
    // fresh venue starts with the API listening and the starting config.
    add("POST", "/reset", [this, done](const QJsonObject &) {
        setApiDown(false);
        _faults.clear();
        releaseStalled();
        _options.config = _initialConfig;
        resetState();
        return done();
    });
}

} // namespace devserver
