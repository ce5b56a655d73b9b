#pragma once

#include "data/api_client.h"
#include "support/loopback_http_server.h"
#include "support/memory_token_store.h"
#include "support/scripted_realtime_server.h"

#include <memory>

// What a screen's realtime channel reaches in a test: a scripted Pusher server, and the channel
// authorization answered by a loopback API server, with a signed-in client whose active server
// points at both.
struct ScriptedRealtimeVenue {
    LoopbackHttpServer http;
    ApiClient api{std::make_unique<MemoryTokenStore>(QStringLiteral("token"))};
    ScriptedRealtimeServer pusher;

    // False when the Pusher server cannot listen.
    bool start() {
        http.on("POST", QStringLiteral("/api/broadcasting/auth"),
                LoopbackHttpServer::Reply{200, R"({"auth":"key:signature"})"});
        if (!pusher.listen()) {
            return false;
        }
        AppServerProfile profile;
        profile.id = QStringLiteral("test");
        profile.apiBaseUrl = http.origin();
        profile.realtimeHost = QStringLiteral("127.0.0.1");
        profile.realtimePort = pusher.port();
        profile.realtimeScheme = QStringLiteral("http");
        api.setActiveServer(profile);
        return true;
    }
};
