// The controller's track search: each keystroke filters a playlist of 5,000 tracks (title,
// author, genre, mood and their labels) and rebuilds the shown rows. Floor: a plain loop doing
// the same case-insensitive substring test over the 5,000 titles alone, in the same run.

#include "bench_common.h"
#include "controller_screen_state.h"
#include "support/fake_auth_repository.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

namespace {

// Drives a ControllerScreenState built on in-memory fakes, so no network or audio takes part. Once
// the model shows the whole playlist, typeAll feeds the same growing query to a plain title scan
// and to setSearchText, and fastestOfAlternating keeps the quickest of 15 runs of each. Both times
// are divided by the number of keystrokes, and the ratio against the target of 3 decides the exit
// status.
constexpr int kTracks = 5000;
const QString kTyped = QStringLiteral("velvet ro");

// The indexes below are taken modulo 16, so this list must keep at least sixteen entries.
const QStringList kWords{"Velvet", "Harbour", "Copper", "Morning", "Linen", "Slow", "Window",  "Rocky",
                         "Amber",  "Quiet",   "Paper",  "Citrus",  "Late",  "Warm", "Lantern", "Rain"};

PlaylistPayload bigPlaylist() {
    PlaylistPayload playlist;
    playlist.id = 1;
    playlist.mode = QStringLiteral("manual");
    playlist.name = QStringLiteral("Everything");
    for (int i = 0; i < kTracks; ++i) {
        PlaylistTrackSummary track;
        track.id = i + 1;
        // The two indexes run through all 256 word pairs, and the number keeps titles unique.
        // Track index 112 gives words 0 and 7, "Velvet Rocky 112", which matches the full query;
        // this recurs every 256 tracks, 20 times in all.
        track.title = QStringLiteral("%1 %2 %3").arg(kWords[i % 16], kWords[(i / 16) % 16]).arg(i);
        // 7 shares no factor with 16, so the authors also use every word, but in another order
        // than the titles.
        track.author = QStringLiteral("The %1 Trio").arg(kWords[(i * 7) % 16]);
        track.genre = QStringLiteral("jazz");
        track.genreLabel = i % 3 ? QStringLiteral("Jazz") : QStringLiteral("Rock ballad");
        track.moodLabel = QStringLiteral("Calm");
        playlist.tracks.append(track);
    }
    return playlist;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const PlaylistPayload playlist = bigPlaylist();
    FakePlayerRepository repository;
    repository.initResponse.location.id = 1;
    repository.initResponse.playlist = playlist;
    // The same playlist is offered by id as well as in the init response, and the remote state
    // names it as the current one.
    repository.playlistsById.insert(1, playlist);
    repository.remoteState = QJsonObject{{"current_playlist_id", 1}, {"is_playing", true}};
    FakeAuthRepository auth;
    ControllerScreenState state(&auth, &repository, [] { return std::make_unique<FakeAudioPlayer>(); }, {});
    state.start();
    // Timing must wait for the full list, or the search would filter fewer rows than the floor
    // does.
    if (!QTest::qWaitFor([&] { return state.tracks()->count() == kTracks; }, 10000)) {
        std::fprintf(stderr, "the playlist did not load\n");
        return 1;
    }

    // Copied out beforehand, so the floor pays for the substring tests and not for walking the
    // track records.
    QStringList titles;
    for (const PlaylistTrackSummary &track : playlist.tracks) {
        titles.append(track.title);
    }
    int shown = 0;
    // One keystroke after another, then the field emptied.
    const auto typeAll = [&](auto &&keystroke) {
        for (int length = 1; length <= kTyped.size(); ++length) {
            keystroke(kTyped.left(length));
        }
        // An empty query matches everything, in the floor too, and leaves the full list for the
        // next run to start from.
        keystroke(QString());
    };
    // Nine prefixes of the typed text plus the final clearing make ten.
    const int keystrokes = static_cast<int>(kTyped.size()) + 1;
    const PairTiming timing = fastestOfAlternating(
        15,
        [&] {
            typeAll([&](const QString &query) {
                QStringList found;
                for (const QString &title : std::as_const(titles)) {
                    if (title.contains(query, Qt::CaseInsensitive)) {
                        found.append(title);
                    }
                }
                shown += static_cast<int>(found.size());
            });
        },
        [&] {
            typeAll([&](const QString &query) {
                state.setSearchText(query);
                shown += state.tracks()->count();
            });
        });

    std::printf("controller search: %.1f us per keystroke over %d tracks (%d rows shown in all)\n",
                timing.measuredMicros / keystrokes, kTracks, shown);
    return reportRatio("controller search per keystroke", timing.measuredMicros / keystrokes,
                       timing.floorMicros / keystrokes, "us", 3.0)
               ? 0
               : 1;
}
