#pragma once

#include "add_music_state.h"
#include "components/track_list_model.h"
#include "domain/entities/playlist_payload.h"
#include "playlist_form_state.h"
#include "track_preview_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class PlayerRepository;

// Where a row moved by dragging lands: the list reports the new index as counted before the
// row is taken out, so a move down lands one place higher.
int reorderTarget(int oldIndex, int newIndex);

// One playlist of the venue, shown in place of the controller's main list: its tracks with the
// optimistic favourite, enable and order changes, play-once, and the edit and add-music sheets.
// Under the venue's restrict_manage it is read-only: only play-once and the details remain. The
// restriction follows the init payload while the page is open.
//
// A failed change shows its message and takes back only what it changed, so the page never
// ends with what the server does not hold. Orders are sent one after another, the newest
// waiting one next; a failed one is taken back (to the last order the server accepted) only
// when no newer move was made since.
class PlaylistBrowseState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the controller screen")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    // The header's lines; the schedule line and the description are empty when not shown.
    Q_PROPERTY(QString sortLine READ sortLine NOTIFY changed)
    Q_PROPERTY(QString autoplayLine READ autoplayLine NOTIFY changed)
    Q_PROPERTY(QString scheduleLine READ scheduleLine NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY changed)
    // Drag handles: not read-only and at least two tracks.
    Q_PROPERTY(bool reorderable READ reorderable NOTIFY changed)
    Q_PROPERTY(TrackListModel *tracks READ tracks CONSTANT)
    // The open sheets, or null.
    Q_PROPERTY(PlaylistFormState *editForm READ editForm NOTIFY sheetsChanged)
    Q_PROPERTY(AddMusicState *addMusic READ addMusic NOTIFY sheetsChanged)

public:
    // What the page needs from the controller screen.
    struct Context {
        PlayerRepository *repository = nullptr;
        // As the page opens; setRestrictManage() follows later changes.
        bool restrictManage = false;
        // The back button: the controller returns to its main list and reloads it.
        std::function<void()> close;
        // Waited for after the playlist or its tracks changed on the server.
        std::function<QCoro::Task<void>()> reloadInit;
        // Plays a track once on the venue, as the controller's main list does (it reports a failure).
        std::function<void(qint64 trackId)> playTrackOnce;
        // Opens the track preview sheet.
        std::function<void(const PlaylistTrackSummary &track, std::optional<QString> playlistCover,
                           TrackPreviewActions actions)>
            openPreview;
        // Closes the track preview sheet.
        std::function<void()> closePreview;
    };

    PlaylistBrowseState(qint64 playlistId, Context context, QObject *parent = nullptr);
    ~PlaylistBrowseState() override;

    // Shown for the first time: the playlist is loaded.
    void start();
    // The page is gone: its sheets close and late answers change nothing.
    void dispose();

    qint64 playlistId() const { return _playlistId; }
    bool loading() const { return _loading; }
    bool hasError() const { return _error.has_value(); }
    QString error() const { return _error.value_or(QString()); }
    QString name() const;
    QString coverUrl() const;
    QString sortLine() const;
    QString autoplayLine() const;
    QString scheduleLine() const;
    QString description() const;
    bool readOnly() const { return _context.restrictManage; }
    // The location's restrict_manage changed: a page made read-only closes its edit and add sheets.
    void setRestrictManage(bool restrictManage);
    bool reorderable() const;
    TrackListModel *tracks() { return &_tracks; }
    PlaylistFormState *editForm() const { return _editForm; }
    AddMusicState *addMusic() const { return _addMusic; }
    const std::optional<PlaylistPayload> &playlist() const { return _playlist; }

    Q_INVOKABLE void back();
    Q_INVOKABLE void playOnce(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    Q_INVOKABLE void toggleEnabled(int row);
    // A dragged row: `newIndex` as the list reports it (see reorderTarget).
    Q_INVOKABLE void moveTrack(int oldIndex, int newIndex);
    // The details of a track, with the remove button unless read-only.
    Q_INVOKABLE void openPreview(int row);
    Q_INVOKABLE void openEdit();
    Q_INVOKABLE void closeEdit();
    Q_INVOKABLE void openAddMusic();
    Q_INVOKABLE void closeAddMusic();

signals:
    void changed();
    void sheetsChanged();
    // A snack message for a failed action.
    void message(const QString &text);

private:
    bool _isShown() const { return _started && !_disposed; }
    void _rebuild();
    QCoro::Task<void> _load();
    void _playTrackOnce(qint64 trackId);
    QCoro::Task<void> _toggleFavorite(qint64 trackId, bool favorite);
    QCoro::Task<void> _toggleEnabled(qint64 trackId, bool disabled);
    QCoro::Task<void> _sendOrders();
    QCoro::Task<void> _detach(qint64 trackId);
    QCoro::Task<void> _attach(qint64 trackId);
    QCoro::Task<void> _reloadAfterChange();
    void _showApiError(const std::exception &error);
    // Sets one flag of a shown track; false when the track is not shown.
    bool _setTrackFlag(qint64 trackId, bool PlaylistTrackSummary::*flag, bool value);

    qint64 _playlistId;
    Context _context;
    bool _started = false;
    bool _disposed = false;
    bool _loading = true;
    std::optional<QString> _error;
    std::optional<PlaylistPayload> _playlist;
    TrackListModel _tracks;
    QPointer<PlaylistFormState> _editForm;
    QPointer<AddMusicState> _addMusic;

    // The order the server last accepted, the newest order not sent yet, and the moves made.
    QList<qint64> _serverOrder;
    std::optional<QList<qint64>> _waitingOrder;
    bool _sendingOrders = false;
    quint64 _moves = 0;
};
