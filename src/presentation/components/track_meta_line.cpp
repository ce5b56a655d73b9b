#include "track_meta_line.h"

#include <QStringList>

QString trimmedText(const std::optional<QString> &text) {
    return text.value_or(QString()).trimmed();
}

QString labelOrValue(const std::optional<QString> &label, const std::optional<QString> &value) {
    const QString preferred = trimmedText(label);
    return preferred.isEmpty() ? trimmedText(value) : preferred;
}

QString controllerTrackMetaLine(const PlaylistTrackSummary &track) {
    QStringList parts;
    for (const QString &part : {trimmedText(track.author), labelOrValue(track.genreLabel, track.genre),
                                labelOrValue(track.moodLabel, track.mood)}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}
