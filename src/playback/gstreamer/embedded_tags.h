#pragma once

#include "playback/audio_player.h"

#include <QString>

#include <optional>

// Reads the title and the first picture of an MP3, WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP4 file;
// none when the file cannot be read or its format is not recognised. The picture is given at most
// at the size the cover is shown.
std::optional<EmbeddedTags> readEmbeddedTags(const QString &path);
