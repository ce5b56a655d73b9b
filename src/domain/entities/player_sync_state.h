/*
 * Plain snapshot of playback whose optionals keep an unset track, playlist, title or next track
 * distinct from id 0 or empty text.
 */
#pragma once

#include <QString>

#include <optional>

// What the player reports with POST /player/sync.
struct PlayerSyncState {
    struct NextTrack {
        qint64 id = 0;
        std::optional<QString> title;
    };

    std::optional<qint64> trackId;
    qint64 positionSeconds = 0;
    double volume = 1.0;
    bool isPlaying = false;
    std::optional<qint64> currentPlaylistId;
    std::optional<QString> currentTrackTitle;
    std::optional<NextTrack> nextTrack;
};
