// Reading an init payload with 5,000 playlist tracks into InitResponse, against parsing the
// same bytes with QJsonDocument alone (the floor).
#include "bench_common.h"
#include "domain/entities/init_response.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Builds a compact JSON payload in memory, then times two readings of the same bytes: parsing
// alone, and parsing followed by InitResponse::fromJson. Because the measured side parses as well,
// the ratio covers both steps, and the target of 3 leaves the conversion about twice the parsing
// time. The payload is built once, outside the timing, and the ratio decides the exit status.
QByteArray initPayload(int trackCount) {
    QJsonArray tracks;
    for (int i = 0; i < trackCount; ++i) {
        QJsonObject track;
        track.insert(QStringLiteral("id"), i + 1);
        track.insert(QStringLiteral("title"), QStringLiteral("Track number %1").arg(i + 1));
        track.insert(QStringLiteral("author"), QStringLiteral("Artist %1").arg(i % 97));
        // Durations run from 120 to 299 seconds and repeat every 180 tracks.
        track.insert(QStringLiteral("duration_seconds"), 120 + i % 180);
        track.insert(QStringLiteral("mood"), QStringLiteral("calm"));
        track.insert(QStringLiteral("mood_label"), QStringLiteral("Calm"));
        track.insert(QStringLiteral("genre"), QStringLiteral("jazz"));
        track.insert(QStringLiteral("genre_label"), QStringLiteral("Jazz"));
        track.insert(QStringLiteral("license_url"), QStringLiteral("https://example.test/licence/%1").arg(i));
        // The flags mix at different periods, so the reader meets both values of each: of 5,000
        // tracks, 100 are not ready, 125 are disabled and 715 are favorites. Index 0 is all three
        // at once.
        track.insert(QStringLiteral("is_ready"), i % 50 != 0);
        track.insert(QStringLiteral("is_disabled"), i % 40 == 0);
        track.insert(QStringLiteral("is_favorite"), i % 7 == 0);
        tracks.append(track);
    }
    QJsonObject playlist{{QStringLiteral("id"), 1},
                         {QStringLiteral("name"), QStringLiteral("Everything")},
                         {QStringLiteral("tracks"), tracks}};
    QJsonObject company{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Company")}};
    QJsonObject location{{QStringLiteral("id"), 1},
                         {QStringLiteral("name"), QStringLiteral("Venue")},
                         {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
                         {QStringLiteral("is_active"), true},
                         {QStringLiteral("company"), company}};
    QJsonObject root{
        {QStringLiteral("app_role"), QStringLiteral("player")},
        {QStringLiteral("location"), location},
        {QStringLiteral("config"), QJsonObject{{QStringLiteral("heartbeat_interval_seconds"), 30}}},
        {QStringLiteral("playlist"), playlist},
        {QStringLiteral("playlists"), QJsonArray{}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

int main() {
    const QByteArray bytes = initPayload(5000);
    // Volatile reads and writes must really happen, so the compiler cannot drop the results that
    // feed them.
    volatile qsizetype sink = 0;
    const PairTiming timing = fastestOfAlternating(
        41, [&] { sink = sink + QJsonDocument::fromJson(bytes).object().size(); },
        [&] {
            // The playlist is dereferenced without a check, which relies on the payload above
            // carrying one.
            sink = sink +
                   InitResponse::fromJson(QJsonDocument::fromJson(bytes).object()).playlist->tracks.size();
        });
    return reportRatio("init payload, 5000 tracks -> InitResponse", timing.measuredMicros, timing.floorMicros,
                       "us", 3.0)
               ? 0
               : 1;
}
