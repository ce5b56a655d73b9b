#pragma once

#include "broadcaster.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

namespace devserver {

// Publishes events through the Pusher HTTP API (POST /apps/{id}/events, signed with the app
// secret) of an external Pusher-compatible server, such as soketi.
class PusherHttpPublisher : public QObject, public Broadcaster {
    Q_OBJECT
public:
    PusherHttpPublisher(QUrl baseUrl, PusherApp app, QObject *parent = nullptr);

    void publish(const QString &channel, const QString &event, const QJsonObject &data) override;

    // The signed query of a request to the HTTP API: auth_key, auth_timestamp, auth_version and
    // body_md5 in key order, then auth_signature over "{method}\n{path}\n{those}".
    static QByteArray signedQuery(const PusherApp &app, const QByteArray &method, const QString &path,
                                  const QByteArray &body, qint64 timestamp);

private:
    QUrl _baseUrl;
    PusherApp _app;
    QNetworkAccessManager _network;
};

} // namespace devserver
