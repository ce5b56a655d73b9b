/*
 * Records a sound source through parec as mono 16-bit samples and answers when sound began and how
 * long it paused. onData() cuts the stream into windows of equal length and dates each by its end;
 * addWindow() notes whether it is silent and how many blocks at either edge are. The queries work
 * on that list, which stays in time order as the binary search needs. Clock times say where a
 * window lies, sample counts how long a silence lasts.
 */
#include "sink_sampler.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kSamplesPerWindow = SinkSampler::kRate * SinkSampler::kWindowMs / 1000;
constexpr int kSamplesPerBlock = SinkSampler::kRate * SinkSampler::kBlockMs / 1000;
// The blocks have to fill a window exactly: addWindow() sums block by block but averages over the
// whole window.
constexpr int kBlocksPerWindow = kSamplesPerWindow / kSamplesPerBlock;

bool isSilent(double sumOfSquares, int samples) {
    return std::sqrt(sumOfSquares / samples) < SinkSampler::kSilentRms;
}

} // namespace

qint64 steadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

SinkSampler::SinkSampler(QString source, QObject *parent)
    : QObject(parent)
    , _source(std::move(source)) {
    connect(&_parec, &QProcess::readyReadStandardOutput, this, &SinkSampler::onData);
    _parec.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

SinkSampler::~SinkSampler() {
    stop();
}

bool SinkSampler::start(QString *error) {
    // A small fragment size: by default a record stream hands its audio over in chunks of seconds.
    _parec.start(QStringLiteral("parec"),
                 {"-d", _source, "--raw", "--format=s16le", QStringLiteral("--rate=%1").arg(kRate),
                  "--channels=1", "--latency-msec=50"});
    const bool flowing = QTest::qWaitFor(
        [this] { return _firstDataMs >= 0 || _parec.state() == QProcess::NotRunning; }, 10000);
    // The wait also ends when parec exits or never starts, so only a first chunk of data proves
    // that audio flows.
    if (!flowing || _firstDataMs < 0) {
        *error = QStringLiteral("parec gives no audio from %1: %2")
                     .arg(_source, QString::fromLocal8Bit(_parec.readAllStandardError()));
        return false;
    }
    return true;
}

void SinkSampler::stop() {
    if (_parec.state() != QProcess::NotRunning) {
        // The windows recorded so far remain, so the queries still work afterwards.
        _parec.kill();
        _parec.waitForFinished(2000);
    }
}

void SinkSampler::onData() {
    const qint64 now = steadyNowMs();
    const QByteArray data = _parec.readAllStandardOutput();
    if (_firstDataMs < 0 && !data.isEmpty()) {
        // The chunk's first sample is older than its arrival by the chunk's length: 4800 bytes are
        // 2400 samples, which at 48000 a second is 50 ms.
        _firstDataMs = now - qint64(data.size() / 2) * 1000 / kRate;
    }
    _samples += data.size() / 2;
    _pending += data;
    // The last sample of what is pending was taken about now; earlier ones a sample period each
    // before it.
    const qint64 pendingSamples = _pending.size() / 2;
    qint64 used = 0;
    while (pendingSamples - used >= kSamplesPerWindow) {
        // With 4800 samples to a window, 12000 pending at 48000 a second give windows that end 150
        // ms and 50 ms before now; the last 2400 samples wait for the next chunk.
        const qint64 endMs = now - (pendingSamples - used - kSamplesPerWindow) * 1000 / kRate;
        addWindow(reinterpret_cast<const qint16 *>(_pending.constData()) + used, endMs);
        used += kSamplesPerWindow;
    }
    _pending.remove(0, used * 2);
}

void SinkSampler::addWindow(const qint16 *samples, qint64 endMs) {
    Window window;
    window.endMs = endMs;
    double total = 0;
    bool blockSilent[kBlocksPerWindow];
    for (int block = 0; block < kBlocksPerWindow; ++block) {
        double sum = 0;
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            const double value = samples[block * kSamplesPerBlock + i];
            sum += value * value;
        }
        blockSilent[block] = isSilent(sum, kSamplesPerBlock);
        total += sum;
    }
    // Judged over all samples, so a short click in one block can be averaged away. A loud window
    // has at least one loud block, which keeps its edge counts below the full number.
    window.silent = isSilent(total, kSamplesPerWindow);
    while (window.leadingSilentBlocks < kBlocksPerWindow && blockSilent[window.leadingSilentBlocks]) {
        ++window.leadingSilentBlocks;
    }
    while (window.trailingSilentBlocks < kBlocksPerWindow &&
           blockSilent[kBlocksPerWindow - 1 - window.trailingSilentBlocks]) {
        ++window.trailingSilentBlocks;
    }
    _windows.append(window);
}

qsizetype SinkSampler::windowAfter(qint64 ms) const {
    // Finds the first window that ends after `ms`; one that ends exactly then is passed over. With
    // none, the index is the list's size.
    const auto found =
        std::upper_bound(_windows.begin(), _windows.end(), ms,
                         [](qint64 value, const Window &window) { return value < window.endMs; });
    return found - _windows.begin();
}

std::optional<qint64> SinkSampler::firstSoundAfter(qint64 fromMs) const {
    for (qsizetype i = windowAfter(fromMs); i < _windows.size(); ++i) {
        if (!_windows[i].silent) {
            // The window may have begun before `fromMs`, so the result is held to that lower
            // bound.
            return std::max(fromMs, startOf(i) + _windows[i].leadingSilentBlocks * kBlockMs);
        }
    }
    return std::nullopt;
}

SinkSampler::Silence SinkSampler::longestSilence(qint64 fromMs, qint64 toMs) const {
    const qsizetype end = windowAfter(toMs);
    qsizetype i = windowAfter(fromMs);
    // Silence before the first sound is skipped and does not count towards the longest.
    while (i < end && _windows[i].silent) {
        ++i;
    }
    if (i >= end) {
        // With no sound in the range, the whole span is given as the silence.
        return Silence{false, toMs - fromMs, fromMs};
    }
    Silence result{true, 0, 0};
    // From each loud window to the next one: the silent windows between them, plus the silent
    // blocks at the end of the one and at the start of the other. Lengths are counted in samples,
    // which arrive in chunks at uneven times but are taken at an even rate.
    while (i < end) {
        qsizetype next = i + 1;
        while (next < end && _windows[next].silent) {
            ++next;
        }
        const qint64 begins =
            (i + 1) * kSamplesPerWindow - _windows[i].trailingSilentBlocks * kSamplesPerBlock;
        // If the loud windows are i and i + 3, with 2 silent blocks closing the first and 1
        // opening the second, the silence is two windows and three blocks. With no further loud
        // window it runs to the end of the last one in range.
        const qint64 ends = next * kSamplesPerWindow +
                            (next < end ? _windows[next].leadingSilentBlocks * kSamplesPerBlock : 0);
        const qint64 lengthMs = (ends - begins) * 1000 / kRate;
        if (lengthMs > result.longestMs) {
            result.longestMs = lengthMs;
            result.startMs = _windows[i].endMs - _windows[i].trailingSilentBlocks * kBlockMs;
        }
        i = next;
    }
    return result;
}

qint64 SinkSampler::lagMs() const {
    if (_firstDataMs < 0) {
        return 0;
    }
    // Time passed since the first sample, less the length of the audio received: 9500 ms of
    // samples after 10000 ms is a lag of 500.
    return steadyNowMs() - _firstDataMs - _samples * 1000 / kRate;
}
