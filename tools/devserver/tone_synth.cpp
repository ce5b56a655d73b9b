/*
 * Builds a complete WAV file in memory: a plucked arpeggio over soft chords, with title and artist
 * embedded. The seed picks progression, key and tempo, and there is no random source, so equal
 * arguments give equal sound. Samples are computed one by one into a PCM buffer first, because the
 * header needs the final sizes. The little-endian helpers then write the header, the text chunk
 * and the samples in file order.
 */
#include "tone_synth.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <numbers>

namespace devserver {

namespace {

constexpr int kSampleRate = 22050;

void appendLe32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// One INFO sub-chunk: the text NUL-terminated and padded to an even size.
QByteArray infoChunk(const char *id, const QString &text) {
    // The stored size counts the NUL and the padding: "abc" takes 4 bytes, "abcd" takes 6.
    QByteArray value = text.toUtf8() + '\0';
    if (value.size() % 2) {
        value.append('\0');
    }
    QByteArray chunk(id, 4);
    appendLe32(chunk, quint32(value.size()));
    return chunk + value;
}

double noteFrequency(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

} // namespace

QByteArray synthesizeWav(int seed, int seconds, const QString &title, const QString &artist) {
    // I-vi-IV-V and friends, as semitone offsets of the chord roots from the key.
    static constexpr std::array<std::array<int, 4>, 3> kProgressions{
        {{0, 9, 5, 7}, {0, 5, 9, 7}, {9, 5, 0, 7}}};
    const auto &progression = kProgressions[size_t(seed) % kProgressions.size()];
    // For seeds from 0 up this gives -21 to -10 semitones from A4.
    const int key = -21 + (seed * 5) % 12; // around C3
    const double beatSeconds = 60.0 / (72 + (seed * 7) % 36);
    const int samples = seconds * kSampleRate;
    const double fade = 1.5 * kSampleRate;

    QByteArray pcm;
    pcm.reserve(samples * 2);
    for (int n = 0; n < samples; ++n) {
        const double t = double(n) / kSampleRate;
        const int beat = int(t / beatSeconds);
        const double inBeat = t - beat * beatSeconds;
        const int root = key + progression[size_t(beat / 4) % progression.size()];
        // Offset 9 is the vi chord, which takes a minor third; the other roots are major.
        const bool minor = progression[size_t(beat / 4) % progression.size()] == 9;
        const std::array<int, 4> chord{root, root + (minor ? 3 : 4), root + 7, root + 12};

        const double pluckFrequency = noteFrequency(chord[size_t(beat) % chord.size()] + 12);
        const double pluck =
            std::exp(-3.5 * inBeat) * (std::sin(2 * std::numbers::pi * pluckFrequency * t) +
                                       0.3 * std::sin(4 * std::numbers::pi * pluckFrequency * t));
        double pad = 0;
        for (int i = 0; i < 3; ++i) {
            pad += std::sin(2 * std::numbers::pi * noteFrequency(chord[size_t(i)]) * t);
        }
        double value = 0.32 * pluck + 0.07 * pad;
        // Ramps up and down over 1.5 seconds to avoid clicks at the ends. In a 3-second track the
        // ramps meet in the middle.
        value *= std::min({1.0, n / fade, (samples - n) / fade});
        appendLe16(pcm, quint16(qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32000))));
    }

    const QByteArray info = "INFO" + infoChunk("INAM", title) + infoChunk("IART", artist);
    QByteArray wav("RIFF");
    // Counts "WAVE", then each chunk with its 8-byte header; the leading "RIFF" and this field are
    // left out.
    appendLe32(wav, quint32(4 + (8 + 16) + (8 + info.size()) + (8 + pcm.size())));
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 1); // PCM
    appendLe16(wav, 1); // mono
    appendLe32(wav, kSampleRate);
    appendLe32(wav, kSampleRate * 2);
    appendLe16(wav, 2);
    appendLe16(wav, 16);
    wav.append("LIST");
    appendLe32(wav, quint32(info.size()));
    wav.append(info);
    wav.append("data");
    appendLe32(wav, quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

} // namespace devserver
