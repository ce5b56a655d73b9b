#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <chrono>
#include <memory>

class QLocalSocket;

// One running app per user and configuration folder: two folders, as `run-app.sh both` uses,
// give two apps. The first start claims the instance and listens; a later one asks it to
// show its window and exits.
//
// The lock and the socket live where no other user can take or plant their names: the runtime
// folder (XDG_RUNTIME_DIR) when it is the user's own and private, otherwise a private folder of
// the app's in the user's cache (cron, su and some kiosk logins give no runtime folder).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // For the configuration folder in use (XDG_CONFIG_HOME on Linux).
    explicit SingleInstance(QObject *parent = nullptr);

    // Takes the instance for this process; false only when a live process holds it. A lock left
    // by a process that died (killed, crashed), even damaged, is taken over. When the instance
    // cannot be taken for any other reason, that is logged and this process runs without it: a
    // venue's music matters more than one instance.
    bool claim();
    // For a later start: asks the running app to raise its window, says so in one line on
    // stderr, and gives the exit status of this start (0).
    int handOverToRunning();

    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    enum class LockState { Taken, HeldByAnother, Unavailable };

    LockState takeLock();
    bool askToRaise();
    void answer(QLocalSocket *socket);

    QString _serverName;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer _server;
};
