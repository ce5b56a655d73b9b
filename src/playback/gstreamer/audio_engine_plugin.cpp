// The entry of the loadable audio module: its engine is the GStreamer player.

#include "playback/audio_engine.h"
#include "gst_audio_player.h"

#include <QObject>

class GstAudioEngine : public QObject, public AudioEngine {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ORVANTA_AUDIO_ENGINE_IID)
    Q_INTERFACES(AudioEngine)
public:
    std::unique_ptr<AudioPlayer> makeAudioPlayer(StreamAddressResolver resolveStream) override {
        return std::make_unique<GstAudioPlayer>(std::move(resolveStream));
    }
};

#include "audio_engine_plugin.moc"
