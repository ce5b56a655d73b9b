/*
 * Accepts WebSocket clients on the loopback interface and plays the server's side of the Pusher
 * protocol for them. Each connection becomes a Peer, kept in order of arrival, and gets the
 * greeting at once; its later text frames go through onMessage, which records them and then
 * answers subscriptions and pings. The public settings are read when a connection or frame
 * arrives, so a test can change them between events. Frames sent by the test go to the newest
 * connection.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <optional>
#include <vector>

// A Pusher-protocol server whose behaviour each test adjusts: by default it greets every
// connection with connection_established and confirms every subscription.
class ScriptedRealtimeServer {
public:
    struct Peer {
        // Turns null when the socket is deleted, while the record and its received frames stay.
        QPointer<QWebSocket> socket;
        QUrl requestUrl;
        QStringList received;
    };

    // With a TLS configuration it serves wss.
    explicit ScriptedRealtimeServer(const std::optional<QSslConfiguration> &tls = std::nullopt)
        : _server(QStringLiteral("scripted"),
                  tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode) {
        if (tls) {
            _server.setSslConfiguration(*tls);
        }
        QObject::connect(&_server, &QWebSocketServer::newConnection, &_server, [this] { accept(); });
    }

    // Port 0 lets the system choose a free port, which port() then reports. Listening again on a
    // given port lets a client come back to the address it knows.
    bool listen(quint16 port = 0) { return _server.listen(QHostAddress::LocalHost, port); }
    void close() { _server.close(); }
    quint16 port() const { return _server.serverPort(); }

    // The first frame to every new connection; empty sends nothing.
    QString greeting = established(QStringLiteral(R"({"socket_id":"1.2","activity_timeout":120})"));
    bool confirmSubscriptions = true;
    bool answerPings = false;

    // The data may be an object or, as in the default greeting, a string that itself holds JSON,
    // which is how Pusher sends it.
    static QString established(const QJsonValue &data) {
        QJsonObject frame{{"event", "pusher:connection_established"}, {"data", data}};
        return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    }

    int peerCount() const { return static_cast<int>(_peers.size()); }
    Peer &peer(int index) { return *_peers.at(index); }
    Peer &last() { return *_peers.back(); }
    // Needs at least one accepted connection whose socket still exists.
    void send(const QString &frame) { last().socket->sendTextMessage(frame); }
    void sendToChannel(const QString &event, const QJsonValue &data,
                       const QString &channel = QStringLiteral("private-locations.7.player-commands")) {
        QJsonObject frame{{"event", event}, {"channel", channel}, {"data", data}};
        send(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

private:
    void accept() {
        // One signal can find several sockets waiting, so the loop takes them until the queue
        // gives null.
        while (QWebSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(&_server);
            auto peer = std::make_unique<Peer>();
            peer->socket = socket;
            peer->requestUrl = socket->requestUrl();
            // The vector moves its pointers when it grows, but each Peer stays where it is on the
            // heap, so the message handler can keep this raw pointer.
            Peer *raw = peer.get();
            _peers.push_back(std::move(peer));
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this, raw](const QString &message) { onMessage(*raw, message); });
            if (!greeting.isEmpty()) {
                socket->sendTextMessage(greeting);
            }
        }
    }

    void onMessage(Peer &peer, const QString &message) {
        peer.received.append(message);
        const QJsonObject frame = QJsonDocument::fromJson(message.toUtf8()).object();
        const QString event = frame.value("event").toString();
        if (event == "pusher:subscribe" && confirmSubscriptions) {
            // The answer repeats the channel's name, by which the client matches the confirmation
            // to its request.
            const QString channel = frame.value("data").toObject().value("channel").toString();
            QJsonObject answer{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}};
            peer.socket->sendTextMessage(
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        } else if (event == "pusher:ping" && answerPings) {
            peer.socket->sendTextMessage(R"({"event":"pusher:pong","data":{}})");
        }
    }

    QWebSocketServer _server;
    std::vector<std::unique_ptr<Peer>> _peers;
};
