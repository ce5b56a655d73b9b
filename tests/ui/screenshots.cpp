// Renders the screens to PNG for review: the login screen in English, Russian and Arabic, light
// and dark, its server and language menus, and the feedback sheet (empty, refused, confirmed); the player's main view, drawer,
// track information sheet and boot error, light and dark; the controller's main view, drawer,
// track preview and load error, its playlist page (also read-only), editing, add-music and
// new-playlist sheets, settings page and password sheet against the demo service, light and dark.
//   orvanta_screenshots <output folder>
// Run it on a real display server (Xvfb) for faithful rendering.

#include "core/preference_store.h"
#include "devserver_fixture.h"
#include "player_ui_harness.h"
#include "playback/playback_coordinator.h"
#include "support/task_runner.h"
#include "ui_harness.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Set once in main() before the first picture; save() reads it.
QString outputFolder;

// Takes the base class of both harnesses, so login, player and controller pictures share it. The
// name comes without suffix: "login-en-dark" becomes login-en-dark.png in the output folder.
bool save(WindowDriver &app, const QString &name) {
    QTest::qWait(450); // the theme change and the sheet's entrance have settled
    const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    // The .png suffix chooses the format. A folder that main() could not create shows up here as a
    // failed write.
    if (!app.window->grabWindow().save(path)) {
        qCritical("could not write %s", qPrintable(path));
        return false;
    }
    qInfo("%s", qPrintable(path));
    return true;
}

// Takes six pictures with `feedback` (login, two menus, three states of the sheet) and one
// without. The preferences are written before the harness exists, so that the app finds them when
// it starts.
bool shoot(const QString &language, const QString &theme, bool feedback) {
    PreferenceStore::writeString(QStringLiteral("app_locale_code"), language);
    PreferenceStore::writeString(QStringLiteral("app_theme_mode"), theme);
    PreferenceStore::writeDouble(QStringLiteral("desktop_window_width"), 760);
    PreferenceStore::writeDouble(QStringLiteral("desktop_window_height"), 720);
    UiHarness app;
    // Set up before the app runs; the confirmation awaited at the end depends on this reply.
    app.server.on("POST", QStringLiteral("/api/feedback"),
                  LoopbackHttpServer::Reply{200, R"({"message":"Thank you! We will answer within a day."})"});
    if (!app.start() || !app.waitForItem(QStringLiteral("signInButton"))) {
        qCritical("the login screen did not appear");
        return false;
    }
    const QString base = QStringLiteral("%1-%2").arg(language, theme);
    if (!save(app, QStringLiteral("login-") + base)) {
        return false;
    }
    if (!feedback) {
        return true;
    }
    // The word makes both the button's object name and the file name: "server" clicks serverButton
    // and saves login-server-menu-en-light.
    for (const QString &menu : {QStringLiteral("server"), QStringLiteral("language")}) {
        app.click(app.item(menu + QStringLiteral("Button")));
        if (!save(app, QStringLiteral("login-%1-menu-").arg(menu) + base)) {
            return false;
        }
        // Closes the menu, so that the next click meets the screen and not an open popup.
        QTest::keyClick(app.window, Qt::Key_Escape);
    }
    LoginScreenState *login = app.shell.rootScreen()->loginScreen();
    login->openFeedbackSheet();
    if (!app.waitForItem(QStringLiteral("feedbackSubmit")) ||
        !save(app, QStringLiteral("feedback-") + base)) {
        return false;
    }
    app.typeInto(QStringLiteral("feedbackName"), QStringLiteral("Anna"));
    // An address without an @, and the message still empty, for the picture of the refused form.
    app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("anna.example.com"));
    app.click(app.item(QStringLiteral("feedbackSubmit")));
    if (!save(app, QStringLiteral("feedback-invalid-") + base)) {
        return false;
    }
    app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("@"));
    app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("The music stopped twice today."));
    app.click(app.item(QStringLiteral("feedbackSubmit")));
    // The picture is taken only once the confirmation shows, so a missing one fails the run
    // instead of saving the wrong view.
    return app.waitForItem(QStringLiteral("feedbackConfirmation")) &&
           save(app, QStringLiteral("feedback-sent-") + base);
}

// A cover picture for the demo track, as a data address.
QString demoCover() {
    // Format_RGB32 starts with undefined pixels; the gradient fill below covers the whole square,
    // so none of them remain.
    QImage image(560, 560, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 560, 560);
    gradient.setColorAt(0, QColor(0xF2, 0x9E, 0x4C));
    gradient.setColorAt(1, QColor(0x6A, 0x3D, 0x9A));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    // Alpha 60 of 255 is about 24% white, so the gradient shows through the circle. With centre
    // (360, 200) and radius 130 it spans x 230 to 490 and y 70 to 330, inside the picture.
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(QPoint(360, 200), 130, 130);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The picture travels inside the address itself, so showing it needs neither a file nor a
    // server.
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

bool shootPlayer(const QString &theme) {
    PreferenceStore::writeString(QStringLiteral("app_locale_code"), QStringLiteral("en"));
    PreferenceStore::writeString(QStringLiteral("app_theme_mode"), theme);
    {
        // The block destroys this app and its window before the failing one is built below.
        PlayerUiHarness app;
        // Changes a copy: tracksById keeps the track without a cover, and only the list of next
        // tracks gets the new one. It happens before start(), so the first load already sees it.
        PlayerTrackPayload first = app.repository.tracksById.value(1);
        first.coverUrl = demoCover();
        app.repository.nextTracks = {first};
        if (!app.start() || !app.waitForItem(QStringLiteral("playerMainView"))) {
            qCritical("the player's main view did not appear");
            return false;
        }
        // `audio` is set only when the state has made its player, so this has to follow start().
        // 200 seconds is the length demoInit() gives track 1; 75 puts the position at 1:15 of
        // 3:20, or 37.5%.
        app.audio->setDuration(std::chrono::seconds(200));
        app.audio->setPosition(std::chrono::seconds(75));
        app.state->bar()->playOrPause();
        if (!save(app, QStringLiteral("player-main-") + theme)) {
            return false;
        }
        app.click(app.item(QStringLiteral("menuButton")));
        if (!app.waitForItem(QStringLiteral("drawerLanguage")) ||
            !save(app, QStringLiteral("player-drawer-") + theme)) {
            return false;
        }
        app.pressKey(Qt::Key_Escape);
        // Gives the drawer time to leave, so that the click below lands on the row and not on the
        // popup.
        QTest::qWait(400);
        QQuickItem *row = app.row(QStringLiteral("Espresso Steps"));
        // The object name alone would match the button of another row; the ancestor test picks the
        // one inside "Espresso Steps".
        QQuickItem *info = app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("trackInfoButton") &&
                   row->isAncestorOf(candidate);
        });
        app.click(info);
        if (!app.waitForItem(QStringLiteral("trackInfoTitle")) ||
            !save(app, QStringLiteral("player-track-info-") + theme)) {
            return false;
        }
    }
    PlayerUiHarness failing;
    // In place before start(), so the first load meets it. start() still succeeds, as it waits
    // only for loading to end; the error text is then checked by name.
    failing.repository.failures.emplace(
        "init", ApiException(ApiException::Kind::BadResponse, QStringLiteral("failed"), "GET",
                             QUrl(QStringLiteral("http://127.0.0.1:8787/api/app/init")),
                             ApiResponse{503,
                                         {},
                                         QJsonObject{{"message", "The service is down for maintenance."},
                                                     {"retry_after", 120}}}));
    return failing.start() && failing.waitForItem(QStringLiteral("bootErrorText")) &&
           save(failing, QStringLiteral("player-boot-error-") + theme);
}

bool shootController(DevServerProcess &server, const QString &theme) {
    PreferenceStore::writeString(QStringLiteral("app_locale_code"), QStringLiteral("en"));
    PreferenceStore::writeString(QStringLiteral("app_theme_mode"), theme);
    // The server is shared by both themes, and shootPlaylists() changes its state, so each round
    // begins from a reset. runTask() blocks until the answer is in, and rethrows if the call
    // fails.
    test_support::runTask(server.admin(QStringLiteral("/admin/reset")));
    {
        UiHarness app;
        // The catalog must point at the demo service before start(), or the sign-in would not go
        // there.
        app.servers = test_support::runTask(AppServersCatalog::bootstrap(server.origin()));
        if (!app.start() ||
            !app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) ||
            !app.waitForItem(QStringLiteral("controllerTrackRow"), 10000)) {
            qCritical("the controller's main view did not appear");
            return false;
        }
        if (!save(app, QStringLiteral("controller-main-") + theme)) {
            return false;
        }
        app.click(app.item(QStringLiteral("menuButton")));
        if (!app.waitForItem(QStringLiteral("drawerLogout")) ||
            !save(app, QStringLiteral("controller-drawer-") + theme)) {
            return false;
        }
        app.pressKey(Qt::Key_Escape);
        QTest::qWait(400);
        QQuickItem *row = app.item(QStringLiteral("controllerTrackRow"));
        // As in shootPlayer(), the ancestor test ties the button to the row found above.
        app.click(app.findItem([&](QQuickItem *candidate) {
            return candidate->objectName() == QLatin1String("trackInfoButton") &&
                   row->isAncestorOf(candidate);
        }));
        if (!app.waitForItem(QStringLiteral("previewTransport"), 10000) ||
            !save(app, QStringLiteral("controller-preview-") + theme)) {
            return false;
        }
        app.pressKey(Qt::Key_Escape);
        QTest::qWait(400);
        app.click(app.item(QStringLiteral("menuButton")));
        app.click(app.waitForItem(QStringLiteral("drawerLogout")));
        // Waits for the login screen, so the sign-out is through before this app is destroyed.
        if (!waitUntil([&] { return app.shell.rootScreen()->screen() == RootScreenState::Screen::Login; })) {
            return false;
        }
    }
    // Set only after the first app has gone, so its own requests cannot meet the fault, and before
    // the second signs in.
    test_support::runTask(
        server.admin(QStringLiteral("/admin/faults/fail"),
                     QJsonObject{{"path", "/api/app/init"}, {"count", 2}, {"status", 503}}));
    UiHarness failing;
    failing.servers = test_support::runTask(AppServersCatalog::bootstrap(server.origin()));
    // Kept in a variable instead of returned at once: the chain stops at its first failure, but
    // the fault below must be cleared either way, as shootPlaylists() uses the same server next.
    const bool shown = failing.start() &&
                       failing.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) &&
                       failing.waitForItem(QStringLiteral("controllerErrorText"), 10000) &&
                       save(failing, QStringLiteral("controller-error-") + theme);
    test_support::runTask(server.admin(QStringLiteral("/admin/faults/clear")));
    return shown;
}

// Signs in as the demo manager; false when the main view does not appear.
bool signInAsManager(DevServerProcess &server, UiHarness &app) {
    // Expects an app that has not been started: the servers have to be in place before start(),
    // which is called here.
    app.servers = test_support::runTask(AppServersCatalog::bootstrap(server.origin()));
    if (app.start() && app.signIn(true, QStringLiteral("demo-manager"), QStringLiteral("manager-demo")) &&
        app.waitForItem(QStringLiteral("controllerTrackRow"), 10000)) {
        return true;
    }
    qCritical("the controller's main view did not appear");
    return false;
}

// Opens the first playlist of the drawer; false when its page does not appear.
bool openFirstPlaylist(UiHarness &app) {
    // Needs the main view on screen, as the menu button is part of it. Failure is not logged here;
    // the caller only gets false.
    app.click(app.item(QStringLiteral("menuButton")));
    app.click(app.waitForItem(QStringLiteral("drawerPlaylist")));
    return app.waitForItem(QStringLiteral("browseTrackRow"), 10000) != nullptr;
}

// Returns true in every case, so that it can end an && chain after save(). It reports no failure
// of its own, and the wait gives the sheet time to leave before the next click.
bool closeSheet(UiHarness &app) {
    app.pressKey(Qt::Key_Escape);
    QTest::qWait(400);
    return true;
}

bool shootPlaylists(DevServerProcess &server, const QString &theme) {
    // Writes only the theme. The language is the English that shootController() stored, which
    // main() calls first in each round.
    PreferenceStore::writeString(QStringLiteral("app_theme_mode"), theme);
    test_support::runTask(server.admin(QStringLiteral("/admin/reset")));
    {
        UiHarness app;
        if (!signInAsManager(server, app) || !openFirstPlaylist(app) ||
            !save(app, QStringLiteral("controller-playlist-") + theme)) {
            return false;
        }
        app.click(app.item(QStringLiteral("editPlaylistButton")));
        // The sheet is closed only when its picture was saved; on failure the app is torn down
        // with the sheet open.
        if (!app.waitForItem(QStringLiteral("playlistDeleteButton")) ||
            !save(app, QStringLiteral("controller-playlist-edit-") + theme) || !closeSheet(app)) {
            return false;
        }
        app.click(app.item(QStringLiteral("addMusicButton")));
        app.typeInto(QStringLiteral("addMusicSearch"), QStringLiteral("a"));
        // Results arrive from the server after the typing; waiting for the first one keeps an
        // empty list out of the picture.
        if (!app.waitForItem(QStringLiteral("addMusicResult"), 10000) ||
            !save(app, QStringLiteral("controller-add-music-") + theme) || !closeSheet(app)) {
            return false;
        }
        // The drawer is opened from the main view, so the playlist page is left first, and the
        // menu button is awaited because it may not be back at once.
        app.click(app.item(QStringLiteral("browseBackButton")));
        app.click(app.waitForItem(QStringLiteral("menuButton")));
        app.click(app.waitForItem(QStringLiteral("drawerAddPlaylist")));
        if (!app.waitForItem(QStringLiteral("playlistSaveButton")) ||
            !save(app, QStringLiteral("controller-new-playlist-") + theme) || !closeSheet(app)) {
            return false;
        }
        app.click(app.item(QStringLiteral("menuButton")));
        app.click(app.waitForItem(QStringLiteral("drawerSettings")));
        if (!app.waitForItem(QStringLiteral("accountRow"), 10000) ||
            !save(app, QStringLiteral("controller-settings-") + theme)) {
            return false;
        }
        app.click(app.item(QStringLiteral("ownPasswordButton")));
        // The last picture of this app, so neither the sheet nor the settings page is closed; the
        // end of the block destroys both.
        if (!app.waitForItem(QStringLiteral("passwordSaveButton")) ||
            !save(app, QStringLiteral("controller-password-") + theme)) {
            return false;
        }
    }
    // Changed between the two apps, so that the second one loads the location with the restriction
    // already on.
    test_support::runTask(
        server.admin(QStringLiteral("/admin/location"), QJsonObject{{"restrict_manage", true}}));
    UiHarness restricted;
    // As in shootController(), the result is held back so that the reset below runs after a
    // failure too and the next theme starts without the restriction.
    const bool shown = signInAsManager(server, restricted) && openFirstPlaylist(restricted) &&
                       save(restricted, QStringLiteral("controller-playlist-read-only-") + theme);
    test_support::runTask(server.admin(QStringLiteral("/admin/reset")));
    return shown;
}

} // namespace

// Exits with 2 without an output folder, 1 when the demo service or a picture fails, and 0
// otherwise. A full run saves 56 pictures: 26 of the login screen, 8 of the player and 22 of the
// controller.
int main(int argc, char *argv[]) {
    QGuiApplication application(argc, argv);
    if (QGuiApplication::arguments().size() < 2) {
        qCritical("usage: orvanta_screenshots <output folder>");
        return 2;
    }
    outputFolder = QGuiApplication::arguments().at(1);
    QDir().mkpath(outputFolder);
    bool ok = true;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar")}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // The call stands left of &&, so it runs even after an earlier failure and one bad
            // screen does not cost the rest. English gets the menus and feedback sheet in both
            // themes, Russian and Arabic only in dark: four full sets of six and two single
            // pictures make 26.
            ok = shoot(language, theme, language == QLatin1String("en") || theme == QLatin1String("dark")) &&
                 ok;
        }
    }
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        ok = shootPlayer(theme) && ok;
    }
    // Started only now because the login and player pictures do without it; they are already saved
    // if it fails to start.
    DevServerProcess server;
    QString error;
    if (!server.start(&error)) {
        qCritical("the demo service did not start: %s", qPrintable(error));
        return 1;
    }
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        // Must come before shootPlaylists(), which relies on the language stored here.
        ok = shootController(server, theme) && ok;
        ok = shootPlaylists(server, theme) && ok;
    }
    // && binds tighter than ?:, and stop() stands first, so the service is stopped even when a
    // picture has failed.
    return server.stop() && ok ? 0 : 1;
}
