#pragma once

#include "domain/entities/init_response.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class HttpClient;
class QWebSocket;

// Keeps one private channel of the realtime server open: a WebSocket speaking the Pusher
// channels protocol 7, authorized through the API, whose events go to a callback. It answers
// the server's pings, pings the server itself after a silence, and reconnects with backoff
// whenever the connection dies, until it is disposed.
//
// Every continuation compares the socket generation it was started for with the current one
// and gives up when they differ or the channel is disposed: that is the guard against stale work.
class ReverbPrivateChannel : public QObject {
    Q_OBJECT
public:
    using EventHandler = std::function<void(const QString &event, const QJsonValue &data)>;
    using SubscribedHandler = std::function<QCoro::Task<void>()>;

    // The channel authorization is posted through `http`, the API's client, so it carries the
    // API's base address, headers and bearer token.
    explicit ReverbPrivateChannel(HttpClient *http, QObject *parent = nullptr);
    ~ReverbPrivateChannel() override;

    // The realtime settings of the init payload combined with the active server profile. An
    // empty key means that no channel should be opened.
    static RealtimeConfig effectiveRealtime(const InitResponse &init);
    // Makes way for a role's new channel: logs the venue's realtime settings for `role`, and
    // unless they name no key (then no channel is opened and false comes back) closes the channel
    // held in `slot` and waits until it has closed. The caller checks it is still there afterwards.
    static QCoro::Task<bool> makeWayForNewChannel(const InitResponse &init, QString role,
                                                  QPointer<ReverbPrivateChannel> &slot);

    // Opens the channel (does nothing without a realtime key). `onPrivateSubscribed` is started
    // after each confirmed subscription, without being waited for.
    QCoro::Task<void> connect(InitResponse init, EventHandler onEvent, QString channelName,
                              SubscribedHandler onPrivateSubscribed = {});
    // A new socket at once, with the backoff reset; for the app's return to the foreground.
    void reconnectAfterForeground();
    QCoro::Task<void> dispose();
    // Disposes a channel that its owner lets go of, without waiting, and deletes it afterwards.
    static void retire(QPointer<ReverbPrivateChannel> channel);

    // Multiplies every delay and time-out of the channel, so that tests run its clock faster.
    // The log lines keep the real values.
    void setTimeScale(double factor) { _timeScale = factor; }

    // The `client` parameter of the WebSocket URI.
    static inline const QString kClientName = QStringLiteral("orvanta-desktop");
    // The largest frame, and message, taken from the server, whose events are small (its own limit
    // is about 10 KB): a larger one ends the socket before it is held whole, as a protocol error does.
    static constexpr qint64 kMaxIncomingBytes = 64 * 1024;

private:
    // "key=(present) · host=… · port=… · scheme=… · authPath=…"; the key itself is never written.
    static QString _describeForLog(const RealtimeConfig &config);
    static QString _wsScheme(const QString &scheme);
    static QUrl _socketUri(const RealtimeConfig &config);
    QCoro::Task<void> _attachSocket();
    // A socket whose handshake failed: dropped, and a reconnect planned while it is the current one.
    void _dropFailedSocket(QPointer<QWebSocket> socket, quint64 gen, const QString &error);
    // From the open transport on, its errors and its end count as the death of the stream.
    void _watchOpenSocket(QPointer<QWebSocket> socket, quint64 gen);
    QCoro::Task<void> subscribeOrFail(quint64 gen);
    QCoro::Task<QString> _authorize(QString authPath, QString channelName, QString socketId);
    QCoro::Task<void> _handleFrame(quint64 gen, QString text);
    void _handleBinaryFrame(quint64 gen, const QByteArray &frame);
    void _onStreamDead(quint64 gen, const QString &reason,
                       const std::optional<QString> &detail = std::nullopt);
    QCoro::Task<void> _recoverFromDeadStream(quint64 gen);
    void _scheduleBackoffReconnect();
    QCoro::Task<void> _reconnectAfterBackoff();
    QCoro::Task<void> _softReconnect();
    QCoro::Task<void> _tearDownSocket();
    void _noteActivity();
    void _onLivenessTimeout();
    std::chrono::milliseconds _scaled(std::chrono::milliseconds duration) const;
    QString _channelForLog() const;

    static QJsonValue _decodeDataField(const QJsonValue &data);
    static QString _stringifyForLog(const QJsonValue &value);

    QPointer<HttpClient> _http;
    QPointer<QWebSocket> _socket;
    QTimer _reconnectTimer;
    std::optional<QString> _socketId;
    bool _subscribed = false;
    bool _disposed = true;
    std::optional<InitResponse> _init;
    std::optional<QString> _channelName;
    EventHandler _onEvent;
    SubscribedHandler _onPrivateSubscribed;
    quint64 _generation = 0;
    int _attempt = 0;
    QString _authPath;

    // Liveness of the current socket: after `_activityTimeout` without any frame received a
    // ping goes out; when nothing arrives within the pong time-out after it, the socket is dead.
    QTimer _livenessTimer;
    std::chrono::seconds _activityTimeout{120};
    bool _awaitingPong = false;

    double _timeScale = 1.0;
};
