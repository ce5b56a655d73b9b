/*
 * Accepts WebSocket clients that speak the Pusher protocol, tracks their channels and passes
 * published events on to subscribers. Two maps hold the state and must agree: _connections gives
 * each socket its id, timing and channels, and _subscribers gives each channel its sockets. A
 * client enters in onNewConnection(), changes channels through onTextMessage(), and leaves through
 * forget(), which clears both maps. A timer calls checkLiveness() to ping quiet clients and close
 * those that stay silent.
 */
#include "pusher_server.h"

#include "crypto.h"
#include "faults.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

namespace devserver {

namespace {

// Codes from 4000 to 4999 are free for applications in WebSocket. Pusher clients read 4000-4099 as
// "do not reconnect" and 4200-4299 as "reconnect at once", so a wrong key or protocol stops a
// client while a missed pong lets it return.
constexpr int kCloseUnknownApp = 4001;
constexpr int kCloseUnsupportedProtocol = 4007;
constexpr int kClosePongTimeout = 4201;

// Two random numbers below 1000000000 joined by a dot, the shape Pusher clients expect. The id is
// also part of the text signed for private channels.
QString newSocketId() {
    auto *random = QRandomGenerator::system();
    return QStringLiteral("%1.%2").arg(random->bounded(1000000000)).arg(random->bounded(1000000000));
}

// Here data is a nested object, whereas the connection greeting and published events carry data as
// JSON text.
QJsonObject errorFrame(int code, const QString &message) {
    return QJsonObject{{"event", "pusher:error"},
                       {"data", QJsonObject{{"code", code}, {"message", message}}}};
}

QString jsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The signature covers "socketId:channel", so it fits one connection and one channel. For socket
// 12.34 and channel private-a the signed text is "12.34:private-a", and the result is the app key,
// a colon and the hex HMAC.
QByteArray channelAuthorization(const PusherApp &app, const QString &socketId, const QString &channel) {
    return app.key.toUtf8() + ':' +
           hmacSha256Hex(app.secret, (socketId + QLatin1Char(':') + channel).toUtf8());
}

PusherServer::PusherServer(PusherApp app, Timing timing, const Faults &faults, QObject *parent)
    : QObject(parent)
    , _app(std::move(app))
    , _timing(timing)
    , _faults(faults)
    , _server(QStringLiteral("orvanta-devserver"), QWebSocketServer::NonSecureMode) {
    _clock.start();
    connect(&_server, &QWebSocketServer::newConnection, this, &PusherServer::onNewConnection);
    connect(&_livenessTimer, &QTimer::timeout, this, &PusherServer::checkLiveness);
    // Timeouts are noticed on the next tick, so a ping or a close can come about 250 ms after its
    // deadline.
    _livenessTimer.start(250);
}

PusherServer::~PusherServer() {
    for (QWebSocket *socket : _connections.keys()) {
        // Cuts the signals first: abort() can emit disconnected, which would run forget() and
        // schedule a second deletion of a socket deleted here.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool PusherServer::listen(const QHostAddress &address, quint16 port) {
    return _server.listen(address, port);
}

void PusherServer::onNewConnection() {
    // Takes every waiting connection, since more than one may be queued by the time this slot
    // runs.
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        // The key is what follows the five characters of "/app/": "/app/abc?protocol=7" gives
        // "abc".
        const QString key = url.path().startsWith(QLatin1String("/app/")) ? url.path().mid(5) : QString();
        const QString protocol = QUrlQuery(url).queryItemValue(QStringLiteral("protocol"));
        // Refused sockets never enter _connections and get no handlers. The error frame goes out
        // before the close so that the client can learn the reason.
        if (key != _app.key) {
            send(socket, errorFrame(kCloseUnknownApp, QStringLiteral("App key %1 does not exist.").arg(key)));
            socket->close(QWebSocketProtocol::CloseCode(kCloseUnknownApp),
                          QStringLiteral("App key does not exist."));
            socket->deleteLater();
            continue;
        }
        // A client that names no protocol is accepted; one that names a version must name 7.
        if (!protocol.isEmpty() && protocol != QLatin1String("7")) {
            send(socket,
                 errorFrame(kCloseUnsupportedProtocol, QStringLiteral("Unsupported protocol version")));
            socket->close(QWebSocketProtocol::CloseCode(kCloseUnsupportedProtocol),
                          QStringLiteral("Unsupported protocol version"));
            socket->deleteLater();
            continue;
        }
        Connection connection;
        connection.socketId = newSocketId();
        connection.lastHeardMs = _clock.elapsed();
        // Registered before the handlers are connected, because both look the socket up in this
        // map.
        _connections.insert(socket, connection);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onTextMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
        const QJsonObject established{{"socket_id", connection.socketId},
                                      {"activity_timeout", _timing.activityTimeoutSeconds}};
        send(socket,
             QJsonObject{{"event", "pusher:connection_established"}, {"data", jsonText(established)}});
        qInfo("🔌 connected · socket_id=%s · %d open", qPrintable(connection.socketId), connectionCount());
    }
}

void PusherServer::onTextMessage(QWebSocket *socket, const QString &text) {
    // A message may still arrive after forget() has removed the socket; it is ignored.
    auto it = _connections.find(socket);
    if (it == _connections.end()) {
        return;
    }
    Connection &connection = it.value();
    // Any text frame proves the client is alive, even one that is not valid JSON, and cancels a
    // pending ping. That is why pusher:pong needs no branch of its own below.
    connection.lastHeardMs = _clock.elapsed();
    connection.pingSentMs = -1;

    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString event = frame.value("event").toString();
    if (event == QLatin1String("pusher:ping")) {
        if (_faults.answerPings) {
            send(socket, QJsonObject{{"event", "pusher:pong"}, {"data", QJsonObject()}});
        }
    } else if (event == QLatin1String("pusher:subscribe")) {
        subscribe(socket, connection, frame.value("data"));
    } else if (event == QLatin1String("pusher:unsubscribe")) {
        unsubscribe(socket, connection, frame.value("data").toObject().value("channel").toString());
    } else if (event.startsWith(QLatin1String("client-"))) {
        send(socket, errorFrame(4301, QStringLiteral("Client events are not enabled for this app.")));
    }
}

// Refusals answer with a frame and leave the connection open. Subscribing twice does no harm, as
// both sides are sets; the client just gets another success frame.
void PusherServer::subscribe(QWebSocket *socket, Connection &connection, const QJsonValue &data) {
    // Accepts data both as an object and as JSON text holding one. Anything else ends as an empty
    // object and is answered as a missing channel name.
    const QJsonObject request =
        data.isString() ? QJsonDocument::fromJson(data.toString().toUtf8()).object() : data.toObject();
    const QString channel = request.value("channel").toString();
    if (channel.isEmpty()) {
        send(socket, errorFrame(4009, QStringLiteral("The channel name is missing.")));
        return;
    }
    if (channel.startsWith(QLatin1String("presence-"))) {
        send(socket, QJsonObject{{"event", "pusher:subscription_error"},
                                 {"channel", channel},
                                 {"data", QJsonObject{{"type", "UnsupportedChannel"},
                                                      {"error", "Presence channels are not offered here."},
                                                      {"status", 400}}}});
        return;
    }
    if (channel.startsWith(QLatin1String("private-"))) {
        const QByteArray expected = channelAuthorization(_app, connection.socketId, channel);
        // The comparison takes the same time wherever the first difference lies, so timing does
        // not reveal how much of a signature matched. Channels without the private- prefix skip
        // this check.
        if (!constantTimeEquals(request.value("auth").toString().toUtf8(), expected)) {
            qInfo("🔌 subscription refused · %s · socket_id=%s", qPrintable(channel),
                  qPrintable(connection.socketId));
            send(socket, QJsonObject{{"event", "pusher:subscription_error"},
                                     {"channel", channel},
                                     {"data", QJsonObject{{"type", "AuthError"},
                                                          {"error", "The connection is unauthorized."},
                                                          {"status", 401}}}});
            return;
        }
    }
    // Both maps are updated together, before the success frame, so an event published after that
    // frame reaches this socket.
    connection.channels.insert(channel);
    _subscribers[channel].insert(socket);
    qInfo("🔌 subscribed · %s · socket_id=%s", qPrintable(channel), qPrintable(connection.socketId));
    send(socket, QJsonObject{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}});
}

// Unknown channels and channels the socket never joined are harmless here. A channel's entry is
// erased with its last subscriber, so the map does not fill up with empty sets.
void PusherServer::unsubscribe(QWebSocket *socket, Connection &connection, const QString &channel) {
    connection.channels.remove(channel);
    auto it = _subscribers.find(channel);
    if (it != _subscribers.end()) {
        it->remove(socket);
        if (it->isEmpty()) {
            _subscribers.erase(it);
        }
    }
}

// May be called twice for one socket: abort() or close() can emit disconnected, which leads here,
// and the caller then calls it again. The second call finds no entry and returns.
void PusherServer::forget(QWebSocket *socket) {
    auto it = _connections.find(socket);
    if (it == _connections.end()) {
        return;
    }
    // Loops over a copy because unsubscribe() removes from the connection's own set.
    for (const QString &channel : QSet<QString>(it->channels)) {
        unsubscribe(socket, *it, channel);
    }
    qInfo("🔌 disconnected · socket_id=%s · code=%d", qPrintable(it->socketId), int(socket->closeCode()));
    _connections.erase(it);
    // Deferred because this may be running inside a signal of that same socket.
    socket->deleteLater();
}

void PusherServer::publish(const QString &channel, const QString &event, const QJsonObject &data) {
    const QString frame =
        jsonText(QJsonObject{{"event", event}, {"channel", channel}, {"data", jsonText(data)}});
    // A copy, so a socket leaving during the loop can't disturb it. value() also avoids creating
    // an entry for a channel nobody joined; such an event is logged and not kept for later.
    const QSet<QWebSocket *> subscribers = _subscribers.value(channel);
    for (QWebSocket *socket : subscribers) {
        socket->sendTextMessage(frame);
    }
    qInfo("🔌 %s → %s · %d subscriber(s)", qPrintable(event), qPrintable(channel), int(subscribers.size()));
}

// An empty channel name selects every connection. The sockets are aborted, so clients see a lost
// connection without a closing handshake.
void PusherServer::drop(const QString &channel) {
    // Set for drops of a single channel too, so each drop restarts the periodic interval in
    // checkLiveness().
    _lastDropMs = _clock.elapsed();
    const QList<QWebSocket *> sockets = _connections.keys();
    for (QWebSocket *socket : sockets) {
        if (channel.isEmpty() || _connections.value(socket).channels.contains(channel)) {
            socket->abort();
            forget(socket);
        }
    }
}

// A negative pingSentMs means no ping is pending. With both timeouts at 30, a client last heard at
// 0 s is pinged at about 30 s and closed at about 60 s unless some text arrives in between.
void PusherServer::checkLiveness() {
    const qint64 now = _clock.elapsed();
    if (_faults.realtimeDropEverySeconds > 0 &&
        now - _lastDropMs >= _faults.realtimeDropEverySeconds * 1000LL) {
        qInfo("🔌 dropping every connection (every %d s)", _faults.realtimeDropEverySeconds);
        drop();
    }
    // Collected first and closed after the loop, because forget() erases from the map being
    // iterated.
    QList<QWebSocket *> silent;
    for (auto it = _connections.begin(); it != _connections.end(); ++it) {
        if (it->pingSentMs < 0 && now - it->lastHeardMs >= _timing.activityTimeoutSeconds * 1000LL) {
            it->pingSentMs = now;
            send(it.key(), QJsonObject{{"event", "pusher:ping"}, {"data", QJsonObject()}});
        } else if (it->pingSentMs >= 0 && now - it->pingSentMs >= _timing.pongTimeoutSeconds * 1000LL) {
            silent.append(it.key());
        }
    }
    for (QWebSocket *socket : silent) {
        qInfo("🔌 no pong · closing socket_id=%s", qPrintable(_connections.value(socket).socketId));
        socket->close(QWebSocketProtocol::CloseCode(kClosePongTimeout),
                      QStringLiteral("Pong reply not received"));
        // Forgotten at once instead of waiting for the closing handshake, which a silent client
        // may never complete.
        forget(socket);
    }
}

void PusherServer::send(QWebSocket *socket, const QJsonObject &frame) {
    socket->sendTextMessage(jsonText(frame));
}

} // namespace devserver
