/*
 * Answers the player's and the controller's server calls from fields the test fills in, with no
 * network. Each coroutine method passes through enter(), which records the call, waits out its
 * latency and any hold, and throws the scripted error if there is one. Answers are read and stored
 * playlists changed after that, so a failed call shows up in `calls` but leaves the playlists as
 * they were. Changes to playlists are kept in playlistsById, where a later fetchPlaylistTracks()
 * finds them.
 */
#include "fake_player_repository.h"

#include "core/task_timeout.h"

#include <QPointer>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Joins ids for the call log: 4 and 7 give "4,7", and an empty list gives an empty string.
QString idsText(const QList<qint64> &ids) {
    QStringList listed;
    for (const qint64 id : ids) {
        listed << QString::number(id);
    }
    return listed.join(QLatin1Char(','));
}

// Answers are made outside coroutine bodies: GCC 12 destroys a braced temporary there twice.
NextTrackResponse answer(const PlayerTrackPayload &track) {
    return NextTrackResponse{track};
}

PlayStartedResponse
startAnswer(const std::function<std::optional<PlayerTrackPayload>(qint64)> &nextAfterStart,
            qint64 startedId) {
    // The check matters because calling an empty std::function throws; without a script the answer
    // names no next track.
    return PlayStartedResponse{nextAfterStart ? nextAfterStart(startedId) : std::nullopt};
}

} // namespace

// Matches by prefix, so "playStarted" counts the starts of all tracks, while "playStarted:4" also
// counts "playStarted:42".
int FakePlayerRepository::countOf(const QString &prefix) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const QString &call) { return call.startsWith(prefix); }));
}

void FakePlayerRepository::release(const QString &name) {
    // Removed before the signal, because the woken calls look at `held` again and would otherwise
    // go back to waiting.
    held.remove(name);
    emit released(name);
}

ApiException FakePlayerRepository::connectionError(const QString &path) {
    return ApiException(ApiException::Kind::ConnectionError, QStringLiteral("Connection refused"), "GET",
                        QUrl(QStringLiteral("http://127.0.0.1:9") + path));
}

// The answer carries the status and an undefined JSON value as its body. With 503 the message ends
// in "status code 503."
ApiException FakePlayerRepository::httpError(int status, const QString &path) {
    return ApiException(ApiException::Kind::BadResponse,
                        QStringLiteral("The request failed with status code %1.").arg(status), "GET",
                        QUrl(QStringLiteral("http://127.0.0.1:9") + path),
                        ApiResponse{status, {}, QJsonValue(QJsonValue::Undefined)});
}

// `name` is the key for latency and failures, and `call` is the logged text with its arguments; a
// hold may use either. Both are taken by value so that they outlive the caller's temporaries while
// this coroutine is suspended.
QCoro::Task<void> FakePlayerRepository::enter(QString name, QString call) {
    calls << call;
    QPointer guard(this);
    // An answer takes a turn of the event loop, as a real one does.
    co_await QCoro::sleepFor(latency.value(name, 0ms));
    // One release wakes all waiting calls, so each checks its own texts again. With
    // "playStarted:4" held, playStarted(4) waits here and playStarted(5) passes; a call held under
    // both its name and its full text needs both released.
    while (guard && (held.contains(name) || held.contains(call))) {
        // Ends when the repository is destroyed too, as a real client's request does.
        co_await waitForSignal(this, &FakePlayerRepository::released, -1ms);
    }
    // Throwing also ends the method that awaits this one, before it can touch members of the
    // destroyed repository.
    if (!guard) {
        throw std::runtime_error("the repository is gone");
    }
    // Read after the wait, so a test can go offline while a call is held. It comes before
    // `failures`, so the connection error wins when both are set.
    if (offline) {
        throw connectionError();
    }
    // Looked up by method name, not by the logged text. The entry stays in the map, so later calls
    // fail too until the test removes it.
    if (const auto failure = failures.find(name); failure != failures.end()) {
        throw failure->second;
    }
}

QCoro::Task<InitResponse> FakePlayerRepository::init() {
    co_await enter(QStringLiteral("init"), QStringLiteral("init"));
    co_return InitResponse(initResponse); // a copy: co_return of a member moves from it
}

// Logged as "selectPlaylist:12", or "selectPlaylist:null" when no playlist is given.
QCoro::Task<void> FakePlayerRepository::selectPlaylist(std::optional<qint64> playlistId) {
    // Built outside the co_await: GCC 12 destroys a temporary of a ?: inside one twice.
    const QString target = playlistId ? QString::number(*playlistId) : QStringLiteral("null");
    co_await enter(QStringLiteral("selectPlaylist"), QStringLiteral("selectPlaylist:") + target);
}

QCoro::Task<NextTrackResponse> FakePlayerRepository::nextTrack() {
    co_await enter(QStringLiteral("nextTrack"), QStringLiteral("nextTrack"));
    // Checked after enter(), so a call that fails there uses up no track, and tracks added while
    // it is held still count.
    if (nextTracks.isEmpty()) {
        throw httpError(404);
    }
    co_return answer(nextTracks.takeFirst());
}

QCoro::Task<NextTrackResponse> FakePlayerRepository::trackPlayback(qint64 trackId) {
    co_await enter(QStringLiteral("trackPlayback"), QStringLiteral("trackPlayback:%1").arg(trackId));
    // Without this check, value() would answer an unknown id with a default-constructed track.
    if (!tracksById.contains(trackId)) {
        throw httpError(404, QStringLiteral("/api/player/tracks/%1").arg(trackId));
    }
    co_return answer(tracksById.value(trackId));
}

QCoro::Task<PlayStartedResponse> FakePlayerRepository::playStarted(qint64 trackId) {
    co_await enter(QStringLiteral("playStarted"), QStringLiteral("playStarted:%1").arg(trackId));
    co_return startAnswer(nextAfterStart, trackId);
}

QCoro::Task<void> FakePlayerRepository::heartbeat(QString status, qint64 trackId) {
    co_await enter(QStringLiteral("heartbeat"), QStringLiteral("heartbeat:%1:%2").arg(status).arg(trackId));
}

QCoro::Task<PlayerSyncResult> FakePlayerRepository::playerSync(PlayerSyncState state) {
    // Logged before enter(), so `syncs` also holds the states of calls that are still held or that
    // fail, unlike `acks` and `reorders`.
    syncs << state;
    co_await enter(QStringLiteral("playerSync"), QStringLiteral("playerSync"));
    co_return PlayerSyncResult();
}

QCoro::Task<QList<QJsonObject>> FakePlayerRepository::fetchPendingRemoteCommands() {
    co_await enter(QStringLiteral("fetchPendingRemoteCommands"),
                   QStringLiteral("fetchPendingRemoteCommands"));
    // Fetching does not empty the queue: the same commands come back until ackRemoteCommands()
    // removes them.
    co_return QList<QJsonObject>(pendingCommands);
}

QCoro::Task<void> FakePlayerRepository::ackRemoteCommands(QList<qint64> ids) {
    // The logged text starts with "ack:", not with the method name. Holds, latency and failures
    // use "ackRemoteCommands", while countOf() needs "ack:".
    co_await enter(QStringLiteral("ackRemoteCommands"), QStringLiteral("ack:") + idsText(ids));
    acks << ids;
    if (!keepAcknowledged) {
        pendingCommands.removeIf([&](const QJsonObject &command) {
            // A command without a numeric id reads as 0 here, so it stays unless 0 is among the
            // acknowledged ids.
            return ids.contains(command.value(QStringLiteral("id")).toInteger());
        });
    }
}
QCoro::Task<void> FakePlayerRepository::postRemoteCommand(QString type, QJsonObject payload) {
    co_await enter(QStringLiteral("postRemoteCommand"), QStringLiteral("postRemoteCommand:") + type);
    // Kept apart from pendingCommands, so a posted command does not come back from
    // fetchPendingRemoteCommands().
    postedCommands << QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("payload"), payload}};
}

QCoro::Task<std::optional<QJsonObject>> FakePlayerRepository::fetchRemoteState() {
    co_await enter(QStringLiteral("fetchRemoteState"), QStringLiteral("fetchRemoteState"));
    co_return std::optional<QJsonObject>(remoteState); // a copy: co_return of a member moves from it
}

QCoro::Task<PlaylistPayload> FakePlayerRepository::fetchPlaylistTracks(qint64 playlistId) {
    co_await enter(QStringLiteral("fetchPlaylistTracks"),
                   QStringLiteral("fetchPlaylistTracks:%1").arg(playlistId));
    if (!playlistsById.contains(playlistId)) {
        throw httpError(404, QStringLiteral("/api/app/playlists/%1/tracks").arg(playlistId));
    }
    co_return playlistsById.value(playlistId);
}

QCoro::Task<PlaylistPayload> FakePlayerRepository::fetchAutoplayTracksCatalog() {
    co_await enter(QStringLiteral("fetchAutoplayTracksCatalog"),
                   QStringLiteral("fetchAutoplayTracksCatalog"));
    co_return PlaylistPayload(autoplayCatalog);
}

QCoro::Task<void> FakePlayerRepository::reorderPlaylistTracks(qint64 playlistId, QList<qint64> trackIds) {
    co_await enter(QStringLiteral("reorderPlaylistTracks"),
                   QStringLiteral("reorder:%1:%2").arg(playlistId).arg(idsText(trackIds)));
    // The order sent is logged, but the tracks in playlistsById keep their old order.
    reorders << trackIds;
}

QCoro::Task<void> FakePlayerRepository::disablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    // Nothing but the log changes; the stored playlist still lists the track. Enabling and
    // favorites work the same way.
    co_await enter(QStringLiteral("disablePlaylistTrack"),
                   QStringLiteral("disable:%1:%2").arg(playlistId).arg(trackId));
}

QCoro::Task<void> FakePlayerRepository::enablePlaylistTrack(qint64 playlistId, qint64 trackId) {
    co_await enter(QStringLiteral("enablePlaylistTrack"),
                   QStringLiteral("enable:%1:%2").arg(playlistId).arg(trackId));
}

QCoro::Task<void> FakePlayerRepository::setTrackFavorite(qint64 trackId, bool isFavorite) {
    co_await enter(QStringLiteral("setTrackFavorite"),
                   QStringLiteral("favorite:%1:%2").arg(trackId).arg(isFavorite ? "true" : "false"));
}

QCoro::Task<void> FakePlayerRepository::controllerAttachTrack(qint64 playlistId, qint64 trackId) {
    co_await enter(QStringLiteral("controllerAttachTrack"),
                   QStringLiteral("attach:%1:%2").arg(playlistId).arg(trackId));
    // An unknown playlist is skipped without an error. For a known one, track 7 is appended at the
    // end with the made-up title "Track 7".
    if (playlistsById.contains(playlistId)) {
        PlaylistTrackSummary track;
        track.id = trackId;
        track.title = QStringLiteral("Track %1").arg(trackId);
        playlistsById[playlistId].tracks << track;
    }
}

QCoro::Task<void> FakePlayerRepository::controllerDetachTrack(qint64 playlistId, qint64 trackId) {
    co_await enter(QStringLiteral("controllerDetachTrack"),
                   QStringLiteral("detach:%1:%2").arg(playlistId).arg(trackId));
    if (playlistsById.contains(playlistId)) {
        playlistsById[playlistId].tracks.removeIf(
            [trackId](const auto &track) { return track.id == trackId; });
    }
}

QCoro::Task<QList<PlaylistTrackSummary>> FakePlayerRepository::controllerSearchTracks(qint64 playlistId,
                                                                                      QString query) {
    co_await enter(QStringLiteral("controllerSearchTracks"),
                   QStringLiteral("search:%1:%2").arg(playlistId).arg(query));
    // The playlist id appears in the log but does not reach searchAnswer; with no script set, the
    // search finds nothing.
    co_return searchAnswer ? searchAnswer(query) : QList<PlaylistTrackSummary>();
}

QCoro::Task<PlaylistPayload> FakePlayerRepository::controllerCreatePlaylist(PlaylistForm form) {
    co_await enter(QStringLiteral("controllerCreatePlaylist"), QStringLiteral("create:") + form.name);
    sentForms << form;
    PlaylistPayload created;
    // Ids count up from nextPlaylistId, so by default the first playlist gets 100 and the second
    // 101. A call that failed in enter() uses up no id.
    created.id = nextPlaylistId++;
    created.name = form.name;
    created.useInAutoPlayback = form.useInAutoPlayback;
    created.sortIndex = form.sortIndex;
    // Stored without tracks, so that later fetches, attachments and updates find the new playlist
    // by its id.
    playlistsById.insert(*created.id, created);
    co_return created;
}

QCoro::Task<PlaylistPayload> FakePlayerRepository::controllerUpdatePlaylist(qint64 playlistId,
                                                                            PlaylistForm form) {
    co_await enter(QStringLiteral("controllerUpdatePlaylist"), QStringLiteral("update:%1").arg(playlistId));
    sentForms << form;
    // Starts from the stored playlist so that its tracks survive the update; the form replaces the
    // name, the autoplay flag and the sort index. An unknown id starts from an empty payload and
    // is stored as a new entry.
    PlaylistPayload updated = playlistsById.value(playlistId);
    updated.id = playlistId;
    updated.name = form.name;
    updated.useInAutoPlayback = form.useInAutoPlayback;
    updated.sortIndex = form.sortIndex;
    playlistsById.insert(playlistId, updated);
    co_return updated;
}

QCoro::Task<void> FakePlayerRepository::controllerDeletePlaylist(qint64 playlistId) {
    co_await enter(QStringLiteral("controllerDeletePlaylist"), QStringLiteral("delete:%1").arg(playlistId));
    // Removing an unknown id does nothing. Afterwards fetchPlaylistTracks() fails with a 404 for
    // this id.
    playlistsById.remove(playlistId);
}

QCoro::Task<QList<LocationUserAccount>> FakePlayerRepository::fetchControllerLocationUsers() {
    co_await enter(QStringLiteral("fetchControllerLocationUsers"),
                   QStringLiteral("fetchControllerLocationUsers"));
    co_return QList<LocationUserAccount>(locationUsers);
}

QCoro::Task<void> FakePlayerRepository::controllerUpdateMyPassword(QString password) {
    co_await enter(QStringLiteral("controllerUpdateMyPassword"), QStringLiteral("myPassword"));
    // The id -1 marks the signed-in user. The password goes to `passwords` and not into the call
    // text, as for members below.
    passwords << qMakePair(qint64(-1), password);
}

QCoro::Task<void> FakePlayerRepository::controllerUpdateMemberPassword(qint64 userId, QString password) {
    co_await enter(QStringLiteral("controllerUpdateMemberPassword"),
                   QStringLiteral("memberPassword:%1").arg(userId));
    passwords << qMakePair(userId, password);
}
