/*
 * Runs one child process in a loop driven by Qt signals: start() launches it, its end reaches
 * onChildEnded(), and that either emits finished() or arms a timer that leads back to start().
 * Meanwhile a second timer polls the heartbeat file and kills a child gone silent, which comes
 * back through the same path as a crash. `_stopping`, once set, turns whatever end comes next into
 * the last one.
 */
#include "supervisor.h"

#include "core/app_debug.h"
#include "heartbeat.h"
#include "stop_signals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

Supervisor::Supervisor(QString program, QStringList arguments, std::chrono::milliseconds hangLimit,
                       QObject *parent)
    : QObject(parent)
    , _hangLimit(hangLimit) {
    _child.setProgram(std::move(program));
    _child.setArguments(std::move(arguments));
    // Without a valid folder `_heartbeatFile` stays empty, which is how start() knows to leave the
    // hang watch off.
    if (_heartbeatDir.isValid()) {
        _heartbeatFile = _heartbeatDir.filePath(QStringLiteral("heartbeat"));
        // The environment set here replaces the inherited one, so it begins as a full copy and
        // gains one variable.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(Heartbeat::kFileVariable), _heartbeatFile);
        _child.setProcessEnvironment(environment);
        connect(&_hangCheck, &QTimer::timeout, this, &Supervisor::checkHeartbeat);
    } else {
        qCWarning(lcOrvanta, "no folder for the heartbeat: a hung app will not be restarted");
    }
    // The app's log lines reach the supervisor's terminal or journal as they would without it.
    _child.setProcessChannelMode(QProcess::ForwardedChannels);
    _child.setInputChannelMode(QProcess::ForwardedInputChannel);
    _restartTimer.setSingleShot(true);
    _killTimer.setSingleShot(true);
    connect(&_restartTimer, &QTimer::timeout, this, &Supervisor::start);
    connect(&_killTimer, &QTimer::timeout, &_child, &QProcess::kill);
    connect(&_child, &QProcess::finished, this, [this](int status, QProcess::ExitStatus exitStatus) {
        if (exitStatus == QProcess::CrashExit) {
            onChildEnded(QStringLiteral("ended by a signal"), false);
        } else {
            onChildEnded(QStringLiteral("exited with status %1").arg(status), status == 0);
        }
    });
    connect(&_child, &QProcess::started, this, [this] {
        AppDebug::log(QStringLiteral("🛡 supervising the app · pid %1").arg(_child.processId()));
    });
    // A failed start brings no finished() from QProcess, so it is reported here. Other errors are
    // passed over: a crash also emits finished(), and handling both would count one end twice.
    connect(&_child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            onChildEnded(QStringLiteral("could not start (%1)").arg(_child.errorString()), false);
        }
    });
}

void Supervisor::start() {
    // The previous run's file and beat go first, or a new child slow to its first beat would be
    // timed against the old one.
    if (!_heartbeatFile.isEmpty()) {
        QFile::remove(_heartbeatFile);
        _lastHeartbeat.clear();
        _lastCheck = std::chrono::steady_clock::now();
        // With the default limit of 60000 ms this checks every 15000 ms, so a hang is normally
        // noticed 60 to 75 s after the last beat.
        _hangCheck.start(_hangLimit / 4);
    }
    _child.start();
}

// A beat changes the file's time and its count. The watch starts with the first beat, so an app
// that cannot write the file is never taken for a hung one. A check that comes far too late means
// this process did not run meanwhile (a suspended machine): the app gets a new full limit.
void Supervisor::checkHeartbeat() {
    if (_child.state() != QProcess::Running || _stopping) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The exchange stores this check's time for the next one. At a 15 s interval, a gap over 30 s
    // counts as late.
    const bool cameLate = now - std::exchange(_lastCheck, now) > 2 * _hangCheck.intervalAsDuration();
    QFile file(_heartbeatFile);
    // The time is part of the text, so even an empty file gives a non-empty beat; only a file that
    // cannot be opened gives an empty one.
    const QByteArray beat =
        file.open(QIODevice::ReadOnly)
            ? QByteArray::number(QFileInfo(file).lastModified().toMSecsSinceEpoch()) + ' ' + file.readAll()
            : QByteArray();
    if (beat.isEmpty()) {
        return;
    }
    if (beat != _lastHeartbeat || cameLate) {
        _lastHeartbeat = beat;
        _lastHeartbeatChange = now;
        return;
    }
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(now - _lastHeartbeatChange);
    if (silent >= _hangLimit) {
        AppDebug::log(
            QStringLiteral("🛡 the app has not answered for %1 ms · ending it").arg(silent.count()));
        _hangCheck.stop();
        _child.kill();
    }
}

void Supervisor::stop() {
    if (_stopping) {
        return;
    }
    // Set before the child is asked to end, so that onChildEnded() does not restart it.
    _stopping = true;
    _restartTimer.stop();
    if (_child.state() == QProcess::NotRunning) {
        AppDebug::log(QStringLiteral("🛡 supervisor stopping"));
        // No child is left whose end could emit finished(), so it is queued here and arrives after
        // stop() has returned.
        QMetaObject::invokeMethod(this, &Supervisor::finished, Qt::QueuedConnection);
        return;
    }
    AppDebug::log(QStringLiteral("🛡 supervisor stopping · ending the app"));
    _child.terminate();
    _killTimer.start(kStopGrace);
}

void Supervisor::onChildEnded(const QString &how, bool normal) {
    _killTimer.stop();
    _hangCheck.stop();
    // During a stop even a kill counts as the final end; otherwise only status 0 does, and status
    // 1 leads to a restart.
    if (_stopping || normal) {
        AppDebug::log(QStringLiteral("🛡 the app %1 · supervisor ends").arg(how));
        emit finished();
        return;
    }
    const auto delay = _policy.nextRestartDelay();
    AppDebug::log(QStringLiteral("🛡 the app %1 · restarting in %2 ms").arg(how).arg(delay.count()));
    _restartTimer.start(delay);
}

int runSupervisor(const QString &program, const QStringList &arguments, std::chrono::milliseconds hangLimit) {
    Supervisor supervisor(program, arguments, hangLimit);
    // Both connections are made before the child starts, so a stop signal arriving early waits in
    // the socket until exec() turns the event loop.
    onStopSignals(&supervisor, [&supervisor](int) { supervisor.stop(); });
    QObject::connect(&supervisor, &Supervisor::finished, qApp, [] { QCoreApplication::exit(0); });
    supervisor.start();
    return QCoreApplication::exec();
}
