/*
 * Keeps one private channel subscribed over a WebSocket and passes its events to a handler.
 * connect() stores the handlers and opens a socket; the server's greeting brings a socket id,
 * which is exchanged over HTTP for the signature that the subscribe frame carries. Each teardown
 * raises _generation, and frames, signals and resumed coroutines that hold an older number do
 * nothing, so a replaced socket cannot disturb its successor. A stream that dies is torn down and
 * retried after a growing delay until dispose(). The channel may be deleted during a wait, hence
 * the QPointer guards checked after co_await.
 */
#include "reverb_private_channel.h"

#include "api_client.h"
#include "core/api_exception.h"
#include "core/build_config.h"
#include "core/detached_task.h"
#include "core/ordered_json.h"
#include "core/task_timeout.h"
#include "core/url_origin.h"
#include "http_client.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr int kLogCutChars = 1800;
// The silence allowed before a ping goes out. It is the ceiling for the server's own figure and
// also the value in force until the greeting arrives.
constexpr std::chrono::seconds kMaxActivityTimeout = 120s;
// Counted from the ping, so with the longest activity time-out a mute peer is given up after 120 +
// 30 = 150 seconds.
constexpr std::chrono::seconds kPongTimeout = 30s;
// Without a bound a handshake that is never answered would keep the channel waiting for ever.
constexpr std::chrono::seconds kOpenTimeout = 30s;
// A peer that does not answer the close handshake is cut off after this.
constexpr std::chrono::seconds kCloseWait = 5s;

// The coroutine owns the channel through its parameter, so the object lives until dispose() has
// finished and is deleted right after.
QCoro::Task<void> disposeAndDelete(std::unique_ptr<ReverbPrivateChannel> channel) {
    co_await channel->dispose();
}

QString frameText(const OrderedJsonObject &frame) {
    return QString::fromUtf8(frame.toJson());
}

// Builds {"event":"pusher:subscribe","data":{"channel":...,"auth":...}}. Here data is a nested
// object, whereas incoming frames may carry it as JSON text (see _decodeDataField).
QString subscribeFrame(const QString &channel, const QString &signature) {
    OrderedJsonObject data;
    data.insert(QStringLiteral("channel"), channel).insert(QStringLiteral("auth"), signature);
    OrderedJsonObject frame;
    frame.insert(QStringLiteral("event"), QStringLiteral("pusher:subscribe"))
        .insert(QStringLiteral("data"), data);
    return frameText(frame);
}

QString pongFrame() {
    OrderedJsonObject frame;
    frame.insert(QStringLiteral("event"), QStringLiteral("pusher:pong"));
    return frameText(frame);
}

QString pingFrame() {
    OrderedJsonObject frame;
    frame.insert(QStringLiteral("event"), QStringLiteral("pusher:ping"))
        .insert(QStringLiteral("data"), OrderedJsonObject());
    return frameText(frame);
}

QList<QPair<QString, QString>> authorizationForm(const QString &socketId, const QString &channelName) {
    return {{QStringLiteral("socket_id"), socketId}, {QStringLiteral("channel_name"), channelName}};
}

// The address of the channel authorization: `authPath` under the API base, or nothing when it
// names another place. The authorization carries the bearer token, so an absolute URL is refused
// too, and so is a path that resolves off the API origin.
std::optional<QUrl> authorizationUrl(QString base, QString authPath) {
    // Without a slash at the end, resolving would replace the last segment of the base: /api with
    // broadcasting/auth would give /broadcasting/auth, not /api/broadcasting/auth.
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    // A leading slash would resolve from the root of the host and lose the base path in the same
    // way.
    if (authPath.startsWith(QLatin1Char('/'))) {
        authPath.remove(0, 1);
    }
    const QUrl reference(authPath);
    // Tested before resolving, because an absolute URL would simply replace the base. A reference
    // that still starts with two slashes has no scheme and so counts as relative, yet it names a
    // host; the authority test catches that one.
    if (!reference.isRelative() || !reference.authority().isEmpty()) {
        return std::nullopt;
    }
    const QUrl url = QUrl(base).resolved(reference);
    return sameOrigin(url, QUrl(base)) ? std::optional(url) : std::nullopt;
}

// Opens the socket and waits for the end of the handshake. Gives the failure, or nothing once
// connected; an abort (a teardown meanwhile) and the time-out end the wait as failures too.
QCoro::Task<std::optional<QString>> openSocket(QPointer<QWebSocket> socket, QUrl uri,
                                               std::chrono::milliseconds timeout) {
    // One deadline spans the whole handshake. Each state change wakes the loop below, and the next
    // wait gets just the time that is left, so a series of changes cannot stretch the limit.
    const QDeadlineTimer deadline(timeout);
    socket->open(uri);
    while (socket && socket->state() != QAbstractSocket::UnconnectedState) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            co_return std::nullopt;
        }
        const auto remaining = std::chrono::milliseconds(deadline.remainingTime());
        if (remaining <= 0ms ||
            !co_await waitForSignal(socket.data(), &QWebSocket::stateChanged, remaining)) {
            co_return QStringLiteral("handshake timed out");
        }
    }
    // Reached when the socket fell back to unconnected, as after a refusal or an abort, or was
    // deleted during the wait, which the QPointer shows as null.
    co_return socket ? socket->errorString() : QStringLiteral("socket closed");
}

// The server's activity_timeout in seconds, 120 when absent, never more than 120.
std::chrono::seconds activityTimeoutOf(const QJsonValue &data) {
    const QJsonValue value = data.toObject().value(QStringLiteral("activity_timeout"));
    const double seconds = value.toDouble();
    // Zero, negative numbers and values that are no number count as absent; a zero would let the
    // liveness timer fire at once. Otherwise the fraction is dropped and the ceiling applied: 30.9
    // gives 30, and 500 gives 120.
    if (!value.isDouble() || !(seconds >= 1)) {
        return kMaxActivityTimeout;
    }
    // Bounded before the conversion: a number beyond any integer must not wrap round.
    return std::chrono::seconds(static_cast<qint64>(std::min(seconds, double(kMaxActivityTimeout.count()))));
}

// Turns a wire name into the one the handler gets: "pusher_internal:member_added" becomes
// "pusher:member_added", and ".order.created" becomes "order.created". The prefix goes first and
// then one leading dot, so a name with both loses both.
QString eventNameForHandler(QString event) {
    const QString internalPrefix = QStringLiteral("pusher_internal:");
    const qsizetype at = event.indexOf(internalPrefix);
    if (at >= 0) {
        event.replace(at, internalPrefix.size(), QStringLiteral("pusher:"));
    }
    if (event.startsWith(QLatin1Char('.'))) {
        event.remove(0, 1);
    }
    return event;
}

} // namespace

ReverbPrivateChannel::ReverbPrivateChannel(HttpClient *http, QObject *parent)
    : QObject(parent)
    , _http(http) {
    // Both timers fire once and are armed anew by hand: the backoff delay grows from attempt to
    // attempt, and the liveness timer alternates between the activity wait and the shorter wait
    // for a pong.
    _reconnectTimer.setSingleShot(true);
    QObject::connect(&_reconnectTimer, &QTimer::timeout, this, [this] {
        startDetached(_reconnectAfterBackoff(), lcOrvantaRealtime(), QStringLiteral("reconnect attempt"));
    });
    _livenessTimer.setSingleShot(true);
    QObject::connect(&_livenessTimer, &QTimer::timeout, this, &ReverbPrivateChannel::_onLivenessTimeout);
}

ReverbPrivateChannel::~ReverbPrivateChannel() = default;

// Host, port and scheme come from the active server profile, or from defaults when it has none.
// The key comes from the init response alone, and that response's auth path overrides the
// profile's only when a key comes with it. An empty key in the result means that there is nothing
// to connect to; callers test for it and stop.
RealtimeConfig ReverbPrivateChannel::effectiveRealtime(const InitResponse &init) {
    const std::optional<AppServerProfile> server = activeServer();
    RealtimeConfig config;
    config.key = QString();
    config.host = server ? server->realtimeHost.trimmed() : QString();
    if (config.host.isEmpty()) {
        config.host = defaultRealtimeHost();
    }
    config.port = server ? server->realtimePort : 443;
    const QString scheme = server ? server->realtimeScheme.trimmed() : QString();
    config.scheme = scheme.isEmpty() ? QStringLiteral("https") : scheme;
    const QString authPath = server ? server->authPath.trimmed() : QString();
    config.authPath = authPath.isEmpty() ? QStringLiteral("broadcasting/auth") : authPath;

    if (init.realtime && !init.realtime->key.isEmpty()) {
        config.key = init.realtime->key;
        if (!init.realtime->authPath.trimmed().isEmpty()) {
            config.authPath = init.realtime->authPath;
        }
    }
    return config;
}

QCoro::Task<void> ReverbPrivateChannel::connect(InitResponse init, EventHandler onEvent, QString channelName,
                                                SubscribedHandler onPrivateSubscribed) {
    const RealtimeConfig config = effectiveRealtime(init);
    // Nothing has been changed at this point, so a call without a key leaves an earlier connection
    // running with its old handlers.
    if (config.key.isEmpty()) {
        AppDebug::logRealtime(QStringLiteral("connect skipped · missing realtime.key · init.realtime=%1")
                                  .arg(init.realtime ? QStringLiteral("present") : QStringLiteral("null")));
        co_return;
    }
    // This also brings a disposed channel back into use.
    _disposed = false;
    _init = std::move(init);
    _channelName = std::move(channelName);
    _onEvent = std::move(onEvent);
    _onPrivateSubscribed = std::move(onPrivateSubscribed);
    _attempt = 0;
    // A retry still pending from the earlier connection would otherwise fire later and tear down
    // the new socket.
    _reconnectTimer.stop();

    AppDebug::logRealtime(QStringLiteral("connect · channel=%1 · ws=%2://%3:%4/app/***")
                              .arg(*_channelName, _wsScheme(config.scheme), config.host)
                              .arg(config.port));

    QPointer<ReverbPrivateChannel> guard(this);
    // The old socket is closed before the new one opens, which can take up to kCloseWait if the
    // peer is slow to answer.
    co_await _tearDownSocket();
    if (!guard) {
        co_return;
    }
    co_await _attachSocket();
}

void ReverbPrivateChannel::reconnectAfterForeground() {
    // There is something to resume only after a connect() that got past its key check, and before
    // dispose().
    if (_disposed || !_init || !_channelName || !_onEvent) {
        return;
    }
    AppDebug::logRealtime(QStringLiteral("reconnectAfterForeground · channel=%1").arg(*_channelName));
    _reconnectTimer.stop();
    // The backoff starts over, so if this attempt fails the next one follows after 1 second
    // instead of up to 30.
    _attempt = 0;
    startDetached(_softReconnect(), lcOrvantaRealtime(), QStringLiteral("softReconnect"));
}

QCoro::Task<void> ReverbPrivateChannel::dispose() {
    AppDebug::logRealtime(QStringLiteral("dispose · channel=%1").arg(_channelForLog()));
    // Set before the wait, so that coroutines which resume during the close see it and neither
    // attach a socket nor schedule a retry.
    _disposed = true;
    _reconnectTimer.stop();
    QPointer<ReverbPrivateChannel> guard(this);
    co_await _tearDownSocket();
    if (!guard) {
        co_return;
    }
    // With these gone, reconnectAfterForeground() and _attachSocket return at once until another
    // connect() fills them.
    _init.reset();
    _channelName.reset();
    _onEvent = nullptr;
    _onPrivateSubscribed = nullptr;
}

// Lets an owner drop its channel without waiting: the close handshake runs on in a detached task,
// which deletes the channel at its end.
void ReverbPrivateChannel::retire(QPointer<ReverbPrivateChannel> channel) {
    if (!channel) {
        return;
    }
    std::unique_ptr<ReverbPrivateChannel> owned(channel.data());
    // A parent destroyed while the close is running would delete the channel a second time.
    owned->setParent(nullptr);
    startDetached(disposeAndDelete(std::move(owned)), lcOrvantaRealtime(),
                  QStringLiteral("closing the channel"));
}

// Gives false when there is no key, and then leaves the channel in the slot as it is. Otherwise it
// empties the slot, waits until the former channel has closed, deletes it and gives true, so the
// caller can put a new one in place.
QCoro::Task<bool> ReverbPrivateChannel::makeWayForNewChannel(const InitResponse &init, QString role,
                                                             QPointer<ReverbPrivateChannel> &slot) {
    // `init` and `slot` are read before the first wait only: their owner may be gone after it.
    const RealtimeConfig config = effectiveRealtime(init);
    AppDebug::logRealtime(QStringLiteral("%1 realtime config · %2").arg(role, _describeForLog(config)));
    if (config.key.isEmpty()) {
        co_return false;
    }
    if (slot) {
        // The slot is emptied before the wait, so code running meanwhile does not find a channel
        // that is already closing.
        std::unique_ptr<ReverbPrivateChannel> previous(std::exchange(slot, nullptr).data());
        previous->setParent(nullptr); // ours now, not deleted with the owner during the wait
        co_await previous->dispose();
    }
    co_return true;
}

QString ReverbPrivateChannel::_describeForLog(const RealtimeConfig &config) {
    // The key appears just as present or empty, which is enough to explain a skipped connect.
    return QStringLiteral("key=%1 · host=%2 · port=%3 · scheme=%4 · authPath=%5")
        .arg(config.key.isEmpty() ? QStringLiteral("(empty)") : QStringLiteral("(present)"), config.host)
        .arg(config.port)
        .arg(config.scheme, config.authPath);
}

QString ReverbPrivateChannel::_wsScheme(const QString &scheme) {
    // The comparison ignores letter case, and anything but https, an unknown scheme included,
    // gives ws.
    return scheme.toLower() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws");
}

// With scheme https, port 443 and key abc the result is wss on port 443 with the path /app/abc;
// the query names the protocol, the client and its version.
QUrl ReverbPrivateChannel::_socketUri(const RealtimeConfig &config) {
    QUrl uri;
    uri.setScheme(_wsScheme(config.scheme));
    uri.setHost(config.host);
    uri.setPort(config.port);
    uri.setPath(QStringLiteral("/app/") + config.key);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("client"), kClientName);
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0"));
    uri.setQuery(query);
    return uri;
}

// Returns once the transport is open; the subscription follows later, when the greeting reaches
// _handleFrame. Callers run _tearDownSocket first, because this overwrites _socket without closing
// what it held and takes over the generation which that teardown has set.
QCoro::Task<void> ReverbPrivateChannel::_attachSocket() {
    QPointer<ReverbPrivateChannel> guard(this);
    try {
        if (_disposed || !_init || !_channelName || !_onEvent) {
            co_return;
        }
        // Worked out anew for each attach, so a reconnect uses whatever activeServer() gives at
        // that moment. If the key is missing now, the attempt ends without another retry.
        const RealtimeConfig config = effectiveRealtime(*_init);
        if (config.key.isEmpty()) {
            co_return;
        }
        // This number identifies the socket from here on. The handlers below capture it, and a
        // teardown during the handshake shows as a difference.
        const quint64 gen = _generation;
        const QUrl uri = _socketUri(config);

        // Certificates of wss are verified by QWebSocket; their errors are never ignored.
        QPointer<QWebSocket> socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // Qt's own limits are some 2 GiB.
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        // Held from the start so that a teardown while the handshake runs aborts it.
        _socket = socket;
        _subscribed = false;
        _socketId.reset();
        _authPath = config.authPath;
        // The figure of the previous connection does not carry over; the new greeting sets its
        // own.
        _activityTimeout = kMaxActivityTimeout;
        // The server's first frames can arrive before this coroutine resumes from the handshake;
        // they are held until the transport counts as open, so that none is lost.
        auto heldFrames = std::make_shared<std::optional<QStringList>>(QStringList());
        // The context argument matters: teardown and failure handling cut these connections with
        // one disconnect of the socket from this channel.
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, this, [this, gen, heldFrames](const QString &text) {
                // A list present means that frames are being held, and nullopt that they go
                // straight to _handleFrame. It is shared by pointer because this lambda and the
                // waiting coroutine both use it.
                if (*heldFrames) {
                    (*heldFrames)->append(text);
                    return;
                }
                startDetached(_handleFrame(gen, text), lcOrvantaRealtime(), QStringLiteral("frame handling"));
            });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                         [this, gen](const QByteArray &frame) { _handleBinaryFrame(gen, frame); });

        const std::optional<QString> error = co_await openSocket(socket, uri, _scaled(kOpenTimeout));
        if (!guard) {
            co_return;
        }
        // Comes before the generation check, since a failed socket has to be removed even when a
        // teardown has overtaken it. _dropFailedSocket compares the generation itself before it
        // schedules a retry.
        if (error) {
            _dropFailedSocket(socket, gen, *error);
            co_return;
        }
        if (_disposed || gen != _generation || !socket) {
            co_return; // torn down while opening; the teardown closed it
        }
        AppDebug::logRealtime(
            QStringLiteral("WebSocket transport open · channel=%1 · gen=%2 · uri=%3://%4:%5%6")
                .arg(*_channelName)
                .arg(gen)
                .arg(uri.scheme(), uri.host())
                .arg(uri.port())
                .arg(uri.path()));
        // The error and close signals are connected only now. During the handshake the result of
        // openSocket reports a failure, and earlier connections would report it a second time.
        _watchOpenSocket(socket, gen);
        // Taking the list and ending the hold is one step: what was held is replayed in order of
        // arrival, and later frames pass directly.
        const QStringList held = std::exchange(*heldFrames, std::nullopt).value_or(QStringList());
        for (const QString &text : held) {
            if (!guard) {
                co_return; // an event handler may end the channel's owner
            }
            startDetached(_handleFrame(gen, text), lcOrvantaRealtime(), QStringLiteral("frame handling"));
        }
        if (!guard) {
            co_return;
        }
        // A socket that closed before this coroutine resumed has already said so.
        if (socket && socket->state() != QAbstractSocket::ConnectedState) {
            // If a replayed frame has already led to a teardown, gen is outdated and this call
            // does nothing.
            _onStreamDead(gen, QStringLiteral("stream_done"));
        }
    } catch (...) {
        if (!guard) {
            co_return;
        }
        AppDebug::logRealtime(QStringLiteral("_attachSocket crashed: ") +
                              describeFailure(std::current_exception()));
        if (!_disposed) {
            _scheduleBackoffReconnect();
        }
    }
}

void ReverbPrivateChannel::_dropFailedSocket(QPointer<QWebSocket> socket, quint64 gen, const QString &error) {
    if (socket) {
        // Cut before abort(), so that the signals of the abort do not come back to this channel.
        QObject::disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    // A newer attach may have put its own socket here, and that one has to stay.
    if (_socket == socket) {
        _socket = nullptr;
    }
    AppDebug::logRealtime(
        QStringLiteral("WebSocket connect failed · channel=%1 · %2").arg(_channelForLog(), error));
    // After a teardown the retry is up to whoever caused it; another one from here would later
    // tear down a socket that may be working.
    if (!_disposed && gen == _generation) {
        _scheduleBackoffReconnect();
    }
}

void ReverbPrivateChannel::_watchOpenSocket(QPointer<QWebSocket> socket, quint64 gen) {
    // QWebSocket uses the name error for a getter and a signal, and the overload picks the signal.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, gen, socket](QAbstractSocket::SocketError) {
                         _onStreamDead(gen, QStringLiteral("stream_error"),
                                       socket ? socket->errorString() : QStringLiteral("socket error"));
                     });
    // The reason of a close says why, an oversized message for one.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, gen, socket] {
        const QString reason = socket ? socket->closeReason() : QString();
        _onStreamDead(gen, QStringLiteral("stream_done"),
                      reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
    });
    // Starts the liveness timer, so a server that accepts the connection but never sends a
    // greeting is noticed too.
    _noteActivity();
}

// Only the greeting branch waits, for the authorization. The other frames are handled in one go,
// so events reach the handler in the order in which they arrived.
QCoro::Task<void> ReverbPrivateChannel::_handleFrame(quint64 gen, QString text) {
    if (_disposed || gen != _generation) {
        co_return;
    }
    AppDebug::logRealtime(QStringLiteral("raw ← ") + _stringifyForLog(text));
    // Comes before parsing: a frame that cannot be read still proves that the peer is alive.
    _noteActivity();

    QJsonValue decoded;
    if (!decodeJsonValue(text.toUtf8(), &decoded) || !decoded.isObject()) {
        co_return;
    }
    const QJsonObject frame = decoded.toObject();
    const QJsonValue eventValue = frame.value(QStringLiteral("event"));
    if (!eventValue.isString()) {
        co_return;
    }
    const QString event = eventValue.toString();
    const QString channel = _channelForLog();
    const bool ofOurChannel =
        _channelName && frame.value(QStringLiteral("channel")) == QJsonValue(*_channelName);

    if (event == QLatin1String("pusher:connection_established")) {
        const QJsonValue data = _decodeDataField(frame.value(QStringLiteral("data")));
        const QJsonValue socketId = data.toObject().value(QStringLiteral("socket_id"));
        if (socketId.isString()) {
            _socketId = socketId.toString();
        }
        _activityTimeout = activityTimeoutOf(data);
        // Restarts the timer with the figure just read. The call further up still used the former
        // one, 120 seconds perhaps where the server asks for 30.
        _noteActivity();
        AppDebug::logRealtime(QStringLiteral("pusher connection_established · socket_id=%1 · channel=%2")
                                  .arg(_socketId.value_or(QStringLiteral("null")), channel));
        // A repeated greeting does not subscribe again on the same socket once the subscribe frame
        // has gone out.
        if (_socketId && !_subscribed) {
            // No member is used after this wait, since the channel may have been deleted during
            // it.
            co_await subscribeOrFail(gen);
        }
    } else if (event == QLatin1String("pusher:ping")) {
        AppDebug::logRealtime(QStringLiteral("pusher:ping → pusher:pong"));
        if (_socket) {
            _socket->sendTextMessage(pongFrame());
        }
    } else if (event == QLatin1String("pusher_internal:subscription_succeeded") ||
               event == QLatin1String("pusher:subscription_succeeded")) {
        if (ofOurChannel) {
            // The backoff is reset here and not when the socket opens. Otherwise a server that
            // accepts connections but refuses the authorization would be tried again every second.
            _attempt = 0;
            AppDebug::logRealtime(QStringLiteral("subscription_succeeded · channel=%1").arg(channel));
            // Runs after each confirmed subscription, those after a reconnect included, so the
            // callback has to expect repeated calls.
            if (_onPrivateSubscribed) {
                startDetached(_onPrivateSubscribed(), lcOrvantaRealtime(),
                              QStringLiteral("onPrivateSubscribed"));
            }
        }
    } else if (event == QLatin1String("pusher:error")) {
        // Logged and nothing more; if the server then closes the connection, the disconnected
        // signal starts the recovery.
        AppDebug::logRealtime(QStringLiteral("pusher:error · ") +
                              _stringifyForLog(frame.value(QStringLiteral("data"))));
    } else if (ofOurChannel) {
        const QJsonValue data = _decodeDataField(frame.value(QStringLiteral("data")));
        const QString name = eventNameForHandler(event);
        AppDebug::logRealtime(QStringLiteral("event · %1 · %2").arg(name, _stringifyForLog(data)));
        // The handler may delete this channel, so the call is the last use of any member here.
        if (_onEvent) {
            _onEvent(name, data);
        }
    }
}

void ReverbPrivateChannel::_handleBinaryFrame(quint64 gen, const QByteArray &frame) {
    if (_disposed || gen != _generation) {
        return;
    }
    AppDebug::logRealtime(QStringLiteral("raw ← (binary frame, %1 bytes)").arg(frame.size()));
    // Binary frames carry no events for this channel, but they do count as a sign of life.
    _noteActivity();
}

QCoro::Task<void> ReverbPrivateChannel::subscribeOrFail(quint64 gen) {
    if (_disposed || gen != _generation || !_socketId || !_channelName) {
        co_return;
    }
    // Copies, because a teardown or a new connect() can reset or replace both members while the
    // request is under way.
    const QString channel = *_channelName;
    const QString socketId = *_socketId;
    QPointer<ReverbPrivateChannel> guard(this);
    try {
        const QString signature = co_await _authorize(_authPath, channel, socketId);
        // The signature was asked for with the socket id of this connection, so after a teardown
        // it must not go out on the next one.
        if (!guard || _disposed || gen != _generation) {
            co_return;
        }
        if (_socket) {
            _socket->sendTextMessage(subscribeFrame(channel, signature));
        }
        // Says that the subscription was requested, not that it was granted; the server's
        // subscription_succeeded frame tells that.
        _subscribed = true;
        AppDebug::logRealtime(
            QStringLiteral("subscribed · channel=%1 · socket_id=%2").arg(channel, socketId));
    } catch (...) {
        if (guard && !_disposed && gen == _generation) {
            // A failed authorization ends the whole connection, so the next attempt starts with a
            // new socket, a new socket id and the backoff delay.
            _onStreamDead(gen, QStringLiteral("auth_failed"), describeFailure(std::current_exception()));
        }
    }
}

// Gives the signature or throws; there is no empty result. subscribeOrFail turns an exception into
// a dead stream and thereby into a later retry.
QCoro::Task<QString> ReverbPrivateChannel::_authorize(QString authPath, QString channelName,
                                                      QString socketId) {
    if (!_http) {
        throw std::runtime_error("the API client is gone");
    }
    const std::optional<QUrl> url = authorizationUrl(_http->baseUrl(), authPath);
    if (!url) {
        AppDebug::logRealtime(
            QStringLiteral("broadcasting/auth refused · %1 is not a path under the API origin")
                .arg(authPath));
        throw std::runtime_error("the auth path is not a path under the API origin");
    }
    AppDebug::logRealtime(QStringLiteral("broadcasting/auth → ") + url->toString());

    HttpResponse response;
    try {
        response = co_await _http->postForm(url->toString(), authorizationForm(socketId, channelName));
    } catch (const ApiException &error) {
        // A failure without an answer, such as a lost connection, has no status, and the log then
        // shows null.
        const std::optional<int> status = error.statusCode();
        const QJsonValue data = error.response() ? error.response()->data : QJsonValue(QJsonValue::Null);
        AppDebug::logRealtime(QStringLiteral("broadcasting/auth failed · status=%1 · path=%2\n↳ %3")
                                  .arg(status ? QString::number(*status) : QStringLiteral("null"),
                                       error.path(), _stringifyForLog(data)));
        // Caught just for the log, where status and body are still at hand; the caller decides
        // what follows.
        throw;
    }
    const QJsonValue auth = response.data.toObject().value(QStringLiteral("auth"));
    // An empty signature is treated like a missing one, as a successful status alone does not
    // allow the subscription.
    if (auth.isString() && !auth.toString().isEmpty()) {
        co_return auth.toString();
    }
    AppDebug::logRealtime(QStringLiteral("broadcasting/auth missing auth field · status=%1 · data=%2")
                              .arg(response.statusCode)
                              .arg(_stringifyForLog(response.data)));
    throw std::runtime_error("broadcasting auth missing");
}

// Errors, closes, missing pongs and failed authorizations all end here. The generation stays as it
// is until the queued recovery runs its teardown.
void ReverbPrivateChannel::_onStreamDead(quint64 gen, const QString &reason,
                                         const std::optional<QString> &detail) {
    if (_disposed || gen != _generation) {
        return;
    }
    QString line = QStringLiteral("stream end · %1 · channel=%2").arg(reason, _channelForLog());
    if (detail) {
        line += QStringLiteral(" · ") + *detail;
    }
    AppDebug::logRealtime(line);
    // A dead stream delivers nothing more, and reports its death once.
    if (_socket) {
        QObject::disconnect(_socket, nullptr, this, nullptr);
    }
    // A ping that falls due before the queued recovery would still go to the dead socket.
    _livenessTimer.stop();
    // Not from inside the socket's own signal: the teardown closes and deletes it.
    QMetaObject::invokeMethod(
        this,
        [this, gen] {
            startDetached(_recoverFromDeadStream(gen), lcOrvantaRealtime(),
                          QStringLiteral("stream dead handling"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> ReverbPrivateChannel::_recoverFromDeadStream(quint64 gen) {
    QPointer<ReverbPrivateChannel> guard(this);
    try {
        // Two reports can be queued for one socket, a failed authorization after a close for
        // example. The teardown of the first has raised the generation, so the second ends here.
        if (_disposed || gen != _generation) {
            co_return;
        }
        co_await _tearDownSocket();
        if (guard && !_disposed) {
            _scheduleBackoffReconnect();
        }
    } catch (...) {
        if (!guard) {
            co_return;
        }
        AppDebug::logRealtime(QStringLiteral("stream dead handling failed: ") +
                              describeFailure(std::current_exception()));
        if (!_disposed) {
            _scheduleBackoffReconnect();
        }
    }
}

void ReverbPrivateChannel::_scheduleBackoffReconnect() {
    if (_disposed) {
        return;
    }
    _reconnectTimer.stop();
    // The delays run 1, 2, 4, 8 and 16 seconds and then stay at 30, since 1000 << 5 is already
    // 32000 ms. The clamp limits the shift to 8, or 256000 ms before the cap, however many
    // attempts have failed.
    const int k = std::clamp(_attempt, 0, 8);
    const auto delay = std::min(std::chrono::milliseconds(1000LL << k), std::chrono::milliseconds(30000));
    ++_attempt;
    AppDebug::logRealtime(QStringLiteral("reconnect scheduled in %1ms · attempt=%2 · channel=%3")
                              .arg(delay.count())
                              .arg(_attempt)
                              .arg(_channelForLog()));
    _reconnectTimer.start(_scaled(delay));
}

QCoro::Task<void> ReverbPrivateChannel::_reconnectAfterBackoff() {
    if (_disposed) {
        co_return;
    }
    QPointer<ReverbPrivateChannel> guard(this);
    try {
        // Often no socket is left by now, but the call also raises the generation and thereby
        // outdates whatever remains of the last attempt.
        co_await _tearDownSocket();
        if (!guard || _disposed) {
            co_return;
        }
        // A failed open is logged and rescheduled inside _attachSocket, so the handler below
        // mainly serves the teardown.
        co_await _attachSocket();
    } catch (...) {
        if (!guard) {
            co_return;
        }
        AppDebug::logRealtime(QStringLiteral("reconnect attempt failed: ") +
                              describeFailure(std::current_exception()));
        if (!_disposed) {
            _scheduleBackoffReconnect();
        }
    }
}

// Takes the same steps as the backoff retry but without a delay, and replaces the socket even when
// it still reports itself connected.
QCoro::Task<void> ReverbPrivateChannel::_softReconnect() {
    if (_disposed) {
        co_return;
    }
    AppDebug::logRealtime(QStringLiteral("softReconnect · tearing down then attach"));
    QPointer<ReverbPrivateChannel> guard(this);
    try {
        co_await _tearDownSocket();
        if (!guard || _disposed) {
            co_return;
        }
        co_await _attachSocket();
    } catch (...) {
        if (!guard) {
            co_return;
        }
        AppDebug::logRealtime(QStringLiteral("softReconnect failed: ") +
                              describeFailure(std::current_exception()));
        if (!_disposed) {
            _scheduleBackoffReconnect();
        }
    }
}

QCoro::Task<void> ReverbPrivateChannel::_tearDownSocket() {
    // Raised before any wait, so frames and coroutines of the old socket are outdated from this
    // moment, even while its close handshake is still running.
    ++_generation;
    _livenessTimer.stop();
    _awaitingPong = false;
    // The socket moves to a local and the members are cleared before the wait. A second teardown
    // meanwhile finds no socket and returns, and an attach can set its own without losing it here.
    QPointer<QWebSocket> socket = _socket;
    _socket = nullptr;
    _socketId.reset();
    _subscribed = false;
    if (!socket) {
        co_return;
    }
    // Otherwise the end of this deliberate close would be signalled to the handlers that watch for
    // a dead stream.
    QObject::disconnect(socket, nullptr, this, nullptr);
    // Only an open connection gets a close handshake. One still connecting is aborted below, which
    // also ends the wait in openSocket.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        QPointer<ReverbPrivateChannel> guard(this);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        // The close may already be complete here, and waiting for a signal that has passed would
        // use up the whole time-out.
        if (socket && socket->state() != QAbstractSocket::UnconnectedState) {
            co_await waitForSignal(socket.data(), &QWebSocket::disconnected, _scaled(kCloseWait));
        }
        // The socket is a child of the channel, so it went with it and nothing is left to release.
        if (!guard) {
            co_return;
        }
    }
    if (socket) {
        // Cuts off a peer that has not answered the close within the time-out.
        socket->abort();
        socket->deleteLater();
    }
}

void ReverbPrivateChannel::_noteActivity() {
    if (!_socket) {
        return;
    }
    // Any frame ends the wait for a pong, not just the pong itself. Starting the running timer
    // again moves its end, so a ping goes out only after a full activity period of silence.
    _awaitingPong = false;
    _livenessTimer.start(_scaled(_activityTimeout));
}

void ReverbPrivateChannel::_onLivenessTimeout() {
    if (_disposed || !_socket) {
        return;
    }
    // The second expiry in a row: the ping went out and no frame has come since. The current
    // generation is the right one, because a teardown stops this timer.
    if (_awaitingPong) {
        _onStreamDead(_generation, QStringLiteral("pong_timeout"));
        return;
    }
    AppDebug::logRealtime(QStringLiteral("no frame for %1s · pusher:ping · channel=%2")
                              .arg(_activityTimeout.count())
                              .arg(_channelForLog()));
    _socket->sendTextMessage(pingFrame());
    _awaitingPong = true;
    _livenessTimer.start(_scaled(kPongTimeout));
}

// Applies one factor to the waits of this channel and drops fractions: at 0.5 a wait of 1001 ms
// becomes 500. Log lines show the unscaled figures.
std::chrono::milliseconds ReverbPrivateChannel::_scaled(std::chrono::milliseconds duration) const {
    return std::chrono::milliseconds(static_cast<qint64>(static_cast<double>(duration.count()) * _timeScale));
}

QString ReverbPrivateChannel::_channelForLog() const {
    return _channelName.value_or(QStringLiteral("null"));
}

// Data may arrive as JSON text within the JSON frame: the string {"id":7} becomes an object with
// that field. Text that does not parse is returned unchanged as a string, and values of other
// types pass straight through.
QJsonValue ReverbPrivateChannel::_decodeDataField(const QJsonValue &data) {
    if (!data.isString()) {
        return data;
    }
    QJsonValue decoded;
    if (decodeJsonValue(data.toString().toUtf8(), &decoded)) {
        return decoded;
    }
    return data;
}

QString ReverbPrivateChannel::_stringifyForLog(const QJsonValue &value) {
    QString text;
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        text = QStringLiteral("null");
        break;
    case QJsonValue::Object:
    case QJsonValue::Array:
        text = QString::fromUtf8(encodeJsonValue(value));
        break;
    case QJsonValue::String:
        text = value.toString();
        break;
    // Booleans and numbers come here; QVariant writes them as plain text, such as true or 12.
    default:
        text = value.toVariant().toString();
        break;
    }
    // A text of 2000 characters is logged as its first 1800 and "…(2000 chars)". The suffix is
    // formatted by itself, so a %1 within the payload is not taken for a placeholder.
    if (text.size() > kLogCutChars) {
        return text.left(kLogCutChars) + QStringLiteral("…(%1 chars)").arg(text.size());
    }
    return text;
}
