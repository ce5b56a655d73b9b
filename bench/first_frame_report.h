#pragma once

// What a start-up probe prints at its first frame, read by bench_shell_startup's driver:
// "frame-ms=<n> rss-kb=<n>", then its resident memory by mapping ("map <KiB> <name>").

#include "bench_common.h"

#include <QCoreApplication>

#include <cstdio>

inline void reportFirstFrameAndQuit(const QElapsedTimer &clock) {
    std::printf("frame-ms=%lld rss-kb=%ld\n", static_cast<long long>(clock.elapsed()), residentKb());
    for (const auto &[name, kb] : memoryByMapping(0, "Rss:")) {
        std::printf("map %ld %s\n", kb, qPrintable(name));
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}
