#pragma once

// What the player's benchmarks share: sign-in against the devserver, waiting with the event loop
// turning, the process's own CPU time, resident memory and open files, and a private PulseAudio
// null sink when the machine has no sound server.

#include "bench_common.h"
#include "cpu_windows.h"
#include "support/signed_in_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace player_bench {

using test_support::devServerProfile;
using test_support::SignedIn;

// The app's log lines are formatted as always and then dropped, as when the log goes nowhere.
inline void dropLog(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Windows go to the offscreen platform when there is no display. Call before the application.
inline void offscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// Turns the event loop until `done` holds; false after `timeoutMs`. The loop sleeps while nothing
// happens (processEvents with a time limit would spin and burn a core); a 5 ms timer wakes it to
// look at `done` again.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

inline bool soundServerAnswers() {
    QProcess pactl;
    pactl.setStandardOutputFile(QProcess::nullDevice());
    pactl.setStandardErrorFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// A PulseAudio server with a null sink for this process, unless one answers already. Call before
// the first media object.
class PrivateNullSink {
public:
    PrivateNullSink() {
        if (soundServerAnswers()) {
            return;
        }
        qputenv("XDG_RUNTIME_DIR", _runtime.path().toUtf8());
        _server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _server.start(QStringLiteral("pulseaudio"),
                      {"--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                       "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=nullsink"});
        for (int i = 0; i < 50; ++i) {
            if (soundServerAnswers()) {
                return;
            }
            QThread::msleep(100);
        }
        std::fprintf(stderr, "no sound server: the audio may not play\n");
    }
    ~PrivateNullSink() {
        if (_server.state() != QProcess::NotRunning) {
            _server.terminate();
            _server.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir _runtime;
    QProcess _server;
};

// A track of the venue's playlist long enough for the run, MP3 if there is one (a decoder with
// real work), otherwise the longest.
inline std::optional<PlayerTrackPayload> trackToPlay(PlayerRepositoryImpl &repository,
                                                     qint64 minimumSeconds) {
    const InitResponse init = test_support::runTask(repository.init());
    std::optional<PlayerTrackPayload> chosen;
    const auto isMp3 = [](const PlayerTrackPayload &track) {
        return QUrl(track.url).path().endsWith(QLatin1String(".mp3"));
    };
    for (const PlaylistTrackSummary &row :
         init.playlist ? init.playlist->tracks : QList<PlaylistTrackSummary>()) {
        if (!row.isReady || row.durationSeconds.value_or(0) < minimumSeconds) {
            continue;
        }
        const PlayerTrackPayload track = test_support::runTask(repository.trackPlayback(row.id)).track;
        if (!chosen || (isMp3(track) && !isMp3(*chosen)) ||
            (isMp3(track) == isMp3(*chosen) && track.durationSeconds > chosen->durationSeconds)) {
            chosen = track;
        }
    }
    return chosen;
}

} // namespace player_bench
