/*
 * Decodes a playlist with its tracks and makes changed copies of a track summary. Required keys
 * throw when missing, flags take a default and the other optional keys stay empty. Duration and
 * sort index are read leniently, so a malformed one is dropped instead of failing the playlist.
 */
#include "playlist_payload.h"

#include "json_fields.h"

using namespace json_fields;

PlaylistTrackSummary PlaylistTrackSummary::fromJson(const QJsonObject &json) {
    PlaylistTrackSummary track;
    track.id = requireInt(json, QLatin1StringView("id"));
    track.title = requireString(json, QLatin1StringView("title"));
    track.author = optionalString(json, QLatin1StringView("author"));
    track.durationSeconds = optionalFlexibleInt(json.value(QLatin1StringView("duration_seconds")));
    track.mood = optionalString(json, QLatin1StringView("mood"));
    track.moodLabel = optionalString(json, QLatin1StringView("mood_label"));
    track.genre = optionalString(json, QLatin1StringView("genre"));
    track.genreLabel = optionalString(json, QLatin1StringView("genre_label"));
    track.licenseUrl = optionalString(json, QLatin1StringView("license_url"));
    // A missing flag counts as ready, so a track is not ready just when the payload says false;
    // the two flags below need an explicit true.
    track.isReady = optionalBool(json, QLatin1StringView("is_ready")).value_or(true);
    track.isDisabled = optionalBool(json, QLatin1StringView("is_disabled")).value_or(false);
    track.isFavorite = optionalBool(json, QLatin1StringView("is_favorite")).value_or(false);
    return track;
}

// Gives a changed copy and leaves this object as it was. An empty argument keeps the current flag,
// while false clears it: copyWith(std::nullopt, true) marks a favorite and leaves the disabled
// flag alone.
PlaylistTrackSummary PlaylistTrackSummary::copyWith(std::optional<bool> disabled,
                                                    std::optional<bool> favorite) const {
    PlaylistTrackSummary copy = *this;
    copy.isDisabled = disabled.value_or(isDisabled);
    copy.isFavorite = favorite.value_or(isFavorite);
    return copy;
}

PlaylistPayload PlaylistPayload::fromJson(const QJsonObject &json) {
    PlaylistPayload playlist;
    // Stays empty when absent, which drawerPlaylistsForInit relies on to make an auto entry; a
    // substitute such as 0 would pass there as a real id.
    playlist.id = optionalInt(json, QLatin1StringView("id"));
    playlist.mode = optionalString(json, QLatin1StringView("mode"));
    playlist.name = requireString(json, QLatin1StringView("name"));
    playlist.description = optionalString(json, QLatin1StringView("description"));
    playlist.defaultCoverUrl = optionalString(json, QLatin1StringView("default_cover_url"));
    playlist.usesLowQualityAudio =
        optionalBool(json, QLatin1StringView("uses_low_quality_audio")).value_or(false);
    playlist.useInAutoPlayback =
        optionalBool(json, QLatin1StringView("use_in_auto_playback")).value_or(false);
    playlist.sortIndex = optionalFlexibleInt(json.value(QLatin1StringView("sort_index")));
    playlist.scheduledTimeStart = optionalString(json, QLatin1StringView("scheduled_time_start"));
    playlist.scheduledTimeEnd = optionalString(json, QLatin1StringView("scheduled_time_end"));
    playlist.scheduledTimeRange = optionalString(json, QLatin1StringView("scheduled_time_range"));
    playlist.tracks = readObjectList<PlaylistTrackSummary>(json.value(QLatin1StringView("tracks")));
    return playlist;
}
