#pragma once

#include "restart_policy.h"

#include <QObject>
#include <QProcess>
#include <QTimer>

// Keeps the app running: starts `program` with `arguments` as a child, starts it again after an
// abnormal exit (a signal, a non-zero status, a failed start) when the restart policy says,
// and finishes when the child exits normally. stop() ends the child and then finishes.
class Supervisor : public QObject {
    Q_OBJECT
public:
    Supervisor(QString program, QStringList arguments, QObject *parent = nullptr);

    void start();
    // Asks the child to end (killed when it has not within `kStopGrace`), then finishes.
    void stop();

    static constexpr std::chrono::milliseconds kStopGrace{5000};

signals:
    void finished();

private:
    void onChildEnded(const QString &how, bool normal);

    QProcess _child;
    QTimer _restartTimer;
    QTimer _killTimer;
    RestartPolicy _policy;
    bool _stopping = false;
};

// The supervisor of `program` as the whole run of this process, under an existing
// QCoreApplication: ends on the child's normal exit, or on SIGTERM/SIGINT after ending the
// child. Returns the process's exit status (0).
int runSupervisor(const QString &program, const QStringList &arguments);
