/*
 * Puts a real player window over a fake repository and audio player, so that tests and the
 * screenshot run can drive it without a service. The constructor fills the repository from
 * demoInit(), makes one payload per playlist row and gives the screen state callbacks that write
 * back into the harness: the audio player it made, the logout count, the opened addresses. start()
 * comes next: it runs the shell, waits for its preferences, hands the state to the engine and
 * loads the window from kWindow. Callers that need other data or a failure script the repository
 * between construction and start().
 */
#include "player_ui_harness.h"

#include "desktop_window.h"
#include "domain/repositories/auth_repository.h"

#include <QQuickStyle>

#include <stdexcept>

class PlayerUiHarness::Auth final : public AuthRepository {
public:
    // Borrows the harness's counter. The harness declares `logouts` before `_auth`, so the counter
    // is there first and goes last.
    explicit Auth(int *logouts)
        : _logouts(logouts) {}
    // Not a coroutine: it throws at the call itself, not when the task is awaited.
    QCoro::Task<LoginResponse> login(LoginAppRole, QString, QString) override {
        throw std::logic_error("not used by the player screen");
    }
    QCoro::Task<void> logout() override {
        // QCoro tasks start at once, so the count rises at the call, before anything awaits the
        // result.
        ++*_logouts;
        co_return;
    }
    QCoro::Task<bool> hasToken() override { co_return true; }
    QCoro::Task<QString> sendFeedback(QString, QString, QString) override { co_return QString(); }

private:
    int *_logouts;
};

namespace {

// The window of Main.qml with the player screen in its content column. Loaded as if it were a
// file of the module, whose views it then sees without a qmldir entry.
const QByteArray kWindow = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvanta

ApplicationWindow {
    id: window
    required property PlayerScreenState playerState
    readonly property AppTheme theme: OrvantaApp.theme
    width: 760
    height: 900
    visible: true
    color: theme.colors.windowBackground
    font.pixelSize: theme.fontSize(14)
    Material.theme: theme.dark ? Material.Dark : Material.Light
    Material.accent: theme.colors.primary
    Material.primary: theme.colors.primary
    Material.background: theme.colors.pageBackground
    Material.foreground: theme.colors.onSurface

    DesktopColumn {
        anchors.fill: parent
        PlayerScreen {
            anchors.fill: parent
            screenState: window.playerState
        }
        SnackBarHost {
            anchors.fill: parent
        }
    }
}
)";

PlaylistTrackSummary demoTrack(qint64 id, const QString &title, const QString &author, const QString &genre,
                               const QString &mood, qint64 seconds, bool favorite = false,
                               bool ready = true) {
    // Only the last two arguments have defaults, so a plain row is ready and no favourite.
    PlaylistTrackSummary track;
    track.id = id;
    track.title = title;
    track.author = author;
    track.genreLabel = genre;
    track.moodLabel = mood;
    track.durationSeconds = seconds;
    track.isFavorite = favorite;
    track.isReady = ready;
    track.licenseUrl = QStringLiteral("https://licences.example.org/tracks/%1").arg(id);
    return track;
}

// Autoplay is the entry without an id; the playlists carry theirs.
PlaylistOption drawerEntry(bool isAuto, std::optional<qint64> id, const QString &name, bool selected) {
    PlaylistOption entry;
    entry.isAuto = isAuto;
    entry.id = id;
    entry.name = name;
    entry.selected = selected;
    return entry;
}

} // namespace

InitResponse PlayerUiHarness::demoInit() {
    InitResponse init;
    init.location.id = 1;
    init.location.name = QStringLiteral("Café Aurora");
    init.playbackMode = QStringLiteral("playlist");
    PlaylistPayload playlist;
    playlist.id = 11;
    playlist.mode = QStringLiteral("manual");
    playlist.name = QStringLiteral("Morning");
    // The rows differ on purpose: 4 has a long title, 5 has neither author, genre nor mood, and 6
    // is not ready. Callers find rows by title, so a renamed track must be renamed there too.
    playlist.tracks = {
        demoTrack(1, QStringLiteral("Sunrise over the Harbour"), QStringLiteral("Lena Marsh"),
                  QStringLiteral("Jazz"), QStringLiteral("Calm"), 200, true),
        demoTrack(2, QStringLiteral("Espresso Steps"), QStringLiteral("The Quiet Owls"),
                  QStringLiteral("Bossa nova"), QStringLiteral("Light"), 185),
        demoTrack(3, QStringLiteral("Paper Lanterns"), QStringLiteral("Mira Holt"), QStringLiteral("Lo-fi"),
                  QString(), 242, true),
        demoTrack(4, QStringLiteral("A Long Walk Home Through the Old Town in the Rain"),
                  QStringLiteral("Ivo Brandt"), QStringLiteral("Acoustic"), QStringLiteral("Warm"), 318),
        demoTrack(5, QStringLiteral("Window Seat"), QString(), QString(), QString(), 171),
        demoTrack(6, QStringLiteral("Still Uploading"), QStringLiteral("Lena Marsh"), QStringLiteral("Jazz"),
                  QString(), 203, false, false),
        demoTrack(7, QStringLiteral("Citrus"), QStringLiteral("Arno Vale"), QStringLiteral("Funk"),
                  QStringLiteral("Upbeat"), 226),
        demoTrack(8, QStringLiteral("Late Breakfast"), QStringLiteral("The Quiet Owls"),
                  QStringLiteral("Swing"), QStringLiteral("Cheerful"), 194, true),
    };
    // The constructor dereferences this playlist without a check, so it has to be set.
    init.playlist = playlist;
    // Entry 11 is the selected one because its id equals playlist.id above; the two must change
    // together.
    init.playlists = {drawerEntry(true, std::nullopt, QStringLiteral("Autoplay"), false),
                      drawerEntry(false, 11, QStringLiteral("Morning"), true),
                      drawerEntry(false, 12, QStringLiteral("Evening"), false)};
    return init;
}

PlayerUiHarness::PlayerUiHarness()
    : _auth(std::make_unique<Auth>(&logouts)) {
    // Qt Quick Controls takes its style before the first QML that imports it. A second harness in
    // the same process finds Material set and leaves it alone.
    if (QQuickStyle::name() != QLatin1String("Material")) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    shell.attachTo(&engine);
    repository.initResponse = demoInit();
    for (const PlaylistTrackSummary &row : repository.initResponse.playlist->tracks) {
        PlayerTrackPayload track;
        track.id = row.id;
        track.title = row.title;
        track.url = QStringLiteral("https://127.0.0.1:9/audio/%1.mp3").arg(row.id);
        track.durationSeconds = row.durationSeconds;
        repository.tracksById.insert(row.id, track);
    }
    // shootPlayer() replaces this list before start() to give the track a cover.
    repository.nextTracks = {repository.tracksById.value(1)};
    state = std::make_unique<PlayerScreenState>(
        _auth.get(), &repository,
        [this] {
            // Runs when the state asks for its player, so `audio` may be null until then. The
            // state gets the ownership; `audio` only observes.
            auto player = std::make_unique<FakeAudioPlayer>();
            audio = player.get();
            return player;
        },
        [this] { ++logouts; });
    // Records the address and reports success, so no browser opens during a run.
    state->urlLauncher = [this](const QUrl &url) {
        openedUrls << url;
        return true;
    };
}

PlayerUiHarness::~PlayerUiHarness() {
    // The body runs before any member is destroyed, so the window is hidden while the state and
    // engine still exist. It is null when start() never got that far.
    if (window) {
        window->hide();
    }
}

bool PlayerUiHarness::start(bool waitForBoot) {
    // The shell reads the saved appearance and language, as at start-up.
    shell.run(&api, AppServersCatalog{});
    if (!waitUntil([this] { return shell.prefsLoaded(); })) {
        return false;
    }
    // playerState is a required property: without a value set before the load, the window is not
    // created and rootObjects() stays empty.
    engine.setInitialProperties({{QStringLiteral("playerState"), QVariant::fromValue(state.get())}});
    engine.loadData(kWindow, QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/PlayerUiHarnessWindow.qml")));
    if (engine.rootObjects().isEmpty()) {
        return false;
    }
    window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window || !QTest::qWaitForWindowExposed(window)) {
        return false;
    }
    // Waits for the end of loading, not for a good boot: the boot error pictures need true here as
    // well.
    return !waitForBoot || waitUntil([this] { return !state->loading(); });
}

QQuickItem *PlayerUiHarness::row(const QString &title) const {
    return findItem([&](QQuickItem *candidate) {
        return candidate->objectName() == QLatin1String("trackRow") &&
               candidate->property("title").toString() == title;
    });
}
