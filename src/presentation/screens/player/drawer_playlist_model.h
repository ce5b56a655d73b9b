#pragma once

#include "domain/entities/init_response.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The playlists of the player's drawer (drawerPlaylistsForInit).
class DrawerPlaylistModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the player screen")

public:
    enum Role {
        TitleRole = Qt::UserRole + 1,
        AutoRole,
        SelectedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the entries unless they are the same.
    void setEntries(const QList<PlaylistOption> &entries);
    // The titles again, in the language now installed.
    void retranslate();
    std::optional<PlaylistOption> entry(int row) const;

private:
    QList<PlaylistOption> _entries;
};
