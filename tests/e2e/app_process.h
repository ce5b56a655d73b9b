#pragma once

#include <QProcess>
#include <QString>

// The app binary run as a separate process, as a venue runs it: offscreen, with the test's
// environment (home, data folders, keyring, sound server). Each run writes its output (the app's
// log) to a file of its own.
class AppProcess {
public:
    AppProcess(QString program, QString logFolder);
    ~AppProcess();

    // `wrapper`: a command that runs the app in turn, given the app and its arguments after its own.
    void start(const QStringList &arguments = {}, const QStringList &wrapper = {});
    // SIGTERM, then waits with the event loop turning; SIGKILL when it does not end in time.
    // False when it had to be killed.
    bool terminate(int timeoutMs = 10000);
    bool running() const { return _process.state() != QProcess::NotRunning; }
    // The exit status of the last run; -1 when a signal ended it.
    int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
    qint64 pid() const { return _process.processId(); }
    // The first child of the process (the app under `--supervise`); 0 when there is none.
    qint64 childPid() const;

    // How many times it was started: a crash and a restart by the test tell apart by it.
    int run() const { return _run; }
    // Monotonic milliseconds (steadyNowMs) of the last start.
    qint64 startedAtMs() const { return _startedAtMs; }
    // The log of the current (or last) run so far.
    QString log() const;
    QString tail(int lines = 60) const;

private:
    QString logFile() const;

    QString _program;
    QString _logFolder;
    QProcess _process;
    int _run = 0;
    qint64 _startedAtMs = 0;
};
