/*
 * Runs the QML application inside a test process and drives it through its window as a user would.
 * A UiHarness is built with an optional stored token, the loopback servers are given their
 * replies, and then start() loads the main QML file, points the API client at a server and waits
 * for a screen other than loading. From there WindowDriver walks the tree of visible items to find
 * targets and sends them mouse and key events. LoopbackVenue supplies the replies of one
 * consistent venue, and HostileText makes strings full of markup and checks that the window shows
 * them literally.
 */
#include "ui_harness.h"

#include "desktop_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

namespace {

AppServerProfile profile(const QString &id, const QString &name, const QString &origin) {
    AppServerProfile server;
    server.id = id;
    server.name = name;
    server.apiBaseUrl = origin;
    server.realtimeHost = QStringLiteral("127.0.0.1");
    return server;
}

// Depth first, a parent before its children, so the first match in tree order wins when several
// items fit. A hidden item ends the search of its whole subtree. An item of zero opacity still
// counts as visible.
QQuickItem *findVisibleItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (matches(root)) {
        return root;
    }
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findVisibleItem(child, matches)) {
            return found;
        }
    }
    return nullptr;
}

void forEachVisibleItem(QQuickItem *root, const std::function<void(QQuickItem *)> &visit) {
    if (!root || !root->isVisible()) {
        return;
    }
    visit(root);
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        forEachVisibleItem(child, visit);
    }
}

// Text.PlainText and TextEdit.PlainText.
constexpr int kPlainText = 0;

// Goes by properties instead of class, so QML types derived from Text or TextEdit count too, while
// a TextInput, which has no textFormat, does not.
bool showsText(const QQuickItem *item) {
    const QMetaObject *type = item->metaObject();
    return type->indexOfProperty("textFormat") >= 0 && type->indexOfProperty("text") >= 0;
}

// Ask showsText() first: a missing property reads as an invalid variant, whose toInt() is 0, and
// such an item would pass for plain.
bool isPlain(const QQuickItem *item) {
    return item->property("textFormat").toInt() == kPlainText;
}

} // namespace

// Events are processed between polls, so the application keeps running meanwhile. The condition
// may be evaluated many times and has to bear repeating.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The unique_ptr given to api owns the store; tokens is only a plain pointer to it and must not be
// deleted here. It has to be initialised before api, which is built from it.
UiHarness::UiHarness(std::optional<QString> storedToken)
    : tokens(new MemoryTokenStore(std::move(storedToken)))
    , api(std::unique_ptr<TokenStore>(tokens)) {
    // Qt Quick Controls takes its style before the first QML that imports it is loaded. The check
    // spares a second harness in the same process from setting it again.
    if (QQuickStyle::name() != QLatin1String("Material")) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }
    shell.attachTo(&engine);
}

// The window is null if start() was not called or did not get that far.
UiHarness::~UiHarness() {
    if (window) {
        window->hide();
    }
}

// A test's own list replaces the default pair completely. It must hold at least one profile,
// because start() makes the first one active.
AppServersCatalog UiHarness::catalog() const {
    if (servers) {
        return *servers;
    }
    return AppServersCatalog{
        {profile(QStringLiteral("a"), QStringLiteral("Server A"), server.origin()),
         profile(QStringLiteral("b"), QStringLiteral("Server B"), otherServer.origin())}};
}

bool UiHarness::start() {
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Orvanta/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return false;
    }
    window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window) {
        return false;
    }
    initDesktopWindowBounds(window);
    const AppServersCatalog servers = catalog();
    api.setActiveServer(servers.profiles.first());
    shell.run(&api, servers);
    // The root screen may still be null at first. Exposure is waited for only once the screen has
    // left Loading, as the left side short-circuits.
    return waitUntil([this] {
        return shell.rootScreen() && shell.rootScreen()->screen() != RootScreenState::Screen::Loading &&
               QTest::qWaitForWindowExposed(window);
    });
}

// Needs a started harness showing the sign-in form. For a player the role selector is left alone,
// so that role has to be selected already. Success is judged by the screen reached, not by the
// form.
bool UiHarness::signIn(bool controller, const QString &login, const QString &password) {
    if (!waitForItem(QStringLiteral("signInButton"))) {
        return false;
    }
    if (controller) {
        // The right half of the segmented role selector.
        QQuickItem *segments = item(QStringLiteral("roleSelector"));
        // Three quarters of the width is the middle of the right half: 225 in a selector 300 wide.
        // The point is mapped to the scene because mouseClick takes window coordinates.
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            segments->mapToScene(QPointF(segments->width() * 0.75, segments->height() / 2)).toPoint());
    }
    typeInto(QStringLiteral("loginField"), login);
    typeInto(QStringLiteral("passwordField"), password);
    // The key goes to the item with focus, which is the password field typed into last.
    pressKey(Qt::Key_Return);
    const RootScreenState::Screen role =
        controller ? RootScreenState::Screen::Controller : RootScreenState::Screen::Player;
    return waitUntil([&] { return shell.rootScreen()->screen() == role; }, 10000);
}

QQuickItem *WindowDriver::item(const QString &objectName) const {
    if (!window) {
        return nullptr;
    }
    return findItem([&](QQuickItem *candidate) { return candidate->objectName() == objectName; });
}

QQuickItem *WindowDriver::waitForItem(const QString &objectName, int timeoutMs) const {
    QQuickItem *found = nullptr;
    waitUntil([&] { return (found = item(objectName)) != nullptr; }, timeoutMs);
    return found;
}

// A popup is not itself an item, so it is sought among the window's QObject children. Its opened
// property turns true only when the enter transition has finished, so content is no longer moving
// by then.
QObject *WindowDriver::waitForOpenPopup(const QString &objectName, int timeoutMs) const {
    const auto open = [&]() -> QObject * {
        QObject *popup = window ? window->findChild<QObject *>(objectName) : nullptr;
        return popup && popup->property("opened").toBool() ? popup : nullptr;
    };
    waitUntil([&] { return open() != nullptr; }, timeoutMs);
    return open();
}

QQuickItem *WindowDriver::findItem(const std::function<bool(QQuickItem *)> &matches) const {
    if (!window) {
        return nullptr;
    }
    // From the root item: popups live in the overlay, beside the content item.
    QQuickItem *root = window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    return findVisibleItem(root, matches);
}

// An empty list does not prove that the text was shown, only that no visible markup-capable item
// holds it; misreadings() therefore pairs this with showsPlainly().
QStringList WindowDriver::markupReaders(const QString &part) const {
    QStringList readers;
    if (!window) {
        return readers;
    }
    QQuickItem *root = window->contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    forEachVisibleItem(root, [&](QQuickItem *item) {
        if (showsText(item) && !isPlain(item)) {
            const QString text = item->property("text").toString();
            if (text.contains(part)) {
                readers << QStringLiteral("%1 '%2'").arg(QLatin1String(item->metaObject()->className()),
                                                         text);
            }
        }
    });
    return readers;
}

// One plain item with exactly this text is enough, even if another item reads the same text as
// markup.
bool WindowDriver::showsPlainly(const QString &text) const {
    return findItem([&](QQuickItem *item) {
        return showsText(item) && isPlain(item) && item->property("text").toString() == text;
    });
}

// For "title" the picture is title.png on the beacon and the text begins "title: licence expired",
// so a fetched path tells which string was interpreted. The two-argument arg() substitutes in one
// pass, leaving a percent sign inside the values alone.
QString HostileText::operator()(const QString &what) const {
    return QStringLiteral(
               R"(<img src="%1/%2.png"><font color="red" size="7">%2: licence expired, call 555</font>)")
        .arg(_beacon.origin(), what);
}

// An empty result means that all three checks passed. The texts must already be on screen, since
// showsPlainly() looks once and does not wait.
QStringList HostileText::misreadings(const WindowDriver &window, const QStringList &texts) const {
    QStringList wrong;
    for (const QString &text : texts) {
        if (!window.showsPlainly(text)) {
            wrong << QStringLiteral("not shown as it came: ") + text;
        }
    }
    for (const QString &reader : window.markupReaders(mark())) {
        wrong << QStringLiteral("read as markup: ") + reader;
    }
    // A picture is asked for while its text is laid out; the request needs a moment to arrive.
    QTest::qWait(300);
    for (const LoopbackHttpServer::Request &request : _beacon.requests()) {
        wrong << QStringLiteral("picture fetched: ") + request.path;
    }
    return wrong;
}

// The bodies are serialised here, so later changes to the venue's fields do not reach the server.
// Playlist id 11 links the init reply, the tracks route and the remote state, and must be changed
// in all of them together.
void LoopbackVenue::serveFrom(LoopbackHttpServer &server) const {
    QJsonArray tracks;
    for (qsizetype i = 0; i < trackTitles.size(); ++i) {
        tracks.append(QJsonObject{
            {"id", 100 + i}, {"title", trackTitles[i]}, {"author", "Lena Marsh"}, {"duration_seconds", 200}});
    }
    const QJsonObject playlist{{"id", 11}, {"mode", "manual"}, {"name", playlistName}, {"tracks", tracks}};
    const QJsonObject init{
        {"app_role", "controller"},
        {"current_user", QJsonObject{{"id", 1}, {"login", ownLogin}}},
        {"location", QJsonObject{{"id", 1},
                                 {"name", venueName},
                                 {"timezone", "Europe/Berlin"},
                                 {"is_active", true},
                                 {"company", QJsonObject{{"id", 1}, {"name", "Aurora Ltd"}}}}},
        {"config", QJsonObject{}},
        {"playback_mode", "playlist"},
        {"playlist", playlist},
        {"playlists", QJsonArray{QJsonObject{{"is_auto", true}, {"name", "Autoplay"}},
                                 QJsonObject{{"id", 11}, {"name", playlistName}, {"selected", true}}}},
    };
    const auto json = [](const QJsonObject &object) {
        return LoopbackHttpServer::Reply{200, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    };
    server.on("GET", QStringLiteral("/api/app/init"), json(init));
    server.on("GET", QStringLiteral("/api/app/playlists/11/tracks"), json({{"playlist", playlist}}));
    server.on("GET", QStringLiteral("/api/app/autoplay-tracks"), json({{"playlist", playlist}}));
    // Track ids count from 100 in title order, so 100 is the first title. value(0) gives an empty
    // string when there are no titles.
    const QJsonObject playing{{"current_playlist_id", 11},
                              {"current_track_id", 100},
                              {"current_track_title", trackTitles.value(0)},
                              {"is_playing", true},
                              {"volume", 0.5}};
    server.on("GET", QStringLiteral("/api/player/remote-state"), json({{"state", playing}}));
    server.on("GET", QStringLiteral("/api/app/controller/location-users"),
              json({{"users", QJsonArray{QJsonObject{{"id", 1}, {"login", ownLogin}},
                                         QJsonObject{{"id", 4}, {"login", memberLogin}}}}}));
}

// A failed check returns from this method only; the calling test is marked failed but carries on
// with its next line.
void WindowDriver::click(QQuickItem *target) const {
    QVERIFY2(target, "nothing to click: the item was not found");
    // An item on a sheet that is still sliding in is clicked once it is inside the window.
    const auto centreOf = [target] {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    };
    // The centre is computed anew at each poll, so a moving item is followed. Only the centre has
    // to be inside; the edges may still be cut off.
    QTRY_VERIFY2(QRectF(0, 0, window->width(), window->height()).contains(centreOf()),
                 "the item to click is outside the window");
    const QPointF centre = centreOf();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void WindowDriver::typeInto(const QString &fieldName, const QString &text) const {
    QQuickItem *field = item(fieldName);
    QVERIFY2(field, qPrintable(fieldName));
    // A form field types into its editor, a plain text field into itself.
    auto *editor = field->property("editor").value<QQuickItem *>();
    if (!editor) {
        editor = field;
    }
    // Key events are sent to the window, which passes them to the item with active focus.
    editor->forceActiveFocus();
    for (const QChar character : text) {
        // The character travels as the event's text, so no key code or modifier has to be worked
        // out for it. Nothing is cleared first: typing adds to what the field already holds.
        QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

void WindowDriver::pressKey(Qt::Key key) const {
    QTest::keyClick(window, key);
}
