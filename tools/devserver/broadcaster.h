#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace devserver {

// The credentials of one application of a Pusher-protocol server.
struct PusherApp {
    QString id;
    QString key;
    QByteArray secret;
};

// The `auth` value that lets `socketId` subscribe to a private channel:
// "{key}:{HMAC-SHA256 of "{socketId}:{channel}" under the secret, lower-case hex}".
QByteArray channelAuthorization(const PusherApp &app, const QString &socketId, const QString &channel);

// Where the service's events go: its own realtime server, or an external Pusher-compatible one.
class Broadcaster {
public:
    virtual ~Broadcaster() = default;
    // Sends `event` to every subscriber of `channel`; the frame's `data` is `data` as JSON text.
    virtual void publish(const QString &channel, const QString &event, const QJsonObject &data) = 0;
};

} // namespace devserver
