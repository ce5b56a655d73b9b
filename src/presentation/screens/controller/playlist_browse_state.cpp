/*
 * Keeps one playlist's page in step with the server. The loaded payload is the single source:
 * changes are written to it first, then _rebuild() copies its tracks to the row model and
 * announces the change. Favourite, enable and order changes show at once and their requests run
 * detached, so code after a co_await first checks that the page still exists and is shown. Adding,
 * removing and saving wait for the server and then reload. start() has to come before the page's
 * actions, which do nothing until then or after dispose().
 */
#include "playlist_browse_state.h"

#include "core/api_error_formatter.h"
#include "core/api_exception.h"
#include "core/detached_task.h"
#include "domain/repositories/player_repository.h"

#include <QScopeGuard>

namespace {

QList<qint64> idsOf(const QList<PlaylistTrackSummary> &tracks) {
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const PlaylistTrackSummary &track : tracks) {
        ids << track.id;
    }
    return ids;
}

// `tracks` in the order of `ids`; tracks the order does not name keep their place at the end.
QList<PlaylistTrackSummary> inOrder(const QList<PlaylistTrackSummary> &tracks, const QList<qint64> &ids) {
    QList<PlaylistTrackSummary> ordered;
    QList<PlaylistTrackSummary> rest = tracks;
    for (const qint64 id : ids) {
        const auto found = std::find_if(rest.begin(), rest.end(), [id](const auto &t) { return t.id == id; });
        if (found != rest.end()) {
            ordered << *found;
            rest.erase(found);
        }
    }
    return ordered + rest;
}

QString labelled(const char *labelId, const QString &value) {
    return qtTrId(labelId) + QStringLiteral(": ") + value;
}

} // namespace

// Dragging row 0 to reported index 3 gives 2, because taking the row out shifts the later rows up
// by one. A move up, such as 3 to 1, needs no correction. Reported indexes 2 and 3 for row 2 both
// give 2, which moveTrack() treats as no move.
int reorderTarget(int oldIndex, int newIndex) {
    return oldIndex < newIndex ? newIndex - 1 : newIndex;
}

PlaylistBrowseState::PlaylistBrowseState(qint64 playlistId, Context context, QObject *parent)
    : QObject(parent)
    , _playlistId(playlistId)
    , _context(std::move(context)) {}

PlaylistBrowseState::~PlaylistBrowseState() {
    dispose();
}

void PlaylistBrowseState::start() {
    if (_started || _disposed) {
        return;
    }
    // Set before _load() is called, since that returns at once unless _isShown() holds.
    _started = true;
    startDetached(_load(), lcOrvanta(), QStringLiteral("playlist page"));
}

void PlaylistBrowseState::dispose() {
    if (_disposed) {
        return;
    }
    // Set before the sheets close, so that a handler of their signals already finds the page not
    // shown.
    _disposed = true;
    closeEdit();
    closeAddMusic();
}

void PlaylistBrowseState::setRestrictManage(bool restrictManage) {
    if (restrictManage == _context.restrictManage) {
        return;
    }
    // The new value is stored before the sheets close, so whoever reacts to sheetsChanged()
    // already reads the right readOnly().
    _context.restrictManage = restrictManage;
    if (restrictManage) {
        closeEdit();
        closeAddMusic();
    }
    emit changed();
}

// Needed after each edit of `_playlist`: the row model holds the tracks it was given, and changing
// the payload alone would leave the rows as they were. Before the first successful load the model
// gets an empty list.
void PlaylistBrowseState::_rebuild() {
    _tracks.setTracks(_playlist ? _playlist->tracks : QList<PlaylistTrackSummary>());
    emit changed();
}

// ---- what the view reads ----

QString PlaylistBrowseState::name() const {
    return _playlist ? _playlist->name : QString();
}

QString PlaylistBrowseState::coverUrl() const {
    return _playlist ? _playlist->defaultCoverUrl.value_or(QString()) : QString();
}

QString PlaylistBrowseState::sortLine() const {
    return _playlist
               ? labelled("controllerPlaylistSortLabel", QString::number(_playlist->sortIndex.value_or(0)))
               : QString();
}

QString PlaylistBrowseState::autoplayLine() const {
    if (!_playlist) {
        return {};
    }
    return labelled("controllerPlaylistUseAuto",
                    _playlist->useInAutoPlayback ? QStringLiteral("✓") : QStringLiteral("—"));
}

QString PlaylistBrowseState::scheduleLine() const {
    // A missing time range is read as an empty one here, which is why it can be dereferenced
    // below.
    if (!_playlist || !_playlist->useInAutoPlayback ||
        _playlist->scheduledTimeRange.value_or(QString()).isEmpty()) {
        return {};
    }
    return labelled("controllerPlaylistSchedule", *_playlist->scheduledTimeRange);
}

QString PlaylistBrowseState::description() const {
    const QString text = _playlist ? _playlist->description.value_or(QString()) : QString();
    // Trimming serves the blank test alone; a text with content is returned with its own spacing.
    return text.trimmed().isEmpty() ? QString() : text;
}

bool PlaylistBrowseState::reorderable() const {
    return !readOnly() && _playlist && _playlist->tracks.size() >= 2;
}

// ---- loading ----

QCoro::Task<void> PlaylistBrowseState::_load() {
    // The page can be deleted while the request runs. The pointer lives in the coroutine's frame
    // and is tested first after each wait, before a member is read.
    QPointer guard(this);
    if (!_isShown()) {
        co_return;
    }
    _loading = true;
    _error.reset();
    emit changed();
    try {
        PlaylistPayload playlist = co_await _context.repository->fetchPlaylistTracks(_playlistId);
        if (!guard || !_isShown()) {
            co_return;
        }
        // Read before the payload is moved away on the next line. This is the order a failed
        // reorder falls back to until the server accepts a newer one.
        _serverOrder = idsOf(playlist.tracks);
        _playlist = std::move(playlist);
        _loading = false;
    } catch (const ApiException &error) {
        if (!guard || !_isShown()) {
            co_return;
        }
        _loading = false;
        _error = humanizeApiError(error);
    } catch (const std::exception &error) {
        if (!guard || !_isShown()) {
            co_return;
        }
        _loading = false;
        _error = QString::fromUtf8(error.what());
    }
    // Reached after a success and after a failure, so the end of loading, the error and the rows
    // are announced together.
    _rebuild();
}

QCoro::Task<void> PlaylistBrowseState::_reloadAfterChange() {
    QPointer guard(this);
    co_await _load();
    // Tests that the page exists, not that it is shown: the server's data has changed, so the
    // controller reloads its init even when the page was left meanwhile or its own reload failed.
    if (guard && _context.reloadInit) {
        co_await _context.reloadInit();
    }
}

void PlaylistBrowseState::_showApiError(const std::exception &error) {
    const auto *api = dynamic_cast<const ApiException *>(&error);
    emit message(api ? humanizeApiError(*api) : QString::fromUtf8(error.what()));
}

// ---- the rows ----

void PlaylistBrowseState::back() {
    if (_isShown() && _context.close) {
        _context.close();
    }
}

void PlaylistBrowseState::playOnce(int row) {
    // A row outside the model yields no track, and a track that is not ready is ignored. Read-only
    // is not tested, as playing once stays allowed there.
    if (const PlaylistTrackSummary *track = _tracks.track(row); track && track->isReady) {
        _playTrackOnce(track->id);
    }
}

void PlaylistBrowseState::_playTrackOnce(qint64 trackId) {
    if (_isShown() && _context.playTrackOnce) {
        _context.playTrackOnce(trackId);
    }
}

// The member pointer lets one loop serve both the favourite and the disabled flag. The track is
// looked up by id because its row may have changed while a request ran, and a reload may have
// dropped it.
bool PlaylistBrowseState::_setTrackFlag(qint64 trackId, bool PlaylistTrackSummary::*flag, bool value) {
    if (!_playlist) {
        return false;
    }
    for (PlaylistTrackSummary &track : _playlist->tracks) {
        if (track.id == trackId) {
            track.*flag = value;
            _rebuild();
            return true;
        }
    }
    return false;
}

void PlaylistBrowseState::toggleFavorite(int row) {
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (!_isShown() || readOnly() || !track) {
        return;
    }
    // The id and the new value are copied out first: _setTrackFlag() refills the model, after
    // which `track` may no longer point to a valid row.
    const qint64 id = track->id;
    const bool favorite = !track->isFavorite;
    if (_setTrackFlag(id, &PlaylistTrackSummary::isFavorite, favorite)) {
        startDetached(_toggleFavorite(id, favorite), lcOrvanta(), QStringLiteral("favourite"));
    }
}

QCoro::Task<void> PlaylistBrowseState::_toggleFavorite(qint64 trackId, bool favorite) {
    QPointer guard(this);
    try {
        co_await _context.repository->setTrackFavorite(trackId, favorite);
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            _setTrackFlag(trackId, &PlaylistTrackSummary::isFavorite, !favorite);
            _showApiError(error);
        }
    }
}

void PlaylistBrowseState::toggleEnabled(int row) {
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (!_isShown() || readOnly() || !track) {
        return;
    }
    const qint64 id = track->id;
    // The flag stored is the negative one, so enabling a track means writing false. The same value
    // later picks between the disable and the enable request.
    const bool disabled = !track->isDisabled;
    if (_setTrackFlag(id, &PlaylistTrackSummary::isDisabled, disabled)) {
        startDetached(_toggleEnabled(id, disabled), lcOrvanta(), QStringLiteral("enable track"));
    }
}

QCoro::Task<void> PlaylistBrowseState::_toggleEnabled(qint64 trackId, bool disabled) {
    QPointer guard(this);
    try {
        if (disabled) {
            co_await _context.repository->disablePlaylistTrack(_playlistId, trackId);
        } else {
            co_await _context.repository->enablePlaylistTrack(_playlistId, trackId);
        }
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            _setTrackFlag(trackId, &PlaylistTrackSummary::isDisabled, !disabled);
            _showApiError(error);
        }
    }
}

// Shows the new order at once and leaves the sending to _sendOrders(). With tracks A, B, C, D, a
// drag from 0 to reported index 3 has target 2: taking A out leaves B, C, D, and inserting at 2
// gives B, C, A, D.
void PlaylistBrowseState::moveTrack(int oldIndex, int newIndex) {
    if (!_isShown() || !reorderable()) {
        return;
    }
    QList<PlaylistTrackSummary> tracks = _playlist->tracks;
    const int target = reorderTarget(oldIndex, newIndex);
    // The target is an index in the list after removal, so its largest value is size - 1. A drop
    // below the last of four rows reports 4, which becomes 3.
    if (oldIndex < 0 || oldIndex >= tracks.size() || target < 0 || target >= tracks.size() ||
        target == oldIndex) {
        return;
    }
    tracks.insert(target, tracks.takeAt(oldIndex));
    _playlist->tracks = tracks;
    ++_moves;
    // Overwrites an order still waiting, so several quick moves during one request lead to a
    // single further request with the final order.
    _waitingOrder = idsOf(tracks);
    _rebuild();
    // A running loop picks up the waiting order itself; a second one would let two orders reach
    // the server at the same time.
    if (!_sendingOrders) {
        startDetached(_sendOrders(), lcOrvanta(), QStringLiteral("reorder"));
    }
}

QCoro::Task<void> PlaylistBrowseState::_sendOrders() {
    QPointer guard(this);
    _sendingOrders = true;
    while (guard && _isShown() && _waitingOrder) {
        // Emptied before the wait, so that an order found here afterwards comes from a move made
        // during the request.
        const QList<qint64> order = *std::exchange(_waitingOrder, std::nullopt);
        // If this still equals `_moves` after a failure, the rows show the refused order and may
        // be put back. If it was 5 and is now 6, the user has moved on, and the newer order stays
        // and is sent next.
        const quint64 moves = _moves;
        try {
            co_await _context.repository->reorderPlaylistTracks(_playlistId, order);
            if (guard) {
                _serverOrder = order;
            }
        } catch (const ApiException &error) {
            if (!guard || !_isShown()) {
                co_return;
            }
            if (moves == _moves && _playlist) {
                // Reorders the current tracks instead of restoring an old copy, so favourite and
                // enable changes made meanwhile are kept.
                _playlist->tracks = inOrder(_playlist->tracks, _serverOrder);
                _rebuild();
            }
            _showApiError(error);
        }
    }
    if (guard) {
        _sendingOrders = false;
    }
}

// ---- details, removing and adding ----

void PlaylistBrowseState::openPreview(int row) {
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (!_isShown() || !track || !_context.openPreview) {
        return;
    }
    QPointer guard(this);
    const qint64 id = track->id;
    TrackPreviewActions actions;
    // The callbacks hold the id and a guarded pointer, not the row, because the preview can
    // outlive both this row and the page.
    actions.playOnce = [guard, id] {
        if (guard) {
            guard->_playTrackOnce(id);
        }
    };
    if (!readOnly()) {
        actions.remove = [guard, id] {
            if (guard && guard->_isShown()) {
                startDetached(guard->_detach(id), lcOrvanta(), QStringLiteral("remove track"));
            }
        };
    }
    _context.openPreview(*track, _playlist ? _playlist->defaultCoverUrl : std::nullopt, std::move(actions));
}

QCoro::Task<void> PlaylistBrowseState::_detach(qint64 trackId) {
    QPointer guard(this);
    // A preview opened before the page became read-only keeps its button.
    if (readOnly()) {
        co_return;
    }
    try {
        co_await _context.repository->controllerDetachTrack(_playlistId, trackId);
        if (!guard) {
            co_return;
        }
        // The preview closes after the reload, when the rows no longer need it. A refused removal
        // skips both and leaves the preview open.
        co_await _reloadAfterChange();
        if (guard && _isShown() && _context.closePreview) {
            _context.closePreview();
        }
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            _showApiError(error);
        }
    }
}

void PlaylistBrowseState::openAddMusic() {
    if (!_isShown() || readOnly() || _addMusic) {
        return;
    }
    QPointer guard(this);
    _addMusic = new AddMusicState(
        [guard, repository = _context.repository, id = _playlistId](QString query) {
            return repository->controllerSearchTracks(id, std::move(query));
        },
        [guard](const PlaylistTrackSummary &track) {
            if (!guard || !guard->_isShown() || !guard->_context.openPreview) {
                return;
            }
            const qint64 id = track.id;
            TrackPreviewActions actions;
            actions.playOnce = [guard, id] {
                if (guard) {
                    guard->_playTrackOnce(id);
                }
            };
            actions.add = [guard, id] {
                if (guard && guard->_isShown()) {
                    startDetached(guard->_attach(id), lcOrvanta(), QStringLiteral("add track"));
                }
            };
            guard->_context.openPreview(track,
                                        guard->_playlist ? guard->_playlist->defaultCoverUrl : std::nullopt,
                                        std::move(actions));
        },
        this);
    emit sheetsChanged();
}

void PlaylistBrowseState::closeAddMusic() {
    // The member is cleared before anything else, so a repeated close does nothing and handlers of
    // sheetsChanged() read null. deleteLater() leaves the object alive for calls still running on
    // it.
    if (AddMusicState *sheet = std::exchange(_addMusic, nullptr)) {
        sheet->close();
        sheet->deleteLater();
        emit sheetsChanged();
    }
}

QCoro::Task<void> PlaylistBrowseState::_attach(qint64 trackId) {
    QPointer guard(this);
    // Remembers the sheet this add began from. A page turned read-only has closed its sheet, so an
    // add from a preview still open ends at the next check, as does a second press while one add
    // runs.
    QPointer<AddMusicState> sheet = _addMusic.data();
    if (!sheet || sheet->adding()) {
        co_return;
    }
    sheet->setAdding(true);
    // Every way out ends the add, a failure of another kind than HTTP too.
    const auto ended = qScopeGuard([sheet] {
        if (sheet) {
            sheet->setAdding(false);
        }
    });
    try {
        co_await _context.repository->controllerAttachTrack(_playlistId, trackId);
        if (!guard) {
            co_return;
        }
        co_await _reloadAfterChange();
        // The user may have closed that sheet and opened another during the wait; the comparison
        // keeps the new one open.
        if (guard && sheet && sheet == _addMusic) {
            closeAddMusic();
        }
    } catch (const ApiException &error) {
        if (guard && _isShown()) {
            _showApiError(error);
        }
    }
}

// ---- editing ----

void PlaylistBrowseState::openEdit() {
    if (!_isShown() || readOnly() || !_playlist || _editForm) {
        return;
    }
    QPointer guard(this);
    PlaylistFormState::Actions actions;
    actions.save = [repository = _context.repository, id = _playlistId](PlaylistForm form) {
        return repository->controllerUpdatePlaylist(id, std::move(form));
    };
    // The form has asked to close before this runs, so closeEdit() has already cleared `_editForm`
    // when the reload starts.
    actions.afterSave = [guard](const PlaylistPayload &) {
        if (guard && guard->_isShown()) {
            startDetached(guard->_reloadAfterChange(), lcOrvanta(), QStringLiteral("playlist saved"));
        }
    };
    actions.remove = [repository = _context.repository, id = _playlistId] {
        return repository->controllerDeletePlaylist(id);
    };
    // Back to the main list, which reloads the venue's playlists itself.
    actions.afterRemove = [guard] {
        if (guard && guard->_isShown()) {
            guard->back();
        }
    };
    _editForm = new PlaylistFormState(*_playlist, std::move(actions), this);
    connect(_editForm, &PlaylistFormState::message, this, &PlaylistBrowseState::message);
    // The form emits this from inside its own save or delete coroutine, which continues
    // afterwards. That is why closeEdit() uses deleteLater() and not delete.
    connect(_editForm, &PlaylistFormState::closeRequested, this, &PlaylistBrowseState::closeEdit);
    emit sheetsChanged();
}

void PlaylistBrowseState::closeEdit() {
    if (PlaylistFormState *sheet = std::exchange(_editForm, nullptr)) {
        sheet->close();
        sheet->deleteLater();
        emit sheetsChanged();
    }
}
