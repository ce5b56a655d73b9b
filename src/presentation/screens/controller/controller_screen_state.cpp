/*
 * Drives the remote control of a venue's player: it loads the init payload, follows the reported
 * state and sends commands. start() runs _bootstrap(), which fetches init, tracks and state and
 * then opens the realtime channel. Polled and realtime states both pass through
 * _ingestRemoteStateMap(), which settles the current playlist and loads its tracks; _rebuild()
 * brings the result to the view. A playlist or volume the user picks is shown at once, ahead of
 * the player's answer. Coroutines check a QPointer and _isShown() after a wait, as the controller
 * may be gone by then.
 */
#include "controller_screen_state.h"

#include "controller_view_values.h"
#include "core/api_error_formatter.h"
#include "core/app_debug.h"
#include "core/app_locale.h"
#include "core/detached_task.h"
#include "data/app_role_store.h"
#include "data/reverb_private_channel.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/player_repository.h"

#include <QScopeGuard>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString kPlaybackStateEvent = QStringLiteral("PlaybackStateUpdated");

} // namespace

ControllerScreenState::ControllerScreenState(AuthRepository *auth, PlayerRepository *repository,
                                             TrackPreviewState::AudioPlayerFactory makeAudioPlayer,
                                             std::function<void()> onLogout, QObject *parent)
    : QObject(parent)
    , _auth(auth)
    , _repository(repository)
    , _makeAudioPlayer(std::move(makeAudioPlayer))
    , _onLogout(std::move(onLogout)) {
    // Only the online indicator's age moves on by itself; nothing is fetched.
    _refreshTimer.setInterval(1s);
    connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        if (_isShown()) {
            // Makes the view read online() and staleText() again, which work out the age from
            // now().
            emit changed();
        }
    });
}

ControllerScreenState::~ControllerScreenState() {
    dispose();
}

void ControllerScreenState::start() {
    // Starts once; after a failed start, retry() is the way to load again.
    if (_started || _disposed) {
        return;
    }
    _started = true;
    _refreshTimer.start();
    startDetached(_bootstrap(), lcOrvanta(), QStringLiteral("controller start"));
}

void ControllerScreenState::retry() {
    // Needs an error on show, so a second press while the new attempt is loading does nothing.
    if (!_isShown() || !_error) {
        return;
    }
    _error.reset();
    _loading = true;
    _rebuild();
    startDetached(_bootstrap(), lcOrvanta(), QStringLiteral("controller start"));
}

void ControllerScreenState::dispose() {
    if (_disposed) {
        return;
    }
    // Set first, so the destructor's call after an explicit dispose() returns at once. Pages and
    // sheets are closed by hand here, because deletion through the QObject parent alone would skip
    // the dispose() or close() calls made for them.
    _disposed = true;
    _refreshTimer.stop();
    closePreview();
    _dropBrowse();
    closeNewPlaylist();
    closeSettings();
    ReverbPrivateChannel::retire(std::exchange(_channel, nullptr));
}

void ControllerScreenState::_rebuild() {
    const std::optional<QJsonObject> &state = _remoteState;
    // _search holds the whole list and the model only the matches, so the current track is marked
    // anew after the tracks are replaced.
    _tracks.setTracks(_search.matching(_searchText));
    _tracks.setCurrentTrackId(remote_state::currentTrackId(state), remote_state::isPlaying(state));
    emit changed();
}

void ControllerScreenState::_showPlaylist(std::optional<PlaylistPayload> playlist) {
    // List and search change together, so the search does not look through tracks of an earlier
    // list. The view shows neither until _rebuild() runs.
    _shownPlaylist = std::move(playlist);
    _search = TrackSearch(_shownPlaylist ? _shownPlaylist->tracks : QList<PlaylistTrackSummary>());
}

// ---- what the view reads ----

QString ControllerScreenState::locationName() const {
    return _init ? _init->location.name : QString();
}

bool ControllerScreenState::restrictManage() const {
    return _init && _init->location.restrictManage;
}

QString ControllerScreenState::nowPlayingText() const {
    const QString title = remote_state::trackTitle(_remoteState);
    return title.isEmpty() ? qtTrId("controllerNowPlayingDash") : title;
}

bool ControllerScreenState::playing() const {
    return remote_state::isPlaying(_remoteState);
}

double ControllerScreenState::shownVolume() const {
    // The slider's own value comes first, then the reported volume, then 1.0 while neither is
    // known. With an override of 0.3 and a reported 0.8, this gives 0.3.
    return std::clamp(_volumeOverride.value_or(remote_state::volume(_remoteState).value_or(1.0)), 0.0, 1.0);
}

ControllerScreenState::Online ControllerScreenState::online() const {
    // Both are needed: the state carries the time of the last update, the init payload the limits
    // for green and yellow.
    if (!_remoteState || !_init) {
        return Online::None;
    }
    switch (onlineIndicatorFor(_remoteState->value(QLatin1StringView("updated_at")), now(),
                               _init->config.playerOnlineGreenSeconds,
                               _init->config.playerOnlineYellowSeconds)
                .kind) {
    case OnlineIndicator::Kind::Green:
        return Online::Green;
    case OnlineIndicator::Kind::Yellow:
        return Online::Yellow;
    case OnlineIndicator::Kind::Stale:
        return Online::Stale;
    case OnlineIndicator::Kind::None:
        break;
    }
    return Online::None;
}

QString ControllerScreenState::staleText() const {
    if (!_remoteState || !_init) {
        return QString();
    }
    // Worked out from the same values as online(), so the text is there when that says Stale: 7
    // minutes give "7m".
    const OnlineIndicator indicator =
        onlineIndicatorFor(_remoteState->value(QLatin1StringView("updated_at")), now(),
                           _init->config.playerOnlineGreenSeconds, _init->config.playerOnlineYellowSeconds);
    return indicator.kind == OnlineIndicator::Kind::Stale ? QStringLiteral("%1m").arg(indicator.minutes)
                                                          : QString();
}

QVariantList ControllerScreenState::playlists() const {
    QVariantList rows;
    for (const PlaylistOption &entry : venuePlaylists(_init ? _init->playlists : QList<PlaylistOption>())) {
        // Relies on venuePlaylists() keeping only entries with an id, as the id is read here
        // without a check.
        rows.append(QVariantMap{{QStringLiteral("id"), *entry.id}, {QStringLiteral("name"), entry.name}});
    }
    return rows;
}

int ControllerScreenState::selectorIndex() const {
    if (!_currentPlaylistId || !_init) {
        return 0;
    }
    const QList<PlaylistOption> venue = venuePlaylists(_init->playlists);
    const auto found = std::find_if(venue.cbegin(), venue.cend(), [this](const PlaylistOption &entry) {
        return entry.id == _currentPlaylistId;
    });
    // Row 0 of the selector is autoplay, so a playlist's row is its position plus one: the third,
    // at offset 2, gives 3. An id the venue does not list falls back to 0.
    return found == venue.cend() ? 0 : static_cast<int>(found - venue.cbegin()) + 1;
}

void ControllerScreenState::setSearchText(const QString &text) {
    if (text == _searchText) {
        return;
    }
    _searchText = text;
    emit searchTextChanged();
    if (_isShown()) {
        // Filters the tracks already loaded; no request is made.
        _rebuild();
    }
}

QVariantList ControllerScreenState::languages() {
    return localeChoices();
}

// ---- loading ----

QCoro::Task<void> ControllerScreenState::_bootstrap() {
    QPointer guard(this);
    try {
        const InitResponse init = co_await _repository->init();
        if (!guard || !_isShown()) {
            co_return;
        }
        // The playlist the init payload points to counts as the current one until the first state
        // arrives.
        const std::optional<qint64> hint = playlistIdHintFromInit(init);
        _takeInit(init);
        _loading = false;
        _error.reset();
        _setCurrentPlaylist(hint);
        _rebuild();
        if (hint) {
            co_await _selectPlaylist(*hint);
            if (!guard || !_isShown()) {
                co_return;
            }
        }
        // A failed request for the state does not end the start, because _pollState() swallows it.
        co_await _pollState();
        if (!guard || !_isShown()) {
            co_return;
        }
        // Neither the hint nor the state named a playlist, so autoplay is on. If taking in the
        // state has already loaded the autoplay list, it is shown by now and is not fetched twice.
        if (!_currentPlaylistId && !_shownPlaylist) {
            co_await _selectAutoplayTracks();
            if (!guard || !_isShown()) {
                co_return;
            }
        }
        co_await _wireControllerRealtime();
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            AppDebug::logApi(failedActionLogLine(QStringLiteral("controller start"), error));
            _loading = false;
            _error = humanizeApiError(error);
            _rebuild();
        }
    } catch (const std::exception &error) {
        if (guard && _isShown()) {
            _loading = false;
            // What went wrong stays visible for support, under what the person can do.
            _error = qtTrId("controllerLoadFailed") + QLatin1Char('\n') + QString::fromUtf8(error.what());
            _rebuild();
        }
    }
}

QCoro::Task<void> ControllerScreenState::_wireControllerRealtime() {
    QPointer guard(this);
    if (!_isShown() || !_init) {
        co_return;
    }
    // A copy, because _takeInit() may replace _init during the waits below.
    const InitResponse init = *_init;
    const bool open =
        co_await ReverbPrivateChannel::makeWayForNewChannel(init, QStringLiteral("controller"), _channel);
    if (!open || !guard || !_isShown()) {
        co_return;
    }
    _channel = new ReverbPrivateChannel(_repository->broadcastHttp(), this);
    // For a location with id 12 this is private-locations.12.playback-state.
    const QString channelName = QStringLiteral("private-locations.%1.playback-state").arg(init.location.id);
    // Named, not a temporary of the co_await expression (g++ 12).
    ReverbPrivateChannel::EventHandler onEvent = [guard](const QString &event, const QJsonValue &data) {
        if (guard) {
            guard->_onChannelEvent(event, data);
        }
    };
    co_await _channel->connect(init, std::move(onEvent), channelName);
}

void ControllerScreenState::_onChannelEvent(const QString &event, const QJsonValue &data) {
    if (!_isShown() || event != kPlaybackStateEvent) {
        return;
    }
    // An event without an object under "state" is passed on as no state, not dropped.
    const QJsonValue state =
        data.isObject() ? data.toObject().value(QLatin1StringView("state")) : QJsonValue();
    startDetached(_ingestRemoteStateMap(state.isObject() ? std::optional(state.toObject()) : std::nullopt,
                                        StateSource::Realtime),
                  lcOrvanta(), QStringLiteral("remote state"));
}

QCoro::Task<void> ControllerScreenState::_ingestRemoteStateMap(std::optional<QJsonObject> state,
                                                               StateSource source) {
    if (!_isShown() || remote_state::isOlder(state, _remoteState)) {
        co_return;
    }
    if (source == StateSource::Realtime) {
        // Lets _pollState() notice that the channel brought a state while its own request was
        // under way.
        ++_realtimeStatesTaken;
    }
    // Comes before the pending choice is used, so one that has lapsed no longer overrules the
    // venue.
    _expirePlaylistPendingIfStale();
    const std::optional<qint64> remoteId = remote_state::currentPlaylistId(state);
    // Kept before _setCurrentPlaylist() changes it, to tell below whether the playlist is a new
    // one.
    const std::optional<qint64> previous = _currentPlaylistId;
    // The check for a state matters: autoplay is an empty id as well, so a missing state could
    // otherwise pass for the venue confirming autoplay.
    if (_pending && state && remoteId == _pending->playlistId) {
        // The venue confirmed the choice.
        _pending.reset();
    }
    // A choice not yet confirmed wins over what the venue reports, for a while.
    const std::optional<qint64> effectiveId = _pending ? _pending->playlistId : remoteId;

    _remoteState = state;
    _tryClearVolumeOverride(state);
    if (state) {
        // With 5 chosen and the venue still reporting 3, this stays at 5 until 5 is reported or
        // the choice lapses.
        _setCurrentPlaylist(effectiveId);
        const bool shownIsAuto = _shownPlaylist && _shownPlaylist->mode == QStringLiteral("auto");
        if (effectiveId) {
            // Tracks of another playlist, or of autoplay, are taken away at once, so they do not
            // stand under the new playlist's name while its own are loading.
            if (!_shownPlaylist || shownIsAuto || _shownPlaylist->id != effectiveId) {
                _showPlaylist(std::nullopt);
            }
        } else if (!shownIsAuto) {
            _showPlaylist(std::nullopt);
        }
    }
    // Runs before any request below, so the new title, play state and emptied list show without
    // waiting for the tracks.
    _rebuild();

    // Without a state nothing is known about the playlist, so the list and the choice stay as they
    // are.
    if (!state) {
        co_return;
    }
    // A list already on its way is not asked for again: on a slow link the states come faster.
    if (effectiveId && (effectiveId != previous || !_shownPlaylist || _shownPlaylist->id != effectiveId)) {
        if (!_isLoading(ListChoice{effectiveId})) {
            co_await _selectPlaylist(*effectiveId);
        }
    } else if (!effectiveId && !_shownPlaylist && !_isLoading(ListChoice{})) {
        co_await _selectAutoplayTracks();
    }
}

void ControllerScreenState::_expirePlaylistPendingIfStale() {
    // Looked at when a state is taken in, not by a timer: without a new state the choice stays
    // pending.
    if (_pending && std::chrono::milliseconds(_pending->since.msecsTo(now())) > kPendingPlaylistLifetime) {
        _pending.reset();
    }
}

void ControllerScreenState::_tryClearVolumeOverride(const std::optional<QJsonObject> &state) {
    const std::optional<double> reported = remote_state::volume(state);
    // The reported number need not match the slider exactly, so a close one counts as confirmation
    // and shownVolume() follows the venue again. A value further off, such as one from before the
    // command took effect, leaves the slider where the user put it.
    if (_volumeOverride && reported && std::abs(*reported - *_volumeOverride) <= kVolumeConfirmTolerance) {
        _volumeOverride.reset();
    }
}

QCoro::Task<void> ControllerScreenState::_pollState() {
    QPointer guard(this);
    // If the count is 4 here and 5 when the answer comes, the channel was faster and the answer is
    // dropped.
    const quint64 realtimeBefore = _realtimeStatesTaken;
    std::optional<QJsonObject> state;
    try {
        state = co_await _repository->fetchRemoteState();
    } catch (const std::exception &) {
        co_return; // the next command or realtime event brings it
    }
    // Read before the state the channel brought meanwhile, the answer is out of date.
    if (guard && _realtimeStatesTaken == realtimeBefore) {
        co_await _ingestRemoteStateMap(std::move(state), StateSource::Poll);
    }
}

QCoro::Task<void> ControllerScreenState::_selectPlaylist(qint64 playlistId) {
    // Empties the list right away, so the old tracks are not on show while the new ones load.
    _showPlaylist(std::nullopt);
    _rebuild();
    co_await _showListAnswer(ListChoice{playlistId}, _repository->fetchPlaylistTracks(playlistId));
}

QCoro::Task<void> ControllerScreenState::_selectAutoplayTracks() {
    // An empty ListChoice stands for autoplay. Unlike _selectPlaylist(), this leaves the shown
    // list in place during the request, so choosePlaylist() clears it beforehand.
    co_await _showListAnswer(ListChoice{}, _repository->fetchAutoplayTracksCatalog());
}

// An answer shows as soon as it comes while its list is the one to show (only a change of list
// makes it stale), unless a newer answer of that list is shown. A failure is told once per list:
// later states load it again silently.
QCoro::Task<void> ControllerScreenState::_showListAnswer(ListChoice choice,
                                                         QCoro::Task<PlaylistPayload> answer) {
    QPointer guard(this);
    const quint64 request = ++_listRequests;
    _listsLoading.append(choice);
    // Takes the mark off however the coroutine ends, by answer or by exception. If it stayed,
    // _isLoading() would keep later states from loading this list. One entry is removed per
    // request, so a second request for the same list keeps its own mark.
    const auto ended = qScopeGuard([guard, choice] {
        if (guard) {
            guard->_listsLoading.removeOne(choice);
        }
    });
    try {
        PlaylistPayload playlist = co_await std::move(answer);
        // Once request 7 is shown, a late answer to request 6 is ignored. While no list is shown,
        // an answer for the current choice is taken even if a newer request is still running.
        if (guard && _isShown() && choice.playlistId == _currentPlaylistId &&
            !(_shownPlaylist && request < _shownListRequest)) {
            _shownListRequest = request;
            // After a success, the next failure of this list is told again.
            _failureReported.reset();
            _showPlaylist(std::move(playlist));
            _rebuild();
        }
    } catch (const ApiException &error) {
        // Other kinds of exception are not caught here and go to the caller; during the start,
        // _bootstrap() turns them into its error text.
        if (guard && _isShown() && choice.playlistId == _currentPlaylistId && _failureReported != choice) {
            _failureReported = choice;
            _showApiError(error);
        }
    }
}

void ControllerScreenState::_setCurrentPlaylist(std::optional<qint64> playlistId) {
    // States keep coming with the same id, and those must not make a failure already told appear
    // again; only a change of list clears it.
    if (playlistId != _currentPlaylistId) {
        _failureReported.reset();
    }
    _currentPlaylistId = playlistId;
}

QCoro::Task<bool> ControllerScreenState::_command(QString type, QJsonObject payload) {
    QPointer guard(this);
    try {
        // On success the state is polled, so the controls soon show the effect. The result tells
        // only whether the command was accepted: it is true even if that poll fails or the
        // controller is no longer shown.
        co_await _repository->postRemoteCommand(type, payload);
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            AppDebug::logApi(failedActionLogLine(QStringLiteral("remote command %1").arg(type), error));
            _showApiError(error);
        }
        co_return false;
    }
    if (guard && _isShown()) {
        co_await _pollState();
    }
    co_return true;
}

QCoro::Task<void> ControllerScreenState::_send(QString type, QJsonObject payload) {
    // Drops the result for callers that have nothing to undo. The arguments are taken by value, as
    // callers such as choosePlaylist() return while the command is still running.
    co_await _command(std::move(type), std::move(payload));
}

void ControllerScreenState::_showApiError(const std::exception &error) {
    // Some callers catch std::exception, so the type is looked up here: an ApiException gets
    // readable wording, others show their own text.
    const auto *api = dynamic_cast<const ApiException *>(&error);
    emit message(api ? humanizeApiError(*api) : QString::fromUtf8(error.what()));
}

QCoro::Task<void> ControllerScreenState::_reloadInit() {
    QPointer guard(this);
    try {
        const InitResponse init = co_await _repository->init();
        if (guard && _isShown()) {
            // Renews the venue's data but not the shown tracks; _closeBrowseAndRefresh() loads
            // those itself.
            _takeInit(init);
            _rebuild();
        }
    } catch (const std::exception &) {
        // The view keeps what it had.
    }
}

// A late answer must not bring the role back after a sign-out; an open playlist page follows
// the location's restrict_manage.
void ControllerScreenState::_takeInit(const InitResponse &init) {
    if (_signedIn()) {
        AppRoleStore::write(init.appRole);
    }
    _init = init;
    if (_browse) {
        _browse->setRestrictManage(init.location.restrictManage);
    }
}

QCoro::Task<void> ControllerScreenState::_closeBrowseAndRefresh() {
    QPointer guard(this);
    // The page goes first, so the view is back at once; the reloads then pick up what may have
    // been changed on it.
    _dropBrowse();
    _rebuild();
    co_await _reloadInit();
    if (!guard || !_isShown()) {
        co_return;
    }
    // Read after the wait, because a state may have switched the playlist in the meantime.
    if (_currentPlaylistId) {
        co_await _selectPlaylist(*_currentPlaylistId);
    } else {
        co_await _selectAutoplayTracks();
    }
}

// ---- the controls ----

void ControllerScreenState::choosePlaylist(int selectorIndex) {
    if (!_isShown() || !_init) {
        return;
    }
    const QList<PlaylistOption> venue = venuePlaylists(_init->playlists);
    // Row 0 is autoplay, so the highest valid index equals the number of playlists: with three, 0
    // to 3 pass, and 2 picks venue.at(1).
    if (selectorIndex < 0 || selectorIndex > venue.size()) {
        return;
    }
    const std::optional<qint64> choice = selectorIndex == 0 ? std::nullopt : venue.at(selectorIndex - 1).id;
    _setCurrentPlaylist(choice);
    // A choice of the user's own reports its failure, even when it was reported before.
    _failureReported.reset();
    // Set before the requests start, so a state sent before the venue has switched does not undo
    // the choice.
    _pending = PendingChoice{choice, now()};
    // For a playlist, _selectPlaylist() empties the list itself; the autoplay load does not.
    if (!choice) {
        _showPlaylist(std::nullopt);
    }
    _rebuild();
    if (choice) {
        startDetached(_selectPlaylist(*choice), lcOrvanta(), QStringLiteral("playlist tracks"));
    } else {
        startDetached(_selectAutoplayTracks(), lcOrvanta(), QStringLiteral("autoplay tracks"));
    }
    QJsonObject payload;
    // Autoplay is sent as an explicit JSON null, so the key is present either way.
    payload.insert(QStringLiteral("playlist_id"), choice ? QJsonValue(*choice) : QJsonValue());
    startDetached(_send(QStringLiteral("set_playlist"), payload), lcOrvanta(),
                  QStringLiteral("set_playlist"));
}

void ControllerScreenState::moveVolume(double value) {
    // While the slider is dragged only the view changes; nothing is sent until releaseVolume().
    _volumeOverride = std::clamp(value, 0.0, 1.0);
    emit changed();
}

void ControllerScreenState::releaseVolume(double value) {
    _setVolumeAndSend(std::clamp(value, 0.0, 1.0), QJsonValue(std::clamp(value, 0.0, 1.0)));
}

void ControllerScreenState::setMinimumVolume() {
    _setVolumeAndSend(0.0, QJsonValue(0));
}

void ControllerScreenState::setMaximumVolume() {
    _setVolumeAndSend(1.0, QJsonValue(1));
}

void ControllerScreenState::_setVolumeAndSend(double override, QJsonValue sent) {
    if (!_isShown()) {
        return;
    }
    // Shown before the command goes out, and kept until a reported volume confirms it or the
    // command is refused.
    _volumeOverride = override;
    emit changed();
    startDetached(_sendVolume(override, std::move(sent)), lcOrvanta(), QStringLiteral("set_volume"));
}

// A refused volume gives the slider back to the venue, unless the user has set another since.
QCoro::Task<void> ControllerScreenState::_sendVolume(double override, QJsonValue sent) {
    QPointer guard(this);
    QJsonObject payload;
    payload.insert(QStringLiteral("volume"), sent);
    const bool delivered = co_await _command(QStringLiteral("set_volume"), payload);
    // Compared exactly, because an untouched override is the very number stored for this command.
    // If 0.3 is refused when the slider is already at 0.6, the 0.6 stays.
    if (guard && !delivered && _volumeOverride == override) {
        _volumeOverride.reset();
        emit changed();
    }
}

void ControllerScreenState::previous() {
    if (_isShown()) {
        startDetached(_send(QStringLiteral("skip_previous")), lcOrvanta(), QStringLiteral("skip_previous"));
    }
}

void ControllerScreenState::next() {
    if (_isShown()) {
        startDetached(_send(QStringLiteral("skip_next")), lcOrvanta(), QStringLiteral("skip_next"));
    }
}

void ControllerScreenState::playOrPause() {
    if (_isShown()) {
        // Goes by the last state taken in and changes nothing locally: the button turns when the
        // poll after the command brings the new state.
        const QString type = playing() ? QStringLiteral("pause") : QStringLiteral("resume");
        startDetached(_send(type), lcOrvanta(), type);
    }
}

void ControllerScreenState::playTrack(int row) {
    // The row counts the filtered list on show, not the whole playlist, and a track that is not
    // ready is ignored.
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (track && track->isReady) {
        _playTrackOnce(track->id);
    }
}

// The venue returns after the track to the current playlist: the one the selector shows (a
// pending choice, else the venue's, else the init payload's hint), so a play-once never undoes
// a playlist just chosen.
void ControllerScreenState::_playTrackOnce(qint64 trackId) {
    if (!_isShown()) {
        return;
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("track_id"), trackId);
    // Under autoplay the key is left out altogether, whereas set_playlist sends a null.
    if (_currentPlaylistId) {
        payload.insert(QStringLiteral("resume_playlist_id"), *_currentPlaylistId);
    }
    startDetached(_send(QStringLiteral("play_track"), payload), lcOrvanta(), QStringLiteral("play_track"));
}

void ControllerScreenState::logout() {
    if (!_loggingOut && _isShown()) {
        startDetached(_logout(), lcOrvanta(), QStringLiteral("log out"));
    }
}

QCoro::Task<void> ControllerScreenState::_logout() {
    QPointer guard(this);
    // Set before the request, so logout() ignores further presses until a failure clears it.
    _loggingOut = true;
    emit changed();
    // The member is emptied before the wait, so a dispose() in the meantime does not retire the
    // same channel twice.
    ReverbPrivateChannel::retire(std::exchange(_channel, nullptr));
    const std::optional<QString> failure = co_await logoutReportingFailure(*_auth);
    if (!guard || !_isShown()) {
        co_return;
    }
    _loggingOut = false;
    emit changed();
    if (failure) {
        // Still signed in: the channel comes back, the button works again and says why.
        emit message(*failure);
        startDetached(_wireControllerRealtime(), lcOrvanta(), QStringLiteral("controller realtime"));
    } else {
        // Set before the callback, so whatever that runs already finds the controller signed out.
        // No member is used after the callback.
        _loggedOut = true;
        if (_onLogout) {
            _onLogout();
        }
    }
}
