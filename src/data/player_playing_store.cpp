/*
 * Keeps a single playing flag in the preference store as the text true or false.
 */
#include "player_playing_store.h"

#include "core/preference_store.h"

namespace {
const QString kPlayingKey = QStringLiteral("orvanta_player_playing");
}

namespace PlayerPlayingStore {

bool wasPlaying() {
    try {
        // Text other than true gives false, and a stored value of another type does too.
        return PreferenceStore::readString(kPlayingKey) == QStringLiteral("true");
    } catch (const PreferenceTypeError &) {
        return false;
    }
}

void write(bool playing) {
    PreferenceStore::writeString(kPlayingKey, playing ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace PlayerPlayingStore
