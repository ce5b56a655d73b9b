#pragma once

#include "restart_policy.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

// Keeps the app running: starts `program` with `arguments` as a child, starts it again after an
// abnormal exit (a signal, a non-zero status, a failed start) when the restart policy says,
// and finishes when the child exits normally. stop() ends the child and then finishes.
// A child whose heartbeat (see Heartbeat) has not changed for `hangLimit` is hung: it is killed,
// which is an abnormal exit like any other.
class Supervisor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kHangLimit{60'000};

    Supervisor(QString program, QStringList arguments, std::chrono::milliseconds hangLimit = kHangLimit,
               QObject *parent = nullptr);

    void start();
    // Asks the child to end (killed when it has not within `kStopGrace`), then finishes.
    void stop();

    static constexpr std::chrono::milliseconds kStopGrace{5000};

signals:
    void finished();

private:
    void onChildEnded(const QString &how, bool normal);
    void checkHeartbeat();

    QProcess _child;
    QTimer _restartTimer;
    QTimer _killTimer;
    QTemporaryDir _heartbeatDir;
    QString _heartbeatFile;
    QByteArray _lastHeartbeat;
    std::chrono::steady_clock::time_point _lastHeartbeatChange;
    std::chrono::steady_clock::time_point _lastCheck;
    std::chrono::milliseconds _hangLimit;
    QTimer _hangCheck;
    RestartPolicy _policy;
    bool _stopping = false;
};

// The supervisor of `program` as the whole run of this process, under an existing
// QCoreApplication: ends on the child's normal exit, or on SIGTERM/SIGINT after ending the
// child. Returns the process's exit status (0).
int runSupervisor(const QString &program, const QStringList &arguments,
                  std::chrono::milliseconds hangLimit = Supervisor::kHangLimit);
