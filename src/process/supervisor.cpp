#include "supervisor.h"

#include "core/app_debug.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

Supervisor::Supervisor(QString program, QStringList arguments, QObject *parent)
    : QObject(parent) {
    _child.setProgram(std::move(program));
    _child.setArguments(std::move(arguments));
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
    connect(&_child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            onChildEnded(QStringLiteral("could not start (%1)").arg(_child.errorString()), false);
        }
    });
}

void Supervisor::start() {
    _child.start();
}

void Supervisor::stop() {
    if (_stopping) {
        return;
    }
    _stopping = true;
    _restartTimer.stop();
    if (_child.state() == QProcess::NotRunning) {
        AppDebug::log(QStringLiteral("🛡 supervisor stopping"));
        QMetaObject::invokeMethod(this, &Supervisor::finished, Qt::QueuedConnection);
        return;
    }
    AppDebug::log(QStringLiteral("🛡 supervisor stopping · ending the app"));
    _child.terminate();
    _killTimer.start(kStopGrace);
}

void Supervisor::onChildEnded(const QString &how, bool normal) {
    _killTimer.stop();
    if (_stopping || normal) {
        AppDebug::log(QStringLiteral("🛡 the app %1 · supervisor ends").arg(how));
        emit finished();
        return;
    }
    const auto delay = _policy.nextRestartDelay();
    AppDebug::log(QStringLiteral("🛡 the app %1 · restarting in %2 ms").arg(how).arg(delay.count()));
    _restartTimer.start(delay);
}

namespace {

#ifdef Q_OS_UNIX
// SIGTERM and SIGINT, turned into a call on the event loop (a signal handler may only write).
int gSignalPipe[2] = {-1, -1};

void onStopSignal(int signal) {
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

void onStopSignals(QObject *context, const std::function<void()> &action) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        qCWarning(lcOrvanta, "stop signals cannot be watched");
        return;
    }
    auto *notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [action] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(gSignalPipe[0], &byte, 1);
        action();
    });
    struct sigaction handler = {};
    handler.sa_handler = &onStopSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &handler, nullptr);
    ::sigaction(SIGINT, &handler, nullptr);
}
#else
void onStopSignals(QObject *, const std::function<void()> &) {}
#endif

} // namespace

int runSupervisor(const QString &program, const QStringList &arguments) {
    Supervisor supervisor(program, arguments);
    onStopSignals(&supervisor, [&supervisor] { supervisor.stop(); });
    QObject::connect(&supervisor, &Supervisor::finished, qApp, [] { QCoreApplication::exit(0); });
    supervisor.start();
    return QCoreApplication::exec();
}
