// The player screen's real views, offscreen, over a scripted repository and audio player:
// clicked, dragged and read as a person would.

#include "data/player_volume_store.h"
#include "data/track_disk_cache_io.h"
#include "player_ui_harness.h"
#include "playback/playback_coordinator.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace std::chrono_literals;

namespace {

// Where a text from outside reaches the player's screen.
enum class Outside { TrackTitle, PlaylistName, BootError, SnackMessage, FileTitleTag };

// Builds a refusal with status 500 whose JSON body carries the given text as its message. The
// exception's own text is just "failed", so a test that reads the given text on the screen knows
// it was taken from the server's body.
ApiException failureSaying(const QString &message) {
    return ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "GET",
                        QUrl(QStringLiteral("http://127.0.0.1:9/api/player/tracks/2")),
                        ApiResponse{500, {}, QJsonObject{{"message", message}}});
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum inside a QVariant. The macro specialises a Qt
// template, so it has to stand at global scope, after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Outside)

class TestPlayerUi : public QObject {
    Q_OBJECT

    static QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    // Turns a point in the item's own coordinates into the window's, rounded to whole pixels
    // because QTest's mouse functions take a QPoint. The item must exist: unlike textOf, this has
    // no null check.
    static QPoint scenePoint(QQuickItem *item, qreal x, qreal y) {
        return item->mapToScene(QPointF(x, y)).toPoint();
    }

private slots:
    // Runs before each test. The stored volume outlives a test (the rail test leaves 0.0 behind),
    // so it is set back to the 0.5 that the rail test expects at its start.
    void init() { PlayerVolumeStore::write(0.5); }

    void showsLoadingThenTheMainView() {
        PlayerUiHarness app;
        // The init answer is held back, so the loading screen stays up until the release below.
        // Without this the main view could come before the first check.
        app.repository.held = {QStringLiteral("init")};
        QVERIFY(app.start(false));
        QVERIFY(app.waitForItem(QStringLiteral("playerLoading")));
        QVERIFY(!app.item(QStringLiteral("menuButton")));

        app.repository.release(QStringLiteral("init"));
        QVERIFY(app.waitForItem(QStringLiteral("playerMainView")));
        QVERIFY(!app.item(QStringLiteral("playerLoading")));
        QCOMPARE(textOf(app.item(QStringLiteral("playerBarTitle"))), QStringLiteral("Morning"));
        QCOMPARE(textOf(app.item(QStringLiteral("nowPlaying"))), QStringLiteral("Sunrise over the Harbour"));
        QVERIFY(app.row(QStringLiteral("Espresso Steps")));
        QVERIFY(app.row(QStringLiteral("Sunrise over the Harbour"))->property("current").toBool());
        // 3:20 is 200 seconds (3 × 60 + 20), the same length the seek test works with.
        QCOMPARE(textOf(app.item(QStringLiteral("totalLabel"))), QStringLiteral("3:20"));
    }

    void bootErrorShowsTheServersAnswerAndLogsOut() {
        PlayerUiHarness app;
        // Failures are keyed by the name of the repository call. This one is put in place before
        // start(), because the init request is made while the app starts.
        app.repository.failures.emplace(
            "init", ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "GET",
                                 QUrl(QStringLiteral("http://127.0.0.1:9/api/app/init")),
                                 ApiResponse{503, {}, QJsonObject{{"message", "Down for maintenance."}}}));
        QVERIFY(app.start());

        QCOMPARE(textOf(app.waitForItem(QStringLiteral("bootErrorText"))),
                 QStringLiteral("Down for maintenance."));
        // The error text must equal the server's message exactly, while the answer pane only has
        // to contain it, so other details may stand around it there.
        QVERIFY(textOf(app.item(QStringLiteral("serverAnswer"))).contains("Down for maintenance."));
        QVERIFY(!app.item(QStringLiteral("menuButton")));
        app.click(app.item(QStringLiteral("logoutButton")));
        QTRY_COMPARE(app.logouts, 2); // the repository's and the root screen's callback
    }

    void theOfflineMarkShowsWhileTheServerCannotBeReached() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QVERIFY(app.waitForItem(QStringLiteral("playerMainView")));
        QVERIFY(!app.item(QStringLiteral("offlineMark")));

        app.repository.offline = true;
        // Changing the flag alone tells the app nothing. The volume command gives it a call to
        // make, and the mark is expected as a result of that call; the same is done below to make
        // the mark go away.
        test_support::runTask(app.state->coordinator()->setAppVolume(0.4));
        QCOMPARE(textOf(app.waitForItem(QStringLiteral("offlineMark"))), QStringLiteral("Offline"));

        app.repository.offline = false;
        test_support::runTask(app.state->coordinator()->setAppVolume(0.5));
        QTRY_VERIFY(!app.item(QStringLiteral("offlineMark")));
    }

    void busyOverlayAbsorbsEveryClick() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        // Held only after start(), so that starting is not affected. Choosing another track then
        // waits for its playback answer, which keeps the busy overlay up for as long as the test
        // needs.
        app.repository.held = {QStringLiteral("trackPlayback")};
        app.click(app.row(QStringLiteral("Espresso Steps")));
        QVERIFY(app.waitForItem(QStringLiteral("busyOverlay")));

        app.click(app.item(QStringLiteral("playPauseButton")));
        app.click(app.item(QStringLiteral("menuButton")));
        app.click(app.item(QStringLiteral("nextButton")));
        // Nothing can be waited for when nothing should happen, so this gives a click that got
        // through time to show its effect before the counts are read.
        QTest::qWait(100);
        QCOMPARE(app.audio->callCount("play"), 0);
        QVERIFY(!app.item(QStringLiteral("drawerLanguage")));
        // The one call counted does not come from the Next button: a click that passed the overlay
        // would have made it two.
        QCOMPARE(app.repository.countOf("nextTrack"), 1);

        app.repository.release(QStringLiteral("trackPlayback"));
        QTRY_VERIFY(!app.item(QStringLiteral("busyOverlay")));
        QCOMPARE(app.state->coordinator()->currentTrackId(), std::optional<qint64>(2));
        // The same button is clicked at the same place as under the overlay and now plays. This
        // shows that the earlier count of zero was the overlay's doing and not a click that
        // missed.
        app.click(app.item(QStringLiteral("playPauseButton")));
        QTRY_COMPARE(app.audio->callCount("play"), 1);
    }

    void seekDragShowsTheDraggedTimeAndSeeksOnRelease() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        // With 200 seconds, the middle of the slider stands for 100 seconds: "1:40" on the label
        // and 100000 milliseconds in the seek call.
        app.audio->setDuration(200s);
        QQuickItem *slider = app.item(QStringLiteral("seekSlider"));
        QVERIFY(slider->isEnabled());
        const qreal y = slider->height() / 2;
        const auto at = [&](qreal share) {
            // The handle travels the slider's width less its own.
            const qreal travel = slider->width() - 10;
            // The 5 is half of the handle's 10 pixels, so the point is the centre of the handle
            // for that share. On a slider 210 wide the travel is 200, and a share of 0.5 gives 5 +
            // 100 = 105, the middle.
            return scenePoint(slider, 5 + share * travel, y);
        };

        QTest::mousePress(app.window, Qt::LeftButton, {}, at(0.2));
        for (qreal share = 0.25; share <= 0.5; share += 0.05) {
            QTest::mouseMove(app.window, at(share));
        }
        // Adding 0.05 repeatedly in floating point need not land on 0.5 exactly, and the loop may
        // even stop one step short. This move makes the final place certain whatever the rounding
        // did.
        QTest::mouseMove(app.window, at(0.5));
        QCOMPARE(textOf(app.item(QStringLiteral("positionLabel"))), QStringLiteral("1:40"));
        // Neither the press nor the moves may seek: only the label follows the pointer until the
        // button is let go.
        QVERIFY(app.audio->calls.filter("seek").isEmpty());

        QTest::mouseRelease(app.window, Qt::LeftButton, {}, at(0.5));
        // The whole list of seek calls is compared, so a second seek would fail the test just as a
        // wrong position would.
        QTRY_COMPARE(app.audio->calls.filter("seek"), QStringList{"seek:100000"});
    }

    void railPressSetsTheVolumeAndHoldsThePage() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QQuickItem *rail = app.item(QStringLiteral("volumeRail"));
        QQuickItem *list = app.item(QStringLiteral("playerList"));
        QCOMPARE(app.audio->volume(), 0.5);

        // Eight pixels from the rail's top already has to give the full 1.0, and eight from its
        // bottom the full 0.0. A change to the rail's end margins has to keep both limits within
        // reach of the pointer.
        QTest::mousePress(app.window, Qt::LeftButton, {}, scenePoint(rail, rail->width() / 2, 8));
        QTRY_COMPARE(app.audio->volume(), 1.0);
        QVERIFY(app.state->volumeHold());
        // While the rail is held the list must not be draggable, or the vertical movement that
        // sets the volume would scroll the page as well.
        QVERIFY(!list->property("interactive").toBool());
        QTest::mouseMove(app.window, scenePoint(rail, rail->width() / 2, rail->height() - 8));
        QTRY_COMPARE(app.audio->volume(), 0.0);
        QTest::mouseRelease(app.window, Qt::LeftButton, {},
                            scenePoint(rail, rail->width() / 2, rail->height() - 8));
        QVERIFY(!app.state->volumeHold());
        QVERIFY(list->property("interactive").toBool());
        // The store is written some time after the release, so it is waited for. A stored 0.0 is a
        // real value, distinct from the empty optional.
        QTRY_COMPARE(PlayerVolumeStore::read(), std::optional<double>(0.0));
    }

    void pointerCancelReleasesTheHold() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QQuickItem *rail = app.item(QStringLiteral("volumeRail"));
        QTest::mousePress(app.window, Qt::LeftButton, {},
                          scenePoint(rail, rail->width() / 2, rail->height() / 2));
        QVERIFY(app.state->volumeHold());

        // Another item takes the pointer away: the rail's press is cancelled.
        QQuickItem *grabber = app.window->mouseGrabberItem();
        QVERIFY(grabber);
        grabber->ungrabMouse();

        // No release has been sent at this point, so the hold can only have ended through the lost
        // grab. Otherwise the list would stay locked after an interrupted press.
        QVERIFY(!app.state->volumeHold());
        QVERIFY(app.item(QStringLiteral("playerList"))->property("interactive").toBool());
        QCOMPARE(app.state->volumeRail()->volume(), app.audio->volume());
        // Ends the press that the test itself began, so that no mouse button is still down when
        // the next test starts.
        QTest::mouseRelease(app.window, Qt::LeftButton);
    }

    void theDrawerSwitchStartsThePlayerWithTheComputer() {
        const QString entryFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                  QStringLiteral("/autostart/orvanta.desktop");
        // An entry left by an earlier run would make the switch start out checked and turn the
        // first click into a removal.
        QFile::remove(entryFile);
        PlayerUiHarness app;
        QVERIFY(app.start());
        app.click(app.item(QStringLiteral("menuButton")));
        QQuickItem *toggle = app.waitForItem(QStringLiteral("drawerStartWithComputer"));
        QVERIFY(toggle);
        QTest::qWait(300); // the drawer's entrance
        QCOMPARE(textOf(toggle), QStringLiteral("Start with the computer"));
        QVERIFY(!toggle->property("checked").toBool());

        app.click(toggle);
        QTRY_VERIFY(QFile::exists(entryFile));
        QVERIFY(toggle->property("checked").toBool());
        QFile entry(entryFile);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The leading space and the line end in the searched text require the flag to be an
        // argument of its own and the last one on its line.
        QVERIFY(QString::fromUtf8(entry.readAll()).contains(QStringLiteral(" --supervise\n")));

        app.click(toggle);
        QTRY_VERIFY(!QFile::exists(entryFile));
        QVERIFY(!toggle->property("checked").toBool());
    }

    void drawerChangesThePlaylist() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        app.click(app.item(QStringLiteral("menuButton")));
        QVERIFY(app.waitForItem(QStringLiteral("drawerLanguage")));
        QTest::qWait(300); // the drawer's entrance
        // The drawer's playlists share one object name, so the title tells them apart. The lambda
        // searches anew each time, because items found earlier may be gone once the drawer
        // changes.
        const auto entry = [&](const QString &title) {
            return app.findItem([&](QQuickItem *candidate) {
                return candidate->objectName() == QLatin1String("drawerPlaylist") &&
                       candidate->property("text").toString() == title;
            });
        };
        QVERIFY(entry(QStringLiteral("Autoplay")));
        QVERIFY(entry(QStringLiteral("Morning"))->property("current").toBool());
        QVERIFY(!entry(QStringLiteral("Evening"))->property("current").toBool());

        // The server now plays the evening playlist.
        InitResponse evening = PlayerUiHarness::demoInit();
        evening.playlist->id = 12;
        evening.playlist->name = QStringLiteral("Evening");
        evening.playlists[1].selected = false;
        evening.playlists[2].selected = true;
        // Both answers must be in place before the click, since the app asks for them in response
        // to it. The playlist's id, its name and the selected flags all have to agree: 12,
        // Evening, and the flag moved from index 1 to index 2.
        app.repository.initResponse = evening;
        app.repository.nextTracks = {app.repository.tracksById.value(4)};
        app.click(entry(QStringLiteral("Evening")));

        QTRY_COMPARE(app.repository.countOf("selectPlaylist:12"), 1);
        QTRY_COMPARE(textOf(app.item(QStringLiteral("playerBarTitle"))), QStringLiteral("Evening"));
        QTRY_VERIFY(!app.item(QStringLiteral("drawerLanguage")));
        QCOMPARE(textOf(app.item(QStringLiteral("nowPlaying"))),
                 QStringLiteral("A Long Walk Home Through the Old Town in the Rain"));
    }

    void playerBarPinsUnderTheTopBarAndTheTitleScrollsBack() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QQuickItem *list = app.item(QStringLiteral("playerList"));
        QQuickItem *bar = app.item(QStringLiteral("pinnedPlayerBar"));
        // A ListView's content need not begin at zero, so each scroll position in this test is
        // counted from originY.
        const qreal top = list->property("originY").toReal();
        const qreal unpinned = bar->y();
        QVERIFY(unpinned > 56);

        // The bar reaches 56 after scrolling unpinned - 56 pixels, and the further 150 must not
        // move it. With an unpinned place of 300 it pins at 244; at 394 it still stands at 56 and
        // not at -94.
        list->setProperty("contentY", top + unpinned - 56 + 150);
        QCOMPARE(bar->y(), 56.0);
        // Before the pinning point the bar moves with the content, pixel for pixel. This check
        // needs an unpinned place of at least 156, or the bar would already be pinned after 100
        // pixels.
        list->setProperty("contentY", top + 100);
        QCOMPARE(bar->y(), unpinned - 100);

        list->setProperty("contentY", top + 400);
        app.click(app.item(QStringLiteral("playerBarTitle")));
        QTRY_COMPARE(list->property("contentY").toReal(), top);
        QCOMPARE(bar->y(), unpinned);
    }

    void tappingTheCurrentRowRestartsIt() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        // A position away from zero, so that the restart is a real jump back.
        app.audio->setPosition(30s);
        app.click(app.row(QStringLiteral("Sunrise over the Harbour")));
        QTRY_COMPARE(app.audio->callCount("seek:0"), 1);
        // The restart seeks within the audio already loaded; the server is not asked for the
        // track's playback again.
        QCOMPARE(app.repository.countOf("trackPlayback"), 0);
        QCOMPARE(app.state->coordinator()->currentTrackId(), std::optional<qint64>(1));
    }

    // What the server or a file says is shown as it came, never read as markup: that would draw
    // a fake notice on the venue's screen and fetch the pictures it names.
    void outsideTextIsShownAsItCame_data() {
        QTest::addColumn<Outside>("outside");
        QTest::newRow("a track title") << Outside::TrackTitle;
        QTest::newRow("a playlist name") << Outside::PlaylistName;
        QTest::newRow("the boot error") << Outside::BootError;
        QTest::newRow("a snack message") << Outside::SnackMessage;
        QTest::newRow("a file's title tag") << Outside::FileTitleTag;
    }

    void outsideTextIsShownAsItCame() {
        QFETCH(Outside, outside);
        const HostileText hostile;
        const QString text = hostile(QStringLiteral("outside"));
        PlayerUiHarness app;
        InitResponse &init = app.repository.initResponse;
        // A reference into the repository's own map, like init above: what the cases change here
        // is what the repository will answer. It has to happen before start().
        PlayerTrackPayload &first = app.repository.tracksById[1];
        TrackDiskCache cache;
        // The cached file lies on disk and would outlive the test. The guard removes it even when
        // a QVERIFY returns early, and being declared after the cache it runs while the cache
        // still exists.
        const auto uncache = qScopeGuard([&cache] { test_support::runTask(cache.purgeTrack(1)); });
        switch (outside) {
        case Outside::TrackTitle:
            // The title is kept twice, in the playlist's track list and in the track's own
            // playback record. Both are set, as the row and the now-playing line are both checked
            // below.
            init.playlist->tracks[0].title = text;
            first.title = text;
            break;
        case Outside::PlaylistName:
            init.playlist->name = text;
            init.playlists[1].name = text;
            break;
        case Outside::BootError:
            app.repository.failures.emplace("init", failureSaying(text));
            break;
        case Outside::SnackMessage:
            break;
        case Outside::FileTitleTag:
            // A cached file whose record has no title (nor a length to check the file by): the
            // screen shows the file's own.
            first.title.clear();
            first.durationSeconds.reset();
            // The inner call runs first and yields the path of the cached file; the tagged file is
            // then written there. The title and the length have to be cleared before it, because
            // it is handed the record.
            audio_fixtures::writeTaggedMp3(audio_fixtures::cacheCompleteTrack(cache, first), text, {}, 200);
            break;
        }
        // Copied after the switch, so the first track to play carries the changes made there.
        app.repository.nextTracks = {first};
        QVERIFY(app.start());

        switch (outside) {
        case Outside::TrackTitle: {
            QCOMPARE(textOf(app.item(QStringLiteral("nowPlaying"))), text);
            QQuickItem *row = app.row(text);
            QVERIFY(row);
            app.click(app.findItem([&](QQuickItem *candidate) {
                return candidate->objectName() == QLatin1String("trackInfoButton") &&
                       row->isAncestorOf(candidate);
            }));
            QCOMPARE(textOf(app.waitForItem(QStringLiteral("trackInfoTitle"))), text);
            break;
        }
        case Outside::PlaylistName:
            QCOMPARE(textOf(app.item(QStringLiteral("playerBarTitle"))), text);
            // Opens the drawer so that the playlist's name is also on show there when the final
            // check reads the views.
            app.click(app.item(QStringLiteral("menuButton")));
            QVERIFY(app.waitForItem(QStringLiteral("drawerLanguage")));
            break;
        case Outside::BootError:
            QCOMPARE(textOf(app.waitForItem(QStringLiteral("bootErrorText"))), text);
            QVERIFY(textOf(app.item(QStringLiteral("serverAnswer"))).contains(hostile.mark()));
            break;
        case Outside::SnackMessage:
            // Added after start(), so that only the track chosen by the click below meets the
            // refusal.
            app.repository.failures.emplace("trackPlayback", failureSaying(text));
            app.click(app.row(QStringLiteral("Espresso Steps")));
            QVERIFY(app.waitForItem(QStringLiteral("snackBar")));
            QCOMPARE(app.shell.snacks()->current(), text);
            break;
        case Outside::FileTitleTag:
            QTRY_COMPARE(textOf(app.item(QStringLiteral("nowPlaying"))), text);
            break;
        }
        // The check shared by all the cases, made on whatever views each has left open. A new case
        // should therefore end with its text still on the screen.
        const QStringList misread = hostile.misreadings(app, {text});
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(QLatin1Char('\n'))));
    }

    void informationSheetOpensTheLicence() {
        PlayerUiHarness app;
        QVERIFY(app.start());
        QQuickItem *row = app.row(QStringLiteral("Espresso Steps"));
        QQuickItem *info = app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("trackInfoButton") &&
                   row->isAncestorOf(candidate);
        });
        QVERIFY(info);
        app.click(info);

        QCOMPARE(textOf(app.waitForItem(QStringLiteral("trackInfoTitle"))), QStringLiteral("Espresso Steps"));
        // The click's place is worked out from where the button is at that moment, so the sheet
        // has to have stopped moving.
        QTest::qWait(300); // the sheet's entrance
        app.click(app.item(QStringLiteral("licenseButton")));
        QCOMPARE(app.openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://licences.example.org/tracks/2"))});
        // A track that is not ready has no details button.
        QQuickItem *notReady = app.row(QStringLiteral("Still Uploading"));
        QVERIFY(!app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("trackInfoButton") &&
                   notReady->isAncestorOf(candidate);
        }));
    }
};

// The class is declared in a .cpp, so its moc output has to be included after it for the signals
// and slots code to be built.
QTEST_MAIN(TestPlayerUi)
#include "test_player_ui.moc"
