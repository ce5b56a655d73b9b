#include "track_list_model.h"

#include "track_meta_line.h"

int TrackListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant TrackListModel::data(const QModelIndex &index, int role) const {
    const PlaylistTrackSummary *row = track(index.row());
    if (!row) {
        return {};
    }
    switch (role) {
    case TrackIdRole:
        return row->id;
    case TitleRole:
        return row->title;
    case SubtitleRole:
        return controllerTrackMetaLine(*row);
    case DurationRole:
        return row->durationSeconds ? formatDuration(std::chrono::seconds(*row->durationSeconds)) : QString();
    case ReadyRole:
        return row->isReady;
    case FavoriteRole:
        return row->isFavorite;
    case DisabledRole:
        return row->isDisabled;
    case CurrentRole:
        return _currentTrackId == row->id;
    case PlayingRole:
        return _playing && _currentTrackId == row->id;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},   {TitleRole, "title"},     {SubtitleRole, "subtitle"},
            {DurationRole, "duration"}, {ReadyRole, "ready"},     {FavoriteRole, "favorite"},
            {DisabledRole, "disabled"}, {CurrentRole, "current"}, {PlayingRole, "playing"}};
}

void TrackListModel::setTracks(const QList<PlaylistTrackSummary> &tracks) {
    if (tracks == _tracks) {
        return;
    }
    const bool countChanges = tracks.size() != _tracks.size();
    beginResetModel();
    _tracks = tracks;
    endResetModel();
    if (countChanges) {
        emit countChanged();
    }
}

void TrackListModel::setCurrentTrackId(std::optional<qint64> trackId, bool playing) {
    if (trackId == _currentTrackId && playing == _playing) {
        return;
    }
    _currentTrackId = trackId;
    _playing = playing;
    if (!_tracks.isEmpty()) {
        emit dataChanged(index(0), index(count() - 1), {CurrentRole, PlayingRole});
    }
}

const PlaylistTrackSummary *TrackListModel::track(int row) const {
    return row >= 0 && row < count() ? &_tracks.at(row) : nullptr;
}
