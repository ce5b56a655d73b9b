#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <chrono>

class QLocalSocket;

// One running app per user and configuration folder: two folders, as `run-app.sh both` uses,
// give two apps. The first start claims the instance and listens; a later one asks it to
// show its window and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // For the configuration folder in use (XDG_CONFIG_HOME on Linux).
    explicit SingleInstance(QObject *parent = nullptr);

    // Takes the instance for this process; false when a live process holds it. A lock left by
    // a process that died (killed, crashed) is taken over.
    bool claim();
    // For a later start: asks the running app to raise its window, says so in one line on
    // stderr, and gives the exit status of this start (0).
    int handOverToRunning();

    static constexpr std::chrono::milliseconds kAnswerTimeout{5000};

signals:
    // A later start asked for the window.
    void raiseRequested();

private:
    bool askToRaise();
    void answer(QLocalSocket *socket);

    QString _serverName;
    QLockFile _lock;
    QLocalServer _server;
};
