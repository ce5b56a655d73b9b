// The controller's real views, offscreen, against the demo service: signed in as its manager,
// the controls reach the service as remote commands, and a refused command shows the service's
// message.
#include "devserver_fixture.h"
#include "ui_harness.h"

#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "screens/root_screen_state.h"
#include "support/signed_in_client.h"
#include "support/task_runner.h"

#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTest>

#include <cmath>

using test_support::runTask;

namespace {

// Where a text from the service reaches the controller's screens.
enum class Outside { VenueName, PlaylistName, TrackTitle, LoginName, LoadError, RefusedCommand };

// How the user sets the volume on the slider.
enum class Gesture { Click, Drag, ScreenReader };

// The point of a slider's track where a press puts the handle at `fraction` of its range.
QPoint sliderPoint(QQuickItem *slider, double fraction) {
    // The middle of the handle travels only the available width less one handle, so the ends of
    // the range lie half a handle inside the track. With a padding of 6, an available width of 200
    // and a handle of 20, a fraction of 0.3 gives 6 + 10 + 0.3 * 180 = 70. A slider without a
    // handle counts as one with width 0.
    const auto *handle = slider->property("handle").value<QQuickItem *>();
    const double handleWidth = handle ? handle->width() : 0;
    const double x = slider->property("leftPadding").toDouble() + handleWidth / 2 +
                     fraction * (slider->property("availableWidth").toDouble() - handleWidth);
    // Rounding to whole pixels shifts the value slightly, so callers compare a volume with its
    // fraction within a tolerance, not exactly.
    return slider->mapToScene(QPointF(x, slider->height() / 2)).toPoint();
}

// Builds the key event by hand so that the auto-repeat flag can be set, which a held key needs.
// sendEvent delivers before it returns, so the event can live on the stack.
void sendKey(QWindow *window, QEvent::Type type, int key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// QTest::addColumn and QFETCH carry values by meta-type, so both enums must be declared to it. The
// macro specialises a Qt template and has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(Outside)
Q_DECLARE_METATYPE(Gesture)

class TestControllerUi : public QObject {
    Q_OBJECT

    DevServerProcess _server;
    // The venue's player beside the app: it reads what the controller sent and reports the
    // venue's state.
    std::unique_ptr<test_support::SignedIn> _player;

    // Asks the service itself, not the app, so it counts what really arrived. A missing field
    // reads as 0; compare with a count taken earlier in the same test.
    int queuedCommands() {
        return runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
            .value("queued_commands")
            .toInt();
    }

    // The app signed in as the venue's manager, on the controller's main view with its tracks.
    bool enter(UiHarness &app) {
        // The catalogue must point at the demo service before start(). The steps are chained with
        // &&, so the first that fails ends the sequence and the caller's QVERIFY reports it.
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        return app.start() &&
               app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) &&
               app.waitForItem(QStringLiteral("controllerTrackRow"), 10000);
    }

    // Looks the state up through the shell at each call, so a polled lambda reads the present one
    // and not a pointer kept from before.
    ControllerScreenState *state(UiHarness &app) { return app.shell.rootScreen()->controllerScreen(); }

    // The payloads of the commands of that type queued for the venue, oldest first.
    QList<QJsonObject> sent(const QString &type) {
        // Reads the queue as the venue's player would. Tests poll this and then call it again for
        // the same commands, so they rely on a fetch leaving the commands pending.
        QList<QJsonObject> payloads;
        for (const QJsonObject &command : runTask(_player->api.fetchPendingRemoteCommands())) {
            if (command.value("type").toString() == type) {
                payloads << command.value("payload").toObject();
            }
        }
        return payloads;
    }

    // Keeps the queue's order, so last() is the newest volume. A payload without a number would
    // show up here as 0.
    QList<double> sentVolumes() {
        QList<double> volumes;
        for (const QJsonObject &payload : sent(QStringLiteral("set_volume"))) {
            volumes << payload.value("volume").toDouble();
        }
        return volumes;
    }

    // The venue's player reports that volume, again every half second as it syncs, until the
    // controller has it (its channel may still be subscribing).
    bool venueReportsVolume(UiHarness &app, double volume) {
        // The report is a whole player state, not just a volume: it also says that playlist 1 is
        // playing.
        PlayerSyncState report;
        report.volume = volume;
        report.isPlaying = true;
        report.currentPlaylistId = 1;
        // Twenty tries of up to 500 ms give the controller about ten seconds. Each try sends the
        // same report, so it does not matter which of them gets through.
        for (int attempt = 0; attempt < 20; ++attempt) {
            runTask(_player->api.playerSync(report));
            if (waitUntil(
                    [&] {
                        // The state is empty until a first report has arrived, hence the test
                        // before the read. The comparison is relative, so for a volume of 0 only
                        // an exact 0 would match.
                        const std::optional<QJsonObject> &shown = state(app)->remoteState();
                        return shown && qFuzzyCompare(shown->value("volume").toDouble(), volume);
                    },
                    500)) {
                return true;
            }
        }
        return false;
    }

private slots:
    // QtTest runs this once, ahead of the tests, and skips them if it fails. One service process
    // serves the whole run; init() puts its data back between tests.
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    // On a failed stop the service's own output becomes the failure message.
    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    // Runs before each test and each data row. The stored role and server profile outlive an app
    // instance, so they are cleared to make the next app start at the sign-in. The reset comes
    // before the player signs in, so that its session belongs to the service as reset.
    void init() {
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
        runTask(_server.admin(QStringLiteral("/admin/reset")));
        _player = std::make_unique<test_support::SignedIn>(
            test_support::devServerProfile(_server.origin(), _server.realtimePort()), LoginAppRole::Player,
            QStringLiteral("demo-player"), QStringLiteral("player-demo"));
    }

    void bootsToTheMainViewOfTheVenue() {
        UiHarness app;
        QVERIFY(enter(app));

        QCOMPARE(app.item(QStringLiteral("locationName"))->property("text").toString(),
                 state(app)->locationName());
        // Without this the comparison above would also pass with both names empty.
        QVERIFY(!state(app)->locationName().isEmpty());
        QVERIFY(state(app)->tracks()->count() > 0);
        QVERIFY(app.item(QStringLiteral("playlistSelector")));
        QVERIFY(app.item(QStringLiteral("trackSearch")));
    }

    void theControlsReachTheVenueAsCommands() {
        UiHarness app;
        QVERIFY(enter(app));
        // The baseline for the count at the end, which makes the test independent of what is
        // already queued.
        const int before = queuedCommands();

        app.click(app.item(QStringLiteral("nextButton")));
        app.click(app.item(QStringLiteral("playPauseButton")));
        app.click(app.item(QStringLiteral("volumeMaxButton")));
        // Read straight after the click, without waiting: the controller shows its own choice at
        // once and does not wait for the venue to confirm it.
        QCOMPARE(state(app)->shownVolume(), 1.0);
        // An object name can repeat from row to row, so the button is searched for among the
        // descendants of this one row.
        QQuickItem *row = app.item(QStringLiteral("controllerTrackRow"));
        app.click(app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("playOnVenueButton") &&
                   row->isAncestorOf(candidate);
        }));

        // Four more commands for four clicks: next, play or pause, volume, and play on venue. A
        // button that sent two commands would overshoot the count.
        QVERIFY(waitUntil([&] { return queuedCommands() == before + 4; }, 10000));
    }

    // The volume the handle is let go at is sent once, and the slider and the state show it.
    void theSliderSendsTheVolumeItIsLetGoAt_data() {
        // `at` serves both as the fraction of the track to aim at and as the volume expected,
        // which works because the slider's range is 0 to 1.
        QTest::addColumn<Gesture>("gesture");
        QTest::addColumn<double>("at");
        QTest::newRow("a click") << Gesture::Click << 0.3;
        QTest::newRow("a drag") << Gesture::Drag << 0.7;
        QTest::newRow("a screen reader's value") << Gesture::ScreenReader << 0.25;
    }

    void theSliderSendsTheVolumeItIsLetGoAt() {
        QFETCH(Gesture, gesture);
        QFETCH(double, at);
        UiHarness app;
        QVERIFY(enter(app));
        QQuickItem *slider = app.item(QStringLiteral("volumeSlider"));

        switch (gesture) {
        case Gesture::Click:
            QTest::mouseClick(app.window, Qt::LeftButton, {}, sliderPoint(slider, at));
            break;
        case Gesture::Drag: {
            // The press lands at 0.2, well away from the target. A volume sent on the press or
            // during the moves would be an extra command and fail the size check below.
            const QPoint from = sliderPoint(slider, 0.2);
            const QPoint to = sliderPoint(slider, at);
            QTest::mousePress(app.window, Qt::LeftButton, {}, from);
            // Each point is computed from the start, so rounding does not add up: towards 0.7 the
            // first step is at 0.25, the fifth at 0.45 and the tenth exactly at `to`. The short
            // waits let the event loop handle each move.
            for (int step = 1; step <= 10; ++step) {
                QTest::mouseMove(app.window, from + (to - from) * step / 10);
                QTest::qWait(16);
            }
            // While held, the state shows the handle's volume.
            QVERIFY2(std::abs(state(app)->shownVolume() - at) < 0.01,
                     qPrintable(QString::number(state(app)->shownVolume())));
            QTest::mouseRelease(app.window, Qt::LeftButton, {}, to);
            break;
        }
        case Gesture::ScreenReader: {
            // Assistive technology sets the value through this interface with no press or release,
            // so sending must not hang on a mouse event. The interface can be null, hence the
            // check before use.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(slider);
            QVERIFY(accessible && accessible->valueInterface());
            accessible->valueInterface()->setCurrentValue(at);
            break;
        }
        }

        // Commands travel asynchronously, so the first has to be awaited before the queue can be
        // counted.
        QVERIFY2(waitUntil([&] { return !sentVolumes().isEmpty(); }, 10000), "no volume reached the service");
        const QList<double> volumes = sentVolumes();
        QCOMPARE(volumes.size(), 1);
        // The pointer lands on whole pixels: on a travel of 200 pixels one pixel is 0.005, within
        // the 0.01 allowed.
        QVERIFY2(std::abs(volumes.first() - at) < 0.01, qPrintable(QString::number(volumes.first())));
        // No tolerance of 0.01 here: the slider and the state must hold the very value that was
        // sent, not merely one near the aim.
        QCOMPARE(slider->property("value").toDouble(), volumes.first());
        QCOMPARE(state(app)->shownVolume(), volumes.first());
    }

    // An arrow key steps from the volume shown, whatever the handle was last let go at, and
    // sends once, when the key is let go, however long it was held.
    void arrowKeysStepFromTheShownVolume_data() {
        // `repeats` counts the auto-repeats after the first press. Each press is a step of 0.1
        // from 0.5, so one press right ends at 0.6, one left at 0.4, and a press with two repeats
        // at 0.5 + 3 * 0.1 = 0.8.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<double>("sends");
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << 0.6;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << 0.4;
        QTest::newRow("right, held for two repeats") << int(Qt::Key_Right) << 2 << 0.8;
    }

    void arrowKeysStepFromTheShownVolume() {
        QFETCH(int, key);
        QFETCH(int, repeats);
        QFETCH(double, sends);
        UiHarness app;
        QVERIFY(enter(app));
        QQuickItem *slider = app.item(QStringLiteral("volumeSlider"));
        // Let go at 0.3, confirmed by the venue; then the venue is set to 0.5 elsewhere.
        QTest::mouseClick(app.window, Qt::LeftButton, {}, sliderPoint(slider, 0.3));
        // The click's own command has to be in the queue first, because its exact volume is what
        // the venue reports back next.
        QVERIFY(waitUntil([&] { return sentVolumes().size() == 1; }, 10000));
        QVERIFY(venueReportsVolume(app, sentVolumes().first()));
        // Once the venue confirms the value, the controller gives up its own. If it held on to it,
        // the 0.5 reported next would stay hidden.
        QVERIFY(!state(app)->volumeOverride());
        QVERIFY(venueReportsVolume(app, 0.5));
        // The slider now stands at 0.5 although the handle was last let go at 0.3. A step taken
        // from the old position would give 0.4 for the right key instead of 0.6.
        QTRY_COMPARE(slider->property("value").toDouble(), 0.5);
        // Counts the click's command, so that mid(before) further down leaves just what the key
        // sent.
        const qsizetype before = sentVolumes().size();

        // Key events go to the window, which hands them to the item with active focus; without
        // this the slider would not get them.
        slider->forceActiveFocus(Qt::TabFocusReason);
        sendKey(app.window, QEvent::KeyPress, key, false);
        for (int repeat = 0; repeat < repeats; ++repeat) {
            QTest::qWait(30);
            // A held key arrives as pairs of release and press, both flagged as repeats. Sending
            // on such a release would queue one command per repeat.
            sendKey(app.window, QEvent::KeyRelease, key, true);
            sendKey(app.window, QEvent::KeyPress, key, true);
        }
        // The value must already have moved while the key is still down; the final release below
        // only sends it.
        QTRY_COMPARE(slider->property("value").toDouble(), sends);
        QTest::qWait(30);
        sendKey(app.window, QEvent::KeyRelease, key, false);

        // The command of the key's release, and nothing before it.
        waitUntil([&] {
            // Stops as soon as the newest volume is the expected one. If that never comes, the
            // wait runs out and the checks below report what did arrive.
            const QList<double> volumes = sentVolumes();
            return volumes.size() > before && qFuzzyCompare(volumes.last(), sends);
        });
        const QList<double> released = sentVolumes().mid(before);
        QCOMPARE(released.size(), 1);
        // QCOMPARE compares doubles relatively, so the rounding error of adding 0.1 three times
        // does not matter.
        QCOMPARE(released.first(), sends);
        QCOMPARE(state(app)->shownVolume(), sends);
    }

    // Picking an entry of the selector sends it to the venue and lists its tracks.
    void choosingAPlaylistListsItsTracks_data() {
        // The selector's entry: 0 for autoplay, 1 + the index of a venue playlist.
        QTest::addColumn<int>("entry");
        // Entry 2 is the venue's second playlist, at index 1 of playlists().
        QTest::newRow("another playlist") << 2;
        QTest::newRow("autoplay") << 0;
    }

    void choosingAPlaylistListsItsTracks() {
        QFETCH(int, entry);
        UiHarness app;
        QVERIFY(enter(app));
        const QVariantList playlists = state(app)->playlists();
        // Entry 2 needs at least two playlists, since it reads index 1; entry 0 needs none.
        QVERIFY(playlists.size() >= entry);
        // Stays empty for autoplay, which has no playlist id.
        std::optional<qint64> chosen;
        if (entry > 0) {
            chosen = playlists.at(entry - 1).toMap().value("id").toLongLong();
        }
        // The entry must not be the current one already, or the checks after the click could pass
        // without any change.
        QVERIFY(state(app)->currentPlaylistId() != chosen);
        // Fetched from the service directly, so the list on screen is compared with an answer that
        // did not pass through the screen's state.
        const PlaylistPayload expected =
            runTask(chosen ? app.api.fetchPlaylistTracks(*chosen) : app.api.fetchAutoplayTracksCatalog());
        // The first track is read further down, which needs a list that is not empty.
        QVERIFY(!expected.tracks.isEmpty());

        QQuickItem *selector = app.item(QStringLiteral("playlistSelector"));
        app.click(selector);
        QQuickItem *choice = nullptr;
        QVERIFY(waitUntil([&] {
            // The entry is matched by its index, not its text, and polled for because the menu's
            // items may not be there right after the click.
            choice = app.findItem([&](QQuickItem *item) {
                return item->inherits("QQuickMenuItem") && item->property("index").toInt() == entry;
            });
            return choice != nullptr;
        }));
        // Taken before the click, since choosing closes the menu and the item may go with it.
        const QString name = choice->property("text").toString();
        app.click(choice);

        QVERIFY2(waitUntil([&] { return !sent(QStringLiteral("set_playlist")).isEmpty(); }, 10000),
                 "no set_playlist reached the service");
        const QList<QJsonObject> commands = sent(QStringLiteral("set_playlist"));
        QCOMPARE(commands.size(), 1);
        // A missing key gives an undefined value, for which isNull() is false. Autoplay therefore
        // has to be sent as an explicit null; leaving out the id would fail.
        const QJsonValue sentId = commands.first().value("playlist_id");
        QVERIFY2(chosen ? sentId.toInteger() == *chosen : sentId.isNull(),
                 QJsonDocument(commands.first()).toJson().constData());
        // The list shows the chosen tracks, under the chosen entry.
        QQuickItem *list = app.item(QStringLiteral("controllerList"));
        // The tracks arrive after the command, so the count is retried.
        QTRY_COMPARE(list->property("count").toInt(), int(expected.tracks.size()));
        QTRY_COMPARE(app.item(QStringLiteral("controllerTrackRow"))->property("title").toString(),
                     expected.tracks.first().title);
        // The state, the selector's index and its displayed text are kept apart, so each is
        // checked to agree on the choice.
        QCOMPARE(state(app)->shownPlaylist()->id, expected.id);
        QCOMPARE(state(app)->selectorIndex(), entry);
        QCOMPARE(selector->property("currentIndex").toInt(), entry);
        QCOMPARE(selector->property("displayText").toString(), name);
    }

    void aRefusedCommandShowsTheServiceMessage() {
        UiHarness app;
        QVERIFY(enter(app));
        // The fault is set after enter(), and for one request, so that signing in and loading are
        // untouched and the next command is the one refused.
        runTask(
            _server.admin(QStringLiteral("/admin/faults/fail"),
                          QJsonObject{{"path", "/api/player/remote-commands"},
                                      {"count", 1},
                                      {"status", 422},
                                      {"body", QJsonObject{{"message", "The venue's player is offline."}}}}));

        app.click(app.item(QStringLiteral("nextButton")));

        QVERIFY(app.waitForItem(QStringLiteral("snackBar"), 10000));
        QCOMPARE(app.shell.snacks()->current(), QStringLiteral("The venue's player is offline."));
    }

    void drawerAndPreviewSheet() {
        UiHarness app;
        QVERIFY(enter(app));

        app.click(app.item(QStringLiteral("menuButton")));
        QVERIFY(app.waitForItem(QStringLiteral("drawerLogout")));
        QVERIFY(app.item(QStringLiteral("drawerPlaylist")));
        app.pressKey(Qt::Key_Escape);
        // Waits until the drawer is gone before the row is used, because an open drawer could take
        // the click meant for the row.
        QVERIFY(waitUntil([&] { return !app.item(QStringLiteral("drawerLogout")); }));

        QQuickItem *row = app.item(QStringLiteral("controllerTrackRow"));
        app.click(app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("trackInfoButton") &&
                   row->isAncestorOf(candidate);
        }));
        QVERIFY(app.waitForItem(QStringLiteral("trackPreviewSheet")));
        QVERIFY(state(app)->preview());
        // Lets loading end first, so the closing below is tested on a settled preview.
        QVERIFY(waitUntil([&] { return !state(app)->preview()->loading(); }, 10000));

        // Closing the sheet ends the preview and its player.
        app.pressKey(Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !state(app)->preview(); }));
    }

    // What the service says is shown as it came, never read as markup (see test_player_ui), on
    // a venue of the test's own.
    void outsideTextIsShownAsItCame_data() {
        QTest::addColumn<Outside>("outside");
        QTest::newRow("the venue's name") << Outside::VenueName;
        QTest::newRow("a playlist name") << Outside::PlaylistName;
        QTest::newRow("a track title") << Outside::TrackTitle;
        QTest::newRow("a login name") << Outside::LoginName;
        QTest::newRow("the load error") << Outside::LoadError;
        QTest::newRow("a refused command's message") << Outside::RefusedCommand;
    }

    void outsideTextIsShownAsItCame() {
        QFETCH(Outside, outside);
        const HostileText hostile;
        const QString text = hostile(QStringLiteral("outside"));
        // This test does not sign in: the role is stored and the token handed to the harness
        // before start(), so the app opens on the controller directly.
        AppRoleStore::write(QStringLiteral("controller"));
        UiHarness app(QStringLiteral("token"));
        LoopbackVenue venue;
        switch (outside) {
        case Outside::VenueName:
            venue.venueName = text;
            break;
        case Outside::PlaylistName:
            venue.playlistName = text;
            break;
        case Outside::TrackTitle:
            // One title is enough, because the first row, the now-playing line and the preview are
            // checked against this track.
            venue.trackTitles[0] = text;
            break;
        case Outside::LoginName:
            // The two logins appear in different places: the user's own on the settings page, the
            // member's in the title of the password sheet.
            venue.ownLogin = text;
            venue.memberLogin = text;
            break;
        case Outside::LoadError:
        case Outside::RefusedCommand:
            break;
        }
        // Called once the fields hold their final texts, so that the answers carry them.
        venue.serveFrom(app.server);
        // Built through QJsonObject and not by joining strings, so quotes and backslashes in the
        // text are escaped and arrive unchanged.
        const QByteArray saying = QJsonDocument(QJsonObject{{"message", text}}).toJson();
        if (outside == Outside::LoadError) {
            // Registered after serveFrom(), so that this failure answers the first load in place
            // of the venue's normal reply.
            app.server.on("GET", QStringLiteral("/api/app/init"), LoopbackHttpServer::Reply{500, saying});
        }
        QVERIFY(app.start());
        // A failed load shows the error text and no rows, so the sign that the view is ready
        // depends on the case.
        QVERIFY(app.waitForItem(outside == Outside::LoadError ? QStringLiteral("controllerErrorText")
                                                              : QStringLiteral("controllerTrackRow"),
                                10000));
        // The entry of that name in the drawer, once the drawer has come in.
        const auto drawerEntry = [&](const QString &name) {
            // A click aims at where the item is at that moment, so the wait lets the drawer finish
            // sliding before the caller clicks the entry.
            app.click(app.item(QStringLiteral("menuButton")));
            QQuickItem *entry = app.waitForItem(name);
            QTest::qWait(300);
            return entry;
        };
        // A missing item reads as an empty text, so the comparison fails with a readable message
        // and no null pointer is followed.
        const auto textOf = [&](const QString &name) {
            QQuickItem *item = app.item(name);
            return item ? item->property("text").toString() : QString();
        };

        // What each view the text reaches misreads.
        QStringList misread;
        // A later view can replace or cover an earlier one. Each is therefore scanned before the
        // test moves on, and the last view of a case is scanned once after the switch.
        switch (outside) {
        case Outside::VenueName:
            QCOMPARE(textOf(QStringLiteral("locationName")), text);
            break;
        case Outside::PlaylistName:
            // The venue's choice, its list, the drawer and the playlist's own page.
            app.click(app.item(QStringLiteral("playlistSelector")));
            QVERIFY(waitUntil([&] {
                return app.findItem([](QQuickItem *item) { return item->inherits("QQuickMenuItem"); });
            }));
            misread += hostile.misreadings(app, {text});
            // Closes the selector's menu, which would otherwise lie over the drawer button.
            app.pressKey(Qt::Key_Escape);
            app.click(drawerEntry(QStringLiteral("drawerPlaylist")));
            QVERIFY(app.waitForItem(QStringLiteral("browseTitle"), 10000));
            QCOMPARE(textOf(QStringLiteral("browseTitle")), text);
            break;
        case Outside::TrackTitle: {
            // What the venue plays, once its state has come.
            QTRY_COMPARE(textOf(QStringLiteral("nowPlaying")), text);
            QQuickItem *row = app.item(QStringLiteral("controllerTrackRow"));
            QCOMPARE(row->property("title").toString(), text);
            misread += hostile.misreadings(app, {text});
            app.click(app.findItem([&](QQuickItem *candidate) {
                return candidate->objectName() == QLatin1String("trackInfoButton") &&
                       row->isAncestorOf(candidate);
            }));
            QVERIFY(app.waitForItem(QStringLiteral("previewTitle")));
            QCOMPARE(textOf(QStringLiteral("previewTitle")), text);
            break;
        }
        case Outside::LoginName:
            app.click(drawerEntry(QStringLiteral("drawerSettings")));
            QVERIFY(app.waitForItem(QStringLiteral("accountRow"), 10000));
            QCOMPARE(textOf(QStringLiteral("signedInLogin")), text);
            misread += hostile.misreadings(app, {text});
            app.click(app.item(QStringLiteral("memberPasswordButton")));
            QVERIFY(app.waitForItem(QStringLiteral("passwordSheetTitle")));
            // The title puts the login inside a longer phrase, so it is searched for and not
            // compared whole.
            QVERIFY(textOf(QStringLiteral("passwordSheetTitle")).contains(text));
            break;
        case Outside::LoadError:
            QCOMPARE(textOf(QStringLiteral("controllerErrorText")), text);
            break;
        case Outside::RefusedCommand:
            // Replaced only now, when the controller has loaded, so the refusal meets the click on
            // the next button.
            app.server.on("POST", QStringLiteral("/api/player/remote-commands"),
                          LoopbackHttpServer::Reply{422, saying});
            app.click(app.item(QStringLiteral("nextButton")));
            QVERIFY(app.waitForItem(QStringLiteral("snackBar"), 10000));
            QCOMPARE(app.shell.snacks()->current(), text);
            break;
        }
        misread += hostile.misreadings(app, {text});
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(QLatin1Char('\n'))));
    }

    // A first load that failed is no dead end: Retry loads again, Log out signs out.
    void aFailedFirstLoadOffersRetryAndLogOut_data() {
        // The column holds the button's object name, which also decides what is expected after the
        // click.
        QTest::addColumn<QString>("button");
        QTest::newRow("retry") << QStringLiteral("controllerRetry");
        QTest::newRow("log out") << QStringLiteral("controllerErrorLogout");
    }

    void aFailedFirstLoadOffersRetryAndLogOut() {
        QFETCH(QString, button);
        UiHarness app;
        // enter() cannot be used here: it waits for a track row, which a failed first load does
        // not show. The fault is set between start() and the sign-in, so that its single failure
        // is spent on the controller's load and not on a request from starting up.
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        QVERIFY(app.start());
        // The controller's first load meets a blip.
        runTask(_server.admin(QStringLiteral("/admin/faults/fail"),
                              QJsonObject{{"path", "/api/app/init"}, {"count", 1}, {"status", 503}}));
        QVERIFY(app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")));
        QVERIFY(app.waitForItem(QStringLiteral("controllerErrorText"), 10000));

        app.click(app.item(button));

        // The fault covered one request, so the retry meets a working service and must clear the
        // error as well as bring the rows.
        if (button == QLatin1String("controllerRetry")) {
            QVERIFY(app.waitForItem(QStringLiteral("controllerTrackRow"), 10000));
            QVERIFY(!state(app)->hasError());
        } else {
            QVERIFY(waitUntil(
                [&] { return app.shell.rootScreen()->screen() == RootScreenState::Screen::Login; }));
            // Reaching the login screen is not enough: the stored token must be gone too.
            QVERIFY(!app.tokens->token());
        }
    }

    void logOutReturnsToTheSignIn() {
        UiHarness app;
        QVERIFY(enter(app));
        app.click(app.item(QStringLiteral("menuButton")));
        app.click(app.waitForItem(QStringLiteral("drawerLogout")));

        // Logging out takes effect after the click, so the screen is awaited before the token is
        // checked.
        QVERIFY(
            waitUntil([&] { return app.shell.rootScreen()->screen() == RootScreenState::Screen::Login; }));
        QVERIFY(!app.tokens->token());
    }
};

// Supplies main() with a GUI application. The class with Q_OBJECT is defined in a .cpp file, so
// its generated moc code has to be included below it.
QTEST_MAIN(TestControllerUi)
#include "test_controller_ui.moc"
