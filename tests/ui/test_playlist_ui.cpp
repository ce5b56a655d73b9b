// Playlist management and passwords through the controller's real views, offscreen, against the
// demo service: what the user does on a playlist's page, in its sheets and on the settings page
// ends on the server, and what the server refuses is taken back with its message.
#include "devserver_fixture.h"
#include "ui_harness.h"

#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "screens/root_screen_state.h"
#include "support/signed_in_client.h"
#include "support/task_runner.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

using test_support::runTask;

namespace {

constexpr qint64 kFirstPlaylist = 1;

} // namespace

// Runs one demo service for the whole class and resets it before each test, while each test starts
// an app of its own. Most checks come in pairs: what the page holds, read from its state object,
// and what the server holds, fetched afresh. Steps that depend on the server are polled with
// waitUntil, because the page can be ahead of it.
class TestPlaylistUi : public QObject {
    Q_OBJECT

    DevServerProcess _server;

    // The app signed in as the venue's manager, on the first playlist's page.
    bool enterFirstPlaylist(UiHarness &app) {
        // The server catalogue has to be set before start(). Failure is reported by the return
        // value, because QVERIFY returns without a value and so cannot be used in a function that
        // returns bool.
        app.servers = runTask(AppServersCatalog::bootstrap(_server.origin()));
        if (!app.start() ||
            !app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) ||
            !app.waitForItem(QStringLiteral("controllerTrackRow"), 10000)) {
            return false;
        }
        app.click(app.item(QStringLiteral("menuButton")));
        // Takes the first playlist entry found in the drawer, which the tests expect to be
        // kFirstPlaylist.
        app.click(app.waitForItem(QStringLiteral("drawerPlaylist")));
        return app.waitForItem(QStringLiteral("browseTrackRow"), 10000) != nullptr;
    }

    static ControllerScreenState *controller(UiHarness &app) {
        return app.shell.rootScreen()->controllerScreen();
    }
    // Null when no playlist page is open; the tests use that to see that the page was left.
    // Callers that go on to use the result must be on the page.
    static PlaylistBrowseState *page(UiHarness &app) { return controller(app)->browse(); }

    // The playlist as the server holds it.
    static PlaylistPayload onServer(UiHarness &app, qint64 id) {
        // A request of its own, not the page's copy, so comparing the two shows whether a change
        // really arrived. Each call fetches again, which is what makes it usable inside waitUntil.
        return runTask(app.api.fetchPlaylistTracks(id));
    }

    // Keeps the playlist's order, so comparing two results checks the order of the tracks as well
    // as which ones are there.
    static QList<qint64> idsOf(const PlaylistPayload &playlist) {
        QList<qint64> ids;
        for (const PlaylistTrackSummary &track : playlist.tracks) {
            ids << track.id;
        }
        return ids;
    }

    // The item `name` inside the track row `row` of the page.
    static QQuickItem *inRow(UiHarness &app, int row, const QString &name) {
        QQuickItem *rowItem = app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("browseTrackRow") &&
                   candidate->property("index").toInt() == row;
        });
        return rowItem ? app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == name && rowItem->isAncestorOf(candidate);
        })
                       : nullptr;
    }

    // True once no sheet with that content is left on the window (its exit has ended).
    static bool sheetGone(UiHarness &app, const QString &contentName) {
        return waitUntil([&] { return app.item(contentName) == nullptr; });
    }

    // The button of the open confirmation with the toolkit's text `text` ("OK", "Cancel").
    static QQuickItem *dialogButton(UiHarness &app, const QString &text) {
        return app.findItem([&](QQuickItem *candidate) {
            if (!candidate->inherits("QQuickAbstractButton") ||
                candidate->property("text").toString() != text) {
                return false;
            }
            for (QQuickItem *up = candidate->parentItem(); up; up = up->parentItem()) {
                if (up->inherits("QQuickDialogButtonBox")) {
                    return true;
                }
            }
            return false;
        });
    }

    // Brings the row into the page's view, as a person scrolls to it.
    static void scrollToRow(UiHarness &app, int row) {
        constexpr int kContain = 4; // ListView.Contain
        QVERIFY(QMetaObject::invokeMethod(app.item(QStringLiteral("browseList")), "positionViewAtIndex",
                                          Q_ARG(int, row), Q_ARG(int, kContain)));
    }

    // Only the next request to that path is refused; the one after it succeeds again. Any earlier
    // request to the same path must therefore have arrived before this is called, or it would use
    // up the refusal.
    void failNext(const QString &path, int status) {
        runTask(_server.admin(QStringLiteral("/admin/faults/fail"),
                              QJsonObject{{"path", path}, {"count", 1}, {"status", status}}));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
    }

    void cleanupTestCase() { QVERIFY2(_server.stop(), qPrintable(_server.output())); }

    // Both sides start afresh: the role and the server profile that the app keeps between runs are
    // dropped, and the service goes back to its demo data. This has to come before a test builds
    // its app.
    void init() {
        AppRoleStore::clear();
        PreferenceStore::remove(QStringLiteral("app_server_profile_json"));
        runTask(_server.admin(QStringLiteral("/admin/reset")));
    }

    // A test that stops early may leave a refusal unused, and it would otherwise hit a request of
    // the next test.
    void cleanup() { runTask(_server.admin(QStringLiteral("/admin/faults/clear"))); }

    void thePageShowsThePlaylistWithItsCover() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        QCOMPARE(app.item(QStringLiteral("browseTitle"))->property("text").toString(),
                 onServer(app, kFirstPlaylist).name);
        QVERIFY(!page(app)->coverUrl().isEmpty());
        QVERIFY(app.waitForItem(QStringLiteral("browseCover")));
        QVERIFY(app.item(QStringLiteral("browseCover"))->height() > 100);
        // The header shows from its top, under the top bar.
        QQuickItem *cover = app.item(QStringLiteral("browseCover"));
        // The header may still be settling when the cover first appears, so its place is waited
        // for. A top edge above 56 would mean that the cover lies partly under the top bar.
        QVERIFY(waitUntil([&] { return cover->mapToScene(QPointF(0, 0)).y() >= 56; }));
        QVERIFY(app.item(QStringLiteral("dragHandle")));
    }

    // The star turns at once; the server's refusal turns it back and shows its message.
    void favouriteAndItsRollback() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        const bool before = onServer(app, kFirstPlaylist).tracks.at(0).isFavorite;

        app.click(inRow(app, 0, QStringLiteral("browseFavorite")));
        // Compared without waiting: the page must turn the star before the server has answered.
        QCOMPARE(page(app)->playlist()->tracks.at(0).isFavorite, !before);
        // Besides checking the server, this waits until the first request is done, so that the
        // refusal set up next falls on the second click.
        QVERIFY(waitUntil([&] { return onServer(app, kFirstPlaylist).tracks.at(0).isFavorite == !before; }));

        failNext(QStringLiteral("/api/app/controller/tracks/favorite"), 500);
        app.click(inRow(app, 0, QStringLiteral("browseFavorite")));
        QCOMPARE(page(app)->playlist()->tracks.at(0).isFavorite, before);
        // With a star that was off, the first click stored "on". The second shows "off" at once,
        // is refused, and the page must come back to "on", which is the last state the server
        // accepted and not the one the test began with.
        QVERIFY(waitUntil([&] { return page(app)->playlist()->tracks.at(0).isFavorite == !before; }));
        QVERIFY(app.waitForItem(QStringLiteral("snackBar"), 10000));
        QVERIFY(!app.shell.snacks()->current().isEmpty());
        QCOMPARE(onServer(app, kFirstPlaylist).tracks.at(0).isFavorite, !before);
    }

    void enableAndDisable() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        const bool disabled = onServer(app, kFirstPlaylist).tracks.at(1).isDisabled;
        app.click(inRow(app, 1, QStringLiteral("enabledBox")));
        // Waited for before the second click, so that the two opposite requests cannot overlap.
        // The second click brings the track back to where it started.
        QVERIFY(
            waitUntil([&] { return onServer(app, kFirstPlaylist).tracks.at(1).isDisabled == !disabled; }));
        app.click(inRow(app, 1, QStringLiteral("enabledBox")));
        QVERIFY(waitUntil([&] { return onServer(app, kFirstPlaylist).tracks.at(1).isDisabled == disabled; }));
    }

    // The box turns at once; the server's refusal turns it back and shows its message.
    void enablingAndItsRollback_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("refused");
        QTest::newRow("disabling an enabled track")
            << 0 << QStringLiteral("/api/app/playlist-tracks/disable");
        // The row numbers rely on the demo data, where track 0 is enabled and track 3 disabled.
        // The test checks this before it clicks.
        QTest::newRow("enabling a disabled track") << 3 << QStringLiteral("/api/app/playlist-tracks/enable");
    }

    void enablingAndItsRollback() {
        QFETCH(int, row);
        QFETCH(QString, refused);
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        const bool disabled = onServer(app, kFirstPlaylist).tracks.at(row).isDisabled;
        // The refused path tells the state the track must start in: a request to enable is sent
        // only for a disabled track. If the demo data changed, the test would stop here and not
        // wait for a refusal that never comes.
        QCOMPARE(disabled, refused.endsWith(QLatin1String("/enable")));
        scrollToRow(app, row);
        // The box is looked up anew on each call, because the list may replace the row's item when
        // its data changes.
        const auto checked = [&] {
            return inRow(app, row, QStringLiteral("enabledBox"))->property("checked").toBool();
        };
        QCOMPARE(checked(), !disabled);

        failNext(refused, 500);
        app.click(inRow(app, row, QStringLiteral("enabledBox")));
        QCOMPARE(page(app)->playlist()->tracks.at(row).isDisabled, !disabled);
        // The box is the inverse of isDisabled. For an enabled track it goes from checked to
        // unchecked at the click, while isDisabled becomes true; the refusal then turns both back.
        QCOMPARE(checked(), disabled);

        QTRY_COMPARE(checked(), !disabled);
        QCOMPARE(page(app)->playlist()->tracks.at(row).isDisabled, disabled);
        QVERIFY(app.waitForItem(QStringLiteral("snackBar"), 10000));
        QVERIFY(!app.shell.snacks()->current().isEmpty());
        QCOMPARE(onServer(app, kFirstPlaylist).tracks.at(row).isDisabled, disabled);
    }

    // Remove in a track's details asks first. Only OK removes it: the page and the venue are
    // reloaded, then the sheet closes. Cancel, or Escape, leaves the track and the sheet open.
    void removingATrackAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removes");
        QTest::newRow("OK") << QStringLiteral("OK") << true;
        QTest::newRow("Cancel") << QStringLiteral("Cancel") << false;
        QTest::newRow("Escape") << QString() << false;
    }

    void removingATrackAsksFirst() {
        QFETCH(QString, answer);
        QFETCH(bool, removes);
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        // The id is kept, since after a removal another track stands at index 0.
        const qint64 track = onServer(app, kFirstPlaylist).tracks.at(0).id;
        app.click(inRow(app, 0, QStringLiteral("browseTrackInfo")));
        // The button is at the end of the sheet: scrolled to, as a person would.
        QQuickItem *remove = app.waitForItem(QStringLiteral("previewRemoveButton"), 10000);
        QQuickItem *preview = app.item(QStringLiteral("trackPreviewSheet"));
        QVERIFY(remove && preview);
        // Until the details are laid out the content may be shorter than the sheet, and the scroll
        // worked out below would be zero or negative. With content of 900 in a sheet of 600 it
        // comes to 300.
        QVERIFY(waitUntil([&] { return preview->property("contentHeight").toDouble() > preview->height(); }));
        preview->setProperty("contentY", preview->property("contentHeight").toDouble() - preview->height());
        app.click(remove);
        // A QPointer, because the confirmation may be destroyed as it closes. The wait further
        // down accepts either a null pointer or a popup that is no longer visible.
        const QPointer<QObject> confirm = app.waitForOpenPopup(QStringLiteral("removeTrackConfirm"));
        QVERIFY(confirm);

        if (answer.isEmpty()) {
            app.pressKey(Qt::Key_Escape);
        } else {
            app.click(dialogButton(app, answer));
        }

        if (removes) {
            QVERIFY2(waitUntil([&] { return !idsOf(onServer(app, kFirstPlaylist)).contains(track); }, 10000),
                     "the track is still in the playlist on the server");
            // The state object goes first and the sheet's items follow once its exit has ended, so
            // the two are waited for separately.
            QVERIFY(waitUntil([&] { return controller(app)->preview() == nullptr; }, 10000));
            QVERIFY(!idsOf(*page(app)->playlist()).contains(track));
            QVERIFY(sheetGone(app, QStringLiteral("trackPreviewSheet")));
        } else {
            QVERIFY(waitUntil([&] { return !confirm || !confirm->property("visible").toBool(); }));
            // Read only after the confirmation has closed, when an answer taken as OK would
            // already have been acted on.
            QVERIFY2(idsOf(onServer(app, kFirstPlaylist)).contains(track),
                     "the track was removed on the server");
            QVERIFY(idsOf(*page(app)->playlist()).contains(track));
            QVERIFY2(controller(app)->preview() && app.item(QStringLiteral("trackPreviewSheet")),
                     "the sheet closed");
        }
    }

    // Back reloads the venue (its init, then the venue's list); the drawer's top row goes back
    // to the main view as it was, with nothing reloaded.
    void leavingThePlaylistPage_data() {
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("the back button") << QStringLiteral("browseBackButton") << true;
        QTest::newRow("the drawer's top row") << QStringLiteral("drawerHome") << false;
    }

    void leavingThePlaylistPage() {
        QFETCH(QString, via);
        QFETCH(bool, reloads);
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        const int listed = controller(app)->tracks()->count();
        // The open playlist must also be the one the venue is playing, or taking a track from it
        // would not change the length of the venue's list, which the test uses to detect a reload.
        QCOMPARE(controller(app)->currentPlaylistId(), std::optional<qint64>(kFirstPlaylist));
        QVERIFY(!controller(app)->restrictManage());
        // Meanwhile the venue's playlist loses a track and the venue turns read-only.
        runTask(
            app.api.controllerDetachTrack(kFirstPlaylist, onServer(app, kFirstPlaylist).tracks.last().id));
        runTask(_server.admin(QStringLiteral("/admin/location"), QJsonObject{{"restrict_manage", true}}));

        if (via == QLatin1String("drawerHome")) {
            // The drawer, swiped in from the window's edge.
            const int y = app.window->height() / 2;
            // The press has to be close to the window's edge for the drawer to take it as a swipe.
            // The moves are 20 pixels apart with a pause of about one frame, so that it is seen as
            // a drag and not as a jump.
            QTest::mousePress(app.window, Qt::LeftButton, {}, QPoint(2, y));
            for (int x = 20; x <= 300; x += 20) {
                QTest::mouseMove(app.window, QPoint(x, y));
                QTest::qWait(16);
            }
            QTest::mouseRelease(app.window, Qt::LeftButton, {}, QPoint(300, y));
            QVERIFY(app.waitForOpenPopup(QStringLiteral("controllerDrawer")));
        }
        app.click(app.waitForItem(via));

        QVERIFY(waitUntil([&] { return page(app) == nullptr; }));
        QVERIFY(app.waitForItem(QStringLiteral("controllerTrackRow")));
        QVERIFY(waitUntil([&] { return app.item(QStringLiteral("drawerHome")) == nullptr; }));
        QQuickItem *list = app.item(QStringLiteral("controllerList"));
        if (reloads) {
            QTRY_VERIFY(controller(app)->restrictManage());
            // One track fewer and the read-only flag: each comes from one of the two changes
            // above, so both parts of the reload are shown to have happened.
            QTRY_COMPARE(list->property("count").toInt(), listed - 1);
        } else {
            // A command sent afterwards reaches the service after any reload would have.
            const int queued = runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
                                   .value("queued_commands")
                                   .toInt();
            // The count of queued commands is read before the click, so an increase can only come
            // from after it. The wait ends when the service has this command.
            app.click(app.item(QStringLiteral("nextButton")));
            QVERIFY(waitUntil([&] {
                return runTask(_server.admin(QStringLiteral("/admin/status"), std::nullopt))
                           .value("queued_commands")
                           .toInt() > queued;
            }));
            // The server has held other values since before the page was left. That the app still
            // shows the old ones means it did not load them again.
            QVERIFY(!controller(app)->restrictManage());
            QCOMPARE(list->property("count").toInt(), listed);
        }
        QCOMPARE(controller(app)->shownPlaylist()->id, kFirstPlaylist);
    }

    // Dragging the first row's handle below the third row puts it third, on the server too.
    void draggingARowReordersThePlaylist() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        QList<qint64> expected = idsOf(onServer(app, kFirstPlaylist));
        // The list as it should be after the drop: 1, 2, 3, 4 becomes 2, 3, 1, 4.
        expected.move(0, 2);

        QQuickItem *handle = inRow(app, 0, QStringLiteral("dragHandle"));
        QQuickItem *third = app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("browseTrackRow") &&
                   candidate->property("index").toInt() == 2;
        });
        QVERIFY(handle && third);
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        const QPoint end = third->mapToScene(QPointF(20, third->height() / 2)).toPoint();
        QTest::mousePress(app.window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step) {
            // Ten equal steps, the last of which lands on the end point itself. The pauses let the
            // list handle the moves one by one, as it would with a real drag.
            QTest::mouseMove(app.window, start + (end - start) * step / 10);
            QTest::qWait(16);
        }
        QTest::mouseRelease(app.window, Qt::LeftButton, {}, QPoint(start.x(), end.y()));

        QVERIFY(waitUntil([&] { return idsOf(onServer(app, kFirstPlaylist)) == expected; }, 10000));
        // The page must end with the same order as the server, so its own copy is compared too.
        QCOMPARE(idsOf(*page(app)->playlist()), expected);
    }

    // In a list longer than the page, a row dragged to the list's top or bottom edge and held
    // there scrolls the list to that end, and is let go there: the last track first, or the
    // first last.
    void draggingARowToAnEdgeScrollsTheList_data() {
        QTest::addColumn<bool>("down");
        QTest::newRow("the first row, down to the bottom edge") << true;
        QTest::newRow("the last row, up to the top edge") << false;
    }

    void draggingARowToAnEdgeScrollsTheList() {
        QFETCH(bool, down);
        // A second client prepares the playlist before the app is started, so the app loads the
        // long list from the beginning and no reload has to be waited for.
        test_support::SignedIn manager(
            test_support::devServerProfile(_server.origin(), _server.realtimePort()),
            LoginAppRole::Controller, QStringLiteral("demo-manager"), QStringLiteral("manager-demo"));
        // Every track of the venue in the first playlist.
        const QList<qint64> held = idsOf(runTask(manager.api.fetchPlaylistTracks(kFirstPlaylist)));
        for (qint64 id = 1; id <= 24; ++id) {
            if (!held.contains(id)) {
                runTask(manager.api.controllerAttachTrack(kFirstPlaylist, id));
            }
        }
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        QList<qint64> expected = idsOf(onServer(app, kFirstPlaylist));
        QCOMPARE(expected.size(), 24);
        const int from = down ? 0 : int(expected.size()) - 1;
        // The target is the opposite end: with 24 tracks, 0 moves to 23 and 23 moves to 0.
        expected.move(from, int(expected.size()) - 1 - from);

        QQuickItem *list = app.item(QStringLiteral("browseList"));
        QVERIFY(list);
        // The last row has no item until the list is scrolled to it, so its handle could not be
        // found.
        if (!down) {
            QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        }
        QQuickItem *handle = nullptr;
        // The lambda also assigns the handle it finds, so the variable is set once the wait
        // succeeds.
        QVERIFY(
            waitUntil([&] { return (handle = inRow(app, from, QStringLiteral("dragHandle"))) != nullptr; }));
        const QPoint start = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        // Near the edge: over the last row once the list is at its end (above its footer), over
        // the header at its start.
        const QPoint edge(start.x(), int(list->mapToScene(QPointF(0, down ? list->height() - 20 : 20)).y()));
        QTest::mousePress(app.window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(app.window, start + (edge - start) * step / 10);
            QTest::qWait(16);
        }
        const char *end = down ? "atYEnd" : "atYBeginning";
        // The result is kept and checked only after the release. Failing right here would leave
        // the mouse button down and the row in mid-drag.
        const bool scrolled = waitUntil([&] { return list->property(end).toBool(); }, 10000);
        // What is drawn beside the dragged row's details button, wherever the row now stands.
        QQuickItem *info = inRow(app, from, QStringLiteral("browseTrackInfo"));
        QVERIFY(info);
        // Four pixels to the left of the button, at half its height, is the row's own background
        // and no icon or text of the button.
        const QPoint besideInfo = info->mapToScene(QPointF(-4, info->height() / 2)).toPoint();
        // The window is grabbed while the row is still held; after the release it is drawn as an
        // ordinary row again.
        const QColor drawn = app.window->grabWindow().pixelColor(besideInfo);
        QTest::mouseRelease(app.window, Qt::LeftButton, {}, edge);
        // The message gives the scroll position beside its possible range, which runs from originY
        // to originY + contentHeight - height. With an origin of 0, content of 1800 and a list 600
        // high, that is 0 to 1200.
        QVERIFY2(scrolled,
                 qPrintable(QStringLiteral("the list did not scroll to its end: at %1, its range %2 to %3")
                                .arg(list->property("contentY").toDouble())
                                .arg(list->property("originY").toDouble())
                                .arg(list->property("originY").toDouble() +
                                     list->property("contentHeight").toDouble() - list->height())));

        // The dragged row stays drawn under the pointer, far from its place in the list.
        QCOMPARE(drawn, app.shell.theme()->colors().surfaceContainerHigh);

        QVERIFY(waitUntil([&] { return idsOf(onServer(app, kFirstPlaylist)) == expected; }, 10000));
        QCOMPARE(idsOf(*page(app)->playlist()), expected);
    }

    // A new playlist with a cover (the desktop's picker hands over the file) opens on its page;
    // editing renames it, deleting returns to the main list and removes it from the venue.
    void createEditAndDeleteAPlaylist() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        app.click(app.item(QStringLiteral("browseBackButton")));
        app.click(app.waitForItem(QStringLiteral("menuButton")));
        // The row after the playlists, scrolled into view.
        QVERIFY(QMetaObject::invokeMethod(app.waitForItem(QStringLiteral("drawerPlaylists")),
                                          "positionViewAtEnd"));
        // The drawer's entrance and the jump to its end have to settle, or the click could land
        // where the row no longer is.
        QTest::qWait(400);
        app.click(app.waitForItem(QStringLiteral("drawerAddPlaylist")));
        QVERIFY(app.waitForItem(QStringLiteral("playlistNameField")));

        // The directory is deleted with this object, so it is kept to the end of the test: the
        // file must still exist when the form is saved.
        QTemporaryDir dir;
        const QString coverPath = dir.filePath(QStringLiteral("cover.png"));
        QImage cover(64, 64, QImage::Format_RGB32);
        cover.fill(Qt::darkCyan);
        QVERIFY(cover.save(coverPath));
        controller(app)->newPlaylistForm()->pickCover(QUrl::fromLocalFile(coverPath));
        app.typeInto(QStringLiteral("playlistNameField"), QStringLiteral("Late Lounge"));
        app.typeInto(QStringLiteral("playlistSortField"), QStringLiteral("7"));
        app.click(app.item(QStringLiteral("playlistSaveButton")));

        // The page is null between leaving the old playlist and opening the new one, so it is
        // tested before its name is read.
        QVERIFY(
            waitUntil([&] { return page(app) && page(app)->name() == QLatin1String("Late Lounge"); }, 10000));
        const qint64 created = page(app)->playlistId();
        const PlaylistPayload stored = onServer(app, created);
        QCOMPARE(stored.sortIndex, std::optional<qint64>(7));
        QVERIFY(!stored.defaultCoverUrl.value_or(QString()).isEmpty());
        QVERIFY(waitUntil([&] {
            const QVariantList rows = controller(app)->playlists();
            // Works on a local copy of the list, so both iterators belong to the same object while
            // it is searched.
            return std::any_of(rows.cbegin(), rows.cend(), [&](const QVariant &row) {
                return row.toMap().value("id").toLongLong() == created;
            });
        }));

        // Creating and editing use the same names for the sheet and its fields, so the first form
        // has to be gone before the second is opened.
        QVERIFY(sheetGone(app, QStringLiteral("playlistFormSheet")));
        app.click(app.waitForItem(QStringLiteral("editPlaylistButton")));
        QVERIFY(app.waitForItem(QStringLiteral("playlistNameField")));
        // The typed text is added to the name already in the field, which is why only the ending
        // is given: "Late Lounge" becomes "Late Lounge Late".
        app.typeInto(QStringLiteral("playlistNameField"), QStringLiteral(" Late"));
        app.click(app.item(QStringLiteral("playlistSaveButton")));
        QVERIFY(waitUntil([&] { return onServer(app, created).name == QLatin1String("Late Lounge Late"); },
                          10000));
        QVERIFY(waitUntil([&] { return page(app)->name() == QLatin1String("Late Lounge Late"); }));
        // The edit form closes after the save; deleting below opens it again from the page's
        // button.
        QVERIFY(waitUntil([&] { return page(app)->editForm() == nullptr; }));

        QVERIFY(sheetGone(app, QStringLiteral("playlistFormSheet")));
        app.click(app.waitForItem(QStringLiteral("editPlaylistButton")));
        app.click(app.waitForItem(QStringLiteral("playlistDeleteButton")));
        // The toolkit's OK of the confirmation.
        QQuickItem *ok = nullptr;
        QVERIFY(waitUntil([&] {
            ok = app.findItem([](QQuickItem *candidate) {
                return candidate->inherits("QQuickAbstractButton") &&
                       candidate->property("text").toString() == QLatin1String("OK");
            });
            return ok != nullptr;
        }));
        app.click(ok);
        // Deleting closes the page as well, since its playlist no longer exists. The venue's list
        // is then checked separately, because it may be updated later.
        QVERIFY(waitUntil([&] { return page(app) == nullptr; }, 10000));
        QVERIFY(waitUntil([&] {
            const QVariantList rows = controller(app)->playlists();
            return std::none_of(rows.cbegin(), rows.cend(), [&](const QVariant &row) {
                return row.toMap().value("id").toLongLong() == created;
            });
        }));
    }

    void addingATrackFromTheSearch() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        const QList<qint64> before = idsOf(onServer(app, kFirstPlaylist));
        app.click(app.item(QStringLiteral("addMusicButton")));
        app.typeInto(QStringLiteral("addMusicSearch"), QStringLiteral("a"));
        QVERIFY(app.waitForItem(QStringLiteral("addMusicResult"), 10000));
        // Belongs to the open search and must not be used once addMusic() gives null, which is how
        // the end of the adding is seen below.
        AddMusicState *sheet = page(app)->addMusic();
        int row = -1;
        // Takes the first result that the playlist does not hold yet. A track already in it would
        // make the later check on the server pass without anything being added.
        for (int i = 0; i < sheet->results()->count(); ++i) {
            if (!before.contains(sheet->results()->track(i)->id)) {
                row = i;
                break;
            }
        }
        QVERIFY2(row >= 0, "the search finds a track the playlist lacks");
        const qint64 added = sheet->results()->track(row)->id;
        // Opened by its index through the state object, so the result's row need not be in view.
        sheet->openPreview(row);
        // The button is at the end of the sheet: scrolled to, as a person would.
        QQuickItem *add = app.waitForItem(QStringLiteral("previewAddButton"), 10000);
        QQuickItem *preview = app.item(QStringLiteral("trackPreviewSheet"));
        QVERIFY(add && preview);
        QVERIFY(waitUntil([&] { return preview->property("contentHeight").toDouble() > preview->height(); }));
        preview->setProperty("contentY", preview->property("contentHeight").toDouble() - preview->height());
        app.click(add);
        QVERIFY(waitUntil([&] { return idsOf(onServer(app, kFirstPlaylist)).contains(added); }, 10000));
        // Adding from the details closes the whole search too, not only the details.
        QVERIFY(waitUntil([&] { return page(app)->addMusic() == nullptr; }, 10000));
        QVERIFY(idsOf(*page(app)->playlist()).contains(added));
    }

    // A member's new password is the one that signs in.
    void changingAMembersPassword() {
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        app.click(app.item(QStringLiteral("browseBackButton")));
        app.click(app.waitForItem(QStringLiteral("menuButton")));
        app.click(app.waitForItem(QStringLiteral("drawerSettings")));
        QVERIFY(app.waitForItem(QStringLiteral("accountRow"), 10000));
        ControllerSettingsState *settings = controller(app)->settings();
        const QVariantList accounts = settings->accounts();
        const auto staff = std::find_if(accounts.cbegin(), accounts.cend(), [](const QVariant &row) {
            return row.toMap().value("login").toString() == QLatin1String("demo-staff");
        });
        QVERIFY(staff != accounts.cend());
        // The sheet is opened by the member's place in accounts, which is the distance from the
        // beginning: the third account gives 2. The list is kept in a variable so that both
        // iterators belong to the same copy.
        settings->openMemberSheet(static_cast<int>(staff - accounts.cbegin()));
        QVERIFY(app.waitForItem(QStringLiteral("newPasswordField")));
        app.typeInto(QStringLiteral("newPasswordField"), QStringLiteral("new staff pass"));
        app.click(app.item(QStringLiteral("passwordSaveButton")));
        QVERIFY(waitUntil([&] { return !settings->sheetOpen(); }, 10000));

        QNetworkAccessManager network;
        // Signs in with a plain request on a network manager of its own, so the result depends on
        // the server alone and the app's session is not involved.
        const auto signIn = [&](const QString &password) {
            QNetworkRequest request(QUrl(_server.origin() + QStringLiteral("/api/auth/login")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            const QJsonObject body{
                {"login", "demo-staff"}, {"password", password}, {"app_role", "controller"}};
            return runTask(fetchRaw(network, request, "POST", QJsonDocument(body).toJson())).status;
        };
        QCOMPARE(signIn(QStringLiteral("new staff pass")), 200);
        // The old password must be refused as well; otherwise the new one might merely have been
        // added beside it. Any error status will do.
        QVERIFY(signIn(QStringLiteral("staff-demo")) >= 400);
    }

    void aRestrictedVenueIsReadOnly() {
        // Set before the app starts, so that the very first load already carries the restriction.
        runTask(_server.admin(QStringLiteral("/admin/location"), QJsonObject{{"restrict_manage", true}}));
        UiHarness app;
        QVERIFY(enterFirstPlaylist(app));
        QVERIFY(page(app)->readOnly());
        QVERIFY(!app.item(QStringLiteral("editPlaylistButton"))->isEnabled());
        QVERIFY(!app.item(QStringLiteral("addMusicButton"))->isEnabled());
        QVERIFY(!inRow(app, 0, QStringLiteral("enabledBox"))->isEnabled());
        // The edit controls above stay visible but disabled, while the drag handle is left out
        // altogether.
        QVERIFY(!app.item(QStringLiteral("dragHandle")));
        const bool favorite = page(app)->playlist()->tracks.at(0).isFavorite;
        app.click(inRow(app, 0, QStringLiteral("browseFavorite")));
        // Compared at once, which is enough: where starring is allowed, the page turns the star
        // before the server answers, so a click that took effect would already show.
        QCOMPARE(page(app)->playlist()->tracks.at(0).isFavorite, favorite);

        app.click(inRow(app, 0, QStringLiteral("browseTrackInfo")));
        // The details have to be loaded before the Remove button's absence means anything. Playing
        // the track once stays possible, as it does not change the playlist.
        QVERIFY(app.waitForItem(QStringLiteral("previewTransport"), 10000));
        QVERIFY(!app.item(QStringLiteral("previewRemoveButton")));
        QVERIFY(app.item(QStringLiteral("playOnceButton")));
        app.pressKey(Qt::Key_Escape);
        // Until the sheet's exit has ended, the click on the back button could fall on the sheet
        // or on its dimmed background.
        QTest::qWait(400);
        app.click(app.item(QStringLiteral("browseBackButton")));
        app.click(app.waitForItem(QStringLiteral("menuButton")));
        QVERIFY(!app.waitForItem(QStringLiteral("drawerAddPlaylist"))->isEnabled());
    }
};

QTEST_MAIN(TestPlaylistUi)
#include "test_playlist_ui.moc"
