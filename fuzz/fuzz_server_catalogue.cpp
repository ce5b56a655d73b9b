// The server catalogue (GET /public/app-servers) as the app reads it at start: it always ends up
// with at least one profile to use, and every profile has an API base.

#include "data/app_server_directory.h"
#include "data/http_client.h"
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
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
