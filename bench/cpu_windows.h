#pragma once

// The CPU time of this process while it plays, in windows of wall-clock time: shared by
// bench_player_cpu and its floor, player_cpu_floor, which measure the same windows side by side.

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

#include <sys/resource.h>

namespace player_bench {

// User and system time of every thread of the process so far, in seconds.
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline void spinFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU seconds per `windows` windows of `windowMs` of play after `settleMs`: the quietest window,
// scaled up, stands for the whole (a shared machine disturbs some windows; the quietest one shows
// what the playing itself costs). -1 when playback stops.
inline double cpuWhilePlaying(const std::function<bool()> &playing, int settleMs, int windowMs, int windows) {
    spinFor(settleMs);
    double quietest = -1;
    for (int window = 0; window < windows; ++window) {
        const double start = cpuSeconds();
        spinFor(windowMs);
        const double spent = cpuSeconds() - start;
        if (!playing()) {
            return -1;
        }
        quietest = quietest < 0 ? spent : std::min(quietest, spent);
    }
    return quietest * windows;
}

} // namespace player_bench
