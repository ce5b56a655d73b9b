#pragma once

#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "data/track_disk_cache_io.h"
#include "orvanta_app.h"
#include "playback/gstreamer/gst_audio_player.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

// Finds and drives the items of one window.
class WindowDriver {
public:
    QQuickWindow *window = nullptr;

    // The first visible item with that name, or that matches.
    QQuickItem *item(const QString &objectName) const;
    QQuickItem *findItem(const std::function<bool(QQuickItem *)> &matches) const;
    // Waits until an item with that name is visible.
    QQuickItem *waitForItem(const QString &objectName, int timeoutMs = 5000) const;
    // Waits until the popup (a dialog, a drawer) with that name is open, its entry transition
    // over: until then its contents may still be moving and overlap.
    QObject *waitForOpenPopup(const QString &objectName, int timeoutMs = 5000) const;

    // The text items shown (Text, Label, TextEdit, a style's own label) whose text holds `part`
    // and that read it as markup (any format but plain text), each as "Type 'text'".
    QStringList markupReaders(const QString &part) const;
    // Whether an item shows exactly `text`, as plain text.
    bool showsPlainly(const QString &text) const;

    void click(QQuickItem *item) const;
    // Focuses the editor of a FormTextField and types `text` into it.
    void typeInto(const QString &fieldName, const QString &text) const;
    void pressKey(Qt::Key key) const;
};

// Text as a hostile service sends it (or a file carries it): markup that draws a large red notice
// and shows a picture from a loopback server of its own, which no screen may ever ask.
class HostileText {
public:
    // The text of one field; `what` names it, for the failure messages.
    QString operator()(const QString &what) const;
    // What every such text holds.
    QString mark() const { return _beacon.origin(); }
    // What is wrong on the window, or nothing: each of `texts` is shown as it came, no text item
    // reads hostile markup, and no picture the markup names was asked for.
    QStringList misreadings(const WindowDriver &window, const QStringList &texts) const;

private:
    LoopbackHttpServer _beacon;
};

// A small venue as the service describes it to the controller, served from `server`: one playlist
// of two tracks, chosen on the venue, whose first track plays there.
struct LoopbackVenue {
    QString venueName = QStringLiteral("Café Aurora");
    QString playlistName = QStringLiteral("Morning");
    QStringList trackTitles = {QStringLiteral("Sunrise over the Harbour"), QStringLiteral("Espresso Steps")};
    // The signed-in login, and another of the venue.
    QString ownLogin = QStringLiteral("manager");
    QString memberLogin = QStringLiteral("bar");

    void serveFrom(LoopbackHttpServer &server) const;
};

// The whole app as main() builds it, against loopback servers: the catalogue holds two
// profiles, "Server A" (`server`) and "Server B" (`otherServer`).
class UiHarness : public WindowDriver {
public:
    explicit UiHarness(std::optional<QString> storedToken = std::nullopt);
    ~UiHarness();

    LoopbackHttpServer server;
    LoopbackHttpServer otherServer;
    MemoryTokenStore *tokens;
    ApiClient api;
    // The audio engine in-process: the module lies next to the app, not next to the tests.
    OrvantaApp shell{nullptr, [] { return std::make_unique<GstAudioPlayer>(resolveStreamAddress); }};
    QQmlApplicationEngine engine;

    // The two loopback profiles, unless the test names its own servers here first.
    std::optional<AppServersCatalog> servers;
    AppServersCatalog catalog() const;

    // Loads the window, restores its bounds, activates Server A and runs the app; true once
    // the root screen has settled on a screen other than the progress page.
    bool start();

    // Signs in through the login screen in the given role (Enter in the password field); true
    // once the root screen shows that role's screen.
    bool signIn(bool controller, const QString &login, const QString &password);
};

// Waits with the event loop turning until `condition` holds.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);
