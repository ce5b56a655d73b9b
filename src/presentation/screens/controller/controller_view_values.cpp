/*
 * Turns loosely typed server data into plain values a view can show. Playback state is read field
 * by field from an optional JSON object, and a missing state, a missing key or a wrongly typed
 * value gives an empty or false result instead of an error. The rest derives an online indicator
 * from a report's age, filters and orders playlists, and searches tracks through text prepared
 * once at construction.
 */
#include "controller_view_values.h"

#include "domain/entities/json_fields.h"

#include <QtMath>

#include <algorithm>

namespace {

std::optional<QDateTime> timeOf(const QJsonValue &value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QDateTime time = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

} // namespace

OnlineIndicator onlineIndicatorFor(const QJsonValue &updatedAt, const QDateTime &now, qint64 greenSeconds,
                                   qint64 yellowSeconds) {
    const std::optional<QDateTime> reported = timeOf(updatedAt);
    if (!reported) {
        return {};
    }
    // A report time ahead of `now` gives a negative age, which passes as Green for a non-negative
    // limit.
    const qint64 age = reported->secsTo(now);
    if (age <= greenSeconds) {
        return {OnlineIndicator::Kind::Green, 0};
    }
    if (age <= yellowSeconds) {
        return {OnlineIndicator::Kind::Yellow, 0};
    }
    // Minutes round up: 60 s gives 1, 61 s gives 2. The clamp comes before the narrowing cast, so
    // the value always fits an int.
    const qint64 minutes = std::clamp<qint64>((age + 59) / 60, 1, 9999);
    return {OnlineIndicator::Kind::Stale, static_cast<int>(minutes)};
}

namespace remote_state {

namespace {

// An absent state gives Null and an absent key Undefined; both fail the type checks of the readers
// below, so they need no separate handling.
QJsonValue valueOf(const std::optional<QJsonObject> &state, QLatin1StringView key) {
    return state ? state->value(key) : QJsonValue();
}

// Only a JSON number counts; an id sent as text, such as "12", gives none.
std::optional<qint64> integerOf(const QJsonValue &value) {
    return value.isDouble() ? std::optional(json_fields::numberAsInt(value)) : std::nullopt;
}

} // namespace

bool isPlaying(const std::optional<QJsonObject> &state) {
    return valueOf(state, QLatin1StringView("is_playing")).toBool(false);
}

std::optional<double> volume(const std::optional<QJsonObject> &state) {
    const QJsonValue value = valueOf(state, QLatin1StringView("volume"));
    return value.isDouble() ? std::optional(value.toDouble()) : std::nullopt;
}

QString trackTitle(const std::optional<QJsonObject> &state) {
    const QJsonValue value = valueOf(state, QLatin1StringView("current_track_title"));
    return value.isString() ? value.toString().trimmed() : QString();
}

std::optional<qint64> currentTrackId(const std::optional<QJsonObject> &state) {
    return integerOf(valueOf(state, QLatin1StringView("current_track_id")));
}

std::optional<qint64> currentPlaylistId(const std::optional<QJsonObject> &state) {
    return integerOf(valueOf(state, QLatin1StringView("current_playlist_id")));
}

std::optional<QDateTime> updatedAt(const std::optional<QJsonObject> &state) {
    return timeOf(valueOf(state, QLatin1StringView("updated_at")));
}

// True only when both times can be read and the first is strictly earlier, so equal times or an
// undated state never count as older.
bool isOlder(const std::optional<QJsonObject> &state, const std::optional<QJsonObject> &than) {
    const std::optional<QDateTime> time = updatedAt(state);
    const std::optional<QDateTime> shown = updatedAt(than);
    return time && shown && *time < *shown;
}

} // namespace remote_state

std::optional<qint64> playlistIdHintFromInit(const InitResponse &init) {
    if (!init.playlist || init.playlist->mode == QStringLiteral("auto")) {
        return std::nullopt;
    }
    return init.playlist->id;
}

// Drops auto entries and those without an id, so callers can rely on `id` being set.
QList<PlaylistOption> venuePlaylists(const QList<PlaylistOption> &playlists) {
    QList<PlaylistOption> venue;
    std::copy_if(playlists.cbegin(), playlists.cend(), std::back_inserter(venue),
                 [](const PlaylistOption &entry) { return !entry.isAuto && entry.id; });
    std::stable_sort(venue.begin(), venue.end(), [](const PlaylistOption &a, const PlaylistOption &b) {
        // A missing index counts as 0 and ties go by name: B without an index, A with 0 and C with
        // -1 come out as C, A, B.
        const qint64 left = a.sortIndex.value_or(0);
        const qint64 right = b.sortIndex.value_or(0);
        return left != right ? left < right : a.name < b.name;
    });
    return venue;
}

TrackSearch::TrackSearch(QList<PlaylistTrackSummary> tracks)
    : _tracks(std::move(tracks)) {
    // A separator no typed query holds, so that a match never spans two fields.
    const QChar separator(0x1F);
    // `_texts[i]` must stay the text of `_tracks[i]`, since matching() finds the track by that
    // index.
    _texts.reserve(_tracks.size());
    for (const PlaylistTrackSummary &track : std::as_const(_tracks)) {
        QString text = track.title;
        for (const std::optional<QString> &field :
             {track.author, track.genre, track.genreLabel, track.mood, track.moodLabel}) {
            text += separator + field.value_or(QString());
        }
        _texts.append(text.toLower());
    }
}

// The whole query is one substring, not separate words: "rock calm" misses a track whose genre is
// rock and mood calm. Matches keep the list's order.
QList<PlaylistTrackSummary> TrackSearch::matching(const QString &query) const {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        return _tracks;
    }
    QList<PlaylistTrackSummary> found;
    for (qsizetype i = 0; i < _texts.size(); ++i) {
        if (_texts.at(i).contains(needle)) {
            found.append(_tracks.at(i));
        }
    }
    return found;
}
