#pragma once

#include "domain/entities/playlist_form.h"
#include "domain/entities/playlist_payload.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The form of a new or an edited playlist. `sortText` becomes `sort_index` only when it is a
// whole number; a cover is sent only when one was picked (with bytes and a file name).
PlaylistForm playlistFormOf(const QString &name, const QString &sortText, bool useInAutoPlayback,
                            const std::optional<PlaylistForm::Cover> &cover);

// The sheet of a new playlist or of one being edited (which can also be deleted). One save or
// delete runs at a time, so one press makes one playlist. After a success the sheet asks to be
// closed and the owner's follow-up runs; after a failure it stays with everything entered.
class PlaylistFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the controller screen")
    Q_PROPERTY(bool isEdit READ isEdit CONSTANT)
    Q_PROPERTY(QString nameText READ nameText WRITE setNameText NOTIFY changed)
    Q_PROPERTY(QString sortText READ sortText WRITE setSortText NOTIFY changed)
    Q_PROPERTY(bool useInAutoPlayback READ useInAutoPlayback WRITE setUseInAutoPlayback NOTIFY changed)
    // "Required" once a save was refused for a blank name, while it stays blank.
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    // The thumbnail: the picked image, else the playlist's cover; empty for the icon.
    Q_PROPERTY(QString coverThumbnail READ coverThumbnail NOTIFY changed)
    Q_PROPERTY(QString pickedFileName READ pickedFileName NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)

public:
    struct Actions {
        // Creates or updates the playlist.
        std::function<QCoro::Task<PlaylistPayload>(PlaylistForm)> save;
        // Run once the sheet has asked to close, with the server's playlist.
        std::function<void(const PlaylistPayload &)> afterSave;
        // Editing only: deletes the playlist, then the follow-up runs.
        std::function<QCoro::Task<void>()> remove;
        std::function<void()> afterRemove;
    };

    // A new playlist: empty name and sort text, autoplay on.
    explicit PlaylistFormState(Actions actions, QObject *parent = nullptr);
    // Editing `playlist`: its values, the sort text 0 when it has none.
    PlaylistFormState(const PlaylistPayload &playlist, Actions actions, QObject *parent = nullptr);

    bool isEdit() const { return bool(_actions.remove); }
    QString nameText() const { return _nameText; }
    void setNameText(const QString &text);
    QString sortText() const { return _sortText; }
    void setSortText(const QString &text);
    bool useInAutoPlayback() const { return _useInAutoPlayback; }
    void setUseInAutoPlayback(bool on);
    QString nameError() const;
    QString coverThumbnail() const;
    QString pickedFileName() const { return _cover ? _cover->fileName : QString(); }
    bool saving() const { return _saving; }
    bool deleting() const { return _deleting; }

    // The image the file picker chose; a file that cannot be read is reported and not taken.
    Q_INVOKABLE void pickCover(const QUrl &file);
    Q_INVOKABLE void save();
    // The view has asked for confirmation before.
    Q_INVOKABLE void deletePlaylist();
    // The sheet is gone: answers that come later show nothing here.
    Q_INVOKABLE void close() { _closed = true; }

signals:
    void changed();
    void message(const QString &text);
    void closeRequested();

private:
    QCoro::Task<void> _save();
    QCoro::Task<void> _delete();

    Actions _actions;
    QString _nameText;
    QString _sortText;
    bool _useInAutoPlayback = true;
    QString _currentCoverUrl;
    std::optional<PlaylistForm::Cover> _cover;
    QUrl _coverFile;
    bool _showValidation = false;
    bool _saving = false;
    bool _deleting = false;
    bool _closed = false;
};
