#pragma once

#include "domain/entities/playlist_payload.h"

#include <QString>

// The subtitle of a track row: author, genre and mood (each label preferred over its raw
// value), trimmed, the non-empty ones joined by " · "; empty when there is none.
QString controllerTrackMetaLine(const PlaylistTrackSummary &track);
