/*
 * Reads and writes one preference number, bounding it on the way in only.
 */
#include "player_volume_store.h"

#include "core/preference_store.h"

#include <algorithm>

namespace {
const QString kVolumeKey = QStringLiteral("orvanta_player_output_volume");
}

namespace PlayerVolumeStore {

std::optional<double> read() {
    return PreferenceStore::readDouble(kVolumeKey);
}

void write(double volume) {
    // 1.3 is stored as 1.0 and -0.2 as 0.0.
    PreferenceStore::writeDouble(kVolumeKey, std::clamp(volume, 0.0, 1.0));
}

} // namespace PlayerVolumeStore
