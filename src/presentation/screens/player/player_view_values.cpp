/*
 * Turns playlist, track and layout records into the texts, sizes and addresses the player screen
 * shows. The functions share no state, and absent or unusable input yields a fallback text, no
 * address or no row.
 */
#include "player_view_values.h"

#include "track_meta_line.h"

#include <QVariantMap>

#include <algorithm>

QString drawerPlaylistRowTitle(const PlaylistOption &entry) {
    return entry.isAuto ? qtTrId("playbackAutoTitle") : entry.name;
}

QString playbackBarTitle(const std::optional<PlaylistPayload> &playlist) {
    if (!playlist) {
        return qtTrId("nowPlayingTitle");
    }
    if (playlist->mode == QLatin1String("auto") || !playlist->id) {
        return qtTrId("playbackAutoTitle");
    }
    return playlist->name;
}

// A width of 300 gives 300 - 124 = 176; from 404 up the side stays at 280, and from 224 down it
// stays at 100.
double coverSideForWidth(double availableWidth) {
    // The rail beside the cover, its gap and the margins take 124 px.
    return std::clamp(availableWidth - 20 - 88 - 16, 100.0, 280.0);
}

std::optional<QUrl> launchableLicenseUrl(const QString &address) {
    // Strict parsing takes the address as written, so surrounding spaces are cut first. Text such
    // as "site/licence" still parses, as a relative path, and only the empty host rules it out.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

QVariantList trackInfoRows(const PlaylistTrackSummary &track) {
    QVariantList rows;
    // Drops empty values, so the sheet has no label without a text beside it.
    const auto add = [&rows](const QString &label, const QString &value) {
        if (!value.isEmpty()) {
            rows.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
        }
    };
    add(QStringLiteral("Автор"), trimmedText(track.author));
    if (track.durationSeconds) {
        add(QStringLiteral("Длительность"), formatDuration(std::chrono::seconds(*track.durationSeconds)));
    }
    add(QStringLiteral("Жанр"), labelOrValue(track.genreLabel, track.genre));
    add(QStringLiteral("Настроение"), labelOrValue(track.moodLabel, track.mood));
    return rows;
}
