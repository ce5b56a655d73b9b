// The silence between two tracks and the sound of a skip, as a venue hears them, at the sample.
// The whole app rather than the engine alone: what a venue hears at a track end includes what the
// coordinator does there (it asks the service for the next track before loading it), the cache and
// the sink's latency as the app's own stream sets it. The release app binary plays as the demo
// venue's player against a real orvanta-devserver whose audio files are replaced by continuous
// tones (no fades, one frequency per track, a whole number of periods, a known number of samples,
// at the sink's own rate so nothing is resampled), one format at a time: the venue's playlist
// keeps only that format's tracks. What the sink plays is recorded from its monitor (parec, raw
// s16 at the sink's rate) while a stream of zeros keeps the sink running at the pace of the clock;
// the recording is cut into tones by frequency and each join is placed at the sample.
// The floor: gst-play-1.0 --gapless on the same files into the same sink, in the same run.
//   per format: silence per join (min / median / max), samples lost per track (the file's
//   samples minus the length of its tone in the recording), and whether the join of a skip (the
//   venue's remote skip_next, mid-track) is a fade or a step.
// The targets are absolute (a venue hears milliseconds, not ratios); the floor says what the
// decoders of this machine allow. A self-check of the analyser on synthetic recordings runs first.
// Run under tests/support/run_isolated.sh --keyring --audio, as bench/run does.

#include "demo_venue.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <complex>
#include <csignal>
#include <cstdio>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <sys/prctl.h>
#include <vector>

using test_support::runTask;

namespace {

constexpr int kToneSeconds = 6;
constexpr double kToneAmplitude = 0.5;
// Natural ends measured per format, then skips.
constexpr int kNaturalEnds = 4;
constexpr int kSkips = 2;
// Into a track when the skip is sent: far from both of its ends.
constexpr int kSkipAfterMs = 2500;
constexpr qint64 kClockSlackMs = 1000;

// The targets.
constexpr double kMedianGapTargetMs = 1.0;
constexpr double kMaxGapTargetMs = 5.0;
constexpr double kLostTargetMs = 1.0;
// A join whose largest sample-to-sample jump is more than this many times the tone's own largest
// one is a step (a click). A fade never jumps further than the tone does; a cut mid-wave jumps by
// up to 1 / sin(pi f / rate) times as far (5 to 14 times for these tones), unless it happens to
// land within a few percent of a period of a zero crossing: that is why every format is skipped
// more than once.
constexpr double kStepRatio = 2.0;

double toneHz(qint64 trackId) {
    return 200.0 + 50.0 * double(trackId);
}

// ---- the analyser ------------------------------------------------------------------------------

struct Tone {
    double hz = 0;
    qint64 samples = 0;
};

struct Fit {
    double a = 0; // of cos(wn)
    double b = 0; // of sin(wn)
    double residual = 0;
    double energy = 0;
    double amplitude() const { return std::hypot(a, b); }
};

double omegaOf(double hz, int rate) {
    return 2 * std::numbers::pi * hz / rate;
}

// The least-squares a cos(wn) + b sin(wn) over x[from, to), n counted from the recording's start.
Fit fitTone(const std::vector<float> &x, qint64 from, qint64 to, double omega) {
    const std::complex<double> step = std::polar(1.0, omega);
    std::complex<double> phasor = std::polar(1.0, omega * double(from));
    double scc = 0, sss = 0, scs = 0, sxc = 0, sxs = 0, sxx = 0;
    for (qint64 n = from; n < to; ++n) {
        const double c = phasor.real(), s = phasor.imag(), v = x[size_t(n)];
        scc += c * c;
        sss += s * s;
        scs += c * s;
        sxc += v * c;
        sxs += v * s;
        sxx += v * v;
        phasor *= step;
    }
    Fit fit;
    const double det = scc * sss - scs * scs;
    if (det <= 0) {
        return fit;
    }
    fit.a = (sxc * sss - sxs * scs) / det;
    fit.b = (sxs * scc - sxc * scs) / det;
    fit.energy = sxx;
    fit.residual = std::max(0.0, sxx - fit.a * sxc - fit.b * sxs);
    return fit;
}

struct Segment {
    int tone = -1;
    qint64 firstBlock = 0;
    qint64 lastBlock = 0;
    // The tone's steady amplitude: the median over its blocks.
    double amplitude = 0;
    // First sample and one past the last, placed by the joins; -1 where no join placed them.
    qint64 start = -1;
    qint64 end = -1;
};

struct Join {
    size_t from = 0; // index of the segment that ends
    // One past the last sample of the tone that ends, and the first of the one that starts.
    qint64 end = 0;
    qint64 start = 0;
    // The largest sample-to-sample jump around the join over the tone's own largest one.
    double jumpRatio = 0;
    qint64 gapSamples() const { return start - end; }
};

struct Analysis {
    std::vector<Segment> segments;
    std::vector<Join> joins;
};

// Cuts a recording (mono, full scale 1) into the tones it holds and places every join between two
// of them at the sample. Blocks of 100 ms are named by the tone that explains nine tenths of their
// energy (runs of two or more make a segment); a join is two segments at most 2 s apart. Around a
// join, each tone is fitted on a block of its own next to the join, and the stretch from the end of
// the first block to the start of the second is split at the sample into the first tone, silence
// and the second tone by least squares: the silence is where the recording is nearer zero than
// either tone, the length of the run of zeros between the two tones.
Analysis analyse(const std::vector<float> &x, int rate, const std::vector<Tone> &tones) {
    const qint64 block = rate / 10;
    const qint64 blocks = qint64(x.size()) / block;
    std::vector<int> label(size_t(blocks), -1);
    std::vector<double> amplitude(size_t(blocks), 0);
    for (qint64 i = 0; i < blocks; ++i) {
        double energy = 0;
        for (qint64 n = i * block; n < (i + 1) * block; ++n) {
            energy += double(x[size_t(n)]) * x[size_t(n)];
        }
        if (energy / double(block) < 1e-4) { // quieter than -40 dBFS
            continue;
        }
        double best = 1;
        for (size_t t = 0; t < tones.size(); ++t) {
            const Fit fit = fitTone(x, i * block, (i + 1) * block, omegaOf(tones[t].hz, rate));
            const double unexplained = fit.residual / energy;
            if (unexplained < 0.1 && unexplained < best) {
                best = unexplained;
                label[size_t(i)] = int(t);
                amplitude[size_t(i)] = fit.amplitude();
            }
        }
    }

    Analysis result;
    for (qint64 i = 0; i < blocks;) {
        qint64 j = i;
        while (j + 1 < blocks && label[size_t(j + 1)] == label[size_t(i)]) {
            ++j;
        }
        if (label[size_t(i)] >= 0 && j > i) {
            std::vector<double> levels(amplitude.begin() + i, amplitude.begin() + j + 1);
            std::nth_element(levels.begin(), levels.begin() + qsizetype(levels.size() / 2), levels.end());
            result.segments.push_back({label[size_t(i)], i, j, levels[levels.size() / 2]});
        }
        i = j + 1;
    }

    for (size_t s = 0; s + 1 < result.segments.size(); ++s) {
        Segment &a = result.segments[s];
        Segment &b = result.segments[s + 1];
        if (b.firstBlock - a.lastBlock > 20) {
            continue;
        }
        const double wa = omegaOf(tones[size_t(a.tone)].hz, rate);
        const double wb = omegaOf(tones[size_t(b.tone)].hz, rate);
        const Fit fa = fitTone(x, (a.lastBlock - 1) * block, a.lastBlock * block, wa);
        const Fit fb = fitTone(x, (b.firstBlock + 1) * block, (b.firstBlock + 2) * block, wb);
        const qint64 from = a.lastBlock * block;
        const qint64 to = (b.firstBlock + 1) * block;
        const auto model = [](const Fit &fit, double omega, qint64 n) {
            return fit.a * std::cos(omega * double(n)) + fit.b * std::sin(omega * double(n));
        };
        // Prefix sums over the stretch: misfit of each tone, energy (the misfit of silence).
        const size_t width = size_t(to - from);
        std::vector<double> missA(width + 1, 0), missB(width + 1, 0), zero(width + 1, 0);
        for (size_t k = 0; k < width; ++k) {
            const qint64 n = from + qint64(k);
            const double v = x[size_t(n)];
            missA[k + 1] = missA[k] + std::pow(v - model(fa, wa, n), 2);
            missB[k + 1] = missB[k] + std::pow(v - model(fb, wb, n), 2);
            zero[k + 1] = zero[k] + v * v;
        }
        // cost(k1, k2) = missA[k1] + zero[k2] - zero[k1] + missB[width] - missB[k2], k1 <= k2; on
        // a tie the shorter silence.
        double bestCost = 1e300;
        size_t bestK1 = 0, bestK2 = 0, runningK1 = 0;
        double runningMin = 1e300;
        for (size_t k2 = 0; k2 <= width; ++k2) {
            const double left = missA[k2] - zero[k2];
            if (left <= runningMin) {
                runningMin = left;
                runningK1 = k2;
            }
            const double cost = runningMin + zero[k2] - missB[k2];
            if (cost < bestCost) {
                bestCost = cost;
                bestK1 = runningK1;
                bestK2 = k2;
            }
        }
        Join join;
        join.from = s;
        join.end = from + qint64(bestK1);
        join.start = from + qint64(bestK2);
        double jump = 0;
        for (qint64 n = std::max<qint64>(1, from - block); n < to; ++n) {
            jump = std::max(jump, double(std::abs(x[size_t(n)] - x[size_t(n - 1)])));
        }
        const double ownJump =
            std::max(2 * a.amplitude * std::sin(wa / 2), 2 * b.amplitude * std::sin(wb / 2));
        join.jumpRatio = jump / ownJump;
        a.end = join.end;
        b.start = join.start;
        result.joins.push_back(join);
    }
    return result;
}

// ---- the analyser's self-check -----------------------------------------------------------------

void appendTone(std::vector<float> &x, const Tone &tone, qint64 from, qint64 to, double level, int rate) {
    for (qint64 k = from; k < to; ++k) {
        x.push_back(float(level * std::sin(omegaOf(tone.hz, rate) * double(k))));
    }
}

// Synthetic recordings with what the analyser must find: a known gap, a known number of samples
// cut, joins without a gap, a hard step and a fade. False (with what went wrong) when the analyser
// misses any of it by more than the tolerance the figures are then read with.
bool analyserFindsWhatWasMade(int rate) {
    // Lengths off whole periods (their ends are steps), but for the last: a whole second of whole
    // periods, which ends at a zero crossing, as the benchmark's tracks do.
    const std::vector<Tone> tones{{450, rate + 37}, {550, rate + 101}, {600, rate - 13}, {700, rate}};
    constexpr qint64 kGap = 100;
    constexpr qint64 kCut = 300;
    constexpr double kLevel = 0.4;
    std::vector<float> x(size_t(rate / 3), 0.0f);
    appendTone(x, tones[0], 0, tones[0].samples, kLevel, rate);
    x.insert(x.end(), kGap, 0.0f);
    appendTone(x, tones[1], 0, tones[1].samples - kCut, kLevel, rate);
    appendTone(x, tones[2], 0, tones[2].samples, kLevel, rate);
    appendTone(x, tones[3], 0, tones[3].samples, kLevel, rate);
    // A skip that cuts a tone at its crest: a step to silence.
    const qint64 crest = qint64(0.6 * rate) + qint64(rate / tones[0].hz / 4);
    appendTone(x, tones[0], 0, crest, kLevel, rate);
    x.insert(x.end(), 2000, 0.0f);
    appendTone(x, tones[1], 0, tones[1].samples, kLevel, rate);
    // A skip with a fade: 10 ms down, silence, 10 ms up.
    const qint64 fade = rate / 100;
    const qint64 skipAt = qint64(0.6 * rate);
    std::vector<float> faded;
    appendTone(faded, tones[2], 0, skipAt, kLevel, rate);
    for (qint64 k = 0; k < fade; ++k) {
        faded[size_t(skipAt - fade + k)] *= float(std::cos(std::numbers::pi / 2 * double(k) / double(fade)));
    }
    x.insert(x.end(), faded.begin(), faded.end());
    x.insert(x.end(), 500, 0.0f);
    faded.clear();
    appendTone(faded, tones[3], 0, tones[3].samples, kLevel, rate);
    for (qint64 k = 0; k < fade; ++k) {
        faded[size_t(k)] *= float(std::sin(std::numbers::pi / 2 * double(k) / double(fade)));
    }
    x.insert(x.end(), faded.begin(), faded.end());
    appendTone(x, tones[0], 0, tones[0].samples, kLevel, rate);
    x.insert(x.end(), size_t(rate / 3), 0.0f);
    // A little noise (about one step of 16 bits) over all of it, silence included.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f / 32768, 1.0f / 32768);
    for (float &v : x) {
        v += noise(random);
    }

    const Analysis found = analyse(x, rate, tones);
    QStringList wrong;
    const std::vector<int> order{0, 1, 2, 3, 0, 1, 2, 3, 0};
    if (found.segments.size() != order.size() || found.joins.size() != order.size() - 1) {
        std::fprintf(stderr, "analyser self-check: %zu tones and %zu joins found, not 9 and 8\n",
                     found.segments.size(), found.joins.size());
        return false;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        if (found.segments[i].tone != order[i]) {
            wrong << QStringLiteral("tone %1 taken for tone %2").arg(order[i]).arg(found.segments[i].tone);
        }
    }
    constexpr qint64 kTolerance = 2;
    const auto expect = [&](const char *what, qint64 measured, qint64 expected) {
        if (std::abs(measured - expected) > kTolerance) {
            wrong << QStringLiteral("%1: %2 samples, not %3")
                         .arg(QLatin1String(what))
                         .arg(measured)
                         .arg(expected);
        }
    };
    expect("the inserted gap", found.joins[0].gapSamples(), kGap);
    expect("the join without a gap", found.joins[1].gapSamples(), 0);
    expect("the second join without a gap", found.joins[2].gapSamples(), 0);
    const auto length = [&](size_t i) { return found.segments[i].end - found.segments[i].start; };
    expect("the samples cut from a tone", tones[1].samples - length(1), kCut);
    expect("the samples cut from a whole tone", tones[2].samples - length(2), 0);
    expect("the samples cut from the last whole tone", tones[3].samples - length(3), 0);
    expect("the gap after the step", found.joins[4].gapSamples(), 2000);
    if (found.joins[4].jumpRatio <= kStepRatio) {
        wrong
            << QStringLiteral("the hard step taken for a fade (jump ratio %1)").arg(found.joins[4].jumpRatio);
    }
    for (size_t j : {size_t(6), size_t(7)}) {
        if (found.joins[j].jumpRatio > kStepRatio) {
            wrong << QStringLiteral("join %1 taken for a step (jump ratio %2)")
                         .arg(j)
                         .arg(found.joins[j].jumpRatio);
        }
    }
    if (!wrong.isEmpty()) {
        std::fprintf(stderr, "analyser self-check failed: %s\n",
                     qPrintable(wrong.join(QStringLiteral("; "))));
        return false;
    }
    std::printf(
        "analyser self-check: a gap of %lld samples found as %lld, a cut of %lld as %lld, joins without a "
        "gap as %lld and %lld, a step as %.1f x the tone's jump, a 10 ms fade as %.2f x, a join at a zero "
        "crossing as %.2f x: ok\n",
        kGap, found.joins[0].gapSamples(), kCut, tones[1].samples - length(1), found.joins[1].gapSamples(),
        found.joins[2].gapSamples(), found.joins[4].jumpRatio, found.joins[6].jumpRatio,
        found.joins[7].jumpRatio);
    return true;
}

// ---- sound: the sink, its recording, the files -------------------------------------------------

const QString kSink = QStringLiteral("nullsink");

void dieWithTheBench(QProcess &process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The sink's sample rate, as pactl lists it ("... s16le 2ch 44100Hz ...").
std::optional<int> sinkRate() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("sinks"), QStringLiteral("short")});
    pactl.waitForFinished(5000);
    for (const QString &line : QString::fromUtf8(pactl.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto match = QRegularExpression(QStringLiteral("(\\d+)Hz")).match(line);
        if (line.contains(kSink) && match.hasMatch()) {
            return match.captured(1).toInt();
        }
    }
    return std::nullopt;
}

QStringList rawFormat(int rate) {
    return {QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
            QStringLiteral("--channels=2")};
}

// The sink's monitor into a file, from start() to stop(), and the clock time of each sample.
class Recording {
public:
    Recording(QString path, int rate)
        : _path(std::move(path))
        , _rate(rate) {
        dieWithTheBench(_parec);
    }
    ~Recording() { stop(); }

    bool start() {
        _parec.setStandardOutputFile(_path, QIODevice::Truncate);
        _parec.start(QStringLiteral("parec"),
                     QStringList{QStringLiteral("-d"), kSink + QStringLiteral(".monitor"),
                                 QStringLiteral("--latency-msec=20")} +
                         rawFormat(_rate));
        if (!QTest::qWaitFor([this] { return QFileInfo(_path).size() > 0; }, 5000)) {
            return false;
        }
        _startMs = steadyNowMs() - QFileInfo(_path).size() / 4 * 1000 / _rate;
        return true;
    }
    void stop() {
        if (_parec.state() != QProcess::NotRunning) {
            _parec.terminate();
            _parec.waitForFinished(3000);
        }
    }
    // The left channel (the tracks are mono: both channels are the same).
    std::vector<float> samples() const {
        QFile file(_path);
        file.open(QIODevice::ReadOnly);
        const QByteArray data = file.readAll();
        std::vector<float> left(size_t(data.size() / 4));
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = float(qFromLittleEndian<qint16>(data.constData() + 4 * i)) / 32768.0f;
        }
        return left;
    }
    qint64 msAt(qint64 sample) const { return _startMs + sample * 1000 / _rate; }

private:
    QString _path;
    int _rate;
    QProcess _parec;
    qint64 _startMs = 0;
};

QByteArray wavFile(const std::vector<qint16> &samples, int rate) {
    QByteArray wav;
    const auto put32 = [&wav](quint32 v) { wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto put16 = [&wav](quint16 v) { wav.append(reinterpret_cast<const char *>(&v), 2); };
    const quint32 bytes = quint32(samples.size() * 2);
    wav.append("RIFF");
    put32(36 + bytes);
    wav.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(quint32(rate));
    put32(quint32(rate) * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(bytes);
    wav.append(reinterpret_cast<const char *>(samples.data()), qsizetype(bytes));
    return wav;
}

struct Track {
    qint64 id = 0;
    QString format;
    QString path;
    Tone tone;
};

// Every audio file the demo venue names, made by the devserver's seed and then replaced by a tone
// of its track's frequency in the same format. Vorbis is given a fixed bitrate: a pure tone at its
// usual quality is smaller than the least the app's cache keeps of a complete 6 s track.
std::vector<Track> makeTracks(const QString &assets, int rate, QString *error) {
    QTemporaryDir data;
    QProcess seed;
    seed.setProcessChannelMode(QProcess::MergedChannels);
    seed.start(QStringLiteral(ORVANTA_DEVSERVER_PATH),
               {"--seed-only", "--data-dir", data.path(), "--assets-dir", assets, "--track-seconds",
                QString::number(kToneSeconds)});
    if (!seed.waitForFinished(180000) || seed.exitCode() != 0) {
        *error = QStringLiteral("the devserver did not seed: %1").arg(QString::fromUtf8(seed.readAll()));
        return {};
    }
    const QRegularExpression name(QStringLiteral("^track-(\\d+)-.*-%1s\\.(wav|mp3|ogg)$").arg(kToneSeconds));
    std::vector<Track> tracks;
    for (const QString &file : QDir(assets).entryList(QDir::Files, QDir::Name)) {
        const auto match = name.match(file);
        if (!match.hasMatch()) {
            continue;
        }
        Track track;
        track.id = match.captured(1).toLongLong();
        track.format = match.captured(2);
        track.path = QDir(assets).filePath(file);
        track.tone = {toneHz(track.id), qint64(kToneSeconds) * rate};
        std::vector<qint16> pcm(size_t(track.tone.samples));
        for (size_t k = 0; k < pcm.size(); ++k) {
            pcm[k] = qint16(
                std::lround(32767 * kToneAmplitude * std::sin(omegaOf(track.tone.hz, rate) * double(k))));
        }
        const QString source = data.filePath(QStringLiteral("tone.wav"));
        QFile out(track.format == QLatin1String("wav") ? track.path : source);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(wavFile(pcm, rate)) < 0) {
            *error = QStringLiteral("cannot write %1").arg(out.fileName());
            return {};
        }
        out.close();
        if (track.format != QLatin1String("wav")) {
            const QStringList codec = track.format == QLatin1String("mp3")
                                          ? QStringList{"-c:a", "libmp3lame", "-b:a", "128k"}
                                          : QStringList{"-c:a",     "libvorbis", "-b:a",     "192k",
                                                        "-minrate", "192k",      "-maxrate", "192k"};
            QProcess ffmpeg;
            ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         QStringList{"-y", "-v", "error", "-i", source} + codec + QStringList{track.path});
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
                *error =
                    QStringLiteral("ffmpeg failed for %1: %2").arg(file, QString::fromUtf8(ffmpeg.readAll()));
                return {};
            }
        }
        tracks.push_back(track);
    }
    if (tracks.empty()) {
        *error = QStringLiteral("the devserver's seed named no audio file of %1 s").arg(kToneSeconds);
    }
    return tracks;
}

// ---- the figures -------------------------------------------------------------------------------

// What one side (the app or the floor) gave for one format.
struct Figures {
    std::vector<double> gapsMs;
    std::vector<qint64> lostSamples;
    std::vector<double> skipJumpRatios;
};

// Which part of a recording is which: a format played from `fromMs` to `toMs`, skipped at `skipsMs`.
struct Phase {
    QString format;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    std::vector<qint64> skipsMs;
};

// The joins and whole tracks of `phase` in a recording. A tone that a skip ended is not a whole
// track; its join is the skip's.
Figures figuresOf(const Analysis &analysis, const std::vector<Track> &tracks, const Recording &recording,
                  const Phase &phase, int rate) {
    Figures figures;
    const auto inPhase = [&](qint64 sample) {
        const qint64 ms = recording.msAt(sample);
        return ms >= phase.fromMs && ms <= phase.toMs;
    };
    // A skip is sent 2.5 s into a track and heard soon after; the slack covers how far the sink's
    // clock may sit from the wall clock.
    const auto skipped = [&](const Segment &segment) {
        return std::any_of(phase.skipsMs.begin(), phase.skipsMs.end(), [&](qint64 skip) {
            return skip >= recording.msAt(segment.firstBlock * (rate / 10)) + kClockSlackMs &&
                   skip <= recording.msAt((segment.lastBlock + 1) * (rate / 10)) + kClockSlackMs;
        });
    };
    const auto ofFormat = [&](const Segment &segment) {
        return tracks[size_t(segment.tone)].format == phase.format;
    };
    std::vector<bool> naturalEnd(analysis.segments.size(), false);
    for (const Join &join : analysis.joins) {
        const Segment &a = analysis.segments[join.from];
        const Segment &b = analysis.segments[join.from + 1];
        if (!inPhase(join.end) || !ofFormat(a) || !ofFormat(b)) {
            continue;
        }
        if (skipped(a)) {
            figures.skipJumpRatios.push_back(join.jumpRatio);
        } else {
            figures.gapsMs.push_back(double(join.gapSamples()) * 1000.0 / rate);
            naturalEnd[join.from] = true;
        }
    }
    for (size_t s = 1; s < analysis.segments.size(); ++s) {
        const Segment &segment = analysis.segments[s];
        if (naturalEnd[s - 1] && naturalEnd[s] && segment.start >= 0 && segment.end >= 0) {
            figures.lostSamples.push_back(tracks[size_t(segment.tone)].tone.samples -
                                          (segment.end - segment.start));
        }
    }
    return figures;
}

template <typename T> T medianOf(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString spread(const std::vector<double> &values, int decimals) {
    if (values.empty()) {
        return QStringLiteral("none");
    }
    return QStringLiteral("%1 / %2 / %3")
        .arg(*std::min_element(values.begin(), values.end()), 0, 'f', decimals)
        .arg(medianOf(values), 0, 'f', decimals)
        .arg(*std::max_element(values.begin(), values.end()), 0, 'f', decimals);
}

std::vector<double> asDoubles(const std::vector<qint64> &values) {
    return std::vector<double>(values.begin(), values.end());
}

// Prints the three rows of a format; false when the app misses a target or gave too few joins to
// say (a broken run must not pass).
bool report(const QString &format, const Figures &app, const Figures &floor, int rate) {
    bool ok = true;
    const auto verdict = [&ok](bool met) {
        ok = ok && met;
        return met ? "ok" : "OVER";
    };
    const bool gapsKnown = int(app.gapsMs.size()) >= kNaturalEnds - 1;
    const bool gapsMet = gapsKnown && medianOf(app.gapsMs) <= kMedianGapTargetMs &&
                         *std::max_element(app.gapsMs.begin(), app.gapsMs.end()) <= kMaxGapTargetMs;
    std::printf("%-4s silence per join (ms, min / median / max)   measured %s (%zu joins)   floor %s (%zu)   "
                "target median <= %.0f, max <= %.0f   %s\n",
                qPrintable(format), qPrintable(spread(app.gapsMs, 2)), app.gapsMs.size(),
                qPrintable(spread(floor.gapsMs, 2)), floor.gapsMs.size(), kMedianGapTargetMs, kMaxGapTargetMs,
                verdict(gapsMet));

    const qint64 lostTarget = qint64(kLostTargetMs * rate / 1000);
    const bool lostKnown = !app.lostSamples.empty();
    const bool lostMet =
        lostKnown && *std::max_element(app.lostSamples.begin(), app.lostSamples.end()) <= lostTarget;
    const auto lostMs = [rate](const std::vector<qint64> &lost) {
        return lost.empty()
                   ? QString()
                   : QStringLiteral(" = %1 ms").arg(double(medianOf(lost)) * 1000.0 / rate, 0, 'f', 2);
    };
    std::printf(
        "%-4s samples lost per track (min / median / max) measured %s%s (%zu tracks)   floor %s%s (%zu)   "
        "target <= %lld (1 ms)   %s\n",
        qPrintable(format), qPrintable(spread(asDoubles(app.lostSamples), 0)),
        qPrintable(lostMs(app.lostSamples)), app.lostSamples.size(),
        qPrintable(spread(asDoubles(floor.lostSamples), 0)), qPrintable(lostMs(floor.lostSamples)),
        floor.lostSamples.size(), lostTarget, verdict(lostMet));

    const bool skipsKnown = int(app.skipJumpRatios.size()) == kSkips;
    const double largest =
        skipsKnown ? *std::max_element(app.skipJumpRatios.begin(), app.skipJumpRatios.end()) : 0;
    std::printf(
        "%-4s join of a skip (largest jump / the tone's)   measured %.1f x: %s (%zu skips)   floor none "
        "(gst-play has no skip to script)   target a fade (<= %.0f x)   %s\n",
        qPrintable(format), largest, largest > kStepRatio ? "a step" : "a fade", app.skipJumpRatios.size(),
        kStepRatio, verdict(skipsKnown && largest <= kStepRatio));
    if (!gapsKnown || !lostKnown || !skipsKnown) {
        std::printf("%-4s too few joins were heard to judge (%zu natural, %zu skips)\n", qPrintable(format),
                    app.gapsMs.size(), app.skipJumpRatios.size());
    }
    return ok;
}

std::vector<Tone> tonesOf(const std::vector<Track> &tracks) {
    std::vector<Tone> tones;
    for (const Track &track : tracks) {
        tones.push_back(track.tone);
    }
    return tones;
}

// ---- the floor ---------------------------------------------------------------------------------

// gst-play-1.0 --gapless on every file of the format and then the first again, recorded.
std::optional<Figures> floorFor(const QString &format, const std::vector<Track> &tracks,
                                const QString &folder, int rate) {
    QStringList files;
    for (const Track &track : tracks) {
        if (track.format == format) {
            files << track.path;
        }
    }
    files << files.first();
    Recording recording(QDir(folder).filePath(QStringLiteral("floor-%1.raw").arg(format)), rate);
    if (!recording.start()) {
        return std::nullopt;
    }
    QProcess play;
    dieWithTheBench(play);
    play.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    play.setStandardOutputFile(QProcess::nullDevice());
    const qint64 from = steadyNowMs();
    play.start(QStringLiteral("gst-play-1.0"),
               QStringList{"--gapless", "--no-interactive", "-q", "--audiosink",
                           QStringLiteral("pulsesink device=%1").arg(kSink)} +
                   files);
    if (!QTest::qWaitFor([&play] { return play.state() == QProcess::NotRunning; },
                         int(files.size() + 10) * kToneSeconds * 1000) ||
        play.exitCode() != 0) {
        std::fprintf(stderr, "gst-play-1.0 did not play the %s files through\n", qPrintable(format));
        return std::nullopt;
    }
    QTest::qWait(500);
    recording.stop();
    const Analysis analysis = analyse(recording.samples(), rate, tonesOf(tracks));
    return figuresOf(analysis, tracks, recording, Phase{format, from, steadyNowMs(), {}}, rate);
}

// ---- the app -----------------------------------------------------------------------------------

// The venue's playlist: its id and its tracks, as the player is first given them.
struct Playlist {
    qint64 id = 0;
    QList<qint64> trackIds;
};

std::optional<Playlist> venuePlaylist(DemoVenue &venue) {
    const InitResponse init = runTask(venue.player->repository.init());
    if (!init.playlist || !init.playlist->id) {
        return std::nullopt;
    }
    Playlist playlist{*init.playlist->id, {}};
    for (const PlaylistTrackSummary &row : init.playlist->tracks) {
        playlist.trackIds << row.id;
    }
    return playlist;
}

// Leaves only the tracks of `format` enabled in the venue's playlist.
bool keepOnly(DemoVenue &venue, const Playlist &playlist, const QString &format,
              const std::vector<Track> &tracks) {
    try {
        for (const qint64 id : playlist.trackIds) {
            const auto track =
                std::find_if(tracks.begin(), tracks.end(), [id](const Track &t) { return t.id == id; });
            if (track != tracks.end() && track->format == format) {
                runTask(venue.controller->repository.enablePlaylistTrack(playlist.id, id));
            } else {
                runTask(venue.controller->repository.disablePlaylistTrack(playlist.id, id));
            }
        }
        return true;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the playlist could not be changed: %s\n", error.what());
        return false;
    }
}

// Waits until the venue reports a track other than `current`; that track, or -1.
qint64 nextReported(DemoVenue &venue, qint64 current) {
    qint64 reported = -1;
    waitUntil([&] { return (reported = venue.reportedTrackId()) > 0 && reported != current; },
              3 * kToneSeconds * 1000);
    return reported != current ? reported : -1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::optional<int> rate = sinkRate();
    if (!rate) {
        std::fprintf(stderr, "no sink %s: run under tests/support/run_isolated.sh --keyring --audio\n",
                     qPrintable(kSink));
        return 2;
    }
    if (!analyserFindsWhatWasMade(*rate)) {
        return 1;
    }

    QTemporaryDir scratch;
    QString error;
    const std::vector<Track> tracks = makeTracks(scratch.filePath(QStringLiteral("assets")), *rate, &error);
    if (tracks.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    // Zeros into the sink all along: without a stream a null sink runs ahead of the clock. They ask
    // for no latency of their own, so the sink runs at the latency the player asks of it, as a
    // venue's sound card does (with 20 ms asked here, the app loses less of each track's end).
    QProcess zeros;
    dieWithTheBench(zeros);
    zeros.start(QStringLiteral("pacat"), QStringList{QStringLiteral("-d"), kSink} + rawFormat(*rate) +
                                             QStringList{QStringLiteral("/dev/zero")});
    const QStringList formats{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg")};

    std::map<QString, Figures> floors;
    for (const QString &format : formats) {
        const std::optional<Figures> floor = floorFor(format, tracks, scratch.path(), *rate);
        if (!floor) {
            return 2;
        }
        floors[format] = *floor;
    }

    DemoVenue venue({QStringLiteral("--track-seconds"), QString::number(kToneSeconds),
                     QStringLiteral("--assets-dir"), scratch.filePath(QStringLiteral("assets"))});
    error = venue.setUp();
    QStringList problems;
    const std::optional<Playlist> playlist = error.isEmpty() ? venuePlaylist(venue) : std::nullopt;
    if (!playlist || !keepOnly(venue, *playlist, formats.first(), tracks)) {
        std::fprintf(stderr, "the venue did not start: %s\n", qPrintable(error));
        return 2;
    }
    Recording recording(scratch.filePath(QStringLiteral("app.raw")), *rate);
    if (!recording.start() || !venue.launchPlaying(problems)) {
        std::fprintf(stderr, "the app did not play: %s\n%s\n",
                     qPrintable(problems.join(QStringLiteral("; "))), qPrintable(venue.app.tail()));
        return 2;
    }
    std::vector<Phase> phases;
    qint64 current = venue.reportedTrackId();
    for (const QString &format : formats) {
        if (format != formats.first()) {
            // The player reads which tracks its playlist enables when it selects the playlist, and
            // it hands over only those: selected again, it knows the new format's. The selection
            // loads its first track paused, so the resume goes once it has been applied.
            const auto acks = [&] {
                const QString log = venue.app.log();
                return log.count(QStringLiteral("WS command ack ids: ")) +
                       log.count(QStringLiteral("acked command ids: "));
            };
            const qsizetype before = acks();
            if (!keepOnly(venue, *playlist, format, tracks) ||
                !venue.post(QStringLiteral("set_playlist"), QJsonObject{{"playlist_id", playlist->id}}) ||
                !waitUntil([&] { return acks() > before; }, 20000) || !venue.post(QStringLiteral("resume"))) {
                std::fprintf(stderr, "the venue did not take the %s tracks\n", qPrintable(format));
                return 2;
            }
        }
        // Two tracks to settle: what was queued before the change plays out, the next downloads.
        for (int i = 0; i < 2; ++i) {
            current = nextReported(venue, current);
        }
        Phase phase{format, steadyNowMs(), 0, {}};
        for (int i = 0; i < kNaturalEnds; ++i) {
            current = nextReported(venue, current);
        }
        for (int i = 0; i < kSkips; ++i) {
            current = nextReported(venue, current);
            QTest::qWait(kSkipAfterMs);
            phase.skipsMs.push_back(steadyNowMs());
            venue.post(QStringLiteral("skip_next"));
        }
        current = nextReported(venue, current);
        QTest::qWait(1000);
        phase.toMs = steadyNowMs();
        phases.push_back(phase);
    }
    recording.stop();
    const bool appAlive = venue.app.running();
    venue.tearDown();
    zeros.kill();
    zeros.waitForFinished(2000);

    const Analysis analysis = analyse(recording.samples(), *rate, tonesOf(tracks));
    std::printf("tones of %d s at %d Hz into a null sink; natural ends and skips of the release app against "
                "gst-play-1.0 --gapless\n",
                kToneSeconds, *rate);
    bool ok = appAlive;
    for (const Phase &phase : phases) {
        ok = report(phase.format, figuresOf(analysis, tracks, recording, phase, *rate), floors[phase.format],
                    *rate) &&
             ok;
    }
    if (!appAlive) {
        std::fprintf(stderr, "the app did not live through the run:\n%s\n", qPrintable(venue.app.tail()));
    }
    return ok ? 0 : 1;
}
