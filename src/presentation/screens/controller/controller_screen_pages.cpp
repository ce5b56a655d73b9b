// The pages and sheets the controller opens over its main view: a playlist's page, a track's
// preview, the new-playlist sheet and the settings page.
#include "controller_screen_state.h"

#include "core/app_debug.h"
#include "core/detached_task.h"
#include "domain/repositories/player_repository.h"
#include "playback/audio_player.h"

void ControllerScreenState::openBrowse(int playlistIndex) {
    // The index counts the rows of playlists(), which has no autoplay row, unlike the index
    // choosePlaylist() takes.
    const QVariantList rows = playlists();
    if (_isShown() && playlistIndex >= 0 && playlistIndex < rows.size()) {
        _openBrowse(rows.at(playlistIndex).toMap().value(QStringLiteral("id")).toLongLong());
    }
}

void ControllerScreenState::_openBrowse(qint64 playlistId) {
    _dropBrowse();
    // The page keeps these callbacks, so each checks the guard and does nothing once the
    // controller is destroyed.
    QPointer guard(this);
    PlaylistBrowseState::Context context;
    context.repository = _repository;
    context.restrictManage = restrictManage();
    // One play-once for both lists, so both send the same playlist to return to.
    context.playTrackOnce = [guard](qint64 trackId) {
        if (guard) {
            guard->_playTrackOnce(trackId);
        }
    };
    context.close = [guard] {
        if (guard) {
            guard->closeBrowse();
        }
    };
    context.reloadInit = [guard]() -> QCoro::Task<void> {
        if (guard) {
            co_await guard->_reloadInit();
        }
    };
    context.openPreview = [guard](const PlaylistTrackSummary &track, std::optional<QString> cover,
                                  TrackPreviewActions actions) {
        if (guard) {
            guard->_openPreview(track, std::move(cover), std::move(actions));
        }
    };
    context.closePreview = [guard] {
        if (guard) {
            guard->closePreview();
        }
    };
    _browse = new PlaylistBrowseState(playlistId, std::move(context), this);
    // Connected before start(), so a message sent while the page starts still reaches the view.
    connect(_browse, &PlaylistBrowseState::message, this, &ControllerScreenState::message);
    _browse->start();
    emit browseChanged();
}

void ControllerScreenState::_dropBrowse() {
    // The member is emptied first, so a nested call finds no page and the view reads none when
    // browseChanged arrives. The preview goes too, since it may have been opened from this page
    // with actions that belong to it.
    if (PlaylistBrowseState *page = std::exchange(_browse, nullptr)) {
        closePreview();
        page->dispose();
        // The page's own close callback can lead here: a QCoro task runs at once up to its first
        // wait. Deleting the page directly would destroy it while its code is still on the stack.
        page->deleteLater();
        emit browseChanged();
    }
}

void ControllerScreenState::closeBrowse() {
    if (_isShown() && _browse) {
        startDetached(_closeBrowseAndRefresh(), lcOrvanta(), QStringLiteral("closing the playlist"));
    }
}

// Drops the page without the reloads that closeBrowse() makes afterwards.
void ControllerScreenState::leaveBrowse() {
    if (_isShown()) {
        _dropBrowse();
    }
}

void ControllerScreenState::openPreview(int row) {
    const PlaylistTrackSummary *track = _tracks.track(row);
    if (!_isShown() || !track || !track->isReady) {
        return;
    }
    QPointer guard(this);
    TrackPreviewActions actions;
    // Captures the id and not the track pointer, because _rebuild() replaces the model's tracks
    // while the preview is open.
    actions.playOnce = [guard, trackId = track->id] {
        if (guard) {
            guard->_playTrackOnce(trackId);
        }
    };
    _openPreview(*track, _shownPlaylist ? _shownPlaylist->defaultCoverUrl : std::nullopt, std::move(actions));
}

void ControllerScreenState::_openPreview(const PlaylistTrackSummary &track,
                                         std::optional<QString> playlistCover, TrackPreviewActions actions) {
    if (!_isShown()) {
        return;
    }
    // One preview at a time: the old one is closed before its pointer is overwritten.
    closePreview();
    _preview = new TrackPreviewState(_repository, _makeAudioPlayer(), track, std::move(playlistCover),
                                     std::move(actions), this);
    connect(_preview, &TrackPreviewState::closeRequested, this, &ControllerScreenState::closePreview);
    _preview->start();
    emit previewChanged();
}

void ControllerScreenState::openNewPlaylist() {
    // A sheet already open stays as it is, with what was typed in it.
    if (!_isShown() || restrictManage() || _newPlaylistForm) {
        return;
    }
    QPointer guard(this);
    PlaylistFormState::Actions actions;
    actions.save = [repository = _repository](PlaylistForm form) {
        return repository->controllerCreatePlaylist(std::move(form));
    };
    actions.afterSave = [guard](const PlaylistPayload &created) {
        if (guard && guard->_isShown()) {
            startDetached(guard->_afterCreate(created.id), lcOrvanta(), QStringLiteral("playlist created"));
        }
    };
    _newPlaylistForm = new PlaylistFormState(std::move(actions), this);
    connect(_newPlaylistForm, &PlaylistFormState::message, this, &ControllerScreenState::message);
    connect(_newPlaylistForm, &PlaylistFormState::closeRequested, this,
            &ControllerScreenState::closeNewPlaylist);
    emit newPlaylistFormChanged();
}

QCoro::Task<void> ControllerScreenState::_afterCreate(std::optional<qint64> playlistId) {
    QPointer guard(this);
    // The init payload is loaded first, so the selector can list the new playlist before its page
    // opens. _reloadInit() swallows a failure, and the page then opens all the same; without an id
    // none opens.
    co_await _reloadInit();
    if (guard && _isShown() && playlistId) {
        _openBrowse(*playlistId);
    }
}

void ControllerScreenState::closeNewPlaylist() {
    if (PlaylistFormState *sheet = std::exchange(_newPlaylistForm, nullptr)) {
        sheet->close();
        sheet->deleteLater();
        emit newPlaylistFormChanged();
    }
}

void ControllerScreenState::openSettings() {
    if (_isShown() && !_settings) {
        startDetached(_openSettings(), lcOrvanta(), QStringLiteral("settings"));
    }
}

QCoro::Task<void> ControllerScreenState::_openSettings() {
    QPointer guard(this);
    // The user from the init payload at hand is enough; the server is asked only when there is
    // none.
    std::optional<CurrentUserPayload> user = _init ? _init->currentUser : std::nullopt;
    if (!user) {
        try {
            const InitResponse init = co_await _repository->init();
            if (!guard || !_isShown()) {
                co_return;
            }
            // The fresh payload replaces the one of the whole view, not just the user, hence the
            // rebuild.
            _takeInit(init);
            _rebuild();
            user = init.currentUser;
        } catch (const std::exception &error) {
            if (guard && _isShown()) {
                _showApiError(error);
            }
            co_return;
        }
    }
    if (!user) {
        emit message(qtTrId("controllerSettingsMissingProfile"));
        co_return;
    }
    // Checked again after the wait: _settings stays null while the request runs, so two calls of
    // openSettings() can both get this far, and the second must not replace the first one's page.
    if (_settings) {
        co_return;
    }
    _settings = new ControllerSettingsState(_repository, *user, this);
    _settings->start();
    emit settingsChanged();
}

void ControllerScreenState::closeSettings() {
    if (ControllerSettingsState *page = std::exchange(_settings, nullptr)) {
        page->dispose();
        page->deleteLater();
        emit settingsChanged();
    }
}

void ControllerScreenState::closePreview() {
    if (!_preview) {
        return;
    }
    TrackPreviewState *preview = _preview;
    // Emptied before close(), so a closeRequested raised meanwhile comes back here, finds no
    // preview and returns.
    _preview = nullptr;
    preview->close();
    preview->deleteLater();
    emit previewChanged();
}
