#pragma once

#include "domain/entities/playlist_payload.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Track rows of a playlist, the current one marked (and whether it plays).
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a screen state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        // The meta line: author, genre, mood; may be empty.
        SubtitleRole,
        // "m:ss", empty without a duration.
        DurationRole,
        ReadyRole,
        FavoriteRole,
        // Disabled in its playlist.
        DisabledRole,
        CurrentRole,
        // Current and playing.
        PlayingRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(_tracks.size()); }

    // Replaces the rows unless they are the same; flags changed or one row moved are changed in
    // place, so the view keeps its position.
    void setTracks(const QList<PlaylistTrackSummary> &tracks);
    void setCurrentTrackId(std::optional<qint64> trackId, bool playing = false);
    const PlaylistTrackSummary *track(int row) const;

signals:
    void countChanged();

private:
    // True when `tracks` are the rows with one of them moved, which is then done as a move.
    bool _moveOneRow(const QList<PlaylistTrackSummary> &tracks);

    QList<PlaylistTrackSummary> _tracks;
    std::optional<qint64> _currentTrackId;
    bool _playing = false;
};
