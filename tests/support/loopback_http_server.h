#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

// A scripted HTTP server on 127.0.0.1 for tests: it records every request and answers with
// what the test has set for its method and path (or the default answer).
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers = {};
        QByteArray body;

        // The header's value, or a null QByteArray when it is absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
    };

    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        // Answer only after this many milliseconds.
        int delayMs = 0;
        // Extra response headers (a redirect's Location, ...).
        QList<QPair<QByteArray, QByteArray>> headers = {};
        // When set, the length announced: longer than the body, the connection closes a moment
        // after the body, as when the network cuts a download.
        qint64 announcedLength = -1;
        // When above 0, the body goes out one byte every this many milliseconds after the
        // headers, as a hostile or broken server trickles it.
        int trickleMs = 0;
        // When set, the body goes out again and again without end, as fast as the client reads
        // it; no length is announced unless `announcedLength` is set.
        bool endless = false;
    };

    using Handler = std::function<Reply(const Request &)>;

    LoopbackHttpServer();

    quint16 port() const { return _port; }
    QString origin() const;

    // The answer for one method and path ("GET", "/api/app/init").
    void on(const QByteArray &method, const QString &path, Reply reply);
    void on(const QByteArray &method, const QString &path, Handler handler);
    // The answer for everything else; by default 404 with a Laravel-shaped body.
    void setFallback(Handler handler);

    const QList<Request> &requests() const { return _requests; }
    QList<Request> requestsTo(const QString &path) const;
    // The one request received; throws when there were none or several.
    const Request &onlyRequest() const;
    void clearRequests() { _requests.clear(); }
    // The bytes of endless bodies sent so far.
    qint64 endlessBytesSent() const { return *_endlessBytesSent; }

private:
    QHttpServer _server;
    quint16 _port = 0;
    QList<Request> _requests;
    std::shared_ptr<qint64> _endlessBytesSent = std::make_shared<qint64>(0);
    QList<std::tuple<QByteArray, QString, Handler>> _routes;
    Handler _fallback;
};
