/*
 * Holds what the user enters for a playlist, checks it and runs the save or delete that the owner
 * supplied as callbacks. save() and deletePlaylist() refuse to start while either is running, then
 * hand over to a coroutine that sets the busy flag and clears it through a scope guard. On success
 * the sheet first asks to be closed and then calls the owner's follow-up; on an HTTP failure it
 * emits a message, unless it was closed, and keeps the input.
 */
#include "playlist_form_state.h"

#include "core/api_error_formatter.h"
#include "core/api_exception.h"
#include "core/detached_task.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

PlaylistForm playlistFormOf(const QString &name, const QString &sortText, bool useInAutoPlayback,
                            const std::optional<PlaylistForm::Cover> &cover) {
    PlaylistForm form;
    form.name = name.trimmed();
    form.useInAutoPlayback = useInAutoPlayback;
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString sort = sortText.trimmed();
    bool ok = false;
    const qint64 sortIndex = sort.toLongLong(&ok);
    // Both tests are needed. "2.5" is no whole number, while a string of twenty nines matches the
    // pattern but overflows qint64, so `ok` is false. In both cases the sort index stays unset;
    // "+7" gives 7.
    if (ok && wholeNumber.match(sort).hasMatch()) {
        form.sortIndex = sortIndex;
    }
    if (cover && !cover->bytes.isEmpty() && !cover->fileName.isEmpty()) {
        form.cover = cover;
    }
    return form;
}

PlaylistFormState::PlaylistFormState(Actions actions, QObject *parent)
    : QObject(parent)
    , _actions(std::move(actions)) {}

PlaylistFormState::PlaylistFormState(const PlaylistPayload &playlist, Actions actions, QObject *parent)
    : QObject(parent)
    , _actions(std::move(actions))
    , _nameText(playlist.name)
    , _sortText(QString::number(playlist.sortIndex.value_or(0)))
    , _useInAutoPlayback(playlist.useInAutoPlayback)
    , _currentCoverUrl(playlist.defaultCoverUrl.value_or(QString()).trimmed()) {}

// Like the other setters, it signals only a real change, so a text field bound both ways does not
// trigger itself again.
void PlaylistFormState::setNameText(const QString &text) {
    if (text != _nameText) {
        _nameText = text;
        emit changed();
    }
}

void PlaylistFormState::setSortText(const QString &text) {
    if (text != _sortText) {
        _sortText = text;
        emit changed();
    }
}

void PlaylistFormState::setUseInAutoPlayback(bool on) {
    if (on != _useInAutoPlayback) {
        _useInAutoPlayback = on;
        emit changed();
    }
}

QString PlaylistFormState::nameError() const {
    // The flag is set by a refused save and stays set, so the error goes away as soon as a name is
    // typed and returns if the name is blanked again.
    return _showValidation && _nameText.trimmed().isEmpty() ? qtTrId("controllerValidationRequired")
                                                            : QString();
}

QString PlaylistFormState::coverThumbnail() const {
    return _cover ? _coverFile.toString() : _currentCoverUrl;
}

void PlaylistFormState::pickCover(const QUrl &file) {
    QFile image(file.toLocalFile());
    // A URL that is not a local file gives an empty path and fails here too. The return comes
    // before any assignment, so a cover picked earlier stays.
    if (!image.open(QIODevice::ReadOnly)) {
        emit message(image.errorString());
        return;
    }
    // The bytes are read now, so later changes to the file do not affect what is sent.
    // `_coverFile` is set along with the cover because coverThumbnail() shows it whenever a cover
    // is held.
    _cover = PlaylistForm::Cover{image.readAll(), QFileInfo(image).fileName()};
    _coverFile = file;
    emit changed();
}

void PlaylistFormState::save() {
    if (_saving || _deleting) {
        return;
    }
    if (_nameText.trimmed().isEmpty()) {
        _showValidation = true;
        emit changed();
        return;
    }
    startDetached(_save(), lcOrvanta(), QStringLiteral("saving the playlist"));
}

QCoro::Task<void> PlaylistFormState::_save() {
    QPointer guard(this);
    _saving = true;
    emit changed();
    // Every way out ends the save, a failure of another kind than HTTP too.
    const auto ended = qScopeGuard([guard] {
        if (guard) {
            guard->_saving = false;
            emit guard->changed();
        }
    });
    // The form is put together before the wait, so typing during the request does not change what
    // is being saved.
    const PlaylistForm form = playlistFormOf(_nameText, _sortText, _useInAutoPlayback, _cover);
    // The follow-up belongs to the owner and runs even when the sheet was closed meanwhile.
    const std::function<void(const PlaylistPayload &)> afterSave = _actions.afterSave;
    try {
        const PlaylistPayload saved = co_await _actions.save(form);
        // Closing comes before the follow-up, so the owner no longer shows this sheet when it
        // starts to reload. The sheet may also be gone by now, in which case the follow-up still
        // runs from its local copy.
        if (guard) {
            emit closeRequested();
        }
        if (afterSave) {
            afterSave(saved);
        }
    } catch (const ApiException &error) {
        if (guard && !_closed) {
            emit message(humanizeApiError(error));
        }
    }
}

void PlaylistFormState::deletePlaylist() {
    // isEdit() is true exactly when a remove callback was given, so _delete() can call it without
    // testing it.
    if (isEdit() && !_saving && !_deleting) {
        startDetached(_delete(), lcOrvanta(), QStringLiteral("deleting the playlist"));
    }
}

QCoro::Task<void> PlaylistFormState::_delete() {
    QPointer guard(this);
    _deleting = true;
    emit changed();
    const auto ended = qScopeGuard([guard] {
        if (guard) {
            guard->_deleting = false;
            emit guard->changed();
        }
    });
    // Copied into the coroutine's frame before the wait, since `_actions` goes away with the
    // sheet.
    const std::function<void()> afterRemove = _actions.afterRemove;
    try {
        co_await _actions.remove();
        if (guard) {
            emit closeRequested();
        }
        if (afterRemove) {
            afterRemove();
        }
    } catch (const ApiException &error) {
        if (guard && !_closed) {
            emit message(humanizeApiError(error));
        }
    }
}
