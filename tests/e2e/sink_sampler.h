#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

#include <optional>

// Monotonic milliseconds, the clock of every time the sampler hands out.
qint64 steadyNowMs();

// Listens to what a PulseAudio sink plays (its monitor, through parec) and tells when there was
// sound and how long the longest silence lasted. The audio is read as it arrives on the event
// loop; cut into windows of 250 ms, a window whose RMS is below kSilentRms is silent. The edges of
// a silent stretch are placed to 10 ms inside the loud windows around it, so a silence is never
// measured shorter than it was by a window's width. Times are of the wall clock, as the samples
// arrive; lengths of silence are counted in samples.
class SinkSampler : public QObject {
    Q_OBJECT
public:
    static constexpr int kRate = 8000;
    static constexpr int kWindowMs = 250;
    static constexpr int kBlockMs = 10;
    // In units of 16-bit samples (full scale 32767): about -50 dBFS. At full volume the demo tunes
    // fall under it only in the first and last few hundredths of a second of their fades; their
    // quietest 10 ms elsewhere is over 12 times louder.
    static constexpr double kSilentRms = 100;

    explicit SinkSampler(QString source = QStringLiteral("nullsink.monitor"), QObject *parent = nullptr);
    ~SinkSampler() override;

    // Starts parec and waits (the event loop turning) for its first samples.
    bool start(QString *error);
    void stop();

    // The start of the first sound heard from `fromMs` on, if any.
    std::optional<qint64> firstSoundAfter(qint64 fromMs) const;

    struct Silence {
        bool heardSound = false;
        qint64 longestMs = 0;
        // When the longest silence began.
        qint64 startMs = 0;
    };
    // The longest silence between the first sound after `fromMs` and `toMs`; a silence that is
    // still going on at `toMs` counts up to there. Without any sound, the whole span is silent.
    Silence longestSilence(qint64 fromMs, qint64 toMs) const;

    // How far the audio received lags behind the wall clock since the first samples: near 0 while
    // every sample arrives; more means samples were lost and the measurement is not to be trusted.
    qint64 lagMs() const;

private:
    struct Window {
        qint64 endMs = 0;
        bool silent = false;
        // Silent 10 ms blocks at the start and at the end of the window.
        int leadingSilentBlocks = 0;
        int trailingSilentBlocks = 0;
    };

    void onData();
    void addWindow(const qint16 *samples, qint64 endMs);
    // Index of the first window that ends after `ms`.
    qsizetype windowAfter(qint64 ms) const;
    qint64 startOf(qsizetype window) const { return _windows[window].endMs - kWindowMs; }

    QString _source;
    QProcess _parec;
    QByteArray _pending;
    QList<Window> _windows;
    qint64 _firstDataMs = -1;
    qint64 _samples = 0;
};
