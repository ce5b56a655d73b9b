#pragma once

#include "domain/entities/playlist_payload.h"

#include <QString>

#include <chrono>

// The text trimmed; empty when there is none.
QString trimmedText(const std::optional<QString> &text);
// A value's display label when it has one, otherwise the raw value; trimmed.
QString labelOrValue(const std::optional<QString> &label, const std::optional<QString> &value);

// The subtitle of a track row: author, genre and mood (each label preferred over its raw
// value), trimmed, the non-empty ones joined by " · "; empty when there is none.
QString controllerTrackMetaLine(const PlaylistTrackSummary &track);

// Minutes (not limited to 59) and two-digit seconds, "75:03"; a negative duration is "0:00".
QString formatDuration(std::chrono::milliseconds duration);
