/*
 * Keeps a copy of a playlist's rows and tells the view as little as possible when they change.
 * setTracks() tries the cheapest update first: nothing, changed rows, one moved row, and only then
 * a full reset. The current track is held by id and not by row, so it stays marked when rows move.
 */
#include "track_list_model.h"

#include "track_meta_line.h"

#include <algorithm>

int TrackListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant TrackListModel::data(const QModelIndex &index, int role) const {
    // An invalid index has row -1, for which track() returns null.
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

namespace {

bool sameIdsInOrder(const QList<PlaylistTrackSummary> &a, const QList<PlaylistTrackSummary> &b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const auto &x, const auto &y) { return x.id == y.id; });
}

} // namespace

void TrackListModel::setTracks(const QList<PlaylistTrackSummary> &tracks) {
    if (tracks == _tracks) {
        return;
    }
    // The same rows with a flag changed, or one row moved, are changed in place: the view keeps
    // its delegates and its scroll position.
    if (sameIdsInOrder(tracks, _tracks)) {
        for (int row = 0; row < count(); ++row) {
            if (!(tracks.at(row) == _tracks.at(row))) {
                _tracks[row] = tracks.at(row);
                // No roles are named, so the view reads all of the row's roles again.
                emit dataChanged(index(row), index(row));
            }
        }
        return;
    }
    if (_moveOneRow(tracks)) {
        return;
    }
    // Compared before the rows are replaced; afterwards both sizes would be equal.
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
        // The mark leaves one row and appears on another, so the whole range is announced, limited
        // to the two roles concerned.
        emit dataChanged(index(0), index(count() - 1), {CurrentRole, PlayingRole});
    }
}

// The pointer leads into the model's own list: use it before the rows change again.
const PlaylistTrackSummary *TrackListModel::track(int row) const {
    return row >= 0 && row < count() ? &_tracks.at(row) : nullptr;
}

bool TrackListModel::_moveOneRow(const QList<PlaylistTrackSummary> &tracks) {
    if (tracks.size() != _tracks.size()) {
        return false;
    }
    // Narrows the change to the span between the first and the last differing row. From A B C D to
    // A C D B, `first` is 1 and `last` is 3.
    int first = 0;
    while (first < count() && tracks.at(first).id == _tracks.at(first).id) {
        ++first;
    }
    int last = count() - 1;
    while (last > first && tracks.at(last).id == _tracks.at(last).id) {
        --last;
    }
    // A single differing row was replaced by another track, not moved.
    if (first >= last) {
        return false;
    }
    // Down: the row at `first` now stands at `last`; up: the row at `last` now stands at `first`.
    QList<PlaylistTrackSummary> moved = _tracks;
    moved.move(first, last);
    if (sameIdsInOrder(moved, tracks)) {
        // Qt counts the destination in rows before the move, so a row going down to 3 is announced
        // as placed before row 4.
        beginMoveRows(QModelIndex(), first, first, QModelIndex(), last + 1);
    } else {
        moved = _tracks;
        moved.move(last, first);
        if (!sameIdsInOrder(moved, tracks)) {
            return false;
        }
        beginMoveRows(QModelIndex(), last, last, QModelIndex(), first);
    }
    _tracks = tracks;
    endMoveRows();
    return true;
}
