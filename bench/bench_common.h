#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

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

// A file of /proc about process `pid`, or about this process when `pid` is 0.
inline QString procFile(qint64 pid, const QString &name) {
    return pid ? QStringLiteral("/proc/%1/%2").arg(pid).arg(name) : QStringLiteral("/proc/self/") + name;
}

// The first number after `field` ("VmRSS:", "Pss:", "Threads:") in a /proc file of lines
// "Field: value [kB]"; -1 when it cannot be read.
inline long procFigure(qint64 pid, const QString &file, const QByteArray &field) {
    QFile figures(procFile(pid, file));
    if (!figures.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : figures.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// The resident memory of a process in KiB; `pid` 0 reads this process.
inline long residentKb(qint64 pid = 0) {
    return procFigure(pid, QStringLiteral("status"), "VmRSS:");
}

// The proportional set size of a process in KiB: shared pages count by the share of each user.
inline long pssKb(qint64 pid = 0) {
    return procFigure(pid, QStringLiteral("smaps_rollup"), "Pss:");
}

inline long threadCount(qint64 pid = 0) {
    return procFigure(pid, QStringLiteral("status"), "Threads:");
}

// Open file descriptors of a process (files, sockets, pipes); -1 when it cannot be read.
inline qsizetype openFiles(qint64 pid = 0) {
    const QDir fds(procFile(pid, QStringLiteral("fd")));
    return fds.exists() ? fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size() : -1;
}

// Memory of a process in KiB by what is mapped, summing one field of /proc/<pid>/smaps ("Pss:" or
// "Rss:"): a library or file by its name, anonymous memory (the malloc arenas, software-rendered
// textures, JIT code) as "[anonymous]", the main heap as "[heap]". `pid` 0 reads this process.
inline std::map<QString, long> memoryByMapping(qint64 pid, const QByteArray &field) {
    std::map<QString, long> groups;
    QFile smaps(procFile(pid, QStringLiteral("smaps")));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return groups;
    }
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const bool isField = !line.isEmpty() && std::isupper(static_cast<unsigned char>(line.at(0))) &&
                             colon > 0 && (line.indexOf(' ') < 0 || colon < line.indexOf(' '));
        if (line.isEmpty()) {
            continue;
        }
        if (!isField) {
            // A mapping's first line: address perms offset device inode [path].
            const QList<QByteArray> parts = line.simplified().split(' ');
            const QString path = parts.size() > 5 ? QString::fromUtf8(parts.mid(5).join(' ')) : QString();
            current = path.isEmpty() ? QStringLiteral("[anonymous]") : path.section(QLatin1Char('/'), -1);
        } else if (line.startsWith(field)) {
            groups[current] += line.mid(field.size()).trimmed().split(' ').first().toLong();
        }
    }
    return groups;
}

// The mappings where `measured` holds most beyond `floor`, largest first, and the rest together.
inline void printBreakdown(const char *what, const std::map<QString, long> &measured,
                           const std::map<QString, long> &floor, long totalDifference, size_t rows = 14) {
    const auto kbIn = [](const std::map<QString, long> &groups, const QString &name) {
        const auto found = groups.find(name);
        return found == groups.end() ? 0L : found->second;
    };
    std::map<QString, long> names = measured;
    names.insert(floor.begin(), floor.end());
    std::vector<std::pair<long, QString>> extra;
    for (const auto &entry : names) {
        extra.emplace_back(kbIn(measured, entry.first) - kbIn(floor, entry.first), entry.first);
    }
    std::sort(extra.begin(), extra.end(), std::greater<>());
    std::printf("  where the %s goes beyond the floor's (KiB: measured, floor, difference):\n", what);
    long shown = 0;
    for (size_t i = 0; i < extra.size() && i < rows; ++i) {
        const QString &name = extra[i].second;
        std::printf("    %-42s %8ld %8ld %+8ld\n", qPrintable(name), kbIn(measured, name), kbIn(floor, name),
                    extra[i].first);
        shown += extra[i].first;
    }
    std::printf("    %-42s %8s %8s %+8ld\n", "(the rest)", "", "", totalDifference - shown);
}
