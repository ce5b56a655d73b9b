/*
 * Presents a flat list of playlist options to QML through three named roles. setEntries() swaps
 * the whole list under a model reset, while retranslate() has the titles read again without one.
 */
#include "drawer_playlist_model.h"

#include "player_view_values.h"

int DrawerPlaylistModel::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row of this list, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(_entries.size());
}

QVariant DrawerPlaylistModel::data(const QModelIndex &index, int role) const {
    // entry() checks the range, so an invalid index, whose row is -1, yields an empty value.
    const std::optional<PlaylistOption> row = entry(index.row());
    if (!row) {
        return {};
    }
    switch (role) {
    case TitleRole:
        return drawerPlaylistRowTitle(*row);
    case AutoRole:
        return row->isAuto;
    case SelectedRole:
        return row->selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> DrawerPlaylistModel::roleNames() const {
    return {{TitleRole, "title"}, {AutoRole, "isAuto"}, {SelectedRole, "selected"}};
}

void DrawerPlaylistModel::setEntries(const QList<PlaylistOption> &entries) {
    if (entries == _entries) {
        return;
    }
    beginResetModel();
    _entries = entries;
    endResetModel();
}

void DrawerPlaylistModel::retranslate() {
    // An empty list has no first or last index to report.
    if (!_entries.isEmpty()) {
        emit dataChanged(index(0), index(static_cast<int>(_entries.size()) - 1), {TitleRole});
    }
}

std::optional<PlaylistOption> DrawerPlaylistModel::entry(int row) const {
    if (row < 0 || row >= _entries.size()) {
        return std::nullopt;
    }
    return _entries.at(row);
}
