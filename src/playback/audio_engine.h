#pragma once

#include "audio_player.h"

#include <QtPlugin>

#include <memory>

// What the loadable audio module offers. The module alone links the media framework and the tag
// library, so that a process maps them only once it plays something.
class AudioEngine {
public:
    virtual ~AudioEngine() = default;
    // The player hands each stream to the media framework at the address `resolveStream` gives.
    virtual std::unique_ptr<AudioPlayer> makeAudioPlayer(StreamAddressResolver resolveStream) = 0;
};

#define ORVANTA_AUDIO_ENGINE_IID "app.orvanta.AudioEngine/2"
Q_DECLARE_INTERFACE(AudioEngine, ORVANTA_AUDIO_ENGINE_IID)
