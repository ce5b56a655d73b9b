#pragma once

#include <QByteArray>
#include <QString>

namespace devserver {

// A short piece of calm music as a 16-bit mono PCM WAV file with a RIFF INFO title and artist:
// an arpeggiated chord progression over a soft pad, its key and tempo chosen by `seed`, with a
// fade in and out. Deterministic for the same arguments.
QByteArray synthesizeWav(int seed, int seconds, const QString &title, const QString &artist);

} // namespace devserver
