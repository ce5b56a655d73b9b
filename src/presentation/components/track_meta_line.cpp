/*
 * Builds the short texts shown for a track, treating a missing text and a blank one alike.
 */
#include "track_meta_line.h"

#include <QStringList>

QString trimmedText(const std::optional<QString> &text) {
    return text.value_or(QString()).trimmed();
}

QString labelOrValue(const std::optional<QString> &label, const std::optional<QString> &value) {
    const QString preferred = trimmedText(label);
    // A label of spaces only counts as missing, so the raw value is used.
    return preferred.isEmpty() ? trimmedText(value) : preferred;
}

QString controllerTrackMetaLine(const PlaylistTrackSummary &track) {
    QStringList parts;
    for (const QString &part : {trimmedText(track.author), labelOrValue(track.genreLabel, track.genre),
                                labelOrValue(track.moodLabel, track.mood)}) {
        // Skipping empty parts avoids doubled separators: an author and a mood without a genre
        // give "author · mood".
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString formatDuration(std::chrono::milliseconds duration) {
    if (duration.count() < 0) {
        return QStringLiteral("0:00");
    }
    // Fractions of a second are cut off, not rounded: 59,999 ms is "0:59".
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
