#include "single_instance.h"

#include "core/app_debug.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kDone = "ok\n";

// A short name for the configuration folder, the same for every start that uses it.
QString instanceKey() {
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).absolutePath();
    return QStringLiteral("orvanta-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// The user's private runtime folder: nobody else can take the names.
QString runtimePath(const QString &name) {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') + name;
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
#ifdef Q_OS_WIN
    // A pipe name, in the session's own namespace.
    , _serverName(instanceKey())
#else
    , _serverName(runtimePath(instanceKey() + QStringLiteral(".socket")))
#endif
    , _lock(runtimePath(instanceKey() + QStringLiteral(".lock"))) {
    // The lock of a live app never goes stale, however long it runs; that of a dead one is
    // recognised by its process id.
    _lock.setStaleLockTime(0);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            answer(socket);
        }
    });
}

bool SingleInstance::claim() {
    if (!_lock.tryLock(0)) {
        return false;
    }
    // A socket left by an app that died: this process holds the lock, so nobody listens on it.
    QLocalServer::removeServer(_serverName);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(_serverName)) {
        AppDebug::log(
            QStringLiteral("⚠️ a second start cannot reach this one · %1").arg(_server.errorString()));
    }
    return true;
}

void SingleInstance::answer(QLocalSocket *socket) {
    if (!socket->canReadLine()) {
        return;
    }
    if (socket->readLine() == kRaise) {
        AppDebug::log(QStringLiteral("⤴ a second start asked for the window"));
        emit raiseRequested();
        socket->write(kDone);
    }
    socket->disconnectFromServer();
}

bool SingleInstance::askToRaise() {
    const QDeadlineTimer deadline(kAnswerTimeout);
    QLocalSocket socket;
    // The running app takes the lock a moment before it listens.
    socket.connectToServer(_serverName);
    while (!socket.waitForConnected(int(deadline.remainingTime()))) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(100);
        socket.connectToServer(_serverName);
    }
    socket.write(kRaise);
    socket.flush();
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime()))) {
            return false;
        }
    }
    return socket.readLine() == kDone;
}

int SingleInstance::handOverToRunning() {
    std::fputs(askToRaise() ? "orvanta: already running for this user; its window was brought to the front.\n"
                            : "orvanta: already running for this user (it did not answer; its window may be "
                              "busy).\n",
               stderr);
    return 0;
}
