#pragma once

#include "data/api_client.h"
#include "orvanta_app.h"
#include "player_screen_state.h"
#include "support/memory_token_store.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "ui_harness.h"

#include <QQmlApplicationEngine>

#include <memory>

// The player screen as the app shows it (the content column, snack messages), over a scripted
// repository and audio player. The repository holds the demo venue: the playlist "Morning" with
// eight tracks, the first of which the server names to play; "Evening" and autoplay in the drawer.
class PlayerUiHarness : public WindowDriver {
public:
    PlayerUiHarness();
    ~PlayerUiHarness();

    FakePlayerRepository repository;
    // The screen's audio player, once it has started.
    FakeAudioPlayer *audio = nullptr;
    QList<QUrl> openedUrls;
    int logouts = 0;

    ApiClient api{std::make_unique<MemoryTokenStore>()};
    OrvantaApp shell{nullptr};
    // Outlives the views that read it.
    std::unique_ptr<PlayerScreenState> state;
    QQmlApplicationEngine engine;

    // Shows the window; true once the screen has left its loading state (with `waitForBoot`).
    bool start(bool waitForBoot = true);

    // The track row of that title.
    QQuickItem *row(const QString &title) const;

    static InitResponse demoInit();

private:
    class Auth;
    std::unique_ptr<Auth> _auth;
};
