#include "gst_audio_player.h"

#include "embedded_tags.h"

#include <QPointer>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

#include <gst/gst.h>

#include <algorithm>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The codes Qt Multimedia gave these errors, which the logs have always shown.
constexpr int kResourceError = 1;
constexpr int kFormatError = 2;

// GST_PLAY_FLAG_AUDIO of playbin's flags (the enum is the plugin's): audio only, and no volume
// of playbin's own; ours is in the output bin, where fades and gains go too.
constexpr guint kPlayFlagAudio = 1U << 1;

const char *const kSeekDone = "orvanta-seek-done";

const QString kInterrupted = QStringLiteral("Loading interrupted");

// Seeks and teardowns wait on streaming threads' locks (a flushing seek, the NULL state), so they
// wait here and never on the UI thread. Two threads, as a teardown that hangs must not hold up
// the rest. The pool waits for its jobs when the process ends, so no pipeline is left behind.
struct Workers : QThreadPool {
    Workers() { setMaxThreadCount(2); }
};

QThreadPool &workers() {
    static Workers pool;
    return pool;
}

// GStreamer is started once per process; the reason it could not be, if it could not.
const std::optional<QString> &gstreamerFailure() {
    static const std::optional<QString> failure = []() -> std::optional<QString> {
        GError *error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error)) {
            return std::nullopt;
        }
        const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown");
        g_clear_error(&error);
        return QStringLiteral("GStreamer could not start: %1").arg(reason);
    }();
    return failure;
}

// The stream's redirects were followed and checked by the app's own client before the address
// came here: the framework follows none of its own.
void onSourceSetup(GstElement *, GstElement *source, gpointer) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "automatic-redirect")) {
        g_object_set(source, "automatic-redirect", FALSE, nullptr);
    }
}

std::chrono::milliseconds fromNanoseconds(gint64 nanoseconds) {
    return std::chrono::milliseconds(nanoseconds / GST_MSECOND);
}

} // namespace

// Hands each message of one pipeline's bus, from whatever thread posts it, to the player's thread.
// It lives as long as the bus; the player lets go of it when it retires the pipeline.
struct GstAudioPlayer::BusRelay {
    BusRelay(GstAudioPlayer *receiver, quint64 id)
        : player(receiver)
        , generation(id) {}

    std::mutex mutex;
    GstAudioPlayer *player;
    const quint64 generation;

    static GstBusSyncReply relay(GstBus *, GstMessage *message, gpointer data) {
        auto *self = static_cast<BusRelay *>(data);
        // Dropped by the sync handler, the message is ours to unref; a posted event that never runs
        // (its player gone) unrefs it too.
        const std::shared_ptr<GstMessage> held(message, gst_message_unref);
        const std::lock_guard lock(self->mutex);
        if (GstAudioPlayer *player = self->player) {
            QMetaObject::invokeMethod(
                player,
                [player, generation = self->generation, held] {
                    player->onBusMessage(generation, held.get());
                },
                Qt::QueuedConnection);
        }
        return GST_BUS_DROP;
    }

    static void destroy(gpointer data) { delete static_cast<BusRelay *>(data); }
};

// One source: a playbin whose audio goes through our volume into the system's sink.
struct GstAudioPlayer::Pipeline {
    Pipeline(const QUrl &uri, double level, GstAudioPlayer *player, quint64 id);
    ~Pipeline();
    Q_DISABLE_COPY_MOVE(Pipeline)

    const quint64 generation;
    GstElement *playbin = nullptr;
    GstElement *volume = nullptr;
    BusRelay *relay = nullptr;
    GstState requested = GST_STATE_PAUSED;
    // As the bus last told; a state in the middle of a change is not reached.
    bool reached = false;
    bool prerolled = false;
    bool buffering = false;
    bool ended = false;
    bool seeking = false;
    // The latest seek asked for while another ran or before the source prerolled.
    std::optional<std::chrono::milliseconds> pendingSeek;
};

GstAudioPlayer::Pipeline::Pipeline(const QUrl &uri, double level, GstAudioPlayer *player, quint64 id)
    : generation(id) {
    GstElement *bin = gst_element_factory_make("playbin", nullptr);
    GstElement *output = gst_bin_new("output");
    GstElement *gain = gst_element_factory_make("volume", "volume");
    GstElement *sink = gst_element_factory_make("autoaudiosink", "sink");
    if (!bin || !gain || !sink) {
        for (GstElement *element : {bin, output, gain, sink}) {
            if (element) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        throw AudioPlayerException(kResourceError,
                                   QStringLiteral("GStreamer lacks playbin, volume or autoaudiosink"));
    }
    playbin = GST_ELEMENT(gst_object_ref_sink(bin));
    gst_bin_add_many(GST_BIN(output), gain, sink, nullptr);
    gst_element_link(gain, sink);
    GstPad *input = gst_element_get_static_pad(gain, "sink");
    gst_element_add_pad(output, gst_ghost_pad_new("sink", input));
    gst_object_unref(input);
    volume = gain;
    g_object_set(volume, "volume", level, nullptr);
    g_object_set(playbin, "uri", uri.toEncoded().constData(), "flags", kPlayFlagAudio, "audio-sink", output,
                 nullptr);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(onSourceSetup), nullptr);
    relay = new BusRelay(player, generation);
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &BusRelay::relay, relay, &BusRelay::destroy);
    gst_object_unref(bus);
}

GstAudioPlayer::Pipeline::~Pipeline() {
    {
        const std::lock_guard lock(relay->mutex);
        relay->player = nullptr;
    }
    workers().start([bin = playbin] {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
    });
}

// One setAudioSource waiting for its source to load.
struct GstAudioPlayer::PendingLoad : QObject {
    Q_OBJECT
public:
    bool isSettled = false;
    std::optional<AudioPlayerException> failure;
signals:
    void settled();
};

GstAudioPlayer::GstAudioPlayer(StreamAddressResolver resolveStream, QObject *parent)
    : AudioPlayer(parent)
    , _resolveStream(std::move(resolveStream)) {
    _stateBound.setSingleShot(true);
    _stateBound.setInterval(kStateChangeBound);
    connect(&_stateBound, &QTimer::timeout, this, [this] {
        onError(kResourceError,
                QStringLiteral("The audio framework did not answer within %1 s")
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(kStateChangeBound).count()));
    });
    _positionTicks.setInterval(100ms);
    connect(&_positionTicks, &QTimer::timeout, this, &GstAudioPlayer::updatePosition);
}

GstAudioPlayer::~GstAudioPlayer() {
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
}

QCoro::Task<void> GstAudioPlayer::setAudioSource(AudioSource source) {
    if (_disposed) {
        throw AudioPlayerException(-1, QStringLiteral("The player was disposed."));
    }
    if (const std::optional<QString> &failure = gstreamerFailure()) {
        throw AudioPlayerException(kResourceError, *failure);
    }
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
    const quint64 loadCount = ++_loadCount;
    if (!source.uri.isLocalFile()) {
        QPointer guard(this);
        // A refused redirect, or a host that does not answer, fails the load as a bad source does.
        std::optional<AudioPlayerException> unresolved;
        try {
            source.uri = co_await _resolveStream(source.uri);
        } catch (const std::exception &error) {
            unresolved = AudioPlayerException(kResourceError, QString::fromUtf8(error.what()));
        }
        if (unresolved) {
            throw *unresolved;
        }
        if (!guard || loadCount != _loadCount || _disposed) {
            throw AudioPlayerException(-1, kInterrupted);
        }
    }
    unload();
    _pipeline = std::make_unique<Pipeline>(source.uri, _volume, this, ++_generation);
    auto load = std::make_shared<PendingLoad>();
    _pendingLoad = load;
    publishState();
    _stateBound.start();
    // Asynchronous: the outcome comes on the bus (a failure as an error message, which names it).
    gst_element_set_state(_pipeline->playbin, GST_STATE_PAUSED);
    if (!load->isSettled) {
        co_await qCoro(load.get(), &PendingLoad::settled);
    }
    if (load->failure) {
        throw *load->failure;
    }
}

QCoro::Task<void> GstAudioPlayer::play() {
    if (_pipeline) {
        _playRequested = true;
        if (std::exchange(_pipeline->ended, false)) {
            // As a player does: play after the end starts the source again.
            _position = 0ms;
            startSeek(0ms);
        }
        applyTargetState();
        _positionTicks.start();
        publishState();
    }
    co_return;
}

QCoro::Task<void> GstAudioPlayer::pause() {
    if (_pipeline) {
        _playRequested = false;
        applyTargetState();
        _positionTicks.stop();
        updatePosition();
        publishState();
    }
    co_return;
}

QCoro::Task<void> GstAudioPlayer::stop() {
    ++_loadCount;
    settlePendingLoad(AudioPlayerException(-1, kInterrupted));
    unload();
    publishState();
    co_return;
}

QCoro::Task<void> GstAudioPlayer::seek(std::chrono::milliseconds position) {
    if (_pipeline) {
        _pipeline->ended = false;
        _position = std::max(0ms, position);
        startSeek(_position);
        applyTargetState();
        emit positionChanged(_position);
        publishState();
    }
    co_return;
}

QCoro::Task<void> GstAudioPlayer::setVolume(double volume) {
    if (!_disposed) {
        _volume = std::clamp(volume, 0.0, 1.0);
        if (_pipeline) {
            g_object_set(_pipeline->volume, "volume", _volume, nullptr);
        }
    }
    co_return;
}

QCoro::Task<void> GstAudioPlayer::dispose() {
    _disposed = true;
    co_await stop();
}

std::optional<EmbeddedTags> GstAudioPlayer::embeddedTags(const QString &path) const {
    return readEmbeddedTags(path);
}

void GstAudioPlayer::onBusMessage(quint64 generation, GstMessage *message) {
    if (!_pipeline || generation != _pipeline->generation) {
        return; // of a source that is gone
    }
    Pipeline &pipeline = *_pipeline;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        // The message, never the debug text: that names the address, a presigned query included.
        const int code = error && error->domain == GST_STREAM_ERROR ? kFormatError : kResourceError;
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("Audio error");
        g_clear_error(&error);
        onError(code, text);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        if (!std::exchange(pipeline.prerolled, true)) {
            updateDuration();
            if (const std::optional<std::chrono::milliseconds> target =
                    std::exchange(pipeline.pendingSeek, {})) {
                startSeek(*target);
            }
            publishState();
            settlePendingLoad(std::nullopt);
        }
        break;
    case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline.playbin)) {
            GstState now = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &now, &pending);
            pipeline.reached = now == pipeline.requested && pending == GST_STATE_VOID_PENDING;
            if (pipeline.reached && !pipeline.seeking) {
                _stateBound.stop();
            }
        }
        break;
    case GST_MESSAGE_BUFFERING: {
        gint percent = 100;
        gst_message_parse_buffering(message, &percent);
        // A stream that runs dry waits paused until its buffer has filled again.
        if (pipeline.buffering != (percent < 100)) {
            pipeline.buffering = percent < 100;
            applyTargetState();
            publishState();
        }
        break;
    }
    case GST_MESSAGE_EOS:
        pipeline.ended = true;
        _playRequested = false;
        _positionTicks.stop();
        updatePosition();
        applyTargetState();
        publishState();
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        updateDuration();
        break;
    case GST_MESSAGE_APPLICATION:
        if (gst_message_has_name(message, kSeekDone)) {
            pipeline.seeking = false;
            if (pipeline.reached) {
                _stateBound.stop();
            }
            if (const std::optional<std::chrono::milliseconds> target =
                    std::exchange(pipeline.pendingSeek, {})) {
                startSeek(*target);
            } else {
                applyTargetState();
            }
        }
        break;
    default:
        break;
    }
}

void GstAudioPlayer::onError(int code, const QString &message) {
    // Taken before the error is told: a listener may move on to the next source at once, and this
    // error must fail the load it belongs to, not that one.
    const std::shared_ptr<PendingLoad> load = std::exchange(_pendingLoad, nullptr);
    unload();
    publishState();
    emit errorOccurred(AudioPlayerError{code, message, 0});
    settle(load, AudioPlayerException(code, message));
}

// Playing when asked to, unless the source ended or its stream is refilling. Not while a seek
// runs: a pipeline whose sinks are still at the end of the old position would go to PLAYING only
// to end again at once; the seek's end applies the state.
void GstAudioPlayer::applyTargetState() {
    Pipeline &pipeline = *_pipeline;
    if (pipeline.seeking) {
        return;
    }
    const GstState target =
        _playRequested && !pipeline.buffering && !pipeline.ended ? GST_STATE_PLAYING : GST_STATE_PAUSED;
    if (target == pipeline.requested) {
        return;
    }
    pipeline.requested = target;
    pipeline.reached = false;
    _stateBound.start();
    gst_element_set_state(pipeline.playbin, target);
}

void GstAudioPlayer::startSeek(std::chrono::milliseconds position) {
    Pipeline &pipeline = *_pipeline;
    if (!pipeline.prerolled || pipeline.seeking) {
        pipeline.pendingSeek = position;
        return;
    }
    pipeline.seeking = true;
    // A seek that never returns is a pipeline that hangs, under the same bound as a state change.
    _stateBound.start();
    workers().start([bin = GST_ELEMENT(gst_object_ref(pipeline.playbin)), position] {
        gst_element_seek_simple(bin, GST_FORMAT_TIME,
                                GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                std::chrono::nanoseconds(position).count());
        // Through the bus, so that it reaches the player only while this pipeline is its own.
        gst_element_post_message(
            bin, gst_message_new_application(GST_OBJECT(bin), gst_structure_new_empty(kSeekDone)));
        gst_object_unref(bin);
    });
}

void GstAudioPlayer::updatePosition() {
    gint64 nanoseconds = 0;
    if (!_pipeline || !_pipeline->prerolled || _pipeline->seeking ||
        !gst_element_query_position(_pipeline->playbin, GST_FORMAT_TIME, &nanoseconds)) {
        return;
    }
    const std::chrono::milliseconds position = fromNanoseconds(nanoseconds);
    if (position != _position) {
        _position = position;
        emit positionChanged(_position);
    }
}

void GstAudioPlayer::updateDuration() {
    gint64 nanoseconds = 0;
    const auto duration =
        _pipeline && gst_element_query_duration(_pipeline->playbin, GST_FORMAT_TIME, &nanoseconds) &&
                nanoseconds > 0
            ? std::optional(fromNanoseconds(nanoseconds))
            : std::nullopt;
    if (duration != _duration) {
        _duration = duration;
        emit durationChanged(_duration);
    }
}

// The pipeline goes (torn down off this thread); nothing it still reports reaches this player.
void GstAudioPlayer::unload() {
    _pipeline.reset();
    _playRequested = false;
    _stateBound.stop();
    _positionTicks.stop();
    _position = 0ms;
    updateDuration();
}

void GstAudioPlayer::publishState() {
    ProcessingState processing = ProcessingState::Idle;
    if (_pipeline) {
        processing = !_pipeline->prerolled  ? ProcessingState::Loading
                     : _pipeline->ended     ? ProcessingState::Completed
                     : _pipeline->buffering ? ProcessingState::Buffering
                                            : ProcessingState::Ready;
    }
    const AudioPlayerState state{_playRequested, processing};
    if (state != _state) {
        _state = state;
        emit playerStateChanged(_state);
    }
}

// The first outcome counts: a later error of the same load only goes to the error stream.
void GstAudioPlayer::settlePendingLoad(std::optional<AudioPlayerException> failure) {
    settle(std::exchange(_pendingLoad, nullptr), std::move(failure));
}

void GstAudioPlayer::settle(const std::shared_ptr<PendingLoad> &load,
                            std::optional<AudioPlayerException> failure) {
    if (!load) {
        return;
    }
    load->failure = std::move(failure);
    load->isSettled = true;
    emit load->settled();
}

#include "gst_audio_player.moc"
