#pragma once

#include "broadcaster.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QWebSocketServer>

class QWebSocket;

namespace devserver {

class Faults;

// A realtime server speaking the Pusher channels protocol 7 over WebSocket at /app/{key}:
// connection_established with the socket id, ping and pong both ways, public and private
// channels (private ones checked against the app secret), and events with their data as JSON text.
//
// A client that sends nothing for `activityTimeoutSeconds` is pinged; one that still says
// nothing within `pongTimeoutSeconds` is closed with 4201.
class PusherServer : public QObject, public Broadcaster {
    Q_OBJECT
public:
    struct Timing {
        int activityTimeoutSeconds = 30;
        int pongTimeoutSeconds = 30;
    };

    PusherServer(PusherApp app, Timing timing, const Faults &faults, QObject *parent = nullptr);
    ~PusherServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QString errorString() const { return _server.errorString(); }

    void publish(const QString &channel, const QString &event, const QJsonObject &data) override;

    // Cuts every connection without a closing handshake, as a network failure would; with a
    // channel named, only the connections subscribed to it. Faults::realtimeDropEverySeconds
    // repeats it for every connection.
    void drop(const QString &channel = QString());
    int connectionCount() const { return int(_connections.size()); }
    int subscriberCount(const QString &channel) const { return int(_subscribers.value(channel).size()); }

private:
    struct Connection {
        QString socketId;
        QSet<QString> channels;
        qint64 lastHeardMs = 0;
        qint64 pingSentMs = -1;
    };

    void onNewConnection();
    void onTextMessage(QWebSocket *socket, const QString &text);
    void subscribe(QWebSocket *socket, Connection &connection, const QJsonValue &data);
    void unsubscribe(QWebSocket *socket, Connection &connection, const QString &channel);
    void forget(QWebSocket *socket);
    void checkLiveness();
    static void send(QWebSocket *socket, const QJsonObject &frame);

    PusherApp _app;
    Timing _timing;
    const Faults &_faults;
    QWebSocketServer _server;
    QHash<QWebSocket *, Connection> _connections;
    QHash<QString, QSet<QWebSocket *>> _subscribers;
    QTimer _livenessTimer;
    QElapsedTimer _clock;
    qint64 _lastDropMs = 0;
};

} // namespace devserver
