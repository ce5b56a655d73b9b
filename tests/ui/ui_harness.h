#pragma once

#include "data/api_client.h"
#include "data/app_server_directory.h"
#include "orvanta_app.h"
#include "presentation/audio/qt_audio_player.h"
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

    void click(QQuickItem *item) const;
    // Focuses the editor of a FormTextField and types `text` into it.
    void typeInto(const QString &fieldName, const QString &text) const;
    void pressKey(Qt::Key key) const;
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
    OrvantaApp shell{nullptr, [] { return std::make_unique<QtAudioPlayer>(); }};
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
