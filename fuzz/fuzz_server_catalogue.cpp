// The server catalogue (GET /public/app-servers) as the app reads it at start: it always ends up
// with at least one profile to use, and every profile has an API base. Resolved against a saved
// profile of the same id, it never moves that profile's API origin or realtime host, nor drops
// its realtime TLS.

#include "core/build_config.h"
#include "core/url_origin.h"
#include "data/app_server_directory.h"
#include "data/http_client.h"
#include "data/server_session_store.h"
#include "domain/entities/payload_format_error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AppServersCatalog catalog;
    try {
        catalog = AppServersCatalog::fromAnswer(decodeResponseBody(fuzz_support::bytes(data, size)));
    } catch (const PayloadFormatError &) {
        // bootstrap() falls back to the built-in profile.
        return 0;
    }
    FUZZ_CHECK(!catalog.profiles.isEmpty(), QString());
    for (const AppServerProfile &profile : catalog.profiles) {
        FUZZ_CHECK(!profile.apiBaseUrl.isEmpty(), profile.id);
    }

    AppServerProfile saved = AppServersCatalog::builtInProfile(QStringLiteral("https://saved.example"));
    saved.id = catalog.profiles.first().id;
    ServerSessionStore::save(saved);
    const AppServerProfile resolved = ServerSessionStore::resolveForStartup(catalog.profiles);
    FUZZ_CHECK(sameOrigin(QUrl(resolved.apiBaseUrl), QUrl(saved.apiBaseUrl)), resolved.apiBaseUrl);
    // As the channel reads them: a blank host is the build's, any scheme but https is plain.
    const QString host = resolved.realtimeHost.isEmpty() ? defaultRealtimeHost() : resolved.realtimeHost;
    FUZZ_CHECK(host.compare(saved.realtimeHost, Qt::CaseInsensitive) == 0, resolved.realtimeHost);
    FUZZ_CHECK(resolved.realtimeScheme.isEmpty() ||
                   resolved.realtimeScheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0,
               resolved.realtimeScheme);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
