#pragma once

// The demo service in a process of its own, the demo venue's player signed in (real API client
// and realtime channel, a scripted audio player whose volume shows what it applied), and a client
// signed in as the venue's manager.

#include "devserver_fixture.h"
#include "player_bench.h"
#include "player_screen_state.h"
#include "support/playback/fake_audio_player.h"

#include <cstdio>
#include <memory>

namespace player_bench {

struct ScriptedVenue {
    DevServerProcess server;
    std::unique_ptr<SignedIn> player;
    std::unique_ptr<SignedIn> manager;
    FakeAudioPlayer *audio = nullptr;
    std::unique_ptr<PlayerScreenState> state;

    // Starts the service, signs both in and boots the player; false with the reason on stderr.
    bool start() {
        QString error;
        if (!server.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        const AppServerProfile profile = devServerProfile(server.origin(), server.realtimePort());
        player = std::make_unique<SignedIn>(profile, LoginAppRole::Player, QStringLiteral("demo-player"),
                                            QStringLiteral("player-demo"));
        manager = std::make_unique<SignedIn>(profile, LoginAppRole::Controller,
                                             QStringLiteral("demo-manager"), QStringLiteral("manager-demo"));
        state = std::make_unique<PlayerScreenState>(
            &player->auth, &player->repository,
            [this] {
                auto made = std::make_unique<FakeAudioPlayer>();
                audio = made.get();
                return made;
            },
            [] {});
        state->start();
        if (!spinUntil([&] { return !state->loading(); }) || state->hasBootError()) {
            std::fprintf(stderr, "the player did not boot: %s\n", qPrintable(state->bootError()));
            return false;
        }
        return true;
    }
};

} // namespace player_bench
