#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What the controller sends to create or change a playlist (a multipart form on the wire).
struct PlaylistForm {
    struct Cover {
        QByteArray bytes;
        QString fileName;
    };

    // Trimmed by the sender; never empty.
    QString name;
    bool useInAutoPlayback = false;
    std::optional<qint64> sortIndex;
    std::optional<Cover> cover;
};
