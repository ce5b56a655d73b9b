#pragma once

#include "components/track_list_model.h"
#include "controller_settings_state.h"
#include "controller_view_values.h"
#include "data/reverb_private_channel.h"
#include "domain/entities/init_response.h"
#include "domain/entities/playlist_payload.h"
#include "playlist_browse_state.h"
#include "playlist_form_state.h"
#include "track_preview_state.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class AuthRepository;
class PlayerRepository;

// The controller role's screen: the staff's remote control of the venue's player.
//
// It keeps the venue's live playback state (the remote state, from the realtime channel and from
// a poll after every command), lists the tracks of the playlist the venue plays, and sends the
// remote commands of its controls with optimistic local changes: a chosen playlist (or autoplay)
// wins over older reports for 45 s, a set volume until the venue reports one close to it or the
// command fails. A state older than the one shown (by its time, or a poll overtaken by the
// channel) is dropped. dispose() releases the channel and the timers.
class ControllerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the root screen")
    // Every property below with the NOTIFY `changed` follows the screen's rebuild.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString locationName READ locationName NOTIFY changed)
    Q_PROPERTY(bool restrictManage READ restrictManage NOTIFY changed)
    Q_PROPERTY(QString nowPlayingText READ nowPlayingText NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    // The volume override while set, else the venue's, else 1; within 0..1.
    Q_PROPERTY(double shownVolume READ shownVolume NOTIFY changed)
    // The online indicator: None, Green, Yellow or Stale (with staleText, "12m").
    Q_PROPERTY(Online online READ online NOTIFY changed)
    Q_PROPERTY(QString staleText READ staleText NOTIFY changed)
    // The venue's playlists, each {"id", "name"}, for the drawer and the selector.
    Q_PROPERTY(QVariantList playlists READ playlists NOTIFY changed)
    // The selector's entry: 0 for autoplay, 1 + the index in `playlists` for a playlist.
    Q_PROPERTY(int selectorIndex READ selectorIndex NOTIFY changed)
    Q_PROPERTY(bool hasShownPlaylist READ hasShownPlaylist NOTIFY changed)
    // The shown playlist's tracks that match the search text.
    Q_PROPERTY(TrackListModel *tracks READ tracks CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // A playlist opened from the drawer replaces the main list while set.
    Q_PROPERTY(PlaylistBrowseState *browse READ browse NOTIFY browseChanged)
    // The open track preview, the new-playlist sheet and the settings page, or null.
    Q_PROPERTY(TrackPreviewState *preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(PlaylistFormState *newPlaylistForm READ newPlaylistForm NOTIFY newPlaylistFormChanged)
    Q_PROPERTY(ControllerSettingsState *settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)

public:
    enum class Online { None, Green, Yellow, Stale };
    Q_ENUM(Online)

    // A playlist (or autoplay) the user chose keeps counting as the venue's this long, unless confirmed.
    static constexpr std::chrono::seconds kPendingPlaylistLifetime{45};
    // A reported volume this close to the one the user set confirms it.
    static constexpr double kVolumeConfirmTolerance = 0.07;

    ControllerScreenState(AuthRepository *auth, PlayerRepository *repository,
                          TrackPreviewState::AudioPlayerFactory makeAudioPlayer,
                          std::function<void()> onLogout, QObject *parent = nullptr);
    ~ControllerScreenState() override;

    // The screen is shown for the first time: start the refresh timer and the first load.
    Q_INVOKABLE void start();
    // The screen is gone: timer, channel and preview are released.
    void dispose();
    // After a failed first load: load again from the start.
    Q_INVOKABLE void retry();

    bool loading() const { return _loading; }
    bool hasError() const { return _error.has_value(); }
    QString error() const { return _error.value_or(QString()); }
    QString locationName() const;
    bool restrictManage() const;
    QString nowPlayingText() const;
    bool playing() const;
    double shownVolume() const;
    Online online() const;
    QString staleText() const;
    QVariantList playlists() const;
    int selectorIndex() const;
    bool hasShownPlaylist() const { return _shownPlaylist.has_value(); }
    TrackListModel *tracks() { return &_tracks; }
    QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    PlaylistBrowseState *browse() const { return _browse; }
    TrackPreviewState *preview() const { return _preview; }
    PlaylistFormState *newPlaylistForm() const { return _newPlaylistForm; }
    ControllerSettingsState *settings() const { return _settings; }
    bool loggingOut() const { return _loggingOut; }
    static QVariantList languages();

    // The controls (each changes the view at once and sends its command without waiting).
    Q_INVOKABLE void choosePlaylist(int selectorIndex);
    Q_INVOKABLE void moveVolume(double value);
    Q_INVOKABLE void releaseVolume(double value);
    Q_INVOKABLE void setMinimumVolume();
    Q_INVOKABLE void setMaximumVolume();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void playOrPause();
    // Plays the track of that row of the main list once on the venue.
    Q_INVOKABLE void playTrack(int row);
    // Opens the playlist of that drawer row (an index in `playlists`) in place of the main list.
    Q_INVOKABLE void openBrowse(int playlistIndex);
    // Back to the main list, which is loaded afresh.
    Q_INVOKABLE void closeBrowse();
    // Back to the main list at once, nothing reloaded (the drawer's top row).
    Q_INVOKABLE void leaveBrowse();
    // The preview sheet of the track of that row of the main list; closePreview() ends it.
    Q_INVOKABLE void openPreview(int row);
    Q_INVOKABLE void closePreview();
    // The new-playlist sheet (not under restrict_manage); after a create its page opens.
    Q_INVOKABLE void openNewPlaylist();
    Q_INVOKABLE void closeNewPlaylist();
    // The settings page of the signed-in user, fetched again when the init payload lacks them.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void closeSettings();
    Q_INVOKABLE void logout();

    // For tests: what the state holds.
    std::optional<qint64> currentPlaylistId() const { return _currentPlaylistId; }
    bool hasPendingChoice() const { return _pending.has_value(); }
    std::optional<qint64> pendingPlaylistId() const { return _pending ? _pending->playlistId : std::nullopt; }
    std::optional<double> volumeOverride() const { return _volumeOverride; }
    const std::optional<QJsonObject> &remoteState() const { return _remoteState; }
    const std::optional<PlaylistPayload> &shownPlaylist() const { return _shownPlaylist; }
    ReverbPrivateChannel *realtimeChannel() const { return _channel; }

    // The clock of the pending playlist and of the online indicator.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

signals:
    void changed();
    void searchTextChanged();
    void browseChanged();
    void previewChanged();
    void newPlaylistFormChanged();
    void settingsChanged();
    // A snack message for a failed action.
    void message(const QString &text);

private:
    // What the main list shows: a playlist's tracks, or without an id the autoplay catalogue.
    struct ListChoice {
        std::optional<qint64> playlistId;
        bool operator==(const ListChoice &) const = default;
    };
    // A choice of the user that the venue has not confirmed yet.
    struct PendingChoice {
        std::optional<qint64> playlistId;
        QDateTime since;
    };
    enum class StateSource { Poll, Realtime };

    bool _isShown() const { return _started && !_disposed; }
    // Signed in as far as this screen knows: nothing it learns may write the role otherwise.
    bool _signedIn() const { return _isShown() && !_loggingOut && !_loggedOut; }
    void _rebuild();

    QCoro::Task<void> _bootstrap();
    QCoro::Task<void> _wireControllerRealtime();
    void _onChannelEvent(const QString &event, const QJsonValue &data);
    QCoro::Task<void> _ingestRemoteStateMap(std::optional<QJsonObject> state, StateSource source);
    void _expirePlaylistPendingIfStale();
    void _tryClearVolumeOverride(const std::optional<QJsonObject> &state);
    QCoro::Task<void> _pollState();
    QCoro::Task<void> _selectPlaylist(qint64 playlistId);
    QCoro::Task<void> _selectAutoplayTracks();
    QCoro::Task<void> _showListAnswer(ListChoice choice, QCoro::Task<PlaylistPayload> answer);
    bool _isLoading(ListChoice choice) const { return _listsLoading.contains(choice); }
    // Posts a remote command, then polls; false when it failed (the user was told why).
    QCoro::Task<bool> _command(QString type, QJsonObject payload);
    QCoro::Task<void> _send(QString type, QJsonObject payload = {});
    QCoro::Task<void> _sendVolume(double override, QJsonValue sent);
    QCoro::Task<void> _reloadInit();
    void _takeInit(const InitResponse &init);
    // The list that shows from now on; a new one may report its own failure.
    void _setCurrentPlaylist(std::optional<qint64> playlistId);
    QCoro::Task<void> _closeBrowseAndRefresh();
    void _openBrowse(qint64 playlistId);
    void _dropBrowse();
    void _openPreview(const PlaylistTrackSummary &track, std::optional<QString> playlistCover,
                      TrackPreviewActions actions);
    QCoro::Task<void> _afterCreate(std::optional<qint64> playlistId);
    QCoro::Task<void> _openSettings();
    QCoro::Task<void> _logout();
    void _showPlaylist(std::optional<PlaylistPayload> playlist);
    void _setVolumeAndSend(double override, QJsonValue sent);
    void _playTrackOnce(qint64 trackId);
    void _showApiError(const std::exception &error);

    AuthRepository *_auth;
    PlayerRepository *_repository;
    TrackPreviewState::AudioPlayerFactory _makeAudioPlayer;
    std::function<void()> _onLogout;

    QPointer<ReverbPrivateChannel> _channel;
    QTimer _refreshTimer;
    QPointer<TrackPreviewState> _preview;
    QPointer<PlaylistBrowseState> _browse;
    QPointer<PlaylistFormState> _newPlaylistForm;
    QPointer<ControllerSettingsState> _settings;

    bool _started = false;
    bool _disposed = false;
    bool _loading = true;
    bool _loggingOut = false;
    bool _loggedOut = false;
    std::optional<QString> _error;
    std::optional<InitResponse> _init;
    std::optional<QJsonObject> _remoteState;
    std::optional<qint64> _currentPlaylistId;
    std::optional<PlaylistPayload> _shownPlaylist;
    std::optional<PendingChoice> _pending;
    std::optional<double> _volumeOverride;
    // Realtime states taken so far: a poll sent before one of them is out of date on arrival.
    quint64 _realtimeStatesTaken = 0;
    // The lists being loaded; each load takes a number, and an answer never replaces a newer one
    // of the same list.
    QList<ListChoice> _listsLoading;
    quint64 _listRequests = 0;
    quint64 _shownListRequest = 0;
    // The list whose failed load the user was told of (once, not at every venue state).
    std::optional<ListChoice> _failureReported;
    QString _searchText;
    TrackSearch _search;

    TrackListModel _tracks;
};
