#include "track_meta_line.h"

#include <QStringList>

namespace {

QString trimmed(const std::optional<QString> &text) {
    return text.value_or(QString()).trimmed();
}

QString labelOr(const std::optional<QString> &label, const std::optional<QString> &value) {
    const QString preferred = trimmed(label);
    return preferred.isEmpty() ? trimmed(value) : preferred;
}

} // namespace

QString controllerTrackMetaLine(const PlaylistTrackSummary &track) {
    QStringList parts;
    for (const QString &part : {trimmed(track.author), labelOr(track.genreLabel, track.genre),
                                labelOr(track.moodLabel, track.mood)}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}
