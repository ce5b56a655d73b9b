// The silence meter of the end-to-end tests, checked against sound of a known shape played into
// the same null sink: a measured silence of the app is only as good as this.

#include "sink_sampler.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

constexpr int kRate = 44100;

struct Segment {
    double seconds;
    // Of full scale.
    double amplitude;
};

// 16-bit mono PCM WAV of a 330 Hz tone, segment after segment.
QByteArray toneWav(const QList<Segment> &segments) {
    QByteArray pcm;
    qint64 n = 0;
    for (const Segment &segment : segments) {
        for (int i = 0; i < int(segment.seconds * kRate); ++i, ++n) {
            const double value = segment.amplitude * std::sin(2 * std::numbers::pi * 330 * double(n) / kRate);
            const qint16 sample = qint16(std::lround(value * 32767));
            pcm.append(reinterpret_cast<const char *>(&sample), 2);
        }
    }
    const auto le32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    const auto le16 = [](quint16 value) {
        QByteArray bytes(2, '\0');
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    return "RIFF" + le32(quint32(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(kRate) +
           le32(kRate * 2) + le16(2) + le16(16) + "data" + le32(quint32(pcm.size())) + pcm;
}

} // namespace

class TestSinkSampler : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    SinkSampler _sink;

    bool play(const QByteArray &wav) {
        const QString path = _dir.filePath(QStringLiteral("shape.wav"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) {
            return false;
        }
        file.close();
        QProcess paplay;
        paplay.start(QStringLiteral("paplay"), {"-d", "nullsink", path});
        // The event loop turns meanwhile: the sampler reads as the sound plays.
        return QTest::qWaitFor([&] { return paplay.state() == QProcess::NotRunning; }, 15000) &&
               paplay.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(_sink.start(&error), qPrintable(error));
    }

    void measuresTheGapBetweenTwoSounds_data() {
        QTest::addColumn<double>("gapAmplitude");
        QTest::addColumn<int>("silenceMs");
        QTest::newRow("silence") << 0.0 << 1500;
        QTest::newRow("a hum far under any music (-70 dBFS)") << 0.0003 << 1500;
        QTest::newRow("quiet music (-30 dBFS)") << 0.03 << 0;
    }

    void measuresTheGapBetweenTwoSounds() {
        QFETCH(double, gapAmplitude);
        QFETCH(int, silenceMs);
        const qint64 from = steadyNowMs();
        QVERIFY(play(toneWav({{1.0, 0.1}, {1.5, gapAmplitude}, {1.0, 0.1}})));
        const std::optional<qint64> first = _sink.firstSoundAfter(from);
        QVERIFY(first);
        // To the middle of the second sound: its end and the quiet after it are not the shape.
        const SinkSampler::Silence silence = _sink.longestSilence(*first, *first + 3000);
        QVERIFY(silence.heardSound);
        qInfo("longest silence %lld ms", silence.longestMs);
        // Without a gap, the sound server itself now and then drops a tenth of a second or so
        // (seen: 140 ms on this shared machine); what this row tells apart is quiet music from a
        // 1.5 s silence.
        const qint64 tolerance = silenceMs == 0 ? 400 : 100;
        QVERIFY2(std::abs(silence.longestMs - silenceMs) <= tolerance,
                 qPrintable(QStringLiteral("measured %1 ms").arg(silence.longestMs)));
        QVERIFY(_sink.lagMs() < 500);
    }
};

QTEST_GUILESS_MAIN(TestSinkSampler)
#include "test_sink_sampler.moc"
