// The controller's playlist management, the venue's logins and the realtime channel authorization.

#include "api_service.h"

#include "api_service_helpers.h"
#include "audio_storage.h"
#include "crypto.h"
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>

namespace devserver {

using detail::ok;

namespace {

// Edits the venue's playlists, favorites and covers, lists its logins, changes a password and
// signs realtime subscriptions. The editing methods look up their target through venuePlaylist,
// which hides other venues' playlists, and change the shared state in place. Where a request body
// is validated, the early return on failure must come before the optionals and the playlist
// pointer are dereferenced. After a change they call _store.changed(). Tracks are referred to by
// id, with at most one entry per track added by attach, and reorder relies on that.
constexpr qint64 kMaxCoverBytes = 5 * 1024 * 1024;

// The first image format the bytes start with, or nothing.
QString imageSuffix(const QByteArray &bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return QStringLiteral("png");
    }
    if (bytes.startsWith("\xff\xd8\xff")) {
        return QStringLiteral("jpg");
    }
    // RIFF is a container that other formats such as WAV use too, so the tag at bytes 8 to 11
    // decides; bytes 4 to 7 hold the size and are skipped. Shorter input gives a shorter slice and
    // does not match.
    if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        return QStringLiteral("webp");
    }
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        return QStringLiteral("gif");
    }
    // Empty input ends here as well, which is how savePlaylist sees that no cover was sent.
    return QString();
}

} // namespace

// ---- playlist management -----------------------------------------------------------------------

Reply ApiService::reorder(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackIds = v.array("track_ids", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    // A missing playlist_id is reported by the required check; this covers an id that was given
    // but is not a playlist of this venue.
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // The new order is built from copies of the existing entries, so each track keeps its
    // isDisabled flag. The loop stops at the first id that is not an integer, not in the playlist
    // or already taken.
    QList<PlaylistEntry> reordered;
    for (const QJsonValue &value : *trackIds) {
        const auto id = integerValue(value);
        const qsizetype index = id ? playlist->entryIndex(*id) : -1;
        if (index < 0 ||
            std::any_of(reordered.begin(), reordered.end(), [&](auto &e) { return e.trackId == *id; })) {
            break;
        }
        reordered.append(playlist->entries[index]);
    }
    // Both sizes are needed. With entries 7, 8, 9 the list [9, 7, 7] stops at two entries and
    // fails the first test, while [9, 7, 8, 4] collects all three and fails the second because it
    // has four ids.
    if (reordered.size() != playlist->entries.size() || trackIds->size() != playlist->entries.size()) {
        v.fail("track_ids",
               QStringLiteral("The track ids must list every track of the playlist exactly once."));
        return v.reply();
    }
    playlist->entries = reordered;
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::setEntryDisabled(const Request &request, Caller &caller, bool disabled) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    } else if (playlist && trackId && !playlist->hasTrack(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // The hasTrack check above guarantees that entryIndex finds the track; without it the index
    // could be -1.
    playlist->entries[playlist->entryIndex(*trackId)].isDisabled = disabled;
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::favorite(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto trackId = v.integer("track_id", true);
    const auto favorite = v.boolean("is_favorite", true);
    if (trackId && !_store.state().track(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // A favorite belongs to the venue, not to a playlist, so the track is marked in every playlist
    // of the venue that lists it.
    if (*favorite) {
        caller.location.favoriteTrackIds.insert(*trackId);
    } else {
        caller.location.favoriteTrackIds.remove(*trackId);
    }
    _store.changed();
    return Reply::json(QJsonObject{{"ok", true}, {"is_favorite", *favorite}});
}

Reply ApiService::attach(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (trackId && !_store.state().track(*trackId)) {
        // Refusing a second entry keeps track ids unique in the playlist. entryIndex addresses an
        // entry by track id alone, and reorder could not accept a list with repeats.
        v.invalid("track_id");
    } else if (playlist && trackId && playlist->hasTrack(*trackId)) {
        v.fail("track_id", QStringLiteral("The track is already in this playlist."));
    }
    if (v.failed()) {
        return v.reply();
    }
    // New tracks go to the end and start enabled. A track that is not ready may be attached too;
    // chooseNextTrack passes over it until it is playable.
    playlist->entries.append(PlaylistEntry{*trackId, false});
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::detach(const Request &request, Caller &caller) {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto trackId = v.integer("track_id", true);
    Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    } else if (playlist && trackId && !playlist->hasTrack(*trackId)) {
        v.invalid("track_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // Removes the entry alone; the track stays in the store and can be attached again.
    playlist->entries.removeAt(playlist->entryIndex(*trackId));
    _store.changed();
    return Reply::json(ok());
}

Reply ApiService::search(const Request &request, Caller &caller) const {
    Validator v(request.input());
    const auto playlistId = v.integer("playlist_id", true);
    const auto query = v.string("q", false, 0, 100);
    const Playlist *playlist = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !playlist) {
        v.invalid("playlist_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // A missing, empty or blank query leaves an empty needle, which matches every track.
    const QString needle = query.value_or(QString()).trimmed();
    QList<const Track *> found;
    for (const Track &track : _store.state().tracks) {
        const bool matches = needle.isEmpty() || track.title.contains(needle, Qt::CaseInsensitive) ||
                             track.author.contains(needle, Qt::CaseInsensitive) ||
                             track.genreLabel.contains(needle, Qt::CaseInsensitive) ||
                             track.moodLabel.contains(needle, Qt::CaseInsensitive);
        // Offers just the tracks that attach would accept for this playlist, so those already in
        // it are left out, disabled ones included.
        if (matches && !playlist->hasTrack(track.id)) {
            found.append(&track);
        }
    }
    // Sorting comes before the cut to 50, so the reply holds the first 50 matches by title. The
    // comparison is case-sensitive: "Zoo" sorts before "apple".
    std::sort(found.begin(), found.end(), [](const Track *a, const Track *b) { return a->title < b->title; });
    QJsonArray tracks;
    for (const Track *track : found.mid(0, 50)) {
        tracks.append(trackRow(*track, caller.location, false));
    }
    return Reply::json(QJsonObject{{"tracks", tracks}});
}

// Creates a playlist when playlistId is empty and updates the given one otherwise, answering 201
// or 200. The request is checked completely, cover included, before an id is taken or a field is
// changed.
Reply ApiService::savePlaylist(const Request &request, Caller &caller, std::optional<qint64> playlistId) {
    DevState &state = _store.state();
    Playlist *existing = playlistId ? venuePlaylist(caller.location, *playlistId) : nullptr;
    if (playlistId && !existing) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    Validator v(request.input());
    const auto name = v.string("name", true);
    const auto autoPlayback = v.boolean("use_in_auto_playback", false);
    const auto sortIndex = v.integer("sort_index", false);
    const QHash<QString, UploadedFile> files = request.files();
    const UploadedFile cover = files.value(QStringLiteral("cover"));
    const QString coverSuffix = imageSuffix(cover.bytes);
    if (files.contains(QStringLiteral("cover"))) {
        // The signature gives the file suffix, and decoding proves that the rest is an image as
        // well, so a PNG header followed by garbage is refused. Decoding depends on the image
        // formats Qt has plugins for.
        if (coverSuffix.isEmpty() || QImage::fromData(cover.bytes).isNull()) {
            v.fail("cover", QStringLiteral("The cover field must be an image."));
        } else if (cover.bytes.size() > kMaxCoverBytes) {
            // The limit is 5 * 1024 * 1024 = 5242880 bytes, which is 5120 kilobytes; a file of
            // exactly that size passes.
            v.fail("cover", QStringLiteral("The cover field must not be greater than 5120 kilobytes."));
        }
    }
    if (v.failed()) {
        return v.reply();
    }

    // A new playlist is filled in this local and appended only after its cover is stored, so a
    // failed write adds no playlist. The id is taken early because the cover's file name contains
    // it.
    Playlist created;
    Playlist &playlist = existing ? *existing : created;
    if (!existing) {
        created.id = state.nextPlaylistId++;
        created.locationId = caller.location.id;
    }
    playlist.name = name->trimmed();
    if (autoPlayback) {
        playlist.useInAutoPlayback = *autoPlayback;
    }
    // Asks whether the key was sent, not whether it has a value: a key sent without a number
    // clears the index, while a missing key keeps the old one.
    if (v.present("sort_index")) {
        playlist.sortIndex = sortIndex;
    }
    // A suffix here means that a cover was uploaded and passed the checks above. The name looks
    // like upload-12-<random hex>.png; its suffix comes from the bytes, not from the client's file
    // name, and the random part keeps it apart from the cover it replaces.
    if (!coverSuffix.isEmpty()) {
        const QString fileName = QStringLiteral("upload-%1-%2.%3")
                                     .arg(playlist.id)
                                     .arg(QString::fromLatin1(randomHex(6)), coverSuffix);
        QDir().mkpath(_storage.uploadDir());
        QFile file(_storage.coverPath(fileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(cover.bytes) != cover.bytes.size()) {
            return Reply::message(500, QStringLiteral("The cover could not be stored."));
        }
        // The old cover goes only after the new one was written. The prefix limits deletion to
        // files stored by this method; covers with other names are left on disk.
        if (playlist.coverFile.startsWith(QLatin1String("upload-"))) {
            QFile::remove(_storage.coverPath(playlist.coverFile));
        }
        playlist.coverFile = fileName;
    }
    if (!existing) {
        state.playlists.append(created);
    }
    _store.changed();
    // append copied `created`, so the reply is built from the element that is now in the list.
    const Playlist &saved = existing ? *existing : state.playlists.last();
    return Reply::json(QJsonObject{{"playlist", playlistJson(saved, caller.location, request.origin)}},
                       existing ? 200 : 201);
}

Reply ApiService::deletePlaylist(Caller &caller, qint64 playlistId) {
    DevState &state = _store.state();
    const Playlist *playlist = venuePlaylist(caller.location, playlistId);
    if (!playlist) {
        return notFound(QStringLiteral("Playlist not found."));
    }
    // Must run before removeIf, because `playlist` points into the list that removeIf changes.
    if (playlist->coverFile.startsWith(QLatin1String("upload-"))) {
        QFile::remove(_storage.coverPath(playlist->coverFile));
    }
    state.playlists.removeIf([&](const Playlist &p) { return p.id == playlistId; });
    if (caller.location.selectedPlaylistId == playlistId) {
        caller.location.selectedPlaylistId.reset(); // the venue falls back to autoplay
    }
    _store.changed();
    return Reply::message(200, QStringLiteral("Playlist deleted."));
}

// ---- logins ------------------------------------------------------------------------------------

Reply ApiService::locationUsers(Caller &caller) const {
    QJsonArray users;
    for (const User &user : _store.state().users) {
        if (user.locationId == caller.location.id) {
            // The fields are picked one by one so that the password hash stays out of the reply.
            users.append(QJsonObject{{"id", user.id}, {"login", user.login}, {"role", user.role}});
        }
    }
    return Reply::json(QJsonObject{{"users", users}});
}

Reply ApiService::changePassword(const Request &request, User &user) {
    Validator v(request.input());
    const auto password = v.string("password", true, 8, 255);
    if (v.failed()) {
        return v.reply();
    }
    // Only the hash is kept, so the password cannot be read back from the state.
    user.password = PasswordHash::create(*password);
    _store.changed();
    qInfo("🔑 password changed · %s", qPrintable(user.login));
    return Reply::message(200, QStringLiteral("Password updated."));
}

// ---- realtime ----------------------------------------------------------------------------------

Reply ApiService::authorizeChannel(const Request &request, Caller &caller) const {
    Validator v(request.input());
    const auto socketId = v.string("socket_id", true);
    const auto channel = v.string("channel_name", true);
    // Two groups of digits joined by a dot, such as 1234.5678, the form in which Pusher servers
    // issue socket ids.
    static const QRegularExpression socketShape(QStringLiteral(R"(^\d+\.\d+$)"));
    if (socketId && !socketShape.match(*socketId).hasMatch()) {
        v.invalid("socket_id");
    }
    if (v.failed()) {
        return v.reply();
    }
    // Lists the two channels the service publishes to: player-commands from postCommand and
    // playback-state from sync. A new channel has to be added here before clients can subscribe to
    // it.
    static const QRegularExpression venueChannel(
        QStringLiteral(R"(^private-locations\.(\d+)\.(player-commands|playback-state)$)"));
    const auto match = venueChannel.match(*channel);
    // For venue 12, private-locations.12.player-commands passes and
    // private-locations.13.player-commands is forbidden, even though its shape is right.
    if (!match.hasMatch() || match.captured(1).toLongLong() != caller.location.id) {
        return forbidden(QStringLiteral("This login may not listen to that channel."));
    }
    // The signature covers this socket and this channel together, so a client needs a new one for
    // another channel or after reconnecting with a new socket id.
    return Reply::json(
        QJsonObject{{"auth", QString::fromLatin1(channelAuthorization(_realtimeApp, *socketId, *channel))}});
}

} // namespace devserver
