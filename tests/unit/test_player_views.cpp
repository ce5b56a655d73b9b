// What the player screen's views show: durations, titles, drawer entries, the information sheet,
// the licence address, the seek row and the volume rail, and the record of applied commands.

#include "player_bar_state.h"
#include "player_view_values.h"
#include "player_volume_rail_state.h"
#include "playback/playback_coordinator.h"
#include "remote_command_record.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"
#include "track_meta_line.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// Only id, mode and name are set; the other fields keep the defaults of PlaylistPayload. Both
// optionals can be empty, so a test can build a playlist that lacks either of them.
PlaylistPayload playlist(std::optional<qint64> id, std::optional<QString> mode, const QString &name) {
    PlaylistPayload result;
    result.id = id;
    result.mode = std::move(mode);
    result.name = name;
    return result;
}

// The two flags stand at opposite ends of the argument list: option(false, 9, "Evening", false) is
// a manual entry with id 9 that is not selected.
PlaylistOption option(bool isAuto, std::optional<qint64> id, const QString &name, bool selected) {
    PlaylistOption result;
    result.isAuto = isAuto;
    result.id = id;
    result.name = name;
    result.selected = selected;
    return result;
}

// A coordinator whose current track (loaded, paused) has `durationSeconds`.
struct LoadedTrack {
    // The coordinator is given the addresses of the two fakes, so they are declared before it.
    // Members are destroyed in reverse order, which keeps both fakes alive until the coordinator
    // is gone.
    FakePlayerRepository repository;
    FakeAudioPlayer audio;
    PlaybackCoordinator coordinator{&repository, &audio, {}, {}};

    explicit LoadedTrack(std::optional<qint64> durationSeconds) {
        // The track has to be in the repository before the coordinator runs, because the queue
        // prepared below is filled from it. The tests rely on this track being the current one
        // once the constructor returns.
        repository.nextTracks = {
            audio_fixtures::track(1, QStringLiteral("https://127.0.0.1:9/1.mp3"), durationSeconds)};
        runTask(coordinator.bootstrap());
        runTask(coordinator.prepareQueue());
    }
    // Runs the asynchronous shutdown to its end in the destructor's body, while all three members
    // still exist.
    ~LoadedTrack() { runTask(coordinator.dispose()); }
};

} // namespace

// Lets the data table below carry this type in a QVariant. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::optional<InitResponse>)

class TestPlayerViews : public QObject {
    Q_OBJECT
private slots:
    // Minutes are not carried into hours, so 3600 s reads 60:00. Milliseconds are cut off, not
    // rounded: 4'503'999 ms is 4503 whole seconds, which is 75 * 60 + 3 and reads 75:03. A
    // negative time reads as zero.
    void formatsDurations_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 s") << qint64(0) << "0:00";
        QTest::newRow("59 s") << qint64(59'000) << "0:59";
        QTest::newRow("185 s") << qint64(185'000) << "3:05";
        QTest::newRow("3600 s") << qint64(3'600'000) << "60:00";
        QTest::newRow("75 min 3 s") << qint64(4'503'999) << "75:03";
        QTest::newRow("negative") << qint64(-5'000) << "0:00";
    }
    void formatsDurations() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(std::chrono::milliseconds(ms)), text);
    }

    // Without installed texts a key reads as itself.
    void barTitleFollowsThePlaylist() {
        QCOMPARE(playbackBarTitle(std::nullopt), QStringLiteral("nowPlayingTitle"));
        // The mode decides before the name does: an auto playlist gets the general title although
        // it has an id and a name.
        QCOMPARE(playbackBarTitle(playlist(4, QStringLiteral("auto"), "Auto")),
                 QStringLiteral("playbackAutoTitle"));
        // A manual playlist without an id is titled like autoplay, and its name "Odd" is not
        // shown. The last case shows that a manual playlist with an id does use its own name.
        QCOMPARE(playbackBarTitle(playlist(std::nullopt, QStringLiteral("manual"), "Odd")),
                 QStringLiteral("playbackAutoTitle"));
        QCOMPARE(playbackBarTitle(playlist(4, QStringLiteral("manual"), "Lounge")), QStringLiteral("Lounge"));
    }

    // A list from the server is passed on unchanged, in its own order and with its own selection,
    // even if the payload names a current playlist too. Without a list, the current playlist
    // becomes a single selected entry; without either there are no entries.
    void drawerEntriesForInit_data() {
        QTest::addColumn<std::optional<InitResponse>>("init");
        QTest::addColumn<QList<PlaylistOption>>("entries");
        InitResponse withList;
        withList.playlists = {option(false, 9, "Evening", false), option(true, std::nullopt, "Auto", true)};
        withList.playlist = playlist(4, QStringLiteral("manual"), "Lounge");
        InitResponse manual;
        manual.playlist = playlist(4, QStringLiteral("manual"), "Lounge");
        InitResponse automatic;
        // The id 5 does not survive: the expected entry for an auto playlist has isAuto set and no
        // id, and keeps only the name. A manual playlist without an id ends up in the same shape.
        automatic.playlist = playlist(5, QStringLiteral("auto"), "Mix");
        InitResponse withoutId;
        withoutId.playlist = playlist(std::nullopt, QStringLiteral("manual"), "Odd");
        QTest::newRow("no payload") << std::optional<InitResponse>() << QList<PlaylistOption>();
        QTest::newRow("the server's list") << std::optional(withList) << withList.playlists;
        QTest::newRow("one playlist")
            << std::optional(manual) << QList<PlaylistOption>{option(false, 4, "Lounge", true)};
        QTest::newRow("autoplay") << std::optional(automatic)
                                  << QList<PlaylistOption>{option(true, std::nullopt, "Mix", true)};
        QTest::newRow("no id") << std::optional(withoutId)
                               << QList<PlaylistOption>{option(true, std::nullopt, "Odd", true)};
        QTest::newRow("no playlist") << std::optional(InitResponse()) << QList<PlaylistOption>();
    }
    void drawerEntriesForInit() {
        QFETCH(std::optional<InitResponse>, init);
        QFETCH(QList<PlaylistOption>, entries);
        QCOMPARE(drawerPlaylistsForInit(init), entries);
    }

    // The side is no fixed share of the width: 300 gives 176 (about 0.59), 1000 gives 280 (0.28)
    // and 150 gives 100 (about 0.67).
    void coverSideForWidth_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("side");
        QTest::newRow("300") << 300.0 << 176.0;
        QTest::newRow("1000") << 1000.0 << 280.0;
        QTest::newRow("150") << 150.0 << 100.0;
    }
    void coverSideForWidth() {
        QFETCH(double, width);
        QFETCH(double, side);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it inside the class.
        QCOMPARE(::coverSideForWidth(width), side);
    }

    // The two accepted rows use http or https and name a host; blanks around the address do not
    // matter. Other schemes, an address without a host and one that cannot be parsed give no URL,
    // so there is nothing to launch.
    void licenceAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://cdn.example.org/licences/12.pdf" << true;
        QTest::newRow("http, blanks around") << "  http://example.org/l  " << true;
        QTest::newRow("file") << "file:///C:/Windows/System32/calc.exe" << false;
        QTest::newRow("custom protocol") << "ms-settings:privacy" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("does not parse") << "http://exa mple.org/%zz" << false;
    }
    void licenceAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QCOMPARE(launchableLicenseUrl(address).has_value(), opened);
    }

    void informationRowsShowOnlyWhatIsThere() {
        // An author of blanks and an empty genre label count as absent, so the duration is the
        // single row left: 185 s reads 3:05.
        PlaylistTrackSummary bare;
        bare.durationSeconds = 185;
        bare.author = QStringLiteral("  ");
        bare.genreLabel = QStringLiteral("");
        const QVariantList bareRows = trackInfoRows(bare);
        QCOMPARE(bareRows.size(), 1);
        QCOMPARE(bareRows[0].toMap().value("label"), QStringLiteral("Длительность"));
        QCOMPARE(bareRows[0].toMap().value("value"), QStringLiteral("3:05"));

        // No duration is set, so three rows remain: author, genre and mood. The author is trimmed,
        // the genre falls back to its raw value because it has no label, and the mood's label wins
        // over its raw value.
        PlaylistTrackSummary full;
        full.author = QStringLiteral(" Nadia ");
        full.genre = QStringLiteral("jazz");
        full.moodLabel = QStringLiteral("Calm");
        full.mood = QStringLiteral("calm");
        const QVariantList rows = trackInfoRows(full);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].toMap().value("value"), QStringLiteral("Nadia"));
        QCOMPARE(rows[1].toMap().value("label"), QStringLiteral("Жанр"));
        QCOMPARE(rows[1].toMap().value("value"), QStringLiteral("jazz"));
        QCOMPARE(rows[2].toMap().value("value"), QStringLiteral("Calm"));
    }

    // The audio player never reports a duration in this test, so the total can come only from the
    // track's own durationSeconds. Without that the total is a dash and the slider has no scale.
    void seekRowBeforeTheAudioReportsALength_data() {
        QTest::addColumn<std::optional<qint64>>("durationSeconds");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("185 s") << std::optional<qint64>(185) << "3:05" << true;
        QTest::newRow("no duration") << std::optional<qint64>() << "—" << false;
    }
    void seekRowBeforeTheAudioReportsALength() {
        QFETCH(std::optional<qint64>, durationSeconds);
        QFETCH(QString, total);
        QFETCH(bool, enabled);
        LoadedTrack loaded(durationSeconds);
        PlayerBarState bar;
        bar.attach(&loaded.coordinator);
        loaded.audio.setPosition(65s);
        QCOMPARE(bar.totalText(), total);
        QCOMPARE(bar.totalKnown(), enabled);
        QCOMPARE(bar.positionText(), QStringLiteral("1:05"));
        // With a known length the slider is 65 / 185, about 0.35. With an unknown one it stays at
        // 0, while the position text still shows the 65 s played.
        QCOMPARE(bar.sliderValue(), enabled ? 65.0 / 185 : 0.0);
    }

    void positionBeyondTheLengthShowsTheLength() {
        LoadedTrack loaded(120);
        PlayerBarState bar;
        bar.attach(&loaded.coordinator);
        // The length reported by the audio, 100 s, replaces the track's 120 s. The position of 130
        // s is then held to that length, so both texts read 1:40 and the slider stops at 1.0.
        loaded.audio.setDuration(100s);
        loaded.audio.setPosition(130s);
        QCOMPARE(bar.totalText(), QStringLiteral("1:40"));
        QCOMPARE(bar.positionText(), QStringLiteral("1:40"));
        QCOMPARE(bar.sliderValue(), 1.0);
    }

    void seekDragShowsTheDraggedTimeAndSeeksAtTheEnd() {
        LoadedTrack loaded(200);
        PlayerBarState bar;
        bar.attach(&loaded.coordinator);
        // During a drag the bar shows the dragged share of the length, 0.5 * 200 s = 100 s or
        // 1:40, and the player gets no seek until the drag ends.
        bar.changeSeek(0.2);
        bar.changeSeek(0.5);
        QCOMPARE(bar.positionText(), QStringLiteral("1:40"));
        QCOMPARE(bar.sliderValue(), 0.5);
        QVERIFY(loaded.audio.calls.filter("seek").isEmpty());

        // The seek goes to the last dragged value, 100000 ms, and not to 0.7 * 200 s = 140000 ms.
        // The drag is over at once, while the player's seek may arrive later.
        bar.endSeek(0.7); // the drag's own value wins
        QVERIFY(!bar.seekDrag());
        QTRY_COMPARE(loaded.audio.callCount("seek:100000"), 1);
    }

    void skipToATrackThatNeverLoadsShowsTheTimeOut() {
        FakePlayerRepository repository;
        FakeAudioPlayer audio;
        // The timeouts are cut to 50 ms so that the hanging load below fails well within the time
        // QTRY_COMPARE waits.
        PlaybackCoordinator coordinator(
            &repository, &audio, {}, {},
            PlaybackTimeouts{.sourceSet = 50ms, .decoderReady = 50ms, .download = {}});
        repository.nextTracks = {audio_fixtures::track(1, QStringLiteral("https://127.0.0.1:9/1.mp3")),
                                 audio_fixtures::track(2, QStringLiteral("https://127.0.0.1:9/2.mp3"))};
        runTask(coordinator.bootstrap());
        runTask(coordinator.prepareQueue());
        // Set after the queue is prepared, so the first track has been dealt with normally and the
        // load caused by the skip is the one that hangs.
        audio.loadOutcome = [](const AudioSource &) { return FakeAudioPlayer::Load::Hang; };
        PlayerBarState bar;
        bar.attach(&coordinator);
        QSignalSpy shown(&bar, &PlayerBarState::message);

        bar.skipNext();

        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("playerTrackLoadTimeout"));
        runTask(coordinator.dispose());
    }

    void railGeometryAndPresses() {
        FakePlayerRepository repository;
        FakeAudioPlayer audio;
        PlaybackCoordinator coordinator(&repository, &audio, {}, {});
        PlayerVolumeRailState rail;
        rail.attach(&coordinator);
        // A height of 200 leaves a track of 184 between paddings of 8 at the top and the bottom.
        rail.setRailHeight(200);
        QCOMPARE(rail.trackH(), 184.0);
        QCOMPARE(rail.trackPadY(), 8.0);
        QSignalSpy holds(&rail, &PlayerVolumeRailState::volumeScrollHoldNotification);

        // The volume falls from the top of the track to its bottom: y = 8 is full, y = 100 is 1 -
        // (100 - 8) / 184 = 0.5, and y = 192 is zero. A pointer beyond the end, at 300, stays at
        // zero.
        rail.press(8);
        QCOMPARE(rail.volume(), 1.0);
        rail.move(100);
        QCOMPARE(rail.volume(), 0.5);
        QCOMPARE(rail.volumeText(), QStringLiteral("50%"));
        rail.move(192);
        QCOMPARE(rail.volume(), 0.0);
        rail.move(300);
        QCOMPARE(rail.volume(), 0.0);
        rail.release();

        // The hold is announced once by the press and once by the release; the three moves in
        // between announce nothing.
        QCOMPARE(holds.size(), 2);
        QCOMPARE(holds[0][0].toBool(), true);
        QCOMPARE(holds[1][0].toBool(), false);
        QTRY_COMPARE(audio.volume(), 0.0);
        // Back to the player's own volume.
        QCOMPARE(rail.volume(), 0.0);
        // One press, three moves and a release led to four volume calls, so not every one of these
        // five events sends one.
        QCOMPARE(audio.calls.filter("volume:").size(), 4);

        // A key step goes from the volume shown, and holds nothing.
        rail.step(0.05);
        QTRY_COMPARE(audio.volume(), 0.05);
        rail.step(0.05);
        QTRY_COMPARE(audio.volume(), 0.1);
        // A step of -1 from 0.1 is held at zero and does not go negative.
        rail.step(-1);
        QTRY_COMPARE(audio.volume(), 0.0);
        QCOMPARE(holds.size(), 2);
    }

    void commandRecordForgetsFailuresAndTheOldest() {
        RemoteCommandRecord record;
        record.claim(1);
        QCOMPARE(record.state(1), RemoteCommandRecord::State::InFlight);
        // A failed command leaves no trace, so the same id can be claimed again, as the loop below
        // does with id 1.
        record.settle(1, false);
        QCOMPARE(record.state(1), RemoteCommandRecord::State::Unknown);
        // Settles one command more than the record holds. Id 1 is the oldest of them and is
        // dropped, while id 2 and the newest are still known as applied.
        for (qint64 id = 1; id <= RemoteCommandRecord::kCapacity + 1; ++id) {
            record.claim(id);
            record.settle(id, true);
        }
        QCOMPARE(record.state(1), RemoteCommandRecord::State::Unknown);
        QCOMPARE(record.state(2), RemoteCommandRecord::State::Applied);
        QCOMPARE(record.state(RemoteCommandRecord::kCapacity + 1), RemoteCommandRecord::State::Applied);
    }
};

// Runs the tests under a QCoreApplication, which gives the coroutines and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestPlayerViews)
#include "test_player_views.moc"
