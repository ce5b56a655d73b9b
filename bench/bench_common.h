#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>

// Runs `floor` and `measured` alternately `rounds` times and keeps the fastest run of each, in
// microseconds. Alternating exposes both to the same load on a shared machine; the fastest run
// is the one least disturbed by it.
struct PairTiming {
    double floorMicros;
    double measuredMicros;
};

template <typename Floor, typename Measured>
PairTiming fastestOfAlternating(int rounds, Floor &&floor, Measured &&measured) {
    auto timeOnce = [](auto &&work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return timer.nsecsElapsed() / 1000.0;
    };
    PairTiming best{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        best.floorMicros = std::min(best.floorMicros, timeOnce(floor));
        best.measuredMicros = std::min(best.measuredMicros, timeOnce(measured));
    }
    return best;
}

// One line per benchmark: name, measured, floor, ratio and the target it must stay under.
inline bool reportRatio(const char *name, double measured, double floor, const char *unit, double target) {
    const double ratio = measured / floor;
    std::printf("%-40s measured %10.1f %s   floor %10.1f %s   ratio %5.2f   target <= %.2f   %s\n", name,
                measured, unit, floor, unit, ratio, target, ratio <= target ? "ok" : "OVER");
    return ratio <= target;
}

// The resident memory of this process in KiB, from /proc; -1 when it cannot be read.
inline long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}
