/*
 * Keeps one volume figure in the preference store: a write clamps it to 0 to 1, and a read logs
 * and drops a stored value of another type or outside that range, so callers see nothing instead.
 */
#include "player_volume_store.h"

#include "core/app_debug.h"
#include "core/preference_store.h"

#include <algorithm>

namespace {
const QString kVolumeKey = QStringLiteral("orvanta_player_output_volume");
}

namespace PlayerVolumeStore {

std::optional<double> read() {
    std::optional<double> volume;
    try {
        volume = PreferenceStore::readDouble(kVolumeKey);
    } catch (const PreferenceTypeError &error) {
        AppDebug::log(QStringLiteral("⚠️ saved volume unreadable · %1").arg(error.what()));
        return std::nullopt;
    }
    // Written clamped, so anything else (NaN too) was not written by the player.
    if (volume && !(*volume >= 0.0 && *volume <= 1.0)) {
        AppDebug::log(QStringLiteral("⚠️ saved volume %1 is outside 0 to 1 · ignored").arg(*volume));
        return std::nullopt;
    }
    return volume;
}

void write(double volume) {
    // A volume of 1.4 is stored as 1.0, and -0.2 as 0.0.
    PreferenceStore::writeDouble(kVolumeKey, std::clamp(volume, 0.0, 1.0));
}

} // namespace PlayerVolumeStore
