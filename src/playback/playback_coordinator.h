#pragma once

#include "audio_player.h"
#include "core/async_lock.h"
#include "data/track_disk_cache_io.h"
#include "domain/entities/init_response.h"
#include "domain/entities/player_track_payload.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class PlayerRepository;

// Upper bounds for a new audio source (the player accepting it, then its decoder becoming ready)
// and for the cache's downloads.
struct PlaybackTimeouts {
    std::chrono::milliseconds sourceSet = std::chrono::seconds(60);
    std::chrono::milliseconds decoderReady = std::chrono::seconds(90);
    // Music that should play and waits for data this long is given up for the next track.
    std::chrono::milliseconds stall = std::chrono::milliseconds(1000);
    // When moving on found nothing that plays while music should (every source failed, nothing
    // reachable), it is tried again after this long, doubling up to a minute.
    std::chrono::milliseconds moveOnRetry = std::chrono::seconds(2);
    DownloadTimeouts download;
};

// The playback engine of the player role. It decides what plays: it asks the server for the
// next track, falls back to complete tracks of its disk cache when the server cannot be
// reached, keeps a history for going back and the next track prefetched, reports what plays
// (play-started, heartbeats) and applies remote commands.
//
// The music never stops while a playable track is cached: when the current track can play no
// further (it ended, its audio failed, its load failed) the next playable track follows: the
// prefetched one, else the server's choice, else a complete cached track. While the server answers
// and the music plays, the cache takes in the current playlist's tracks in the background.
//
// While any operation runs the coordinator is busy (busyDepth() > 0): the player screen absorbs
// input. A track that ends meanwhile gives way at once to a track at hand (the prefetched one, a
// cached one) while the operation completes and then decides; with none at hand, or while the
// operation changes the source, the end is handled when the section ends, unless another track
// was loaded by then. Changes of the audio source are serialised by the audio lock, track ends by
// the completion lock.
class PlaybackCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 50;

    // `onChange`: the state changed, redraw. `onVenueState`: push the playback state to the
    // server now. The audio player must outlive the coordinator; dispose() releases it.
    PlaybackCoordinator(PlayerRepository *repository, AudioPlayer *audioPlayer,
                        std::function<void()> onChange, std::function<void()> onVenueState,
                        PlaybackTimeouts timeouts = {}, QObject *parent = nullptr);
    ~PlaybackCoordinator() override;

    QCoro::Task<void> bootstrap();
    // Without the server: plays a complete cached track and follows track ends, which ask the
    // server again. False when the cache holds no playable track.
    QCoro::Task<bool> startFromCache();
    // Loads the server's next track, paused, and starts following track ends.
    QCoro::Task<void> prepareQueue();
    // Selects a playlist (none: autoplay) and loads its first track, paused.
    QCoro::Task<void> changePlaylist(std::optional<qint64> playlistId);
    QCoro::Task<void> skipToNext();
    QCoro::Task<void> skipToPrevious();
    QCoro::Task<void> playTrackFromPlaylist(qint64 trackId);
    QCoro::Task<void> userPressedPlayOrResume();
    QCoro::Task<void> pause();
    QCoro::Task<void> stop();
    QCoro::Task<void> seek(std::chrono::milliseconds position);
    // Clamped to 0..1, applied and stored.
    QCoro::Task<void> setAppVolume(double volume);
    // Applies remote commands ({"id", "type", "payload"}) one after another; returns the ids of
    // those applied, to be acknowledged.
    QCoro::Task<QList<qint64>> applyRemoteCommands(QJsonArray commands);
    // Stops timers and listeners, then stops and releases the audio player.
    QCoro::Task<void> dispose();

    // What the periodic sync reports.
    std::optional<QString> currentTrackTitleForSync() const;
    std::optional<qint64> currentPlaylistIdForSync() const;
    bool isPlayingForSync() const;
    qint64 positionSecondsForSync() const;
    double outputVolume() const;
    // The current track's own duration, before the audio reports one.
    std::optional<std::chrono::milliseconds> durationHint() const;

    const std::optional<InitResponse> &initPayload() const { return _initPayload; }
    const std::optional<PlayerTrackPayload> &currentTrack() const { return _currentTrack; }
    std::optional<qint64> currentTrackId() const { return _currentTrackId; }
    // "" when nothing is loaded; may come from the file's own tags.
    const QString &displayTitle() const { return _displayTitle; }
    const std::optional<QString> &coverUrl() const { return _coverUrl; }
    const std::optional<QByteArray> &embeddedCover() const { return _embeddedCover; }
    // Set while the current source is a cached file.
    const std::optional<QString> &localFilePath() const { return _localFilePath; }
    bool started() const { return _started; }
    const std::optional<PlayerTrackPayload> &prefetchedNext() const { return _prefetchedNext; }
    // The playlist to return to after a remotely chosen track (0: autoplay).
    std::optional<qint64> resumeTarget() const { return _resumeTarget; }
    // Oldest first.
    const QList<PlayerTrackPayload> &history() const { return _history; }
    int busyDepth() const { return _busyDepth; }
    TrackDiskCache &diskCache() { return _diskCache; }

signals:
    // The audio player's position.
    void positionChanged(std::chrono::milliseconds position);
    // Only changes are sent.
    void playingChanged(bool playing);
    // The length of the loaded audio; only changes are sent.
    void durationChanged(std::optional<std::chrono::milliseconds> duration);

private:
    // Why the current track can play no further.
    enum class TrackOver { Ended, Failed };
    struct PendingMoveOn {
        TrackOver reason;
        quint64 load;
    };
    // The source handed to the player to follow the current one without a gap.
    struct QueuedNext {
        PlayerTrackPayload track;
        AudioSource source;
        // Set when the source is the track's cached file.
        std::optional<QString> localFile;
    };

    // A busy section: holds the coordinator busy for its lifetime, also when it ends by an
    // exception.
    class BusySection {
    public:
        explicit BusySection(PlaybackCoordinator *owner);
        ~BusySection();
        BusySection(const BusySection &) = delete;
        BusySection &operator=(const BusySection &) = delete;

    private:
        QPointer<PlaybackCoordinator> _owner;
    };

    void _notify();
    void _requestVenueStateSnapshot();
    void _enterBusy();
    void _exitBusy();
    void _pushHistory(const PlayerTrackPayload &track);
    void _trimHistory();
    // The current playlist's ready, enabled tracks, in its order; none before an init payload.
    std::optional<QList<qint64>> _playableTrackIds() const;
    std::optional<QSet<qint64>> _diskRandomAllowedTrackIds() const;
    // A complete cached track that may play, except `excluded`; one that has not played since the
    // server last answered, while there is one.
    QCoro::Task<std::optional<PlayerTrackPayload>> _randomCachedTrack(QSet<qint64> excluded);
    void _serverAnswered();
    void _serverOutOfReach();

    void _startHeartbeatTimer();
    QCoro::Task<void> _heartbeatTick();
    void _subscribeToTrackEnds();
    void _cancelTrackEndSubscription();
    void _clearCurrentTrack();

    void _takeTrack(const PlayerTrackPayload &track);
    void _afterSourceReady(qint64 trackId);
    QCoro::Task<void> _prepareTrack(PlayerTrackPayload track);
    // Plays the track; when it cannot, a cached track plays instead and the failure is rethrown.
    QCoro::Task<void> _beginPlaying(PlayerTrackPayload track);
    QCoro::Task<void> _loadAndPlay(PlayerTrackPayload track);
    QCoro::Task<void> _switchToTrack(PlayerTrackPayload track, bool play, bool pushToHistory);
    QCoro::Task<void> _requestPrefetchAfterStart(PlayerTrackPayload track);
    QCoro::Task<void> _prefetchThenFillCache(std::optional<PlayerTrackPayload> next);
    QCoro::Task<void> _fillCache();
    // The track after the current one, or none. mayRepeatCurrent: when the server cannot be
    // asked and the cache holds no other track, the current one may play again. Without
    // mayAskServer only what is at hand: the prefetched track or a complete cached one.
    QCoro::Task<std::optional<PlayerTrackPayload>> _chooseNextTrack(bool mayRepeatCurrent, bool mayAskServer);
    // The current track can play no further: the next one follows at once, also while busy when
    // one is at hand, else after the busy section.
    void _onTrackOver(TrackOver reason);
    void _watchForStall(const AudioPlayerState &state);
    void _onStalled();
    QCoro::Task<void> _moveOnSerialized(PendingMoveOn over);
    void _reportTrackOver();
    // The books of one track following another: the log line and the history.
    void _followWith(const PlayerTrackPayload &next, const QString &how);
    void _trackStarted(const PlayerTrackPayload &track);
    void _onQueuedSourceStarted(const QString &tag);
    // After a failure the network is suspect: a complete cached track comes first. False when a
    // busy section runs and nothing is at hand.
    QCoro::Task<bool> _moveOn(bool play, bool cacheFirst);

    // Audio sources.
    // Where the current API lets media come from.
    MediaUrlPolicy _mediaUrlPolicy() const;
    QCoro::Task<AudioSource> _buildMainSource(PlayerTrackPayload track);
    QCoro::Task<void> _applyAudioSource(PlayerTrackPayload track);
    QCoro::Task<void> _awaitDecoderReadyAfterSourceSet(PlayerTrackPayload track);
    QCoro::Task<void> _mainStopForSourceChange();
    // The source queued in the player is planned anew on every change of what follows the current
    // track: the prefetched track dropped or taken, its download settled, the play intention, the
    // current track, the return to a playlist.
    void _setPrefetchedNext(std::optional<PlayerTrackPayload> next);
    void _planNext();
    std::optional<PlayerTrackPayload> _gaplessNext() const;
    QCoro::Task<void> _handNextToPlayer(quint64 plan);
    void _loadEmbeddedCover();
    void _readEmbeddedCoverFromFile(const QString &file);

    // Remote commands.
    QCoro::Task<void> _applyRemoteCommand(QString type, QJsonObject payload);
    QCoro::Task<void> _playRemoteTrack(qint64 trackId, qint64 resumePlaylistId);

    void _saveVolume();
    // Music should (or should no longer) be playing; kept for a restart after an unexpected end.
    void _setPlayIntended(bool playing);

    PlayerRepository *_repository;
    AudioPlayer *_audioPlayer;
    std::function<void()> _onChange;
    std::function<void()> _onVenueState;
    PlaybackTimeouts _timeouts;
    TrackDiskCache _diskCache;

    std::optional<InitResponse> _initPayload;
    std::optional<PlayerTrackPayload> _currentTrack;
    std::optional<qint64> _currentTrackId;
    QString _displayTitle;
    std::optional<QString> _coverUrl;
    std::optional<QByteArray> _embeddedCover;
    std::optional<QString> _localFilePath;
    bool _started = false;
    std::optional<PlayerTrackPayload> _prefetchedNext;
    // What the player was last handed to follow the current source; none once it was withdrawn.
    std::optional<QueuedNext> _queued;
    quint64 _planCount = 0;
    std::optional<qint64> _resumeTarget;
    QList<PlayerTrackPayload> _history;
    int _busyDepth = 0;
    // Counts the tracks taken: a track end or an error of an earlier track is stale.
    quint64 _loadCount = 0;
    // Counts the tracks asked for and the stops: a request that waited on the server gives way to
    // a later one, not to a track that only played meanwhile.
    quint64 _wishCount = 0;
    // The current track ended or failed while a busy section ran that changed the source, or
    // with no track at hand.
    std::optional<PendingMoveOn> _moveOnAfterBusy;
    // Music should be playing: set by playing, cleared by a pause, a stop and a paused load.
    bool _playIntended = false;
    // The server could not be asked for what plays next.
    bool _outage = false;
    // The track that played when the server last answered, and those played since: during an
    // outage these repeat only once every other cached track has played.
    QSet<qint64> _playedSinceLastAnswer;
    bool _fillingCache = false;
    bool _disposed = false;

    QTimer _heartbeatTimer;
    // Runs while the audio that should play waits for data (see PlaybackTimeouts::stall).
    QTimer _stallTimer;
    // Tries moving on again while music should play and none does (see PlaybackTimeouts::moveOnRetry).
    QTimer _moveOnRetryTimer;
    QTimer _volumeSaveTimer;
    std::optional<double> _unsavedVolume;
    QMetaObject::Connection _completionSubscription;
    QMetaObject::Connection _errorSubscription;
    AsyncLock _audioLock;
    AsyncLock _completionLock;

    bool _lastPlaying = false;
    std::optional<std::chrono::milliseconds> _lastDuration;
};
