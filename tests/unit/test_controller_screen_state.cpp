// The controller screen's state over a scripted repository: the first load, the venue's state
// from the poll and from the realtime channel (against a scripted Pusher server), the optimistic
// controls, and the track preview with a scripted audio player.

#include "controller_screen_state.h"
#include "controller_view_values.h"
#include "data/app_role_store.h"
#include "data/reverb_private_channel.h"
#include "support/captured_log.h"
#include "support/fake_auth_repository.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/scripted_realtime_venue.h"
#include "support/task_runner.h"
#include "track_preview_state.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

// Both types are used as test data columns, and QTest::addColumn and QFETCH need a declared
// metatype for that. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(OnlineIndicator)

namespace {

// The 7 in the channel name is the location id that venueInit() sets; change both together, or the
// subscription check of the realtime test fails.
const QString kChannel = QStringLiteral("private-locations.7.playback-state");
// A fixed UTC instant, so that ages and timeouts in the tests do not depend on the real clock or
// the time zone of the machine.
const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

PlaylistTrackSummary summary(qint64 id, const QString &title = {}) {
    PlaylistTrackSummary row;
    row.id = id;
    row.title = title.isEmpty() ? QStringLiteral("Track %1").arg(id) : title;
    return row;
}

// Without tracks the list gets two whose ids derive from its own: playlist 8 holds 81 and 82, so a
// track id tells which list it came from. An empty list passed in counts as "no tracks given" and
// gets these two as well.
PlaylistPayload playlist(qint64 id, QList<PlaylistTrackSummary> tracks = {}) {
    PlaylistPayload list;
    list.id = id;
    list.mode = QStringLiteral("manual");
    list.name = QStringLiteral("List %1").arg(id);
    list.tracks =
        tracks.isEmpty() ? QList<PlaylistTrackSummary>{summary(id * 10 + 1), summary(id * 10 + 2)} : tracks;
    return list;
}

PlaylistOption option(qint64 id, std::optional<qint64> sortIndex = std::nullopt) {
    PlaylistOption entry;
    entry.id = id;
    entry.name = QStringLiteral("List %1").arg(id);
    entry.sortIndex = sortIndex;
    return entry;
}

// A venue playing playlist 3, with playlists 3, 7 and 8 to choose from.
InitResponse venueInit(std::optional<QString> realtimeKey = std::nullopt) {
    // The choices are sorted 3, 7, 8, and the selector puts autoplay before them: index 0 is
    // autoplay, 1 is playlist 3, 2 is playlist 7 and 3 is playlist 8. The tests pass these indexes
    // to choosePlaylist().
    InitResponse init;
    init.appRole = QStringLiteral("controller");
    init.location.id = 7;
    init.location.name = QStringLiteral("Cafe");
    init.playlist = playlist(3);
    init.playlists = {option(3, 1), option(7, 2), option(8, 3)};
    // No key leaves the realtime config out altogether, while an empty key still makes a config
    // with an empty key in it. anEmptyRealtimeKeyOpensNoChannel() relies on that difference.
    if (realtimeKey) {
        RealtimeConfig realtime;
        realtime.key = *realtimeKey;
        init.realtime = realtime;
    }
    return init;
}

QJsonObject venueState(std::optional<qint64> playlistId, bool playing = true, double volume = 0.5) {
    // The title carries spaces on purpose: the realtime test expects it back trimmed, as
    // "Morning". Track 31 is the first track of playlist(3).
    QJsonObject state{{"is_playing", playing},
                      {"volume", volume},
                      {"current_track_title", " Morning "},
                      {"current_track_id", 31}};
    // A missing id is written as an explicit JSON null, which the tests use for a venue on
    // autoplay; the key is there in either case.
    state.insert(QStringLiteral("current_playlist_id"), playlistId ? QJsonValue(*playlistId) : QJsonValue());
    return state;
}

// A state told apart by its title, with the time the venue reported it (none when empty).
QJsonObject stateAt(const QString &title, qint64 playlistId, const QString &updatedAt = {}) {
    QJsonObject state = venueState(playlistId);
    state.insert(QStringLiteral("current_track_title"), title);
    if (!updatedAt.isEmpty()) {
        state.insert(QStringLiteral("updated_at"), updatedAt);
    }
    return state;
}

} // namespace

class TestControllerScreenState : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlayerRepository> _repository;
    // Not rebuilt by init(): its logout count and its scripted failure carry over to later tests.
    // Qt Test runs the slots in the order they are declared, so the test that expects exactly one
    // logout comes before the one that sets a failure.
    FakeAuthRepository _auth;
    // Points to the player made last by the factory in boot(). The factory hands ownership away,
    // so this is usable only while the new owner keeps the player, and only after the factory has
    // run.
    FakeAudioPlayer *_audio = nullptr;
    std::unique_ptr<ControllerScreenState> _state;
    // The state reads this through its now callback, so a test moves time on by assigning here,
    // without waiting.
    QDateTime _clock = kNow;
    int _logouts = 0;
    QStringList _messages;

    std::unique_ptr<ScriptedRealtimeVenue> _venue;
    // Points into _venue, so it is cleared before _venue is destroyed.
    ScriptedRealtimeServer *_realtime = nullptr;

    // Starts the state under test and waits for the first load to end. An error also ends the wait
    // with true, so a test that expects success has to check more than this result. Repository
    // answers for the first load must be set before the call.
    bool boot() {
        _state = std::make_unique<ControllerScreenState>(
            &_auth, _repository.get(),
            [this] {
                auto player = std::make_unique<FakeAudioPlayer>();
                _audio = player.get();
                return player;
            },
            [this] { ++_logouts; });
        // The clock and the message connection are in place before start(), so nothing that the
        // first load does can miss them.
        _state->now = [this] { return _clock; };
        connect(_state.get(), &ControllerScreenState::message, this,
                [this](const QString &text) { _messages << text; });
        _state->start();
        // Not loading is not enough: the first poll of the venue must have been made and a
        // playlist must be listed, or a test could change the scripted answers while the first
        // load still reads them.
        return QTest::qWaitFor([this] {
            return _state->hasError() ||
                   (!_state->loading() && _repository->countOf(QStringLiteral("fetchRemoteState")) > 0 &&
                    _state->shownPlaylist());
        });
    }

    // Waits until every call started so far has been answered.
    void settle() { QTest::qWait(20); }

    // Has to run before boot(): it replaces the init answer with one that carries a realtime key
    // and gives the repository the http of the scripted venue, both of which the state picks up
    // from the first load on.
    void useRealtime() {
        _venue = std::make_unique<ScriptedRealtimeVenue>();
        QVERIFY(_venue->start());
        _realtime = &_venue->pusher;
        _repository->http = _venue->api.http();
        _repository->initResponse = venueInit(QStringLiteral("app-key"));
    }

    bool subscribed() {
        return QTest::qWaitFor([this] {
            return _realtime->peerCount() > 0 &&
                   _realtime->last().received.join(' ').contains("pusher:subscribe");
        });
    }

    void pushState(const QJsonObject &state) {
        _realtime->sendToChannel(QStringLiteral("PlaybackStateUpdated"), QJsonObject{{"state", state}},
                                 kChannel);
    }

    QList<QJsonObject> commandsOf(const QString &type) const {
        QList<QJsonObject> found;
        for (const QJsonObject &command : _repository->postedCommands) {
            if (command.value("type").toString() == type) {
                found << command.value("payload").toObject();
            }
        }
        return found;
    }

    QJsonObject lastCommand() const {
        // With no command posted the index is -1, for which value() returns an empty object, so a
        // test fails on its comparison instead of reading out of bounds.
        return _repository->postedCommands.value(_repository->postedCommands.size() - 1);
    }

private slots:
    void init() {
        _repository = std::make_unique<FakePlayerRepository>();
        _repository->initResponse = venueInit();
        _repository->playlistsById = {{3, playlist(3)}, {7, playlist(7)}, {8, playlist(8)}};
        PlaylistPayload autoplay = playlist(0);
        autoplay.id.reset();
        autoplay.mode = QStringLiteral("auto");
        _repository->autoplayCatalog = autoplay;
        _clock = kNow;
        _logouts = 0;
        _auth.logouts = 0;
        _auth.logoutFailure.reset();
        _messages.clear();
    }

    void cleanup() {
        // The state goes first, while the repository and the scripted venue that it uses still
        // exist; the venue goes last, after the pointer into it is cleared.
        _state.reset();
        _realtime = nullptr;
        _venue.reset();
    }

    void firstLoadListsThePlaylistTheVenuePlays_data() {
        QTest::addColumn<QString>("initMode");
        QTest::addColumn<QVariant>("remotePlaylist"); // null: autoplay; invalid: no state at all
        QTest::addColumn<QStringList>("listCalls");
        QTest::addColumn<std::optional<qint64>>("shown");
        QTest::newRow("playlist, venue agrees")
            << "manual" << QVariant(3) << QStringList{"fetchPlaylistTracks:3"} << std::optional<qint64>(3);
        // The playlist from init is listed at once and the venue's state then moves the view to 8,
        // hence two list calls in this order.
        QTest::newRow("playlist, venue plays another")
            << "manual" << QVariant(8) << QStringList{"fetchPlaylistTracks:3", "fetchPlaylistTracks:8"}
            << std::optional<qint64>(8);
        QTest::newRow("autoplay, no state")
            << "auto" << QVariant() << QStringList{"fetchAutoplayTracksCatalog"} << std::optional<qint64>();
        // In autoplay the list waits for the venue's state: 7 is listed directly and the catalogue
        // is not fetched before it.
        QTest::newRow("autoplay, the state names a playlist")
            << "auto" << QVariant(7) << QStringList{"fetchPlaylistTracks:7"} << std::optional<qint64>(7);
    }

    void firstLoadListsThePlaylistTheVenuePlays() {
        QFETCH(QString, initMode);
        QFETCH(QVariant, remotePlaylist);
        QFETCH(QStringList, listCalls);
        QFETCH(std::optional<qint64>, shown);
        _repository->initResponse.playlist->mode = initMode;
        // An invalid variant leaves the repository without a remote state, which is the "no state"
        // row.
        if (remotePlaylist.isValid()) {
            _repository->remoteState = venueState(remotePlaylist.toLongLong());
        }

        QVERIFY(boot());
        settle();

        QStringList lists = _repository->calls;
        // Keeps only the calls that list tracks, in their order, so init and the polls do not
        // disturb the comparison.
        lists.removeIf([](const QString &call) {
            return !call.startsWith(QStringLiteral("fetchPlaylistTracks")) &&
                   !call.startsWith(QStringLiteral("fetchAutoplay"));
        });
        QCOMPARE(lists, listCalls);
        QVERIFY(_state->shownPlaylist());
        QCOMPARE(_state->shownPlaylist()->id, shown);
        QCOMPARE(_state->currentPlaylistId(), shown);
        QCOMPARE(_state->locationName(), QStringLiteral("Cafe"));
    }

    void aFailedFirstLoadShowsTheErrorForGood() {
        _repository->failures.emplace(QStringLiteral("init"),
                                      FakePlayerRepository::httpError(503, QStringLiteral("/api/app/init")));

        // True here because boot() also stops waiting on an error.
        QVERIFY(boot());

        QCOMPARE(_state->error(), QStringLiteral("Server error (503)."));
        QVERIFY(!_state->loading());
        settle();
        // After the failed init nothing else is called: no retry, no poll and no track list.
        QCOMPARE(_repository->calls, QStringList{QStringLiteral("init")});
    }

    // A choice not yet confirmed, of a playlist or of autoplay, wins over what the venue reports,
    // for 45 s.
    void aChosenPlaylistWinsOverOlderStates_data() {
        QTest::addColumn<int>("choice"); // the selector's entry: 0 autoplay, 2 List 7
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<std::optional<qint64>>("reported");
        QTest::addColumn<std::optional<qint64>>("current");
        QTest::addColumn<bool>("stillPending");
        const std::optional<qint64> autoplay;
        const std::optional<qint64> three(3);
        const std::optional<qint64> seven(7);
        QTest::newRow("10 s, an older state") << 2 << 10 << three << seven << true;
        QTest::newRow("45 s, an older state") << 2 << 45 << three << seven << true;
        QTest::newRow("46 s, an older state") << 2 << 46 << three << three << false;
        QTest::newRow("10 s, the venue confirms") << 2 << 10 << seven << seven << false;
        QTest::newRow("autoplay, 10 s, an older state") << 0 << 10 << three << autoplay << true;
        QTest::newRow("autoplay, 45 s, an older state") << 0 << 45 << three << autoplay << true;
        QTest::newRow("autoplay, 46 s, an older state") << 0 << 46 << three << three << false;
        QTest::newRow("autoplay, the venue confirms") << 0 << 10 << autoplay << autoplay << false;
    }

    void aChosenPlaylistWinsOverOlderStates() {
        QFETCH(int, choice);
        QFETCH(int, secondsLater);
        QFETCH(std::optional<qint64>, reported);
        QFETCH(std::optional<qint64>, current);
        QFETCH(bool, stillPending);
        const std::optional<qint64> chosen = choice == 0 ? std::nullopt : std::optional<qint64>(7);
        _repository->remoteState = venueState(3);
        QVERIFY(boot());

        _repository->remoteState = venueState(reported);
        _repository->held = {QStringLiteral("fetchRemoteState")};
        _state->choosePlaylist(choice);
        QCOMPARE(_state->currentPlaylistId(), chosen);
        QVERIFY(_state->hasPendingChoice());
        QTRY_COMPARE(_repository->postedCommands.size(), 1);
        const QJsonValue sent = lastCommand().value("payload").toObject().value("playlist_id");
        QCOMPARE(sent.isNull() ? std::nullopt : std::optional(sent.toInteger()), chosen);
        _clock = kNow.addSecs(secondsLater);
        _repository->held.clear();
        _repository->release(QStringLiteral("fetchRemoteState"));
        QTRY_VERIFY(_state->remoteState() &&
                    remote_state::currentPlaylistId(_state->remoteState()) == reported);

        QCOMPARE(_state->currentPlaylistId(), current);
        QCOMPARE(_state->hasPendingChoice(), stillPending);
        QTRY_VERIFY(_state->shownPlaylist());
        QCOMPARE(_state->shownPlaylist()->id, current);
        QCOMPARE(_state->selectorIndex(), !current ? 0 : current == 7 ? 2 : 1);
    }

    void choosingAutoplaySendsNullAndListsTheCatalogue() {
        _repository->remoteState = venueState(3);
        QVERIFY(boot());
        _repository->remoteState = venueState(std::nullopt);

        _state->choosePlaylist(0);

        QVERIFY(!_state->shownPlaylist());
        QVERIFY(_state->hasPendingChoice());
        QVERIFY(!_state->pendingPlaylistId());
        QTRY_COMPARE(_repository->postedCommands.size(), 1);
        QVERIFY(lastCommand().value("payload").toObject().value("playlist_id").isNull());
        QTRY_VERIFY(_state->shownPlaylist());
        QCOMPARE(_state->shownPlaylist()->mode, QStringLiteral("auto"));
    }

    // Two quick choices on a slow network: the list ends as the second one.
    void anOlderListAnswerNeverReplacesANewerChoice() {
        _repository->remoteState = venueState(3);
        QVERIFY(boot());
        // With the lists held, the answers for 7 and 8 are both outstanding when they are released
        // together. The polls are held too, and will report the older playlist 3.
        _repository->held = {QStringLiteral("fetchPlaylistTracks"), QStringLiteral("fetchRemoteState")};

        _state->choosePlaylist(2); // 7
        _state->choosePlaylist(3); // 8
        QTRY_COMPARE(_repository->countOf(QStringLiteral("fetchPlaylistTracks:8")), 1);
        _repository->held.clear();
        _repository->release(QStringLiteral("fetchPlaylistTracks"));
        _repository->release(QStringLiteral("fetchRemoteState"));
        // One poll from boot() and one after each of the two commands.
        QTRY_COMPARE(_repository->countOf(QStringLiteral("fetchRemoteState")), 3);
        settle();

        QVERIFY(_state->shownPlaylist());
        QCOMPARE(_state->shownPlaylist()->id, 8);
        // Track 81 is the first of playlist 8, so the rows themselves are those of the second
        // choice, not just the id above them.
        QCOMPARE(_state->tracks()->track(0)->id, 81);
    }

    // A list that takes longer to load than the gap between venue states: the states meanwhile
    // start no load of their own, and the list shows when its answer comes.
    void theListShowsOnASlowLinkWhileStatesKeepComing() {
        useRealtime();
        _repository->remoteState = venueState(3);
        QVERIFY(boot());
        QVERIFY(subscribed());
        _repository->latency.insert(QStringLiteral("fetchPlaylistTracks"), 1s);

        // The venue moves to playlist 7 and reports it every 100 ms.
        QTimer states;
        states.setInterval(100ms);
        connect(&states, &QTimer::timeout, this, [this] { pushState(venueState(7)); });
        states.start();
        const bool shown = QTest::qWaitFor(
            [this] { return _state->shownPlaylist() && _state->shownPlaylist()->id == 7; }, 3000);
        states.stop();

        QVERIFY2(shown, qPrintable(QStringLiteral("no list after 3 s of states; %1 loads of it")
                                       .arg(_repository->countOf(QStringLiteral("fetchPlaylistTracks:7")))));
        QCOMPARE(_repository->countOf(QStringLiteral("fetchPlaylistTracks:7")), 1);
        QCOMPARE(_state->tracks()->track(0)->id, 71);
    }

    // The shown state came from the first poll; a later one arrives through the channel, and a
    // last one without a time shows that the channel's frames were all read.
    void aStateOlderThanTheShownOneNeverReplacesIt_data() {
        QTest::addColumn<QString>("shownAt");
        QTest::addColumn<QString>("laterAt");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("older") << "2026-12-15T12:00:10Z"
                               << "2026-12-15T12:00:05Z" << false;
        QTest::newRow("older by a millisecond") << "2026-12-15T12:00:10.001Z"
                                                << "2026-12-15T12:00:10Z" << false;
        QTest::newRow("older, in another offset") << "2026-12-15T12:00:10Z"
                                                  << "2026-12-15T13:00:05+01:00" << false;
        QTest::newRow("newer") << "2026-12-15T12:00:05Z"
                               << "2026-12-15T12:00:10Z" << true;
        QTest::newRow("newer, though its text sorts first") << "2026-12-15T12:00:10Z"
                                                            << "2026-12-15T11:30:00-01:00" << true;
        QTest::newRow("the same time") << "2026-12-15T12:00:10Z"
                                       << "2026-12-15T12:00:10Z" << true;
        // Nothing to compare: the newest arrival wins, as without times.
        QTest::newRow("the later one has no time") << "2026-12-15T12:00:10Z"
                                                   << "" << true;
        QTest::newRow("the later one's time is not a date") << "2026-12-15T12:00:10Z"
                                                            << "yesterday" << true;
        QTest::newRow("the shown one has no time") << ""
                                                   << "2026-12-15T12:00:05Z" << true;
    }

    void aStateOlderThanTheShownOneNeverReplacesIt() {
        QFETCH(QString, shownAt);
        QFETCH(QString, laterAt);
        QFETCH(bool, replaces);
        useRealtime();
        _repository->remoteState = stateAt(QStringLiteral("Shown"), 3, shownAt);
        QVERIFY(boot());
        QVERIFY(subscribed());
        QStringList titles;
        connect(_state.get(), &ControllerScreenState::changed, this,
                [&] { titles << _state->nowPlayingText(); });

        pushState(stateAt(QStringLiteral("Later"), 8, laterAt));
        pushState(stateAt(QStringLiteral("Last"), 3));
        QTRY_COMPARE(_state->nowPlayingText(), QStringLiteral("Last"));

        QCOMPARE(titles.contains(QStringLiteral("Later")), replaces);
        QCOMPARE(_repository->countOf(QStringLiteral("fetchPlaylistTracks:8")), replaces ? 1 : 0);
    }

    // A poll answer read before the state the channel brought meanwhile is out of date.
    void aPollSentBeforeANewerRealtimeStateNeverReplacesIt_data() {
        QTest::addColumn<bool>("pollFirst");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("the poll sent first") << true << false;
        QTest::newRow("the poll sent after") << false << true;
    }

    void aPollSentBeforeANewerRealtimeStateNeverReplacesIt() {
        QFETCH(bool, pollFirst);
        QFETCH(bool, replaces);
        useRealtime();
        _repository->remoteState = stateAt(QStringLiteral("Booted"), 3);
        QVERIFY(boot());
        QVERIFY(subscribed());
        QStringList titles;
        connect(_state.get(), &ControllerScreenState::changed, this,
                [&] { titles << _state->nowPlayingText(); });
        _repository->remoteState = stateAt(QStringLiteral("Polled"), 3);
        _repository->held = {QStringLiteral("fetchRemoteState")};
        const auto sendPoll = [this] {
            _state->next();
            return QTest::qWaitFor(
                [this] { return _repository->countOf(QStringLiteral("fetchRemoteState")) == 2; });
        };

        if (pollFirst) {
            QVERIFY(sendPoll());
        }
        pushState(stateAt(QStringLiteral("Pushed"), 3));
        QTRY_COMPARE(_state->nowPlayingText(), QStringLiteral("Pushed"));
        if (!pollFirst) {
            QVERIFY(sendPoll());
        }
        _repository->held.clear();
        _repository->release(QStringLiteral("fetchRemoteState"));
        pushState(stateAt(QStringLiteral("Last"), 3));
        QTRY_COMPARE(_state->nowPlayingText(), QStringLiteral("Last"));

        QCOMPARE(titles.contains(QStringLiteral("Polled")), replaces);
    }

    // The volume set is 1.0, and a report counts as confirming it from 0.07 away: 0.929 is 0.071
    // off and leaves 1.0 on show, while 0.93 ends the override and is shown itself.
    void aSetVolumeHoldsUntilTheVenueReportsOneCloseToIt_data() {
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("shown");
        QTest::newRow("0.90: not yet") << 0.90 << 1.0;
        QTest::newRow("0.929: not yet") << 0.929 << 1.0;
        QTest::newRow("0.93: confirmed") << 0.93 << 0.93;
        QTest::newRow("1.0: confirmed") << 1.0 << 1.0;
    }

    void aSetVolumeHoldsUntilTheVenueReportsOneCloseToIt() {
        QFETCH(double, reported);
        QFETCH(double, shown);
        _repository->remoteState = venueState(3, true, 0.2);
        QVERIFY(boot());
        // Set after boot(), so that only the poll following the command brings the new volume; the
        // first load has seen 0.2.
        _repository->remoteState = venueState(3, true, reported);

        _state->setMaximumVolume();

        QCOMPARE(_state->shownVolume(), 1.0);
        QTRY_COMPARE(remote_state::volume(_state->remoteState()), std::optional(reported));
        QVERIFY(qFuzzyCompare(_state->shownVolume(), shown));
        QCOMPARE(_state->volumeOverride().has_value(), reported < 0.93);
        const QJsonValue sent = lastCommand().value("payload").toObject().value("volume");
        QCOMPARE(sent.toVariant().typeId(), QMetaType::LongLong); // the integer 1
    }

    // A refused volume gives the slider back to the venue's volume, unless the user has moved it
    // since.
    void aRefusedVolumeGivesTheSliderBackToTheVenue_data() {
        QTest::addColumn<bool>("movedOn");
        QTest::addColumn<double>("shown");
        QTest::newRow("the refused value") << false << 0.2;
        QTest::newRow("moved on since") << true << 0.4;
    }

    void aRefusedVolumeGivesTheSliderBackToTheVenue() {
        QFETCH(bool, movedOn);
        QFETCH(double, shown);
        _repository->remoteState = venueState(3, true, 0.2);
        QVERIFY(boot());
        _repository->failures.emplace(QStringLiteral("postRemoteCommand"),
                                      FakePlayerRepository::httpError(422));
        _repository->held = {QStringLiteral("postRemoteCommand")};

        _state->setMaximumVolume();
        QTRY_COMPARE(_repository->countOf(QStringLiteral("postRemoteCommand:set_volume")), 1);
        if (movedOn) {
            _state->moveVolume(0.4);
        }
        _repository->held.clear();
        _repository->release(QStringLiteral("postRemoteCommand"));
        QTRY_COMPARE(_messages.size(), 1);

        QCOMPARE(_state->shownVolume(), shown);
        QCOMPARE(_state->volumeOverride().has_value(), movedOn);
    }

    void theSliderSendsOnlyOnRelease() {
        _repository->remoteState = venueState(3, true, 0.2);
        QVERIFY(boot());

        _state->moveVolume(0.4);
        _state->moveVolume(0.6);
        QCOMPARE(_state->shownVolume(), 0.6);
        // Gives a wrongly sent command the time to arrive; checked right away, the empty list
        // would prove nothing.
        settle();
        QVERIFY(_repository->postedCommands.isEmpty());
        _state->releaseVolume(0.65);

        QTRY_COMPARE(_repository->postedCommands.size(), 1);
        QCOMPARE(lastCommand().value("type").toString(), QStringLiteral("set_volume"));
        QCOMPARE(lastCommand().value("payload").toObject().value("volume").toDouble(), 0.65);
    }

    void commandsOfTheControls_data() {
        QTest::addColumn<QVariant>("venuePlaylist"); // null: autoplay
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("payload");
        QTest::newRow("previous") << QVariant(3) << true << "previous"
                                  << "skip_previous" << QJsonObject();
        QTest::newRow("next") << QVariant(3) << true << "next"
                              << "skip_next" << QJsonObject();
        QTest::newRow("pause while playing") << QVariant(3) << true << "playOrPause"
                                             << "pause" << QJsonObject();
        QTest::newRow("resume while paused") << QVariant(3) << false << "playOrPause"
                                             << "resume" << QJsonObject();
        // Playing a single track out of a playlist also names the playlist to go back to; in
        // autoplay, the next row, that key is absent from the payload and not null.
        QTest::newRow("play once in a playlist")
            << QVariant(3) << true << "playTrack"
            << "play_track" << QJsonObject{{"track_id", 31}, {"resume_playlist_id", 3}};
        QTest::newRow("play once in autoplay") << QVariant() << true << "playTrack"
                                               << "play_track" << QJsonObject{{"track_id", 1}};
        QTest::newRow("minimum volume") << QVariant(3) << true << "setMinimumVolume"
                                        << "set_volume" << QJsonObject{{"volume", 0}};
    }

    void commandsOfTheControls() {
        QFETCH(QVariant, venuePlaylist);
        QFETCH(bool, playing);
        QFETCH(QString, control);
        QFETCH(QString, type);
        QFETCH(QJsonObject, payload);
        // The mode from init and the playlist in the venue's state must tell the same story, or
        // the screen would change its list during the test.
        _repository->initResponse.playlist->mode =
            venuePlaylist.isNull() ? QStringLiteral("auto") : QStringLiteral("manual");
        _repository->autoplayCatalog.tracks = {summary(1)};
        _repository->remoteState =
            venueState(venuePlaylist.isNull() ? std::nullopt : std::optional<qint64>(3), playing);
        QVERIFY(boot());
        // Lets the calls of the first load finish, so that the control acts on a settled list and
        // the poll counted at the end is its own.
        settle();

        if (control == QLatin1String("playTrack")) {
            _state->playTrack(0);
        } else {
            // The controls are called by the name in the data row, so they must stay known to the
            // meta-object system; a renamed one makes invokeMethod() return false. playTrack needs
            // a row index and is called directly above.
            QVERIFY(QMetaObject::invokeMethod(_state.get(), qPrintable(control), Qt::DirectConnection));
        }

        QTRY_COMPARE(_repository->postedCommands.size(), 1);
        QCOMPARE(lastCommand().value("type").toString(), type);
        QCOMPARE(lastCommand().value("payload").toObject(), payload);
        // The view catches up at once, without the realtime channel.
        QTRY_COMPARE(_repository->countOf(QStringLiteral("fetchRemoteState")), 2);
    }

    void aFailedCommandShowsOneMessageAndDoesNotPoll() {
        QVERIFY(boot());
        // A refusal by the server, with a message in its JSON body. The text shown must be that
        // message and not the "failed" of the exception.
        _repository->failures.emplace(
            QStringLiteral("postRemoteCommand"),
            ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "POST",
                         QUrl(QStringLiteral("http://127.0.0.1:9/api/player/remote-commands")),
                         ApiResponse{422, {}, QJsonObject{{"message", "The player is offline."}}}));

        _state->next();

        QTRY_COMPARE(_messages.size(), 1);
        QCOMPARE(_messages.first(), QStringLiteral("The player is offline."));
        settle();
        // The single poll is the one from boot(): a command that failed changed nothing at the
        // venue, so no poll follows it.
        QCOMPARE(_repository->countOf(QStringLiteral("fetchRemoteState")), 1);
    }

    // A playlist that cannot be loaded (deleted, forbidden) is reported once, not at every venue
    // state; the states still load it again in case it was a blip. A new choice reports its own.
    void aListThatFailsToLoadIsReportedOncePerChoice() {
        useRealtime();
        _repository->remoteState = venueState(3);
        _repository->playlistsById.remove(8);
        QVERIFY(boot());
        QVERIFY(subscribed());

        for (int state = 1; state <= 3; ++state) {
            pushState(venueState(9));
            QTRY_COMPARE(_repository->countOf(QStringLiteral("fetchPlaylistTracks:9")), state);
        }
        settle();
        QCOMPARE(_messages.size(), 1);
        QCOMPARE(_messages.first(), QStringLiteral("Not found."));

        _state->choosePlaylist(3); // List 8, gone as well
        QTRY_COMPARE(_messages.size(), 2);
        pushState(venueState(9));
        QTRY_VERIFY(_repository->countOf(QStringLiteral("fetchPlaylistTracks:8")) >= 2);
        settle();
        QCOMPARE(_messages.size(), 2);
    }

    void theRealtimeChannelBringsTheVenueState() {
        useRealtime();
        CapturedLog log("orvanta.realtime");
        // Starts as paused, so that playing() can turn true only through the pushed event.
        _repository->remoteState = venueState(3, false);
        QVERIFY(boot());
        // Events sent before the subscription would reach nobody, so the test waits for it. The
        // peer count is checked first because last() needs a connection.
        QTRY_VERIFY(_realtime->peerCount() > 0 &&
                    _realtime->last().received.join(' ').contains("pusher:subscribe"));
        // The log tells only whether a key is present; the key itself is not written.
        QCOMPARE(log.count(QStringLiteral("🔌 controller realtime config · key=(present) · ")), 1);
        QVERIFY(_realtime->last().received.join(' ').contains(kChannel));

        _realtime->sendToChannel(QStringLiteral("PlaybackStateUpdated"),
                                 QJsonObject{{"state", venueState(3, true)}}, kChannel);
        QTRY_VERIFY(_state->playing());
        QCOMPARE(_state->nowPlayingText(), QStringLiteral("Morning"));

        // Without a state the view shows its defaults.
        _realtime->sendToChannel(QStringLiteral("PlaybackStateUpdated"), QJsonObject{{"other", 1}}, kChannel);
        // An event without a state clears the last one instead of keeping it, so the title falls
        // back to the dash and the online indicator to none.
        QTRY_VERIFY(!_state->remoteState());
        QVERIFY(!_state->playing());
        QCOMPARE(_state->nowPlayingText(), qtTrId("controllerNowPlayingDash"));
        QCOMPARE(_state->online(), ControllerScreenState::Online::None);
    }

    void anEmptyRealtimeKeyOpensNoChannel() {
        CapturedLog log("orvanta.realtime");
        _repository->initResponse = venueInit(QString());
        QVERIFY(boot());
        settle();

        QCOMPARE(log.count(QStringLiteral("🔌 controller realtime config · key=(empty) · ")), 1);
        // The config exists but its key is empty, so the channel object is not even created.
        QVERIFY(!_state->realtimeChannel());
    }

    void logoutClosesTheChannelThenSignsOut() {
        useRealtime();
        QVERIFY(boot());
        // The channel opens some time after boot() returns, and without this wait its absence
        // after logout() would prove nothing.
        QTRY_VERIFY(_state->realtimeChannel());

        _state->logout();

        // Checked without waiting: the channel is gone when logout() returns, while the sign-out
        // callback runs later.
        QVERIFY(!_state->realtimeChannel());
        QTRY_COMPARE(_logouts, 1);
        QCOMPARE(_auth.logouts, 1);
    }

    // Fixed: a sign-out that failed left the logout row disabled for good, without the channel.
    void aFailedLogoutLeavesTheScreenSignedInWithItsChannel() {
        useRealtime();
        QVERIFY(boot());
        QTRY_VERIFY(_state->realtimeChannel());
        _auth.logoutFailure = std::runtime_error("the stored token could not be removed");
        QSignalSpy messages(_state.get(), &ControllerScreenState::message);
        _state->logout();
        // The message marks the end of the failed attempt. After it the row can be used again, the
        // sign-out callback has not run, and a channel is there once more, for which the last
        // check may have to wait.
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(!_state->loggingOut());
        QCOMPARE(_logouts, 0);
        QTRY_VERIFY(_state->realtimeChannel());
    }

    // A sign-out while an init answer is on its way: the answer does not write the role back.
    void aLateInitAnswerWritesNoRoleAfterSignOut_data() {
        QTest::addColumn<bool>("firstLoad");
        QTest::newRow("the first load") << true;
        QTest::newRow("a reload after the playlist page") << false;
    }

    void aLateInitAnswerWritesNoRoleAfterSignOut() {
        QFETCH(bool, firstLoad);
        _repository->remoteState = venueState(3);
        if (firstLoad) {
            _repository->held = {QStringLiteral("init")};
            _state = std::make_unique<ControllerScreenState>(
                &_auth, _repository.get(), [] { return std::make_unique<FakeAudioPlayer>(); },
                [this] { ++_logouts; });
            _state->start();
        } else {
            QVERIFY(boot());
            _state->openBrowse(0);
            QTRY_VERIFY(_state->browse() && !_state->browse()->loading());
            _repository->held = {QStringLiteral("init")};
            _state->closeBrowse();
        }
        QTRY_COMPARE(_repository->countOf(QStringLiteral("init")), firstLoad ? 1 : 2);
        const int listLoads = _repository->countOf(QStringLiteral("fetchPlaylistTracks:3"));

        _state->logout();
        QTRY_COMPARE(_logouts, 1);
        AppRoleStore::clear(); // as the real sign-out does
        _repository->held.clear();
        _repository->release(QStringLiteral("init"));
        // After the init answer the screen lists the playlist (again).
        QTRY_COMPARE(_repository->countOf(QStringLiteral("fetchPlaylistTracks:3")), listLoads + 1);

        const std::optional<QString> role = AppRoleStore::read();
        QVERIFY2(!role, qPrintable(QStringLiteral("the role came back: ") + role.value_or(QString())));
    }

    // Play once sends the same playlist to return to from the main list and from a playlist
    // page: the current one, which a pending choice or (before any state) the init's hint is.
    void playOnceReturnsToTheSamePlaylistFromEveryList_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<std::optional<qint64>>("resume");
        QTest::newRow("the venue's playlist") << "venue" << std::optional<qint64>(3);
        QTest::newRow("a choice not yet confirmed") << "pending" << std::optional<qint64>(7);
        QTest::newRow("no state yet: the init's hint") << "no state" << std::optional<qint64>(3);
        QTest::newRow("autoplay") << "autoplay" << std::optional<qint64>();
    }

    void playOnceReturnsToTheSamePlaylistFromEveryList() {
        QFETCH(QString, situation);
        QFETCH(std::optional<qint64>, resume);
        _repository->remoteState =
            venueState(situation == QLatin1String("autoplay") ? std::nullopt : std::optional<qint64>(3));
        if (situation == QLatin1String("autoplay")) {
            _repository->initResponse.playlist->mode = QStringLiteral("auto");
        }
        if (situation == QLatin1String("no state")) {
            _repository->held = {QStringLiteral("fetchRemoteState")};
        }
        QVERIFY(boot());
        if (situation == QLatin1String("pending")) {
            _repository->held = {QStringLiteral("fetchRemoteState")};
            _state->choosePlaylist(2); // List 7
            QTRY_COMPARE(_state->tracks()->count(), 2);
        }
        QCOMPARE(_state->currentPlaylistId(), resume);

        _state->playTrack(0);
        _state->openBrowse(2); // List 8
        QTRY_VERIFY(_state->browse() && !_state->browse()->loading());
        _state->browse()->playOnce(0);
        _state->browse()->openPreview(1);
        QVERIFY(_state->preview());
        _state->preview()->playOnce();

        QTRY_COMPARE(commandsOf(QStringLiteral("play_track")).size(), 3);
        const QList<QJsonObject> sent = commandsOf(QStringLiteral("play_track"));
        const QList<qint64> tracks{sent.at(0).value("track_id").toInteger(),
                                   sent.at(1).value("track_id").toInteger(),
                                   sent.at(2).value("track_id").toInteger()};
        QCOMPARE(tracks.mid(1), (QList<qint64>{81, 82}));
        for (const QJsonObject &payload : sent) {
            const QJsonValue back = payload.value("resume_playlist_id");
            QCOMPARE(back.isUndefined() ? std::nullopt : std::optional(back.toInteger()), resume);
        }
    }

    // The page's read-only mode follows restrict_manage as the init payload changes while it is
    // open; a page made read-only closes its open sheets.
    void thePlaylistPageFollowsRestrictManage() {
        _repository->remoteState = venueState(3);
        QVERIFY(boot());
        _state->openBrowse(0);
        PlaylistBrowseState *page = _state->browse();
        QTRY_VERIFY(page && !page->loading());
        QVERIFY(!page->readOnly());
        QVERIFY(page->reorderable());
        page->openAddMusic();
        page->openEdit();
        QVERIFY(page->addMusic() && page->editForm());
        QSignalSpy pageChanged(page, &PlaylistBrowseState::changed);

        // Saving reloads the init payload, which now restricts the location.
        _repository->initResponse.location.restrictManage = true;
        page->editForm()->save();
        QTRY_VERIFY(page->readOnly());
        QVERIFY(!pageChanged.isEmpty());
        QVERIFY(_state->restrictManage());
        QVERIFY(!page->reorderable());
        QVERIFY(!page->addMusic());
        page->toggleFavorite(0);
        settle();
        QCOMPARE(_repository->countOf(QStringLiteral("favorite")), 0);
    }

    void onlineIndicatorByAge_data() {
        QTest::addColumn<QJsonValue>("updatedAt");
        QTest::addColumn<OnlineIndicator>("indicator");
        using K = OnlineIndicator::Kind;
        // Makes a UTC timestamp that lies the given seconds before kNow; a negative number gives
        // one in the future, which the indicator treats as fresh.
        const auto ago = [](qint64 seconds) {
            return QJsonValue(kNow.addSecs(-seconds).toString(Qt::ISODateWithMs));
        };
        QTest::newRow("30 s") << ago(30) << OnlineIndicator{K::Green, 0};
        QTest::newRow("31 s") << ago(31) << OnlineIndicator{K::Yellow, 0};
        QTest::newRow("60 s") << ago(60) << OnlineIndicator{K::Yellow, 0};
        // Both limits are inclusive, so 30 s is still green and 60 s still yellow. Past that the
        // minutes are rounded up: 61 s gives 2.
        QTest::newRow("61 s") << ago(61) << OnlineIndicator{K::Stale, 2};
        QTest::newRow("3 h") << ago(3 * 3600) << OnlineIndicator{K::Stale, 180};
        // Ten years are 5,256,000 minutes; the number shown is capped at 9999.
        QTest::newRow("ten years") << ago(10LL * 365 * 86400) << OnlineIndicator{K::Stale, 9999};
        QTest::newRow("in the future") << ago(-600) << OnlineIndicator{K::Green, 0};
        QTest::newRow("microseconds and an offset")
            << QJsonValue("2026-12-15T13:59:50.123456+02:00") << OnlineIndicator{K::Green, 0};
        QTest::newRow("missing") << QJsonValue() << OnlineIndicator{};
        QTest::newRow("not a date") << QJsonValue("yesterday") << OnlineIndicator{};
        // Only strings are read as dates, so a number gives the empty indicator even though it
        // could be a Unix time.
        QTest::newRow("a number") << QJsonValue(1700000000) << OnlineIndicator{};
    }

    void onlineIndicatorByAge() {
        QFETCH(QJsonValue, updatedAt);
        QFETCH(OnlineIndicator, indicator);
        const OnlineIndicator got = onlineIndicatorFor(updatedAt, kNow, 30, 60);
        QCOMPARE(int(got.kind), int(indicator.kind));
        QCOMPARE(got.minutes, indicator.minutes);
    }

    void venuePlaylistsAreSortedWithoutAutoEntries() {
        PlaylistOption autoEntry = option(1);
        autoEntry.isAuto = true;
        PlaylistOption noId = option(2);
        noId.id.reset();
        PlaylistOption b = option(5, 1);
        b.name = QStringLiteral("B");
        PlaylistOption a = option(6, 1);
        a.name = QStringLiteral("A");
        const QList<PlaylistOption> venue = venuePlaylists({option(9, 2), autoEntry, option(4), b, noId, a});
        QList<qint64> ids;
        for (const PlaylistOption &entry : venue) {
            // Dereferencing is allowed here only because venuePlaylists() drops entries without an
            // id.
            ids << *entry.id;
        }
        // The entry without a sort index, 4, comes first. Then 6 and 5 share index 1 and are
        // ordered by name, "A" before "B", and 9 with index 2 is last. The auto entry 1 and the
        // one without an id are gone.
        QCOMPARE(ids, (QList<qint64>{4, 6, 5, 9}));
    }

    void searchMatchesAnyTextFieldIgnoringCase() {
        PlaylistTrackSummary ballad = summary(1, QStringLiteral("Slow"));
        ballad.genreLabel = QStringLiteral("Rock ballad");
        PlaylistTrackSummary rocky = summary(2, QStringLiteral("Fast"));
        rocky.author = QStringLiteral("Rocky");
        PlaylistTrackSummary calm = summary(3, QStringLiteral("Calm"));
        calm.moodLabel = QStringLiteral("Relaxed");
        const QList<PlaylistTrackSummary> tracks{ballad, rocky, calm};

        const TrackSearch search(tracks);

        // The query is trimmed and its case ignored. It matches the genre label "Rock ballad" of
        // one track and the author "Rocky" of another, though neither title contains it.
        QCOMPARE(search.matching(QStringLiteral("  ROCK ")).size(), 2);
        QCOMPARE(search.matching(QStringLiteral("relax")).value(0).id, 3);
        // A query of nothing but spaces counts as no query and gives all three tracks.
        QCOMPARE(search.matching(QStringLiteral("   ")).size(), 3);
        QVERIFY(search.matching(QStringLiteral("jazz")).isEmpty());
        // A match never spans two fields.
        QVERIFY(search.matching(QStringLiteral("slow rock")).isEmpty());
    }

    // ---- the track preview ----

    void previewLoadsPausedAndStopsWhenClosed() {
        _repository->tracksById.insert(
            31, audio_fixtures::track(31, QStringLiteral("https://127.0.0.1:9/a/31.mp3")));
        _repository->remoteState = venueState(3);
        _repository->playlistsById[3].tracks = {summary(31)};
        QVERIFY(boot());
        QTRY_COMPARE(_state->tracks()->count(), 1);

        _state->openPreview(0);
        TrackPreviewState *preview = _state->preview();
        QVERIFY(preview);
        QTRY_VERIFY(!preview->loading());
        QTRY_COMPARE(_audio->lastTag(), QStringLiteral("preview-31"));
        QCOMPARE(_audio->loads.first().uri, QUrl(QStringLiteral("https://127.0.0.1:9/a/31.mp3")));
        QVERIFY(!_audio->calls.contains(QStringLiteral("play")));
        QCOMPARE(preview->timeText(), QStringLiteral("00:00 / 00:00"));
        QVERIFY(!preview->seekable());

        preview->playOnce();
        QTRY_COMPARE(_repository->postedCommands.size(), 1);
        QCOMPARE(lastCommand().value("payload").toObject().value("track_id").toInteger(), 31);

        // Released only after its stop and disposal: nothing of it can sound on.
        QPointer<FakeAudioPlayer> audio = _audio;
        _state->closePreview();
        QVERIFY(!_state->preview());
        QTRY_VERIFY(audio.isNull());
    }

    // The preview streams as the player does: only from https (or http when the API is http).
    void previewOfATrackAtALocalFileShowsTheRefusal() {
        const QString local =
            QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("outside.mp3"))).toString();
        _repository->tracksById.insert(31, audio_fixtures::track(31, local));
        _repository->remoteState = venueState(3);
        _repository->playlistsById[3].tracks = {summary(31)};
        QVERIFY(boot());
        QTRY_COMPARE(_state->tracks()->count(), 1);

        _state->openPreview(0);

        TrackPreviewState *preview = _state->preview();
        QVERIFY(preview);
        QTRY_COMPARE(preview->error(), QStringLiteral("Audio URL refused, not https: ") + local);
        QVERIFY(_audio->loads.isEmpty());
    }

    void previewClosedWhileLoadingSetsNothing() {
        _repository->tracksById.insert(
            31, audio_fixtures::track(31, QStringLiteral("https://127.0.0.1:9/a/31.mp3")));
        _repository->remoteState = venueState(3);
        _repository->playlistsById[3].tracks = {summary(31)};
        QVERIFY(boot());
        QTRY_COMPARE(_state->tracks()->count(), 1);
        _repository->held = {QStringLiteral("trackPlayback")};

        _state->openPreview(0);
        QPointer<TrackPreviewState> preview = _state->preview();
        QTRY_COMPARE(_repository->countOf(QStringLiteral("trackPlayback")), 1);
        QVERIFY(_audio->loads.isEmpty());
        preview->close();
        _repository->held.clear();
        _repository->release(QStringLiteral("trackPlayback"));
        settle();

        QVERIFY(preview->error().isEmpty());
    }

    void previewTexts_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << "00:00";
        QTest::newRow("65 s") << 65 << "01:05";
        QTest::newRow("59:59") << 3599 << "59:59";
        // 3725 s is 1 h, 2 min and 5 s. From one hour on the text gains an hour part without a
        // leading zero, while minutes and seconds keep two digits.
        QTest::newRow("3725 s") << 3725 << "1:02:05";
    }

    void previewTexts() {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(previewDurationText(std::chrono::seconds(seconds)), text);
    }

    void previewDetailLinesFallBackToTheDash() {
        PlaylistTrackSummary track = summary(5);
        track.genre = QStringLiteral("jazz");
        track.durationSeconds = 0;
        // Built directly, without a screen state. With no genre label the plain genre is shown;
        // the mood is not set and the duration is 0, so both give the dash.
        TrackPreviewState preview(_repository.get(), std::make_unique<FakeAudioPlayer>(), track,
                                  QStringLiteral(" "), {});
        QCOMPARE(preview.genre(), QStringLiteral("jazz"));
        QCOMPARE(preview.mood(), qtTrId("nowPlayingDash"));
        QCOMPARE(preview.durationLabel(), qtTrId("nowPlayingDash"));
    }
};

// Runs the tests in a QCoreApplication: the waits need its event loop, but no window system.
QTEST_GUILESS_MAIN(TestControllerScreenState)
#include "test_controller_screen_state.moc"
