#pragma once

#include "core/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The full record of one track as the player plays and caches it.
struct PlayerTrackPayload {
    qint64 id = 0;
    QString title;
    // A presigned, time-limited audio URL.
    QString url;
    std::optional<QString> author;
    std::optional<QString> mood;
    std::optional<QString> moodLabel;
    std::optional<QString> genre;
    std::optional<QString> genreLabel;
    std::optional<qint64> durationSeconds;
    std::optional<QString> language;
    std::optional<QString> generationPrompt;
    std::optional<QString> text;
    std::optional<QString> externalUrl;
    std::optional<QString> coverUrl;
    std::optional<QString> licenseUrl;

    static PlayerTrackPayload fromJson(const QJsonObject &json);
    // `id`, `title`, `url`, then each optional key that has a value, in the order above.
    OrderedJsonObject toJson() const;

    bool operator==(const PlayerTrackPayload &) const = default;
};

// The answer of GET /player/next-track and GET /player/tracks/{id}.
struct NextTrackResponse {
    PlayerTrackPayload track;

    static NextTrackResponse fromJson(const QJsonObject &json);
};

// The answer of POST /player/play-started.
struct PlayStartedResponse {
    std::optional<PlayerTrackPayload> nextTrack;

    static PlayStartedResponse fromJson(const QJsonObject &json);
};

// The answer of POST /player/sync; its content is not used.
struct PlayerSyncResult {
    static PlayerSyncResult fromJson(const QJsonObject &json);
};
