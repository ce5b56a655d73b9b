/*
 * Gives players that cannot join sources a queueNext without effect.
 */
#include "audio_player.h"

QCoro::Task<void> AudioPlayer::queueNext(std::optional<AudioSource>) { co_return; }
