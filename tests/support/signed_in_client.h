#pragma once

#include "data/api_client.h"
#include "data/repositories/auth_repository_impl.h"
#include "data/repositories/player_repository_impl.h"
#include "support/memory_token_store.h"
#include "support/task_runner.h"

#include <memory>

namespace test_support {

// The profile of a devserver running on this machine at `origin`, realtime on `realtimePort`.
inline AppServerProfile devServerProfile(const QString &origin, quint16 realtimePort) {
    AppServerProfile profile;
    profile.id = QStringLiteral("devserver");
    profile.name = QStringLiteral("Local demo");
    profile.apiBaseUrl = origin;
    profile.realtimeHost = QStringLiteral("127.0.0.1");
    profile.realtimePort = realtimePort;
    profile.realtimeScheme = QStringLiteral("http");
    return profile;
}

// A client of the service signed in in one role, its token kept in memory.
struct SignedIn {
    ApiClient api{std::make_unique<MemoryTokenStore>()};
    AuthRepositoryImpl auth{&api};
    PlayerRepositoryImpl repository{&api};

    SignedIn(const AppServerProfile &server, LoginAppRole role, const QString &login,
             const QString &password) {
        api.setActiveServer(server);
        runTask(auth.login(role, login, password));
    }
};

} // namespace test_support
