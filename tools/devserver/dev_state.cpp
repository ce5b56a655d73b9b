/*
 * Turns the server's state into one JSON object and back, and finds records by id or login. The
 * larger records have a writer and a reader that must agree on the string keys, so a new field has
 * to be added to both or it is lost on reload. DevState::toJson runs the writers over each list,
 * and DevState::fromJson runs the readers. Reading reports no errors: a missing or wrongly typed
 * key becomes a default value. Lookups scan the lists in order and hand out pointers into them.
 */
#include "dev_state.h"

#include <QJsonArray>

namespace devserver {

namespace {

// No id is written as JSON null, not Undefined, because QJsonObject drops a key whose value is
// Undefined.
QJsonValue optionalId(const std::optional<qint64> &id) {
    return id ? QJsonValue(*id) : QJsonValue();
}

// Null, a missing key and a string all mean no id, while the number 0 is kept as a value.
std::optional<qint64> readOptionalId(const QJsonValue &value) {
    return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

// Converted to UTC first, so the text carries its zone: 12:00 at +02:00 is written as
// 10:00:00.000Z. An invalid time gives an empty string.
QString isoTime(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Empty or missing text gives an invalid QDateTime, which isoTime() writes as an empty string
// again, so an unset time survives a save and a load.
QDateTime readTime(const QJsonValue &value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// Keeps the order of the list, as listOf() does when reading, so the lookups that return the first
// match find the same record after a reload.
template <typename T, typename F> QJsonArray arrayOf(const QList<T> &items, F toJson) {
    QJsonArray array;
    for (const T &item : items) {
        array.append(toJson(item));
    }
    return array;
}

// T cannot be deduced from the arguments, so callers name it. A value that is no array gives an
// empty list. An element that is no object is not skipped: it reaches fromJson as an empty object
// and becomes a record of default values.
template <typename T, typename F> QList<T> listOf(const QJsonValue &value, F fromJson) {
    QList<T> items;
    for (const QJsonValue &element : value.toArray()) {
        items.append(fromJson(element.toObject()));
    }
    return items;
}

// The pointer refers to the list's own storage, so adding or removing items can leave it dangling;
// look the record up again after such a change. With duplicate ids the first one wins, and an
// unknown id gives null.
template <typename T> T *findById(QList<T> &items, qint64 id) {
    for (T &item : items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The favorites come from a QSet, which has no fixed order, so the same set may be written in a
// different order each time. The three sync objects are stored as they are, without a look inside.
QJsonObject locationJson(const Location &l) {
    QJsonArray favorites;
    for (qint64 id : l.favoriteTrackIds) {
        favorites.append(id);
    }
    return QJsonObject{{"id", l.id},
                       {"company_id", l.companyId},
                       {"name", l.name},
                       {"timezone", l.timezone},
                       {"is_active", l.isActive},
                       {"restrict_manage", l.restrictManage},
                       {"access_ends_at", isoTime(l.accessEndsAt)},
                       {"selected_playlist_id", optionalId(l.selectedPlaylistId)},
                       {"favorite_track_ids", favorites},
                       {"remote_state", l.remoteState},
                       {"last_sync", l.lastSync},
                       {"last_heartbeat", l.lastHeartbeat}};
}

// Each field is assigned from the JSON, so the defaults in the struct do not apply here: without
// "is_active" the location loads as inactive.
Location locationFrom(const QJsonObject &o) {
    Location l;
    l.id = o.value("id").toInteger();
    l.companyId = o.value("company_id").toInteger();
    l.name = o.value("name").toString();
    l.timezone = o.value("timezone").toString();
    l.isActive = o.value("is_active").toBool();
    l.restrictManage = o.value("restrict_manage").toBool();
    l.accessEndsAt = readTime(o.value("access_ends_at"));
    l.selectedPlaylistId = readOptionalId(o.value("selected_playlist_id"));
    // Inserting into the set folds repeated ids into one.
    for (const QJsonValue &id : o.value("favorite_track_ids").toArray()) {
        l.favoriteTrackIds.insert(id.toInteger());
    }
    l.remoteState = o.value("remote_state").toObject();
    l.lastSync = o.value("last_sync").toObject();
    l.lastHeartbeat = o.value("last_heartbeat").toObject();
    return l;
}

// Salt and hash pass through Latin-1, which maps each byte to one character and back, so no byte
// value is changed on the way. userFrom() must use the same encoding.
QJsonObject userJson(const User &u) {
    return QJsonObject{{"id", u.id},
                       {"location_id", u.locationId},
                       {"login", u.login},
                       {"role", u.role},
                       {"password_salt", QString::fromLatin1(u.password.salt)},
                       {"password_hash", QString::fromLatin1(u.password.hash)}};
}

User userFrom(const QJsonObject &o) {
    User u;
    u.id = o.value("id").toInteger();
    u.locationId = o.value("location_id").toInteger();
    u.login = o.value("login").toString();
    u.role = o.value("role").toString();
    u.password.salt = o.value("password_salt").toString().toLatin1();
    u.password.hash = o.value("password_hash").toString().toLatin1();
    return u;
}

QJsonObject tokenJson(const AccessToken &t) {
    return QJsonObject{
        {"hash", QString::fromLatin1(t.hash)}, {"user_id", t.userId}, {"created_at", isoTime(t.createdAt)}};
}

// Filled by position, so the values must stay in the order in which AccessToken declares its
// members.
AccessToken tokenFrom(const QJsonObject &o) {
    return AccessToken{o.value("hash").toString().toLatin1(), o.value("user_id").toInteger(),
                       readTime(o.value("created_at"))};
}

QJsonObject trackJson(const Track &t) {
    return QJsonObject{{"id", t.id},
                       {"title", t.title},
                       {"author", t.author},
                       {"duration_seconds", t.durationSeconds},
                       {"mood", t.mood},
                       {"mood_label", t.moodLabel},
                       {"genre", t.genre},
                       {"genre_label", t.genreLabel},
                       {"language", t.language},
                       {"text", t.text},
                       {"generation_prompt", t.generationPrompt},
                       {"license_url", t.licenseUrl},
                       {"audio_file", t.audioFile},
                       {"cover_file", t.coverFile},
                       {"is_ready", t.isReady}};
}

Track trackFrom(const QJsonObject &o) {
    Track t;
    t.id = o.value("id").toInteger();
    t.title = o.value("title").toString();
    t.author = o.value("author").toString();
    t.durationSeconds = o.value("duration_seconds").toInt();
    t.mood = o.value("mood").toString();
    t.moodLabel = o.value("mood_label").toString();
    t.genre = o.value("genre").toString();
    t.genreLabel = o.value("genre_label").toString();
    t.language = o.value("language").toString();
    t.text = o.value("text").toString();
    t.generationPrompt = o.value("generation_prompt").toString();
    t.licenseUrl = o.value("license_url").toString();
    t.audioFile = o.value("audio_file").toString();
    t.coverFile = o.value("cover_file").toString();
    // A track saved without this key counts as ready, as a new Track does.
    t.isReady = o.value("is_ready").toBool(true);
    return t;
}

// The order of the entries array is the order of the playlist, and entryIndex() counts positions
// in it.
QJsonObject playlistJson(const Playlist &p) {
    QJsonArray entries;
    for (const PlaylistEntry &e : p.entries) {
        entries.append(QJsonObject{{"track_id", e.trackId}, {"is_disabled", e.isDisabled}});
    }
    return QJsonObject{{"id", p.id},
                       {"location_id", p.locationId},
                       {"name", p.name},
                       {"description", p.description},
                       {"cover_file", p.coverFile},
                       {"use_in_auto_playback", p.useInAutoPlayback},
                       {"sort_index", optionalId(p.sortIndex)},
                       {"scheduled_time_start", p.scheduledStart},
                       {"scheduled_time_end", p.scheduledEnd},
                       {"entries", entries}};
}

// The window times are taken as text and not checked here; missing keys leave both empty, which
// means no window.
Playlist playlistFrom(const QJsonObject &o) {
    Playlist p;
    p.id = o.value("id").toInteger();
    p.locationId = o.value("location_id").toInteger();
    p.name = o.value("name").toString();
    p.description = o.value("description").toString();
    p.coverFile = o.value("cover_file").toString();
    p.useInAutoPlayback = o.value("use_in_auto_playback").toBool();
    p.sortIndex = readOptionalId(o.value("sort_index"));
    p.scheduledStart = o.value("scheduled_time_start").toString();
    p.scheduledEnd = o.value("scheduled_time_end").toString();
    for (const QJsonValue &e : o.value("entries").toArray()) {
        // Indexing a value that is no object gives Undefined, so a malformed entry becomes track
        // 0, not disabled.
        p.entries.append(PlaylistEntry{e["track_id"].toInteger(), e["is_disabled"].toBool()});
    }
    return p;
}

QJsonObject commandJson(const RemoteCommand &c) {
    return QJsonObject{{"id", c.id},
                       {"location_id", c.locationId},
                       {"type", c.type},
                       {"payload", c.payload},
                       {"created_at", isoTime(c.createdAt)}};
}

// Filled by position as well: id, location, type, payload and time must follow the member order of
// RemoteCommand.
RemoteCommand commandFrom(const QJsonObject &o) {
    return RemoteCommand{o.value("id").toInteger(), o.value("location_id").toInteger(),
                         o.value("type").toString(), o.value("payload").toObject(),
                         readTime(o.value("created_at"))};
}

} // namespace

// Disabled entries count too, since only the track id is compared.
bool Playlist::hasTrack(qint64 trackId) const {
    return entryIndex(trackId) >= 0;
}

// Position of the first entry with this track, or -1. With tracks 5, 9, 9 the answer for 9 is 1
// and for 4 it is -1.
qsizetype Playlist::entryIndex(qint64 trackId) const {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].trackId == trackId) {
            return i;
        }
    }
    return -1;
}

Location *DevState::location(qint64 id) {
    return findById(locations, id);
}
User *DevState::user(qint64 id) {
    return findById(users, id);
}
Track *DevState::track(qint64 id) {
    return findById(tracks, id);
}
Playlist *DevState::playlist(qint64 id) {
    return findById(playlists, id);
}

// Letter case is ignored but spaces are not trimmed. If two logins differ only in case, the first
// in the list is always the one found.
User *DevState::userByLogin(const QString &login) {
    for (User &user : users) {
        if (user.login.compare(login, Qt::CaseInsensitive) == 0) {
            return &user;
        }
    }
    return nullptr;
}

// The result includes the realtime and storage secrets and the password hashes, so treat the whole
// object as secret.
QJsonObject DevState::toJson() const {
    QJsonObject history;
    for (auto it = playHistory.begin(); it != playHistory.end(); ++it) {
        // JSON keys are strings, so the numeric key is written in decimal, 12 as "12", and
        // fromJson() parses it back.
        history.insert(QString::number(it.key()), arrayOf(it.value(), [](const PlayRecord &r) {
                           return QJsonObject{{"track_id", r.trackId}, {"started_at", isoTime(r.startedAt)}};
                       }));
    }
    return QJsonObject{
        {"version", 1},
        {"company", QJsonObject{{"id", company.id}, {"name", company.name}}},
        {"locations", arrayOf(locations, locationJson)},
        {"users", arrayOf(users, userJson)},
        {"tokens", arrayOf(tokens, tokenJson)},
        {"tracks", arrayOf(tracks, trackJson)},
        {"playlists", arrayOf(playlists, playlistJson)},
        {"commands", arrayOf(commands, commandJson)},
        {"play_history", history},
        {"feedback", arrayOf(feedback, [](const QJsonObject &o) { return o; })},
        {"next_playlist_id", nextPlaylistId},
        {"next_command_id", nextCommandId},
        {"realtime", QJsonObject{{"app_id", realtimeAppId},
                                 {"key", realtimeKey},
                                 {"secret", QString::fromLatin1(realtimeSecret)}}},
        {"storage_secret", QString::fromLatin1(storageSecret)},
    };
}

// Accepts a partial object: an empty one gives empty lists, empty credentials and both counters at
// 1.
DevState DevState::fromJson(const QJsonObject &json) {
    DevState state;
    const QJsonObject company = json.value("company").toObject();
    state.company = Company{company.value("id").toInteger(), company.value("name").toString()};
    state.locations = listOf<Location>(json.value("locations"), locationFrom);
    state.users = listOf<User>(json.value("users"), userFrom);
    state.tokens = listOf<AccessToken>(json.value("tokens"), tokenFrom);
    state.tracks = listOf<Track>(json.value("tracks"), trackFrom);
    state.playlists = listOf<Playlist>(json.value("playlists"), playlistFrom);
    state.commands = listOf<RemoteCommand>(json.value("commands"), commandFrom);
    const QJsonObject history = json.value("play_history").toObject();
    for (auto it = history.begin(); it != history.end(); ++it) {
        // A key that is not a number parses as 0, so its records land under id 0.
        state.playHistory.insert(
            it.key().toLongLong(), listOf<PlayRecord>(it.value(), [](const QJsonObject &o) {
                return PlayRecord{o.value("track_id").toInteger(), readTime(o.value("started_at"))};
            }));
    }
    state.feedback = listOf<QJsonObject>(json.value("feedback"), [](const QJsonObject &o) { return o; });
    // The counters are restored as saved and not worked out from the lists, so whoever edits the
    // JSON by hand must keep them above the ids already in use.
    state.nextPlaylistId = json.value("next_playlist_id").toInteger(1);
    state.nextCommandId = json.value("next_command_id").toInteger(1);
    const QJsonObject realtime = json.value("realtime").toObject();
    // Missing credentials stay empty; none are made here.
    state.realtimeAppId = realtime.value("app_id").toString();
    state.realtimeKey = realtime.value("key").toString();
    state.realtimeSecret = realtime.value("secret").toString().toLatin1();
    state.storageSecret = json.value("storage_secret").toString().toLatin1();
    return state;
}

} // namespace devserver
