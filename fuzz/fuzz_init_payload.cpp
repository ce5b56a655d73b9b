// The init payload as a whole, read as the API client reads GET /app/init, and what the player
// derives from it: the drawer's playlist entries and the timer periods the server sets.

#include "data/http_client.h"
#include "domain/entities/init_response.h"
#include "domain/entities/payload_format_error.h"
#include "fuzz_support.h"

#include <QJsonObject>

#include <limits>

using namespace std::chrono_literals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonValue body = decodeResponseBody(fuzz_support::bytes(data, size));
    if (!body.isObject()) {
        return 0;
    }
    std::optional<InitResponse> init;
    try {
        init = InitResponse::fromJson(body.toObject());
    } catch (const PayloadFormatError &) {
        return 0;
    }

    const QList<PlaylistOption> drawer = drawerPlaylistsForInit(init);
    if (!init->playlists.isEmpty()) {
        FUZZ_CHECK(drawer == init->playlists, QString::number(drawer.size()));
    } else {
        // The payload's own playlist, when there is one, stands alone and selected.
        FUZZ_CHECK(drawer.size() == (init->playlist ? 1 : 0), QString::number(drawer.size()));
        if (init->playlist) {
            FUZZ_CHECK(drawer.first().selected && drawer.first().isAuto != drawer.first().id.has_value(),
                       drawer.first().name);
        }
    }

    const AppConfigPayload &config = init->config;
    for (const qint64 seconds :
         {config.heartbeatIntervalSeconds, config.playerStatePushIntervalSeconds,
          config.playerSyncPollSeconds.value_or(0), config.controllerStatePollSeconds.value_or(0)}) {
        const auto period =
            std::chrono::duration_cast<std::chrono::milliseconds>(serverPeriodOr(seconds, 7s));
        // A QTimer takes int milliseconds.
        FUZZ_CHECK(period > 0ms && period.count() <= std::numeric_limits<int>::max(),
                   QString::number(seconds));
    }
    if (init->realtime) {
        FUZZ_CHECK(init->realtime->port >= 0, QString::number(init->realtime->port));
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
