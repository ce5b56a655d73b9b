#include "playlist_payload.h"

#include "json_fields.h"

using namespace json_fields;

PlaylistTrackSummary PlaylistTrackSummary::fromJson(const QJsonObject &json) {
    PlaylistTrackSummary track;
    track.id = requireInt(json, QStringLiteral("id"));
    track.title = requireString(json, QStringLiteral("title"));
    track.author = optionalString(json, QStringLiteral("author"));
    track.durationSeconds = optionalFlexibleInt(json.value(QStringLiteral("duration_seconds")));
    track.mood = optionalString(json, QStringLiteral("mood"));
    track.moodLabel = optionalString(json, QStringLiteral("mood_label"));
    track.genre = optionalString(json, QStringLiteral("genre"));
    track.genreLabel = optionalString(json, QStringLiteral("genre_label"));
    track.licenseUrl = optionalString(json, QStringLiteral("license_url"));
    track.isReady = optionalBool(json, QStringLiteral("is_ready")).value_or(true);
    track.isDisabled = optionalBool(json, QStringLiteral("is_disabled")).value_or(false);
    track.isFavorite = optionalBool(json, QStringLiteral("is_favorite")).value_or(false);
    return track;
}

PlaylistTrackSummary PlaylistTrackSummary::copyWith(std::optional<bool> disabled,
                                                    std::optional<bool> favorite) const {
    PlaylistTrackSummary copy = *this;
    copy.isDisabled = disabled.value_or(isDisabled);
    copy.isFavorite = favorite.value_or(isFavorite);
    return copy;
}

PlaylistPayload PlaylistPayload::fromJson(const QJsonObject &json) {
    PlaylistPayload playlist;
    playlist.id = optionalInt(json, QStringLiteral("id"));
    playlist.mode = optionalString(json, QStringLiteral("mode"));
    playlist.name = requireString(json, QStringLiteral("name"));
    playlist.description = optionalString(json, QStringLiteral("description"));
    playlist.defaultCoverUrl = optionalString(json, QStringLiteral("default_cover_url"));
    playlist.usesLowQualityAudio =
        optionalBool(json, QStringLiteral("uses_low_quality_audio")).value_or(false);
    playlist.useInAutoPlayback = optionalBool(json, QStringLiteral("use_in_auto_playback")).value_or(false);
    playlist.sortIndex = optionalFlexibleInt(json.value(QStringLiteral("sort_index")));
    playlist.scheduledTimeStart = optionalString(json, QStringLiteral("scheduled_time_start"));
    playlist.scheduledTimeEnd = optionalString(json, QStringLiteral("scheduled_time_end"));
    playlist.scheduledTimeRange = optionalString(json, QStringLiteral("scheduled_time_range"));
    playlist.tracks = readObjectList<PlaylistTrackSummary>(json.value(QStringLiteral("tracks")));
    return playlist;
}
