#include "single_instance.h"

#include "core/app_debug.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kRaise = "raise\n";
const QByteArray kDone = "ok\n";
// Between another start's making its lock file and writing its process id into it.
constexpr std::chrono::milliseconds kLockWriteMoment{200};

// A short name for the configuration folder, the same for every start that uses it.
QString instanceKey() {
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).absolutePath();
    return QStringLiteral("orvanta-") +
           QString::fromLatin1(
               QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

#ifdef Q_OS_UNIX
// A real folder (no link) of this user's that nobody else may write to.
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
#endif

// The folder for the lock and the socket; nothing when there is no private one.
std::optional<QString> lockFolder() {
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        return runtime;
    }
    // Made 0700 (the umask only takes away); one that exists is checked like the runtime folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString own = cache + QStringLiteral("/orvanta-runtime");
    QDir().mkpath(cache);
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (!isPrivateFolder(own)) {
        AppDebug::log(QStringLiteral("⚠️ %1 is not a private folder of this user's").arg(own));
        return std::nullopt;
    }
    AppDebug::log(QStringLiteral("🔒 %1 · the instance lock is in %2")
                      .arg(runtime.isEmpty()
                               ? QStringLiteral("no runtime folder")
                               : QStringLiteral("the runtime folder %1 is not private").arg(runtime),
                           own));
    return own;
#else
    // The user's own profile folder.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
}

// A lock file that names the process holding it; an empty or damaged one names none.
bool namesItsHolder(const QLockFile &lock) {
    qint64 pid = 0;
    QString hostName;
    QString appName;
    return lock.getLockInfo(&pid, &hostName, &appName);
}

QString lockErrorText(QLockFile::LockError error) {
    switch (error) {
    case QLockFile::NoError:
        break;
    case QLockFile::LockFailedError:
        return QStringLiteral("it names no process and cannot be removed");
    case QLockFile::PermissionError:
        return QStringLiteral("no permission");
    case QLockFile::UnknownError:
        return qt_error_string();
    }
    return QString();
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent) {
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
            answer(socket);
        }
    });
}

bool SingleInstance::claim() {
    const std::optional<QString> folder = lockFolder();
    if (!folder) {
        AppDebug::log(QStringLiteral("⚠️ running without the single-instance lock"));
        return true;
    }
    const QString base = *folder + QLatin1Char('/') + instanceKey();
#ifdef Q_OS_WIN
    // A pipe name, in the session's own namespace.
    _serverName = instanceKey();
#else
    _serverName = base + QStringLiteral(".socket");
#endif
    _lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // The lock of a live app never goes stale, however long it runs; that of a dead one is
    // recognised by its process id.
    _lock->setStaleLockTime(0);
    switch (takeLock()) {
    case LockState::Taken:
        break;
    case LockState::HeldByAnother:
        return false;
    case LockState::Unavailable:
        AppDebug::log(
            QStringLiteral("⚠️ the instance lock %1 cannot be taken (%2) · running without the "
                           "single-instance lock")
                .arg(_lock->fileName(), lockErrorText(_lock->error())));
        _lock.reset();
        return true;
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

// A lock file that names no process (a crash or a full disk left it empty or cut short) holds
// nothing and is removed, unless a start beside this one is writing it this very moment.
SingleInstance::LockState SingleInstance::takeLock() {
    if (_lock->tryLock(0)) {
        return LockState::Taken;
    }
    if (_lock->error() == QLockFile::LockFailedError && !namesItsHolder(*_lock)) {
        QThread::msleep(kLockWriteMoment.count());
        if (!namesItsHolder(*_lock)) {
            AppDebug::log(QStringLiteral("🔒 the instance lock %1 names no process · taking it over")
                              .arg(_lock->fileName()));
            _lock->removeStaleLockFile();
            if (_lock->tryLock(0)) {
                return LockState::Taken;
            }
        }
    }
    return _lock->error() == QLockFile::LockFailedError && namesItsHolder(*_lock) ? LockState::HeldByAnother
                                                                                  : LockState::Unavailable;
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
