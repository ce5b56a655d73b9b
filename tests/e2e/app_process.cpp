/*
 * Runs the program under test through QProcess, one run at a time, and numbers the runs so that
 * each has its own log file, which log() and tail() read back for the latest. Ending a run goes
 * through terminate(), from the destructor too, so no run outlives its object.
 */
#include "app_process.h"

#include "sink_sampler.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

AppProcess::AppProcess(QString program, QString logFolder)
    : _program(std::move(program))
    , _logFolder(std::move(logFolder)) {
    _process.setProcessChannelMode(QProcess::MergedChannels);
    // The app goes with the test, even when the test is killed or crashes.
    _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

AppProcess::~AppProcess() {
    terminate(5000);
}

QString AppProcess::logFile() const {
    return QDir(_logFolder).filePath(QStringLiteral("app-run-%1.log").arg(_run));
}

void AppProcess::start(const QStringList &arguments, const QStringList &wrapper) {
    ++_run;
    // Read afresh at each start, so variables the test sets between runs reach the app.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt sends the log to the journal when stderr is not a terminal; the test reads it from a file.
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    _process.setProcessEnvironment(environment);
    _process.setStandardOutputFile(logFile(), QIODevice::Truncate);
    // Taken before the launch, so whatever this run does comes later.
    _startedAtMs = steadyNowMs();
    if (wrapper.isEmpty()) {
        _process.start(_program, arguments);
    } else {
        // A wrapper {"env", "A=1"} gives `env A=1 <program> <arguments>`; the pid is that of the
        // command started.
        _process.start(wrapper.first(), wrapper.mid(1) + QStringList{_program} + arguments);
    }
}

qint64 AppProcess::childPid() const {
    // The kernel lists here the children of the main thread, separated by spaces. An ended process
    // or an empty list gives 0.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(_process.processId()));
    if (!children.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return QString::fromLatin1(children.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toLongLong();
}

bool AppProcess::terminate(int timeoutMs) {
    if (!running()) {
        return true;
    }
    _process.terminate();
    if (QTest::qWaitFor([this] { return !running(); }, timeoutMs)) {
        return true;
    }
    _process.kill();
    _process.waitForFinished(5000);
    return false;
}

QString AppProcess::log() const {
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString AppProcess::tail(int lines) const {
    const QStringList all = log().split(QLatin1Char('\n'));
    // The text after a final newline counts as a line, so 60 then shows 59 lines of log.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}
