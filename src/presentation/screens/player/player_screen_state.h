#pragma once

#include "data/reverb_private_channel.h"
#include "drawer_playlist_model.h"
#include "player_bar_state.h"
#include "player_view_values.h"
#include "player_volume_rail_state.h"
#include "remote_command_record.h"
#include "track_list_model.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AudioPlayer;
class AuthRepository;
class PlaybackCoordinator;
class PlayerRepository;

// The player role's screen: the machine in the venue that plays the music.
//
// When first shown (start) it creates the audio player and the coordinator and boots them from
// the server; from then on it reports the playback state to the server every few seconds and on
// every change, takes the venue's remote commands from the realtime channel and from the queue
// of pending commands, and carries out what the user does on the screen. dispose() releases all
// of it.
class PlayerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root screen")
    // Every property below with the NOTIFY `changed` follows the screen's rebuild.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasBootError READ hasBootError NOTIFY changed)
    Q_PROPERTY(QString bootError READ bootError NOTIFY changed)
    // The server's answer to a failed boot; empty when there was none.
    Q_PROPERTY(QString serverAnswer READ serverAnswer NOTIFY changed)
    // The server cannot be reached: the boot waits for it while the cache plays, or the last
    // report did not get through.
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // A coordinator operation runs: the screen absorbs input.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    // The display title, or "—" when nothing is loaded.
    Q_PROPERTY(QString nowPlayingText READ nowPlayingText NOTIFY changed)
    // The cover picture: embedded in the file (a data address), from the network, or empty for
    // the placeholder.
    Q_PROPERTY(QString coverSource READ coverSource NOTIFY changed)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    // The volume rail is held: the page does not scroll.
    Q_PROPERTY(bool volumeHold READ volumeHold WRITE setVolumeHold NOTIFY volumeHoldChanged)
    Q_PROPERTY(TrackListModel *tracks READ tracks CONSTANT)
    Q_PROPERTY(DrawerPlaylistModel *drawerPlaylists READ drawerPlaylists CONSTANT)
    Q_PROPERTY(PlayerBarState *bar READ bar CONSTANT)
    Q_PROPERTY(PlayerVolumeRailState *volumeRail READ volumeRail CONSTANT)
    // The languages in chooser order, each {"code", "name"} with the language's own name.
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    using UrlLauncher = std::function<bool(const QUrl &)>;

    static constexpr std::chrono::seconds kDefaultSyncPeriod{3};
    // A boot that did not reach the server is tried again after this, doubling up to the maximum.
    static constexpr std::chrono::seconds kFirstBootRetry{5};
    static constexpr std::chrono::seconds kLongestBootRetry{120};

    PlayerScreenState(AuthRepository *auth, PlayerRepository *repository, AudioPlayerFactory makeAudioPlayer,
                      std::function<void()> onLogout, QObject *parent = nullptr);
    ~PlayerScreenState() override;

    // The screen is shown for the first time: create the engine and boot it. Runs once.
    Q_INVOKABLE void start();
    // The screen is gone: timers, channel, coordinator and audio player are released.
    void dispose();

    bool loading() const { return _loading; }
    bool hasBootError() const { return _bootError.has_value(); }
    QString bootError() const { return _bootError.value_or(QString()); }
    QString serverAnswer() const { return _serverAnswer.value_or(QString()); }
    bool offline() const { return _bootPending || _reportsFailing; }
    bool busy() const;
    QString barTitle() const;
    QString nowPlayingText() const;
    QString coverSource() const { return _coverSource; }
    bool loggingOut() const { return _loggingOut; }
    bool volumeHold() const { return _volumeHold; }
    void setVolumeHold(bool hold);
    TrackListModel *tracks() { return &_tracks; }
    DrawerPlaylistModel *drawerPlaylists() { return &_drawerPlaylists; }
    PlayerBarState *bar() { return &_bar; }
    PlayerVolumeRailState *volumeRail() { return &_volumeRail; }
    static QVariantList languages();

    PlaybackCoordinator *coordinator() const { return _coordinator.get(); }
    ReverbPrivateChannel *realtimeChannel() const { return _channel; }
    // The period of the running sync timer; none while it does not run.
    std::optional<std::chrono::milliseconds> syncPeriod() const;
    // When the boot is tried again; none while no retry waits.
    std::optional<std::chrono::milliseconds> bootRetryDelay() const;

    // Plays the track of that row here (the current one restarts).
    Q_INVOKABLE void playTrack(int row);
    // A drawer entry was tapped (the view closes the drawer).
    Q_INVOKABLE void choosePlaylist(int row);
    // What the information sheet shows for the track of that row: "title", "rows" (each "label",
    // "value"), "licenseUrl" (empty when blank).
    Q_INVOKABLE QVariantMap trackInfo(int row) const;
    // Opens the licence address elsewhere when it is an http or https address.
    Q_INVOKABLE void openLicense(const QString &address);
    Q_INVOKABLE void logout();
    // The side of the cover in px for the width the cover and its volume rail have.
    Q_INVOKABLE double coverSide(double availableWidth) const { return coverSideForWidth(availableWidth); }

    // The application came back to the foreground, or went away.
    void onApplicationStateChanged(Qt::ApplicationState state);

    // How a licence address is opened elsewhere; the system's URL handler by default.
    UrlLauncher urlLauncher;
    // The wait before the first retry of a boot that did not reach the server; set before start().
    std::chrono::milliseconds firstBootRetry = kFirstBootRetry;

signals:
    void changed();
    void volumeHoldChanged();
    // A snack message for a failed action.
    void message(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _isShown() const { return !_disposed; }
    void _rebuild();
    void _updateCoverSource();

    struct BootFailure {
        QString text;
        std::optional<QString> serverAnswer;
        bool signedOut = false;
    };
    QCoro::Task<void> _boot();
    QCoro::Task<void> _connectToServer();
    QCoro::Task<void> _onBootFailed(BootFailure failure);
    void _startPlayerSyncTimer();
    QCoro::Task<void> _playerSyncTick();

    QCoro::Task<void> _wirePlayerRealtime();
    void _onChannelEvent(const QString &event, const QJsonValue &data);
    QCoro::Task<void> _handleRemoteCommandWs(QJsonObject command);
    QCoro::Task<void> _drainPendingRemoteCommands();
    void _drainAgainLater();
    // Applies the commands not yet taken on; returns the ids to acknowledge: those applied now
    // and those applied before that came again.
    // Applies what was not applied before and acknowledges the ids; false when this state is
    // gone by then. `ackedLine` is the log line for the acknowledged ids, with %1 for them.
    QCoro::Task<bool> _applyAndAcknowledge(QList<QJsonObject> commands, QString ackedLine);
    QCoro::Task<QList<qint64>> _applyOnce(QList<QJsonObject> commands);

    QCoro::Task<void> _playTrack(qint64 trackId);
    QCoro::Task<void> _onDrawerPlaylistTap(PlaylistOption entry);
    QCoro::Task<void> _logout();

    AuthRepository *_auth;
    PlayerRepository *_repository;
    AudioPlayerFactory _makeAudioPlayer;
    std::function<void()> _onLogout;

    std::unique_ptr<AudioPlayer> _audioPlayer;
    std::unique_ptr<PlaybackCoordinator> _coordinator;
    QPointer<ReverbPrivateChannel> _channel;
    QTimer _syncTimer;
    QTimer _bootRetryTimer;
    // Reading the server's queue of commands or acknowledging them failed: the queue is read again
    // a sync period later.
    QTimer _drainRetryTimer;
    QMetaObject::Connection _lifecycle;
    RemoteCommandRecord _commands;

    bool _started = false;
    bool _disposed = false;
    bool _loading = true;
    std::optional<QString> _bootError;
    std::optional<QString> _serverAnswer;
    // The boot has not reached the server yet; the music comes from the cache meanwhile.
    bool _bootPending = false;
    // The player was playing when its process last ended unexpectedly: the boot plays again.
    bool _resumeAfterBoot = false;
    std::chrono::milliseconds _nextBootRetry{0};
    bool _reportsFailing = false;
    bool _loggingOut = false;
    // A sync is on its way; another one was asked for meanwhile.
    bool _syncing = false;
    bool _syncAgain = false;
    bool _volumeHold = false;
    QByteArray _coverBytes;
    QString _coverSource;

    TrackListModel _tracks;
    DrawerPlaylistModel _drawerPlaylists;
    PlayerBarState _bar;
    PlayerVolumeRailState _volumeRail;
};
