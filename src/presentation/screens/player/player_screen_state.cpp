/*
 * Runs the player screen around one playback engine. start() builds the audio player and the
 * coordinator and boots from the server; if that fails, cached music may play while a timer tries
 * again. A completed boot starts the periodic state reports and the realtime channel, and remote
 * commands from the channel or from the pending queue share one path that applies and acknowledges
 * them. _rebuild() copies the coordinator's state into the models the view reads. Coroutines can
 * outlive the screen, so they test a QPointer after a wait before touching members, and dispose()
 * hands the engine to a task that shuts it down.
 */
#include "player_screen_state.h"

#include "core/api_error_formatter.h"
#include "core/app_debug.h"
#include "core/app_locale.h"
#include "core/detached_task.h"
#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "data/reverb_private_channel.h"
#include "domain/entities/remote_command.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/player_repository.h"
#include "player_view_values.h"
#include "playback/audio_player.h"
#include "playback/playback_coordinator.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeDatabase>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// A task with no work, for a handler that must return one when the screen is already gone.
QCoro::Task<void> nothing() {
    co_return;
}

const QString kRemoteCommandEvent = QStringLiteral("RemotePlayerCommand");

// The engine outlives the screen until it has stopped and let go of the audio player.
QCoro::Task<void> retireEngine(std::unique_ptr<PlaybackCoordinator> coordinator,
                               std::unique_ptr<AudioPlayer> audioPlayer) {
    // The coordinator works with a raw pointer to the audio player, so it is disposed and
    // destroyed first; the explicit resets fix that order.
    co_await coordinator->dispose();
    coordinator.reset();
    audioPlayer.reset();
}

QString commandIdText(const QJsonObject &command) {
    const std::optional<qint64> id = remoteCommandId(command);
    return id ? QString::number(*id) : QStringLiteral("null");
}

QString commandTypeText(const QJsonObject &command) {
    const QJsonValue type = command.value(QStringLiteral("type"));
    return type.isString() ? type.toString() : QStringLiteral("null");
}

// "[12, 13]"
QString idListText(const QList<qint64> &ids) {
    QStringList parts;
    for (const qint64 id : ids) {
        parts << QString::number(id);
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Takes the whole report in one go without a wait in between, so its fields belong to the same
// moment. The next track is filled in only when one has been prefetched.
PlayerSyncState syncStateOf(const PlaybackCoordinator &coordinator) {
    PlayerSyncState state;
    state.trackId = coordinator.currentTrackId();
    state.positionSeconds = coordinator.positionSecondsForSync();
    state.volume = coordinator.outputVolume();
    state.isPlaying = coordinator.isPlayingForSync();
    state.currentPlaylistId = coordinator.currentPlaylistIdForSync();
    state.currentTrackTitle = coordinator.currentTrackTitleForSync();
    if (const std::optional<PlayerTrackPayload> &next = coordinator.prefetchedNext()) {
        state.nextTrack = PlayerSyncState::NextTrack{next->id, next->title};
    }
    return state;
}

// The failed playlist change as the snack message tells it: the wording alone when the server
// answered something, otherwise the wording and the status code below it.
QString playlistChangeFailureMessage(const ApiException &error) {
    const QString text = humanizeApiError(error);
    // With no answer from the server and status 503, the result is the wording, a line break and
    // 503. Without a status code the second line stays empty.
    if (!serverPayloadSnippet(error.response()).isEmpty()) {
        return text;
    }
    const std::optional<int> status = error.statusCode();
    return text + QLatin1Char('\n') + (status ? QString::number(*status) : QString());
}

QJsonArray asArray(const QList<QJsonObject> &commands) {
    QJsonArray array;
    for (const QJsonObject &command : commands) {
        array.append(command);
    }
    return array;
}

} // namespace

PlayerScreenState::PlayerScreenState(AuthRepository *auth, PlayerRepository *repository,
                                     AudioPlayerFactory makeAudioPlayer, std::function<void()> onLogout,
                                     QObject *parent)
    : QObject(parent)
    , urlLauncher([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , _auth(auth)
    , _repository(repository)
    , _makeAudioPlayer(std::move(makeAudioPlayer))
    , _onLogout(std::move(onLogout)) {
    // The timers are only wired here. The sync timer repeats once a boot has succeeded; the two
    // retry timers fire once and are started again by each failure that calls for it.
    connect(&_syncTimer, &QTimer::timeout, this,
            [this] { startDetached(_playerSyncTick(), lcOrvanta(), QStringLiteral("player sync")); });
    _drainRetryTimer.setSingleShot(true);
    connect(&_drainRetryTimer, &QTimer::timeout, this, [this] {
        startDetached(_drainPendingRemoteCommands(), lcOrvanta(), QStringLiteral("remote commands"));
    });
    _bootRetryTimer.setSingleShot(true);
    connect(&_bootRetryTimer, &QTimer::timeout, this,
            [this] { startDetached(_connectToServer(), lcOrvanta(), QStringLiteral("player boot")); });
    connect(&_volumeRail, &PlayerVolumeRailState::volumeScrollHoldNotification, this,
            &PlayerScreenState::setVolumeHold);
    // A new language arrives as a change event of the application.
    QCoreApplication::instance()->installEventFilter(this);
}

PlayerScreenState::~PlayerScreenState() {
    dispose();
}

void PlayerScreenState::start() {
    // The engine is built at most once per screen, and not after dispose().
    if (_started || _disposed) {
        return;
    }
    _started = true;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The connection is kept because dispose() has to cut it while the screen object may still
        // exist.
        _lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this,
                             &PlayerScreenState::onApplicationStateChanged);
    }
    _nextBootRetry = firstBootRetry;
    // Created before the coordinator, which receives a plain pointer to it; retireEngine() takes
    // the two apart in the opposite order.
    _audioPlayer = _makeAudioPlayer();
    // The engine can outlive the screen while it is being retired, so its callbacks hold a guarded
    // pointer instead of a bare this.
    QPointer guard(this);
    _coordinator = std::make_unique<PlaybackCoordinator>(
        _repository, _audioPlayer.get(),
        [guard] {
            if (guard && guard->_isShown()) {
                guard->_rebuild();
            }
        },
        [guard] {
            if (guard) {
                startDetached(guard->_playerSyncTick(), lcOrvanta(), QStringLiteral("player sync"));
            }
        });
    // The bar and the volume rail are attached before the boot starts, so they do not miss signals
    // sent during it.
    _bar.attach(_coordinator.get());
    _volumeRail.attach(_coordinator.get());
    startDetached(_boot(), lcOrvanta(), QStringLiteral("player boot"));
}

void PlayerScreenState::dispose() {
    if (_disposed) {
        return;
    }
    // Set first, so a call that comes back here during the shutdown returns at once.
    _disposed = true;
    disconnect(_lifecycle);
    _syncTimer.stop();
    _bootRetryTimer.stop();
    _drainRetryTimer.stop();
    // The member is cleared before the channel is retired, so a coroutine that resumes later finds
    // null and not a channel on its way out.
    ReverbPrivateChannel::retire(std::exchange(_channel, nullptr));
    // Null when start() never ran. The move leaves both members empty, which is why the methods
    // below test _coordinator.
    if (_coordinator) {
        startDetached(retireEngine(std::move(_coordinator), std::move(_audioPlayer)), lcOrvanta(),
                      QStringLiteral("stopping the player"));
    }
}

// ---- what the view reads ----

bool PlayerScreenState::busy() const {
    return _coordinator && _coordinator->busyDepth() > 0;
}

QString PlayerScreenState::barTitle() const {
    const std::optional<InitResponse> init = _coordinator ? _coordinator->initPayload() : std::nullopt;
    return playbackBarTitle(init ? init->playlist : std::nullopt);
}

QString PlayerScreenState::nowPlayingText() const {
    const QString title = _coordinator ? _coordinator->displayTitle() : QString();
    return title.isEmpty() ? qtTrId("nowPlayingDash") : title;
}

void PlayerScreenState::setVolumeHold(bool hold) {
    if (hold == _volumeHold) {
        return;
    }
    _volumeHold = hold;
    emit volumeHoldChanged();
}

QVariantList PlayerScreenState::languages() {
    return localeChoices();
}

std::optional<std::chrono::milliseconds> PlayerScreenState::syncPeriod() const {
    // The period is given only while the timer runs; an interval left over from an earlier start
    // does not count.
    return _syncTimer.isActive() ? std::optional(_syncTimer.intervalAsDuration()) : std::nullopt;
}

std::optional<std::chrono::milliseconds> PlayerScreenState::bootRetryDelay() const {
    return _bootRetryTimer.isActive() ? std::optional(_bootRetryTimer.intervalAsDuration()) : std::nullopt;
}

void PlayerScreenState::_rebuild() {
    if (_coordinator) {
        const std::optional<InitResponse> &init = _coordinator->initPayload();
        // Without an init payload, or with one that has no playlist, the list is emptied and does
        // not keep old tracks.
        _tracks.setTracks(init && init->playlist ? init->playlist->tracks : QList<PlaylistTrackSummary>());
        _tracks.setCurrentTrackId(_coordinator->currentTrackId());
        _drawerPlaylists.setEntries(drawerPlaylistsForInit(init));
        _updateCoverSource();
    }
    // The bar's total can come from the coordinator's length hint, which the bar learns of through
    // no signal, so it is told to read again.
    _bar.refresh();
    _volumeRail.refresh();
    emit changed();
}

void PlayerScreenState::_updateCoverSource() {
    // Needs a coordinator; _rebuild() calls this only when there is one. A picture embedded in the
    // track wins over the cover address.
    const std::optional<QByteArray> &embedded = _coordinator->embeddedCover();
    if (embedded && !embedded->isEmpty()) {
        // Encoded once per picture, not on every rebuild.
        if (*embedded != _coverBytes) {
            _coverBytes = *embedded;
            // The type is detected from the bytes themselves: a PNG picture becomes an address
            // starting with data:image/png;base64,
            const QString mime = QMimeDatabase().mimeTypeForData(_coverBytes).name();
            _coverSource =
                QStringLiteral("data:%1;base64,").arg(mime) + QString::fromLatin1(_coverBytes.toBase64());
        }
        return;
    }
    // Clearing the bytes matters when the same picture comes back after an address was shown: the
    // comparison above would otherwise find it unchanged and leave the address in place.
    _coverBytes.clear();
    _coverSource = _coordinator->coverUrl().value_or(QString()).trimmed();
}

bool PlayerScreenState::eventFilter(QObject *watched, QEvent *event) {
    // A filter on the application object sees the events of other objects as well, so the receiver
    // is checked along with the type.
    if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance()) {
        _drawerPlaylists.retranslate();
        // Texts such as the dash of nowPlayingText() are looked up on each read, so the signal is
        // enough to have them shown in the new language.
        emit changed();
    }
    return QObject::eventFilter(watched, event);
}

// ---- boot and sync ----

QCoro::Task<void> PlayerScreenState::_boot() {
    QPointer guard(this);
    // Read before anything can play. The flag is used up either by the first successful boot or by
    // cached music starting.
    _resumeAfterBoot = PlayerPlayingStore::wasPlaying();
    if (const std::optional<double> saved = PlayerVolumeStore::read()) {
        // The saved volume is set before the boot, so neither the first music nor the first report
        // goes out with another one.
        co_await _coordinator->setAppVolume(*saved);
        if (!guard || !_isShown()) {
            co_return;
        }
    }
    co_await _connectToServer();
}

// The boot proper, also each retry: the init payload, then (unless the cache already plays) the
// server's first track, paused; then the reports and the remote commands start.
QCoro::Task<void> PlayerScreenState::_connectToServer() {
    QPointer guard(this);
    // The failure is carried out of the handlers in a variable because C++ does not allow co_await
    // inside a catch block, and dealing with it needs one.
    std::optional<BootFailure> failure;
    try {
        co_await _coordinator->bootstrap();
        if (!guard || !_isShown()) {
            co_return;
        }
        // Still true on a retry made while the cache plays; preparing the queue is then left out
        // so the running music is not replaced by a paused first track.
        if (!_bootPending) {
            co_await _coordinator->prepareQueue();
        }
    } catch (const ApiException &error) {
        AppDebug::logApi(failedActionLogLine(QStringLiteral("boot"), error));
        const QString answer = serverPayloadSnippet(error.response());
        // Status 401 is marked as signed out, which later rules out both the cache and another
        // try.
        failure = BootFailure{humanizeApiError(error), answer.isEmpty() ? std::nullopt : std::optional(answer),
                              error.statusCode() == 401};
    } catch (const std::exception &error) {
        failure = BootFailure{QString::fromUtf8(error.what()), std::nullopt, false};
    }
    if (!guard || !_isShown()) {
        co_return;
    }
    if (failure) {
        co_await _onBootFailed(*failure);
        co_return;
    }
    // Read and cleared in one step: the log line appears only after playing from the cache, and
    // state reports are no longer held back.
    if (std::exchange(_bootPending, false)) {
        AppDebug::logPlayer(QStringLiteral("boot · the server answers again"));
    }
    _nextBootRetry = firstBootRetry;
    // The loading flag and the error have to be cleared before the sync timer and the realtime
    // wiring start, as reports and the command queue return early while either is set.
    _loading = false;
    _bootError.reset();
    _serverAnswer.reset();
    // Cleared as it is read, so playback is resumed once at most.
    if (std::exchange(_resumeAfterBoot, false)) {
        AppDebug::logPlayer(QStringLiteral("boot · playing again after an unexpected end"));
        co_await _coordinator->userPressedPlayOrResume();
        if (!guard || !_isShown()) {
            co_return;
        }
    }
    _rebuild();
    _startPlayerSyncTimer();
    startDetached(_wirePlayerRealtime(), lcOrvanta(), QStringLiteral("realtime wiring"));
}

// Without the server the cache plays, with a quiet offline mark; with nothing cached the boot
// error shows. Either way the boot is tried again, later each time, unless the sign-in has ended.
QCoro::Task<void> PlayerScreenState::_onBootFailed(BootFailure failure) {
    QPointer guard(this);
    // A later failed retry skips this while cached music plays, so the running playback is not
    // started over.
    if (!failure.signedOut && !_bootPending) {
        const bool playing = co_await _coordinator->startFromCache();
        if (!guard || !_isShown()) {
            co_return;
        }
        // From here true means that the cache plays and the server is still missing; if nothing
        // could be played it stays false and the error shows.
        _bootPending = playing;
        if (playing) {
            _resumeAfterBoot = false; // the music is back already
        }
    }
    _loading = false;
    if (_bootPending) {
        _bootError.reset();
        _serverAnswer.reset();
    } else {
        _bootError = failure.text;
        _serverAnswer = failure.serverAnswer;
    }
    _rebuild();
    // Trying again cannot help once the sign-in has been refused, so no timer is started.
    if (failure.signedOut) {
        co_return;
    }
    AppDebug::logPlayer(QStringLiteral("boot · the server cannot be reached%1 · next try in %2 ms")
                            .arg(_bootPending ? QStringLiteral(" · playing from the cache") : QString())
                            .arg(_nextBootRetry.count()));
    _bootRetryTimer.start(_nextBootRetry);
    // Doubled after use, up to a limit: a wait of 4 s is followed by one of 8 s, or by
    // kLongestBootRetry if that is shorter.
    _nextBootRetry = std::min<std::chrono::milliseconds>(_nextBootRetry * 2, kLongestBootRetry);
}

void PlayerScreenState::_startPlayerSyncTimer() {
    _syncTimer.stop();
    const std::optional<InitResponse> &init = _coordinator->initPayload();
    // The server's configured push interval sets the period; kDefaultSyncPeriod stands in when
    // there is no init payload.
    _syncTimer.start(init ? serverPeriodOr(init->config.playerStatePushIntervalSeconds, kDefaultSyncPeriod)
                          : kDefaultSyncPeriod);
    // The first report goes out now and not a full period later.
    startDetached(_playerSyncTick(), lcOrvanta(), QStringLiteral("player sync"));
}

// One sync at a time: a report asked for meanwhile (a volume drag asks on every step) is sent
// once, with the state as it is then, after the running one, so the server ends with the latest.
QCoro::Task<void> PlayerScreenState::_playerSyncTick() {
    // Nothing is reported while the cache plays without the server: a report makes sense only
    // after a completed boot.
    if (!_isShown() || _loading || _bootError || _bootPending) {
        co_return;
    }
    if (_syncing) {
        // Only a flag, not a count: three requests during one running report lead to a single
        // further one.
        _syncAgain = true;
        co_return;
    }
    QPointer guard(this);
    _syncing = true;
    do {
        // Cleared before the state is read, so a request that arrives during the wait sets it
        // again and leads to another round with fresh values.
        _syncAgain = false;
        const PlayerSyncState state = syncStateOf(*_coordinator);
        std::optional<bool> answered; // set when the sync failed: whether the server answered at all
        try {
            co_await _repository->playerSync(state);
        } catch (const ApiException &error) {
            answered = error.response().has_value();
        }
        if (!guard) {
            co_return;
        }
        // True only when the request failed without any response. After a success the optional is
        // empty, which does not equal false, and an error status such as 500 counts as an answer.
        _reportsFailing = answered == false;
        if (answered) {
            // Whatever went wrong, the next tick tells the server again.
            _syncAgain = false;
        }
    } while (_syncAgain && _isShown() && _coordinator);
    _syncing = false;
    if (_isShown()) {
        _rebuild();
    }
}

void PlayerScreenState::onApplicationStateChanged(Qt::ApplicationState state) {
    // The channel exists only after the realtime wiring; before that there is nothing to
    // reconnect.
    if (state == Qt::ApplicationActive && _channel) {
        _channel->reconnectAfterForeground();
    }
}

// ---- remote commands ----

QCoro::Task<void> PlayerScreenState::_wirePlayerRealtime() {
    QPointer guard(this);
    if (!_isShown() || !_coordinator->initPayload()) {
        co_return;
    }
    // A copy, because the coordinator may replace its payload or be gone during the waits below,
    // while init is still needed for the final connect.
    const InitResponse init = *_coordinator->initPayload();
    const bool open =
        co_await ReverbPrivateChannel::makeWayForNewChannel(init, QStringLiteral("player"), _channel);
    if (!open || !guard || !_isShown()) {
        co_return;
    }
    _channel = new ReverbPrivateChannel(_repository->broadcastHttp(), this);
    // Commands that queued up earlier are handled before the channel opens, and the subscription
    // handler reads the queue again for those that arrived in between. A command met twice is
    // sorted out by _applyOnce().
    co_await _drainPendingRemoteCommands();
    // dispose() may have run during the wait and set _channel to null.
    if (!guard || !_isShown() || !_channel) {
        co_return;
    }
    // Each location has its own channel: id 7 gives private-locations.7.player-commands.
    const QString channelName = QStringLiteral("private-locations.%1.player-commands").arg(init.location.id);
    // Named, not temporaries of the co_await expression (g++ 12).
    ReverbPrivateChannel::EventHandler onEvent = [guard](const QString &event, const QJsonValue &data) {
        if (guard) {
            guard->_onChannelEvent(event, data);
        }
    };
    ReverbPrivateChannel::SubscribedHandler onSubscribed = [guard] {
        return guard ? guard->_drainPendingRemoteCommands() : nothing();
    };
    co_await _channel->connect(init, std::move(onEvent), channelName, std::move(onSubscribed));
}

void PlayerScreenState::_onChannelEvent(const QString &event, const QJsonValue &data) {
    // The payload must be a JSON object, as it is handed on as a command; other events on the
    // channel are ignored.
    if (!_isShown() || event != kRemoteCommandEvent || !data.isObject()) {
        return;
    }
    startDetached(_handleRemoteCommandWs(data.toObject()), lcOrvanta(), QStringLiteral("remote command"));
}

QCoro::Task<void> PlayerScreenState::_handleRemoteCommandWs(QJsonObject command) {
    AppDebug::logRealtime(
        QStringLiteral("WS command · id=%1 · type=%2").arg(commandIdText(command), commandTypeText(command)));
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    QList<QJsonObject> batch;
    batch << command;
    const bool present =
        co_await _applyAndAcknowledge(std::move(batch), QStringLiteral("WS command ack ids: %1"));
    // The result is tested first because false means the screen object is gone, and _isShown()
    // would then be called on a destroyed object.
    if (present && _isShown()) {
        _rebuild();
    }
}

QCoro::Task<void> PlayerScreenState::_drainPendingRemoteCommands() {
    // Commands wait at the server until the boot has finished; the realtime wiring reads the queue
    // afterwards.
    if (!_isShown() || _loading || _bootError) {
        co_return;
    }
    QPointer guard(this);
    try {
        const QList<QJsonObject> commands = co_await _repository->fetchPendingRemoteCommands();
        if (!guard || !_isShown() || commands.isEmpty()) {
            co_return;
        }
        QStringList listed;
        for (const QJsonObject &command : commands) {
            listed << commandIdText(command) + QLatin1Char(':') + commandTypeText(command);
        }
        AppDebug::logRealtime(QStringLiteral("REST pending · n=%1 · %2")
                                  .arg(commands.size())
                                  .arg(listed.join(QStringLiteral(", "))));
        const bool present = co_await _applyAndAcknowledge(commands, QStringLiteral("acked command ids: %1"));
        if (present && _isShown()) {
            _rebuild();
        }
    } catch (const ApiException &error) {
        AppDebug::logRealtime(
            QStringLiteral("fetchPendingRemoteCommands failed: %1").arg(QString::fromUtf8(error.what())));
        // An unreachable queue is tried again by timer, so commands are not stuck until the next
        // subscription.
        if (guard) {
            _drainAgainLater();
        }
    }
}

void PlayerScreenState::_drainAgainLater() {
    // A retry already scheduled keeps its time; restarting it on each failure could push it back
    // again and again.
    if (!_drainRetryTimer.isActive()) {
        _drainRetryTimer.start(_syncTimer.isActive() ? _syncTimer.intervalAsDuration() : kDefaultSyncPeriod);
    }
}

// Returns false only when the screen object has gone, in which case the caller must not touch it.
// A failed acknowledgement still gives true, since the commands themselves were handled.
QCoro::Task<bool> PlayerScreenState::_applyAndAcknowledge(QList<QJsonObject> commands, QString ackedLine) {
    QPointer guard(this);
    const QList<qint64> ids = co_await _applyOnce(std::move(commands));
    if (!guard) {
        co_return false;
    }
    // Empty when the commands were all in flight or could not be applied; then there is nothing to
    // tell the server.
    if (!ids.isEmpty()) {
        // Commands left unacknowledged stay queued at the server, where the controller sees them
        // as not carried out: the queue is read again, which acknowledges them again.
        std::optional<QString> failure;
        try {
            co_await _repository->ackRemoteCommands(ids);
        } catch (const ApiException &error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!guard) {
            co_return false;
        }
        if (failure) {
            _drainAgainLater();
            AppDebug::logRealtime(QStringLiteral("ack failed · ids %1 · %2").arg(idListText(ids), *failure));
        } else {
            AppDebug::logRealtime(ackedLine.arg(idListText(ids)));
        }
    }
    co_return true;
}

// Sorts commands by what the record knows of their ids, applies the new ones and returns the ids
// to acknowledge. With 5 applied before, 6 in flight and 7 new, only 7 reaches the coordinator; if
// it succeeds the result is 7, 5, and 6 is left to the call that is applying it.
QCoro::Task<QList<qint64>> PlayerScreenState::_applyOnce(QList<QJsonObject> commands) {
    QPointer guard(this);
    QList<qint64> again;
    QList<qint64> claimed;
    QList<QJsonObject> fresh;
    for (const QJsonObject &command : std::as_const(commands)) {
        if (const std::optional<qint64> id = remoteCommandId(command)) {
            switch (_commands.state(*id)) {
            case RemoteCommandRecord::State::Applied:
                AppDebug::logRealtime(
                    QStringLiteral("command #%1 applied before · acknowledged again").arg(*id));
                again << *id;
                // Not applied a second time, only acknowledged, as the earlier acknowledgement may
                // have been lost. The continue belongs to the loop, so the command does not join
                // the fresh ones.
                continue;
            case RemoteCommandRecord::State::InFlight:
                AppDebug::logRealtime(QStringLiteral("command #%1 already being applied").arg(*id));
                continue;
            case RemoteCommandRecord::State::Unknown:
                // Claimed before the wait below, so the same command arriving meanwhile by the
                // other route, or twice in one batch, is found in flight.
                _commands.claim(*id);
                claimed << *id;
                break;
            }
        }
        // Reached by newly claimed commands and by those without an id; the latter cannot be
        // recognised again, so they are applied each time they arrive.
        fresh << command;
    }
    QList<qint64> applied;
    if (!fresh.isEmpty() && _coordinator) {
        applied = co_await _coordinator->applyRemoteCommands(asArray(fresh));
        if (!guard) {
            co_return QList<qint64>();
        }
    }
    for (const qint64 id : std::as_const(claimed)) {
        // Each claim is settled, including those that were not applied; those are left out of the
        // result and so stay unacknowledged.
        _commands.settle(id, applied.contains(id));
    }
    co_return applied + again;
}

// ---- what the user does ----

void PlayerScreenState::playTrack(int row) {
    if (const PlaylistTrackSummary *track = _tracks.track(row)) {
        // The id is passed on and not the pointer, because a rebuild during the wait can replace
        // the list the pointer leads into.
        startDetached(_playTrack(track->id), lcOrvanta(), QStringLiteral("playTrack"));
    }
}

QCoro::Task<void> PlayerScreenState::_playTrack(qint64 trackId) {
    QPointer guard(this);
    if (!_coordinator) {
        co_return;
    }
    try {
        co_await _coordinator->playTrackFromPlaylist(trackId);
    } catch (const ApiException &error) {
        if (!guard || !_isShown() || error.statusCode() == 401) {
            co_return;
        }
        AppDebug::logApi(failedActionLogLine(QStringLiteral("playTrack"), error));
        emit message(humanizeApiError(error));
    }
    // Also reached after a reported failure, so the list shows the coordinator's state whichever
    // way the attempt ended.
    if (guard && _isShown()) {
        _rebuild();
    }
}

void PlayerScreenState::choosePlaylist(int row) {
    const std::optional<PlaylistOption> entry = _drawerPlaylists.entry(row);
    // A tap on the playlist already selected does not reload it.
    if (!entry || entry->selected) {
        return;
    }
    startDetached(_onDrawerPlaylistTap(*entry), lcOrvanta(), QStringLiteral("changePlaylist"));
}

QCoro::Task<void> PlayerScreenState::_onDrawerPlaylistTap(PlaylistOption entry) {
    QPointer guard(this);
    if (!_coordinator) {
        co_return;
    }
    // The automatic entry is asked for by sending no id, even if the entry carries one.
    const std::optional<qint64> playlistId = entry.isAuto ? std::nullopt : entry.id;
    try {
        co_await _coordinator->changePlaylist(playlistId);
    } catch (const ApiException &error) {
        debugLogApiError(error);
        // The first log call above runs even for a 401 or a screen already left; the snack message
        // is for a visible screen with a valid sign-in.
        if (!guard || !_isShown() || error.statusCode() == 401) {
            co_return;
        }
        AppDebug::logApi(failedActionLogLine(QStringLiteral("changePlaylist"), error));
        emit message(playlistChangeFailureMessage(error));
        co_return;
    }
    if (guard && _isShown()) {
        _rebuild();
    }
}

QVariantMap PlayerScreenState::trackInfo(int row) const {
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (!track) {
        return {};
    }
    // A missing address and one of spaces both end up as an empty string.
    const QString license = track->licenseUrl.value_or(QString()).trimmed();
    return {{QStringLiteral("title"), track->title},
            {QStringLiteral("rows"), trackInfoRows(*track)},
            {QStringLiteral("licenseUrl"), license}};
}

void PlayerScreenState::openLicense(const QString &address) {
    // Gives no value for an address that may not be opened; it is then only logged, and without
    // its text.
    const std::optional<QUrl> url = launchableLicenseUrl(address);
    if (!url) {
        AppDebug::log(
            QStringLiteral("⚠️ licence address not opened · only http and https addresses are"));
        return;
    }
    urlLauncher(*url);
}

void PlayerScreenState::logout() {
    if (_loggingOut) {
        return;
    }
    startDetached(_logout(), lcOrvanta(), QStringLiteral("log out"));
}

QCoro::Task<void> PlayerScreenState::_logout() {
    QPointer guard(this);
    // Stays set while the request runs, so a second press returns in logout().
    _loggingOut = true;
    emit changed();
    // An empty result means the logout worked; a text is the reason it did not.
    const std::optional<QString> failure = co_await logoutReportingFailure(*_auth);
    if (!guard || !_isShown()) {
        co_return;
    }
    _loggingOut = false;
    emit changed();
    if (failure) {
        // Still signed in: the button works again and says why.
        emit message(*failure);
    } else if (_onLogout) {
        // The last step on purpose: no member is touched after the callback, should it take the
        // screen away.
        _onLogout();
    }
}
