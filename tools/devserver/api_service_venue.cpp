// The venue's init payload, its playlists and autoplay, and the player's endpoints.

#include "api_service.h"

#include "api_service_helpers.h"
#include "audio_storage.h"
#include "state_store.h"

#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

namespace devserver {

using detail::isoNow;
using detail::ok;
using detail::playable;

namespace {

// Serves the venue's init payload and playlists and drives its player. The selected playlist, or
// autoplay when none is selected, decides both what clients see and what chooseNextTrack draws
// from. The player asks nextTrack for a first track, then reports each start to playStarted, which
// adds it to the venue's play history and answers with the following track. That history, cut to
// the newest 200 starts per venue, is what keeps tracks from repeating too soon. sync stores the
// player's state, which controllers get by push or through remoteState.
constexpr int kPlayHistoryLimit = 200;

// Clients get JSON null for a text that is not set, never an empty string.
QJsonValue nullable(const QString &text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}
// Tests for a value, not for zero: an index of 0 is sent as 0 and only a missing one becomes null.
QJsonValue nullable(const std::optional<qint64> &id) {
    return id ? QJsonValue(*id) : QJsonValue();
}

// A missing index counts as 0, so the indexes 2, none, -1 sort as -1, none, 2. Name and then id
// settle ties; std::sort is not stable, so without them equal playlists could change places
// between requests.
bool sortedBefore(const Playlist *a, const Playlist *b) {
    const qint64 left = a->sortIndex.value_or(0);
    const qint64 right = b->sortIndex.value_or(0);
    if (left != right) {
        return left < right;
    }
    return a->name != b->name ? a->name < b->name : a->id < b->id;
}

// The pointers lead into state.playlists itself, so they hold only until a playlist is added or
// removed.
QList<Playlist *> venuePlaylists(DevState &state, qint64 locationId) {
    QList<Playlist *> result;
    for (Playlist &playlist : state.playlists) {
        if (playlist.locationId == locationId) {
            result.append(&playlist);
        }
    }
    std::sort(result.begin(), result.end(), sortedBefore);
    return result;
}

} // namespace

// ---- init and the venue's playlists -----------------------------------------------------------

QJsonObject ApiService::realtimeJson(const Request &request) const {
    // The fallback takes just the host name from the request's origin; the port is always the
    // configured realtime port, not that of the API.
    const QString host = _realtime.host.isEmpty() ? QUrl(request.origin).host() : _realtime.host;
    return QJsonObject{{"key", _realtimeApp.key},
                       {"host", host},
                       {"port", _realtime.port},
                       {"scheme", _realtime.scheme},
                       {"auth_path", "broadcasting/auth"}};
}

Reply ApiService::init(const Request &request, Caller &caller) const {
    DevState &state = _store.state();
    const Location &location = caller.location;
    // Stays null when nothing is selected and also when the stored id is no longer a playlist of
    // this venue; both are shown as autoplay. chooseNextTrack decides the same way, so the payload
    // agrees with what gets played.
    const Playlist *selected =
        location.selectedPlaylistId ? venuePlaylist(location, *location.selectedPlaylistId) : nullptr;

    QJsonArray options;
    options.append(
        QJsonObject{{"is_auto", true}, {"id", QJsonValue()}, {"name", "Autoplay"}, {"selected", !selected}});
    // Comparing pointers is enough to find the selected playlist, since `selected` and these
    // pointers refer to elements of the same list.
    for (const Playlist *playlist : venuePlaylists(state, location.id)) {
        options.append(QJsonObject{{"is_auto", false},
                                   {"id", playlist->id},
                                   {"name", playlist->name},
                                   {"selected", selected == playlist},
                                   {"sort_index", nullable(playlist->sortIndex)}});
    }
    const QJsonObject locationJson{
        {"id", location.id},
        {"name", location.name},
        {"restrict_manage", location.restrictManage},
        {"access_ends_at", location.accessEndsAt.toUTC().toString(Qt::ISODate)},
        {"timezone", location.timezone},
        {"is_active", location.isActive},
        {"company", QJsonObject{{"id", state.company.id}, {"name", state.company.name}}}};
    return Reply::json(QJsonObject{
        {"app_role", caller.user.role},
        {"current_user", QJsonObject{{"id", caller.user.id}, {"login", caller.user.login}}},
        {"location", locationJson},
        {"config", _config.toJson()},
        {"playlist", selected ? playlistJson(*selected, location, request.origin) : autoplayJson(location)},
        {"playback_mode", selected ? "playlist" : "auto"},
        {"playlists", options},
        {"realtime", realtimeJson(request)},
    });
}

// Gives null for an unknown id and for another venue's playlist alike, so callers cannot tell the
// two apart and answer both in the same way. The pointer leads into the store, and editing through
// it changes the state.
Playlist *ApiService::venuePlaylist(const Location &location, qint64 playlistId) const {
    Playlist *playlist = _store.state().playlist(playlistId);
    return playlist && playlist->locationId == location.id ? playlist : nullptr;
}

bool ApiService::windowOpen(const Playlist &playlist, const QDateTime &now, const QString &timezone) {
    const QTime start = QTime::fromString(playlist.scheduledStart, QStringLiteral("HH:mm"));
    const QTime end = QTime::fromString(playlist.scheduledEnd, QStringLiteral("HH:mm"));
    // A playlist without a complete, readable HH:mm pair has no window and counts as open at any
    // time.
    if (!start.isValid() || !end.isValid()) {
        return true;
    }
    const QTimeZone zone(timezone.toUtf8());
    // The window is in the venue's local time. An unknown timezone name falls back to UTC.
    const QTime local = (zone.isValid() ? now.toTimeZone(zone) : now.toUTC()).time();
    // The start is included and the end is not. When the start is later than the end, the window
    // runs over midnight: 22:00 to 02:00 is open at 23:30 and 01:00 and closed at 02:00. Equal
    // times give an empty window.
    return start <= end ? (local >= start && local < end) : (local >= start || local < end);
}

QList<qint64> ApiService::autoplayTrackIds(const Location &location, const QDateTime &now) const {
    QList<const Playlist *> sources;
    QList<const Playlist *> allAuto;
    for (const Playlist *playlist : venuePlaylists(_store.state(), location.id)) {
        if (playlist->useInAutoPlayback) {
            allAuto.append(playlist);
            if (windowOpen(*playlist, now, location.timezone)) {
                sources.append(playlist);
            }
        }
    }
    QList<qint64> ids;
    // The fallback looks at open windows, not at tracks: one open playlist is enough to rule out
    // the others, even if all its entries are disabled.
    for (const Playlist *playlist : sources.isEmpty() ? allAuto : sources) {
        for (const PlaylistEntry &entry : playlist->entries) {
            // Disabling counts per entry: a track disabled in one playlist still gets in through
            // another where it is enabled. A repeated track keeps its first position in playlist
            // order.
            if (!entry.isDisabled && !ids.contains(entry.trackId)) {
                ids.append(entry.trackId);
            }
        }
    }
    return ids;
}

// `disabled` is passed in because it belongs to a playlist entry, while the favorite mark is
// looked up in the venue. A track outside a playlist, as in search, is passed as false.
QJsonObject ApiService::trackRow(const Track &track, const Location &location, bool disabled) const {
    return QJsonObject{{"id", track.id},
                       {"title", track.title},
                       {"author", nullable(track.author)},
                       {"duration_seconds", track.durationSeconds},
                       {"mood", nullable(track.mood)},
                       {"mood_label", nullable(track.moodLabel)},
                       {"genre", nullable(track.genre)},
                       {"genre_label", nullable(track.genreLabel)},
                       {"license_url", nullable(track.licenseUrl)},
                       {"is_ready", track.isReady},
                       {"is_disabled", disabled},
                       {"is_favorite", location.favoriteTrackIds.contains(track.id)}};
}

QJsonObject ApiService::playlistJson(const Playlist &playlist, const Location &location,
                                     const QString &origin) const {
    QJsonArray tracks;
    for (const PlaylistEntry &entry : playlist.entries) {
        // An entry whose track is not in the store is left out of the reply but stays in the
        // playlist.
        if (const Track *track = _store.state().track(entry.trackId)) {
            tracks.append(trackRow(*track, location, entry.isDisabled));
        }
    }
    // The range text needs both ends, for example 08:00–12:00. With one end set, that end is still
    // sent in its own field and the range is null.
    const bool scheduled = !playlist.scheduledStart.isEmpty() && !playlist.scheduledEnd.isEmpty();
    return QJsonObject{
        {"id", playlist.id},
        {"mode", "playlist"},
        {"name", playlist.name},
        {"description", nullable(playlist.description)},
        {"default_cover_url",
         playlist.coverFile.isEmpty() ? QJsonValue() : _storage.coverUrl(origin, playlist.coverFile)},
        {"uses_low_quality_audio", false},
        {"use_in_auto_playback", playlist.useInAutoPlayback},
        {"sort_index", nullable(playlist.sortIndex)},
        {"scheduled_time_start", nullable(playlist.scheduledStart)},
        {"scheduled_time_end", nullable(playlist.scheduledEnd)},
        {"scheduled_time_range",
         scheduled ? QJsonValue(playlist.scheduledStart + QStringLiteral("–") + playlist.scheduledEnd)
                   : QJsonValue()},
        {"tracks", tracks},
    };
}

QJsonObject ApiService::autoplayJson(const Location &location) const {
    QJsonArray tracks;
    // Uses the same list of ids as chooseNextTrack, so clients see what autoplay draws from.
    // Tracks that are not ready are listed too, with is_ready false, although they are not picked.
    // Disabled entries are already gone, hence the fixed false below.
    for (qint64 id : autoplayTrackIds(location, QDateTime::currentDateTimeUtc())) {
        if (const Track *track = _store.state().track(id)) {
            tracks.append(trackRow(*track, location, false));
        }
    }
    return QJsonObject{
        {"id", QJsonValue()},
        {"mode", "auto"},
        {"name", "Autoplay"},
        {"description", "Tracks of the playlists that take part in autoplay, by their playback windows."},
        {"use_in_auto_playback", true},
        {"tracks", tracks}};
}

Reply ApiService::playlistTracks(const Request &request, Caller &caller, qint64 playlistId) const {
    const Playlist *playlist = venuePlaylist(caller.location, playlistId);
    if (!playlist) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    return Reply::json(QJsonObject{{"playlist", playlistJson(*playlist, caller.location, request.origin)}});
}

Reply ApiService::autoplayTracks(Caller &caller) const {
    return Reply::json(QJsonObject{{"playlist", autoplayJson(caller.location)}});
}

Reply ApiService::selectPlaylist(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", false);
    if (playlistId && !venuePlaylist(caller.location, *playlistId)) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // A request without a playlist_id is valid and clears the selection, which is how a client
    // returns to autoplay.
    caller.location.selectedPlaylistId = playlistId;
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"playback_mode", playlistId ? "playlist" : "auto"}});
}

// ---- the player --------------------------------------------------------------------------------

QJsonObject ApiService::trackPayload(const Track &track, const QString &origin) const {
    // The audio link is signed for a limited time, converted here from minutes to seconds: the
    // default of 60 gives 3600.
    QJsonObject payload{
        {"id", track.id},
        {"title", track.title},
        {"url", _storage.signedAudioUrl(origin, track.audioFile, _config.signedUrlTtlMinutes * 60)},
        {"duration_seconds", track.durationSeconds}};
    const QList<QPair<const char *, QString>> optional{{"author", track.author},
                                                       {"mood", track.mood},
                                                       {"mood_label", track.moodLabel},
                                                       {"genre", track.genre},
                                                       {"genre_label", track.genreLabel},
                                                       {"language", track.language},
                                                       {"generation_prompt", track.generationPrompt},
                                                       {"text", track.text},
                                                       {"license_url", track.licenseUrl}};
    // Empty fields are left out here, unlike in trackRow, which sends them as null.
    for (const auto &[key, value] : optional) {
        if (!value.isEmpty()) {
            payload.insert(QLatin1String(key), value);
        }
    }
    if (!track.coverFile.isEmpty()) {
        payload.insert("cover_url", _storage.coverUrl(origin, track.coverFile));
    }
    return payload;
}

// Narrows the choice in steps: enabled entries of the source, then playable tracks, then all but
// the excluded and the last played one, then those past the cooldown. A step that would leave
// nothing falls back to the result of the step before it, so null is returned only when no track
// is playable.
const Track *ApiService::chooseNextTrack(const Location &location, std::optional<qint64> excluded,
                                         const QDateTime &now) const {
    DevState &state = _store.state();
    QList<qint64> source;
    if (const Playlist *playlist =
            location.selectedPlaylistId ? venuePlaylist(location, *location.selectedPlaylistId) : nullptr) {
        for (const PlaylistEntry &entry : playlist->entries) {
            if (!entry.isDisabled) {
                source.append(entry.trackId);
            }
        }
    } else {
        source = autoplayTrackIds(location, now);
    }
    QList<const Track *> candidates;
    for (qint64 id : source) {
        const Track *track = state.track(id);
        if (track && playable(*track)) {
            candidates.append(track);
        }
    }
    if (candidates.isEmpty()) {
        return nullptr;
    }

    // value() gives an empty list for a venue that has played nothing, without adding an entry to
    // the map as operator[] would.
    const QList<PlayRecord> history = state.playHistory.value(location.id);
    QHash<qint64, QDateTime> lastPlayed;
    // playStarted appends, so the records run from oldest to newest and a later insert replaces an
    // earlier one. What remains is each track's latest start.
    for (const PlayRecord &record : history) {
        lastPlayed.insert(record.trackId, record.startedAt);
    }
    // Ids are positive, so -1 stands for "none".
    const qint64 last = history.isEmpty() ? -1 : history.last().trackId;
    QList<const Track *> others;
    for (const Track *track : candidates) {
        if (track->id != excluded.value_or(-1) && track->id != last) {
            others.append(track);
        }
    }
    // Happens with a single playable track, which then repeats, or with two when one is excluded
    // and the other was played last. A repeat is preferred to silence.
    if (others.isEmpty()) {
        return candidates.first();
    }
    QList<const Track *> rested;
    // With a 20-minute cooldown at 12:00 the limit is 11:40: a track started at 11:39 may play
    // again, one started at 11:40 may not. 60LL makes the multiplication 64-bit.
    const QDateTime cooldownStart = now.addSecs(-60LL * _config.sameTrackCooldownMinutes);
    for (const Track *track : others) {
        if (!lastPlayed.contains(track->id) || lastPlayed.value(track->id) < cooldownStart) {
            rested.append(track);
        }
    }
    if (!rested.isEmpty()) {
        return rested.at(QRandomGenerator::global()->bounded(int(rested.size())));
    }
    // Everything played lately: the one played longest ago.
    return *std::min_element(others.begin(), others.end(), [&](const Track *a, const Track *b) {
        // Both tracks are sure to have a start time here: one that never played would have counted
        // as rested and been picked above.
        return lastPlayed.value(a->id) < lastPlayed.value(b->id);
    });
}

Reply ApiService::nextTrack(const Request &request, Caller &caller) const {
    // Nothing is excluded by hand because the history already rules out the last track. The choice
    // is not recorded either, so asking twice may give two different tracks; only playStarted
    // marks a track as played.
    const Track *track = chooseNextTrack(caller.location, std::nullopt, QDateTime::currentDateTimeUtc());
    if (!track) {
        return notFound(QStringLiteral("No playable track in the current selection."));
    }
    return Reply::json(QJsonObject{{"track", trackPayload(*track, request.origin)}});
}

Reply ApiService::trackPlayback(const Request &request, qint64 trackId) const {
    const Track *track = _store.state().track(trackId);
    if (!track) {
        return notFound(QStringLiteral("Track not found."));
    }
    // An unknown track gives 404 and a known one without playable audio gives 422, so the client
    // can tell "gone" from "try later".
    if (!playable(*track)) {
        return Reply::message(422, QStringLiteral("This track is not ready yet."));
    }
    return Reply::json(QJsonObject{{"track", trackPayload(*track, request.origin)}});
}

Reply ApiService::playStarted(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const Track *track = trackId ? _store.state().track(*trackId) : nullptr;
    if (trackId && (!track || !playable(*track))) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // operator[] creates the list on the venue's first play, and the reference lets the changes
    // below reach the state.
    QList<PlayRecord> &history = _store.state().playHistory[caller.location.id];
    history.append(PlayRecord{track->id, now});
    if (history.size() > kPlayHistoryLimit) {
        // Drops the oldest starts from the front. At 201 records one is removed, and the order
        // that chooseNextTrack relies on is kept.
        history.remove(0, history.size() - kPlayHistoryLimit);
    }
    _store.changed();
    // Has to follow the append, so that the track just started already counts as the last played
    // and as within its cooldown.
    const Track *next = chooseNextTrack(caller.location, track->id, now);
    return Reply::json(QJsonObject{
        {"ok", true}, {"next_track", next ? QJsonValue(trackPayload(*next, request.origin)) : QJsonValue()}});
}

Reply ApiService::heartbeat(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const auto status = v.string("status", true);
    if (trackId && !_store.state().track(*trackId)) {
        v.invalid("track_id");
    }
    if (status && *status != QLatin1String("playing") && *status != QLatin1String("finished")) {
        v.invalid("status");
    }
    if (v.failed()) {
        return v.reply();
    }
    // Replaces the previous heartbeat, so just the latest one is kept. It does not touch the play
    // history, and a "finished" report does not choose a next track.
    caller.location.lastHeartbeat =
        QJsonObject{{"track_id", *trackId}, {"status", *status}, {"at", isoNow()}};
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::sync(const Request &request, Caller &caller) {
    const QJsonObject input = request.input();
    Validator v(input);
    const auto trackId = v.integer("track_id", false);
    // Checked but not read into a variable: the position is missing from the shared state and
    // survives only in the raw copy kept as lastSync.
    v.integer("position_seconds", true);
    const auto volume = v.number("volume", true, 0, 1);
    const auto playing = v.boolean("is_playing", true);
    const auto playlistId = v.integer("current_playlist_id", false);
    const auto title = v.string("current_track_title", false, 0, 500);
    // next_track may be left out, but when it is sent it needs an integer id. The test is skipped
    // when there is no object to look into.
    if (const auto next = v.object("next_track", false); next && !integerValue(next->value("id"))) {
        v.fail("next_track.id", QStringLiteral("The next_track.id field must be an integer."));
    }
    if (v.failed()) {
        return v.reply();
    }
    const QJsonObject state{{"is_playing", *playing},
                            {"volume", *volume},
                            {"current_track_title", title ? QJsonValue(*title) : QJsonValue()},
                            {"current_track_id", nullable(trackId)},
                            {"current_playlist_id", nullable(playlistId)},
                            {"updated_at", isoNow()}};
    caller.location.remoteState = state;
    // Two records are kept: remoteState with the checked fields meant for controllers, and
    // lastSync with the whole input as the player sent it. Both carry the same time, because
    // received_at is copied from updated_at.
    QJsonObject stored = input;
    stored.insert("received_at", state.value("updated_at"));
    caller.location.lastSync = stored;
    _store.changed();
    // Sent under the key "state", as in the replies of sync and remoteState, so controllers can
    // treat a push and a poll alike.
    _broadcaster.publish(QStringLiteral("private-locations.%1.playback-state").arg(caller.location.id),
                         QStringLiteral("PlaybackStateUpdated"), QJsonObject{{"state", state}});
    return Reply::json(QJsonObject{{"ok", true}, {"state", state}});
}

Reply ApiService::remoteState(Caller &caller) const {
    const QJsonObject &state = caller.location.remoteState;
    // Null until the player's first sync, so a controller can tell "nothing reported yet" from a
    // paused player.
    return Reply::json(QJsonObject{{"state", state.isEmpty() ? QJsonValue() : QJsonValue(state)}});
}

} // namespace devserver
