/*
 * Answers HTTP requests from a list of scripted routes and keeps a copy of each request for the
 * test to inspect. The constructor installs one handler that records the request, picks a route or
 * the fallback, and gets a Reply from it. That Reply is then sent at once or after a delay,
 * through Qt's responder or, for trickled and endless bodies, straight on the socket. Requests
 * arrive through Qt's event loop, so a test has to keep it running while it waits for an answer.
 */
#include "loopback_http_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// Routes are matched on these exact strings, so a method not listed here can only be scripted as
// "OTHER".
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
    default:
        return "OTHER";
    }
}

// The answer written on the socket by hand: the responder writes a body in one piece only.
void answerInParts(QTcpSocket *socket, const LoopbackHttpServer::Reply &reply, std::shared_ptr<qint64> sent) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // An endless body without an announced length gets no Content-Length, which leaves the client
    // to read until the connection closes.
    if (!reply.endless || reply.announcedLength >= 0) {
        const qint64 length = reply.announcedLength < 0 ? reply.body.size() : reply.announcedLength;
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    socket->write(head + "\r\n");
    if (reply.endless) {
        // A few chunks ahead of the client, never more: the server's own memory stays small.
        const auto refill = [socket, chunk = reply.body, sent] {
            // With a chunk of 1000 bytes, writing stops once 4000 or more are pending. An empty
            // body writes nothing, since 0 < 0 fails, so the loop cannot spin.
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->bytesToWrite() < 4 * chunk.size()) {
                socket->write(chunk);
                *sent += chunk.size();
            }
        };
        // The first refill is called by hand; later ones follow each time the socket has passed
        // bytes on.
        QObject::connect(socket, &QIODevice::bytesWritten, socket, refill);
        refill();
        return;
    }
    // The socket owns the timer, so trickling ends with the connection.
    auto *timer = new QTimer(socket);
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body = reply.body, next] {
        // A body of 3 bytes at 50 ms goes out at about 50, 100 and 150 ms; the fourth tick stops
        // the timer.
        if (*next >= body.size()) {
            timer->stop();
            return;
        }
        socket->write(body.mid((*next)++, 1));
    });
    timer->start(reply.trickleMs);
}

} // namespace

// Names compare without regard to case, as HTTP requires, and the first of several equal headers
// wins.
QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

// Tells a header sent with an empty value from one that is absent, which the value alone does not
// show clearly.
bool LoopbackHttpServer::Request::hasHeader(const QByteArray &name) const {
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

LoopbackHttpServer::LoopbackHttpServer() {
    _fallback = [](const Request &) { return Reply{404, R"({"message":"Not found."})"}; };
    // No route is registered with QHttpServer itself, so its missing handler receives every
    // request.
    _server.setMissingHandler([this](const QHttpServerRequest &incoming, QHttpServerResponder &&responder) {
        Request request{methodName(incoming.method()), incoming.url().path(), incoming.query(),
                        incoming.headers(), incoming.body()};
        _requests.append(request);
        Handler handler = _fallback;
        // The loop goes on after a match: the route added last wins, so a test can override an
        // earlier answer.
        for (const auto &[method, path, routeHandler] : _routes) {
            if (method == request.method && path == request.path) {
                handler = routeHandler;
            }
        }
        // The handler runs on arrival, even for a delayed reply; the delay holds back only the
        // sending.
        const Reply reply = handler(request);
        auto answer = [reply, sent = _endlessBytesSent](QHttpServerResponder &target) {
            if (reply.trickleMs > 0 || reply.endless) {
                answerInParts(target.socket(), reply, sent);
                return;
            }
            const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
            if (reply.headers.isEmpty() && reply.announcedLength < 0) {
                target.write(reply.body, reply.contentType, status);
                return;
            }
            target.writeStatusLine(status);
            target.writeHeader("Content-Type", reply.contentType);
            // Announcing 100 bytes for a body of 2 leaves the client waiting for 98 more when the
            // connection ends.
            const qint64 length = reply.announcedLength < 0 ? reply.body.size() : reply.announcedLength;
            target.writeHeader("Content-Length", QByteArray::number(length));
            for (const auto &[name, value] : reply.headers) {
                target.writeHeader(name, value);
            }
            target.writeBody(reply.body);
            if (reply.announcedLength >= 0) {
                // A pause first: the client has read all there is when the connection ends.
                QTimer::singleShot(200, target.socket(), &QAbstractSocket::disconnectFromHost);
            }
        };
        if (reply.delayMs <= 0) {
            answer(responder);
            return;
        }
        // The responder can only be moved, so shared ownership keeps it alive until the timer
        // fires.
        auto pending = std::make_shared<QHttpServerResponder>(std::move(responder));
        // Dies with the server: a delayed answer must not write to a connection that is gone.
        QTimer::singleShot(reply.delayMs, &_server, [pending, answer] { answer(*pending); });
    });
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    _port = _server.listen(QHostAddress::LocalHost, 0);
}

// The address is spelled out because the server listens on IPv4 loopback only, while "localhost"
// may resolve to IPv6.
QString LoopbackHttpServer::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void LoopbackHttpServer::on(const QByteArray &method, const QString &path, Reply reply) {
    on(method, path, [reply](const Request &) { return reply; });
}

void LoopbackHttpServer::on(const QByteArray &method, const QString &path, Handler handler) {
    _routes.append({method, path, std::move(handler)});
}

void LoopbackHttpServer::setFallback(Handler handler) {
    _fallback = std::move(handler);
}

// Matches the path alone, whatever the method, in order of arrival. The result is a copy and
// survives clearRequests().
QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QString &path) const {
    QList<Request> result;
    for (const Request &request : _requests) {
        if (request.path == path) {
            result.append(request);
        }
    }
    return result;
}

// The reference points into the recorded list, so copy what is needed before another request
// arrives or the list is cleared.
const LoopbackHttpServer::Request &LoopbackHttpServer::onlyRequest() const {
    if (_requests.size() != 1) {
        throw std::runtime_error("expected exactly one request, got " + std::to_string(_requests.size()));
    }
    return _requests.first();
}
