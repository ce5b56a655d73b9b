#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What an audio file's own tags say about it.
struct EmbeddedTags {
    QString title;
    // The data of the first attached picture; empty when there is none or it is empty.
    QByteArray firstPicture;
};

// Reads the title and the first picture of an MP3, WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP4 file;
// none when the file cannot be read or its format is not recognised.
std::optional<EmbeddedTags> readEmbeddedTags(const QString &path);
