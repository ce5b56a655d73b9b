// The saved server choice as the preference store holds it (any text, as a damaged or hand-edited
// settings file may), read at start and resolved against the catalogue.

#include "core/preference_store.h"
#include "data/app_server_directory.h"
#include "data/server_session_store.h"
#include "fuzz_support.h"

namespace {
// The store's key of the saved profile.
const QString kSavedProfileKey = QStringLiteral("app_server_profile_json");
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PreferenceStore::writeString(kSavedProfileKey, QString::fromUtf8(fuzz_support::bytes(data, size)));
    const std::optional<AppServerProfile> saved = ServerSessionStore::readSaved();

    const AppServersCatalog catalog = AppServersCatalog::embedded();
    const AppServerProfile resolved = ServerSessionStore::resolveForStartup(catalog.profiles);
    FUZZ_CHECK(!resolved.apiBaseUrl.isEmpty(), resolved.id);
    if (!saved) {
        FUZZ_CHECK(resolved == catalog.profiles.first(), resolved.id);
        return 0;
    }
    FUZZ_CHECK(!saved->apiBaseUrl.isEmpty(), saved->id);
    // The catalogue's copy takes the saved profile's place unless it would move its sign-in.
    const AppServerProfile &listed = catalog.profiles.first();
    const bool replaced = saved->id == listed.id && !listed.unsafeChangeFrom(*saved);
    FUZZ_CHECK(resolved == (replaced ? listed : *saved), resolved.id);

    // Saved again and read back, only the API base loses one more trailing slash.
    ServerSessionStore::save(*saved);
    AppServerProfile expected = *saved;
    expected.apiBaseUrl = AppServerProfile::normalizeApiBase(saved->apiBaseUrl);
    const std::optional<AppServerProfile> again = ServerSessionStore::readSaved();
    FUZZ_CHECK(again == expected || (!again && expected.apiBaseUrl.isEmpty()), expected.apiBaseUrl);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
