/*
 * Turns each event into one signed HTTP POST to an external server and logs how it went. publish()
 * builds the JSON body, has signedQuery() sign that body together with the method, path and
 * current time, and sends it without waiting. The outcome arrives later through the event loop; a
 * failed event is logged and not sent again.
 */
#include "pusher_http_publisher.h"

#include "crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>

namespace devserver {

PusherHttpPublisher::PusherHttpPublisher(QUrl baseUrl, PusherApp app, QObject *parent)
    : QObject(parent)
    , _baseUrl(std::move(baseUrl))
    , _app(std::move(app)) {}

QByteArray PusherHttpPublisher::signedQuery(const PusherApp &app, const QByteArray &method,
                                            const QString &path, const QByteArray &body, qint64 timestamp) {
    // The digest covers the exact body bytes, so the caller must post the same array it passed
    // here; serializing the JSON again could break the signature.
    const QByteArray query =
        "auth_key=" + app.key.toUtf8() + "&auth_timestamp=" + QByteArray::number(timestamp) +
        "&auth_version=1.0&body_md5=" + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    const QByteArray signature = hmacSha256Hex(app.secret, method + '\n' + path.toUtf8() + '\n' + query);
    return query + "&auth_signature=" + signature;
}

void PusherHttpPublisher::publish(const QString &channel, const QString &event, const QJsonObject &data) {
    // The payload is encoded twice: data becomes JSON text, which is then a string value inside
    // the outer object, as the Pusher API expects.
    const QByteArray body =
        QJsonDocument(QJsonObject{
                          {"name", event},
                          {"channels", QJsonArray{channel}},
                          {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))},
                      })
            .toJson(QJsonDocument::Compact);
    const QString path = QStringLiteral("/apps/%1/events").arg(_app.id);
    QUrl url = _baseUrl;
    // Replaces any path in the base URL, so the path sent is the one that was signed.
    url.setPath(path);
    url.setQuery(
        QString::fromLatin1(signedQuery(_app, "POST", path, body, QDateTime::currentSecsSinceEpoch())));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = _network.post(request, body);
    connect(reply, &QNetworkReply::finished, this, [reply, event, channel] {
        // Done first so that both the failure return and the normal end release the reply.
        reply->deleteLater();
        // Reads as 0 when no HTTP response came, for instance on a refused connection.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            qWarning("❌ publish failed · %s → %s · %d · %s", qPrintable(event), qPrintable(channel), status,
                     qPrintable(reply->errorString()));
            return;
        }
        qInfo("🔌 %s → %s · published (HTTP %d)", qPrintable(event), qPrintable(channel), status);
    });
}

} // namespace devserver
