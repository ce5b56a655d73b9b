#include "gst_audio_player.h"

#include "embedded_tags.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QThreadPool>

#include <qcoro/qcorosignal.h>

#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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

// A fade starts a little after the last audio the fader has taken in, so that none of the audio
// it is working on meets the new line of levels half way.
constexpr GstClockTime kFadeLead = 20 * GST_MSECOND;
// What the sink drops of the audio it starts to play with (measured: about 8 ms).
constexpr GstClockTime kStartDropped = 20 * GST_MSECOND;
// How long a fade may take to be heard (the sink plays what it holds first) before its pipeline
// pauses or goes all the same.
constexpr std::chrono::milliseconds kFadeHeardBound = std::chrono::milliseconds(2500);
// No audio for this long while playing: all the current source had has reached the sink.
constexpr gint64 kDrainedAfterUs = 400 * 1000;
// Pipelines fading out at once; one more replaced is torn down without its fade.
constexpr std::size_t kMaxRetiring = 2;

// State changes, seeks and teardowns wait on the framework (a sink opening its connection to the
// sound server, a flushing seek, streaming threads' locks), so they wait here and never on the UI
// thread. Two threads, as a pipeline that hangs must not hold up the rest. The pool
// waits for its jobs when the process ends, so no pipeline is left behind.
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

std::chrono::milliseconds fromNanoseconds(gint64 nanoseconds) {
    return std::chrono::milliseconds(nanoseconds / GST_MSECOND);
}

// The position is read just after the audio reaches its next whole second: what shows it (the
// screen, the sync) counts whole seconds, and each read walks the pipeline down to its sink and
// wakes the UI thread.
std::chrono::milliseconds untilNextSecond(std::chrono::milliseconds position) {
    return 1s - position % 1s + 10ms;
}

} // namespace

// What a pipeline's streaming threads and the player share: the source that follows (handed to
// playbin at about-to-finish) and what the fader has taken in.
struct GstAudioPlayer::Flow {
    Flow() { gst_segment_init(&segment, GST_FORMAT_TIME); }
    ~Flow() {
        for (GstObject *object : {nextSource, nextBin}) {
            if (object) {
                gst_object_unref(object);
            }
        }
    }
    Q_DISABLE_COPY_MOVE(Flow)

    std::mutex mutex;
    // The address that follows, ready to be taken; empty when none.
    QByteArray nextUri;
    QString nextTag;
    // Playbin has it: it plays after the current source, unless it is withdrawn, and then its
    // stream is cut where it would begin, which ends the current source.
    bool taken = false;
    bool withdrawn = false;
    QByteArray takenUri;
    QString takenTag;
    // The element that reads the taken source, in the bin that plays it: the errors and buffering
    // of that bin are that source's.
    GstObject *nextSource = nullptr;
    GstObject *nextBin = nullptr;

    // Stream time of the end of the latest audio into the fader; -1 before any.
    std::atomic<gint64> headNs{-1};
    // Monotonic time of that audio.
    std::atomic<gint64> lastInputUs{0};
    // Flushes that reached the fader: until a seek's has, the head is of the audio before it.
    std::atomic<int> flushes{0};

    // The streaming thread's own.
    GstSegment segment;
    std::optional<guint> group;
    bool cutting = false;

    // Withdraws the source that follows; the caller holds the mutex.
    void withdrawNext() {
        nextUri.clear();
        nextTag.clear();
        withdrawn = taken;
    }

    // The source that follows has started, been cut or failed: nothing follows any more.
    void clearNext() {
        const std::lock_guard lock(mutex);
        nextUri.clear();
        nextTag.clear();
        taken = false;
        withdrawn = false;
        for (GstObject **object : {&nextSource, &nextBin}) {
            if (*object) {
                gst_object_unref(std::exchange(*object, nullptr));
            }
        }
    }

    // Learns the bin that plays the taken source while the source is in it: a bin that fails takes
    // its source out. On the thread that posts a message, before the message goes.
    void noteNextBin() {
        const std::lock_guard lock(mutex);
        if (nextSource && !nextBin) {
            nextBin = gst_object_get_parent(nextSource);
        }
    }

    bool isOfNext(GstObject *object) {
        const std::lock_guard lock(mutex);
        return (nextBin && gst_object_has_as_ancestor(object, nextBin)) ||
               (nextSource && gst_object_has_as_ancestor(object, nextSource));
    }

    static void release(gpointer data, GClosure *) { delete static_cast<std::shared_ptr<Flow> *>(data); }
    static Flow &of(gpointer data) { return **static_cast<std::shared_ptr<Flow> *>(data); }

    // On a streaming thread, where the current source's data ends: only what is ready is taken.
    static void aboutToFinish(GstElement *playbin, gpointer data) {
        Flow &flow = of(data);
        const std::lock_guard lock(flow.mutex);
        if (!flow.nextUri.isEmpty() && !flow.taken) {
            g_object_set(playbin, "uri", flow.nextUri.constData(), nullptr);
            flow.taken = true;
            flow.takenUri = flow.nextUri;
            flow.takenTag = flow.nextTag;
        }
    }

    // The stream's redirects were followed and checked by the app's own client before the address
    // came here: the framework follows none of its own.
    static void sourceSetup(GstElement *, GstElement *source, gpointer data) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "automatic-redirect")) {
            g_object_set(source, "automatic-redirect", FALSE, nullptr);
        }
        Flow &flow = of(data);
        const std::lock_guard lock(flow.mutex);
        if (flow.taken && !flow.nextSource) {
            flow.nextSource = GST_OBJECT(gst_object_ref(source));
        }
    }

    // On the streaming thread, at the fader's input.
    static GstPadProbeReturn faderInput(GstPad *, GstPadProbeInfo *info, gpointer data) {
        Flow &flow = of(data);
        if (info->type & (GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST)) {
            if (flow.cutting) {
                return GST_PAD_PROBE_DROP;
            }
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
                GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                if (GST_BUFFER_PTS_IS_VALID(buffer)) {
                    const GstClockTime end =
                        GST_BUFFER_PTS(buffer) +
                        (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
                    const guint64 streamTime =
                        gst_segment_to_stream_time(&flow.segment, GST_FORMAT_TIME, end);
                    if (GST_CLOCK_TIME_IS_VALID(streamTime)) {
                        flow.headNs.store(gint64(streamTime));
                    }
                }
            }
            flow.lastInputUs.store(g_get_monotonic_time());
            return GST_PAD_PROBE_OK;
        }
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_START:
            return GST_PAD_PROBE_OK;
        case GST_EVENT_FLUSH_STOP:
            flow.headNs.store(-1);
            ++flow.flushes;
            return GST_PAD_PROBE_OK;
        case GST_EVENT_SEGMENT:
            gst_event_copy_segment(event, &flow.segment);
            break;
        case GST_EVENT_STREAM_START: {
            guint group = 0;
            gst_event_parse_group_id(event, &group);
            if (flow.group && *flow.group != group) {
                const std::lock_guard lock(flow.mutex);
                if (flow.withdrawn) {
                    // Withdrawn after playbin took it: the current source ends here instead.
                    flow.cutting = true;
                    gst_event_unref(event);
                    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_eos();
                    return GST_PAD_PROBE_OK;
                }
            }
            flow.group = group;
            break;
        }
        default:
            break;
        }
        return flow.cutting ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
};

// Hands each message of one pipeline's bus, from whatever thread posts it, to the player's thread.
// It lives as long as the bus; the player lets go of it when it retires the pipeline.
struct GstAudioPlayer::BusRelay {
    BusRelay(GstAudioPlayer *receiver, quint64 id, std::shared_ptr<Flow> pipelineFlow)
        : player(receiver)
        , generation(id)
        , flow(std::move(pipelineFlow)) {}

    std::mutex mutex;
    GstAudioPlayer *player;
    const quint64 generation;
    const std::shared_ptr<Flow> flow;

    static GstBusSyncReply relay(GstBus *, GstMessage *message, gpointer data) {
        auto *self = static_cast<BusRelay *>(data);
        self->flow->noteNextBin();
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

// One source: a playbin whose audio goes through our fader and volume into the system's sink.
struct GstAudioPlayer::Pipeline {
    Pipeline(const QUrl &uri, double level, GstAudioPlayer *player, quint64 id, quint64 loadCount);
    ~Pipeline();
    Q_DISABLE_COPY_MOVE(Pipeline)

    // Where the fader is in stream time; none while a seek has not reached it.
    std::optional<GstClockTime> head() const {
        const gint64 at = flow->headNs.load();
        return flow->flushes.load() < flushesAsked || at < 0 ? std::nullopt : std::optional(GstClockTime(at));
    }
    bool isPlaying() const { return requested == GST_STATE_PLAYING && reached; }
    double levelAt(GstClockTime time) const;
    std::pair<GstClockTime, GstClockTime> rampTo(double target);
    void fadeInFrom(GstClockTime start);
    void hold(double level);
    bool fadeOutHeard() const;
    void handOver(const std::optional<AudioSource> &source);
    // Asks for a state, on a worker; the outcome comes on the bus.
    void ask(GstState state);

    const quint64 generation;
    // The load it plays the source of.
    const quint64 load;
    // The address playing; the next one's once it joined.
    QUrl uri;
    std::shared_ptr<Flow> flow = std::make_shared<Flow>();
    GstElement *playbin = nullptr;
    GstElement *fader = nullptr;
    GstElement *volume = nullptr;
    GstPad *input = nullptr;
    GstControlSource *levels = nullptr;
    // The fader's level over stream time, as set on `levels`, in time order.
    std::vector<std::pair<GstClockTime, double>> points;
    BusRelay *relay = nullptr;
    // The state last asked for. One worker at a time changes the pipeline's state and, when it is
    // done, goes on to a state asked for meanwhile, so that the pipeline ends in the latest one
    // and a pipeline that hangs holds up one worker only. The mutex is never held across a change.
    struct StateAsked {
        std::mutex mutex;
        GstState state = GST_STATE_PAUSED;
        bool changing = false;
    };
    std::shared_ptr<StateAsked> stateAsked = std::make_shared<StateAsked>();
    GstState requested = GST_STATE_PAUSED;
    // As the bus last told; a state in the middle of a change is not reached.
    bool reached = false;
    bool prerolled = false;
    bool buffering = false;
    bool ended = false;
    bool seeking = false;
    int flushesAsked = 0;
    // Takes over from a pipeline of the same source: ready while it loads.
    bool standIn = false;
    // The latest seek asked for while another ran or before the source prerolled.
    std::optional<std::chrono::milliseconds> pendingSeek;
    // A fade out to be heard to its end before the pipeline pauses or goes.
    struct FadeOut {
        GstClockTime start;
        GstClockTime end;
        QDeadlineTimer bound;
    };
    std::optional<FadeOut> fadeOut;
    // The end of a fade in, after which the level holds.
    std::optional<GstClockTime> fadeInEnd;
    // The source that was to follow failed: the current one ends once its audio is all in.
    bool nextFailed = false;
    bool endSent = false;
    // The group of the stream that plays, as the bus told.
    std::optional<guint> group;
    gint64 playingSinceUs = 0;
};

GstAudioPlayer::Pipeline::Pipeline(const QUrl &source, double level, GstAudioPlayer *player, quint64 id,
                                   quint64 loadCount)
    : generation(id)
    , load(loadCount)
    , uri(source) {
    GstElement *bin = gst_element_factory_make("playbin", nullptr);
    GstElement *output = gst_bin_new("output");
    GstElement *fade = gst_element_factory_make("volume", "fader");
    GstElement *gain = gst_element_factory_make("volume", "volume");
    GstElement *sink = gst_element_factory_make("autoaudiosink", "sink");
    if (!bin || !fade || !gain || !sink) {
        for (GstElement *element : {bin, output, fade, gain, sink}) {
            if (element) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        throw AudioPlayerException(kResourceError,
                                   QStringLiteral("GStreamer lacks playbin, volume or autoaudiosink"));
    }
    playbin = GST_ELEMENT(gst_object_ref_sink(bin));
    gst_bin_add_many(GST_BIN(output), fade, gain, sink, nullptr);
    gst_element_link_many(fade, gain, sink, nullptr);
    GstPad *faderInput = gst_element_get_static_pad(fade, "sink");
    input = gst_ghost_pad_new("sink", faderInput);
    gst_element_add_pad(output, input);
    gst_object_ref(input);
    gst_pad_add_probe(faderInput,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      &Flow::faderInput, new std::shared_ptr<Flow>(flow),
                      [](gpointer data) { delete static_cast<std::shared_ptr<Flow> *>(data); });
    gst_object_unref(faderInput);
    fader = fade;
    volume = gain;
    // The fader's level follows a line of points in stream time, sample by sample.
    levels = gst_interpolation_control_source_new();
    g_object_set(levels, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    gst_object_add_control_binding(
        GST_OBJECT(fader), gst_direct_control_binding_new_absolute(GST_OBJECT(fader), "volume", levels));
    fadeInFrom(0);
    g_object_set(volume, "volume", level, nullptr);
    g_object_set(playbin, "uri", uri.toEncoded().constData(), "flags", kPlayFlagAudio, "audio-sink", output,
                 nullptr);
    g_signal_connect_data(playbin, "source-setup", G_CALLBACK(&Flow::sourceSetup),
                          new std::shared_ptr<Flow>(flow), &Flow::release, GConnectFlags(0));
    g_signal_connect_data(playbin, "about-to-finish", G_CALLBACK(&Flow::aboutToFinish),
                          new std::shared_ptr<Flow>(flow), &Flow::release, GConnectFlags(0));
    relay = new BusRelay(player, generation, flow);
    GstBus *bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &BusRelay::relay, relay, &BusRelay::destroy);
    gst_object_unref(bus);
}

GstAudioPlayer::Pipeline::~Pipeline() {
    {
        const std::lock_guard lock(relay->mutex);
        relay->player = nullptr;
    }
    {
        const std::lock_guard lock(flow->mutex);
        flow->withdrawNext();
    }
    gst_object_unref(levels);
    gst_object_unref(input);
    ask(GST_STATE_NULL);
    gst_object_unref(playbin);
}

void GstAudioPlayer::Pipeline::ask(GstState state) {
    requested = state;
    const std::lock_guard lock(stateAsked->mutex);
    stateAsked->state = state;
    if (std::exchange(stateAsked->changing, true)) {
        return; // the worker that changes it goes on to this state
    }
    workers().start([bin = GST_ELEMENT(gst_object_ref(playbin)), asked = stateAsked] {
        for (GstState state = GST_STATE_VOID_PENDING;;) {
            {
                const std::lock_guard lock(asked->mutex);
                if (asked->state == state) {
                    asked->changing = false;
                    break;
                }
                state = asked->state;
            }
            gst_element_set_state(bin, state);
        }
        gst_object_unref(bin);
    });
}

double GstAudioPlayer::Pipeline::levelAt(GstClockTime time) const {
    const auto after = std::upper_bound(points.begin(), points.end(), time,
                                        [](GstClockTime at, const auto &point) { return at < point.first; });
    if (after == points.begin()) {
        return points.front().second;
    }
    const auto &[from, fromLevel] = *std::prev(after);
    if (after == points.end()) {
        return fromLevel;
    }
    const auto &[to, toLevel] = *after;
    return fromLevel + (toLevel - fromLevel) * double(time - from) / double(to - from);
}

// A fade from the level the fader is at to `target`, as fast as a full one; returns its start
// and end.
std::pair<GstClockTime, GstClockTime> GstAudioPlayer::Pipeline::rampTo(double target) {
    auto *line = GST_TIMED_VALUE_CONTROL_SOURCE(levels);
    // Before any audio reached it, a fade starts at the start.
    const GstClockTime start = head().value_or(0) + kFadeLead;
    const double from = levelAt(start);
    // The point on the old line first, so that the audio before it keeps its levels.
    gst_timed_value_control_source_set(line, start, from);
    while (!points.empty() && points.back().first >= start) {
        gst_timed_value_control_source_unset(line, points.back().first);
        points.pop_back();
    }
    gst_timed_value_control_source_set(line, start, from);
    points.emplace_back(start, from);
    const GstClockTime end =
        start + GstClockTime(std::abs(target - from) * double(std::chrono::nanoseconds(kFadeLength).count()));
    if (end > start) {
        gst_timed_value_control_source_set(line, end, target);
        points.emplace_back(end, target);
    }
    return {start, end};
}

// Silent up to `start` (where a seek lands, or a paused source stands), then a fade in. The sink
// drops the first few milliseconds it is given when it starts to play: they stay silent.
void GstAudioPlayer::Pipeline::fadeInFrom(GstClockTime start) {
    auto *line = GST_TIMED_VALUE_CONTROL_SOURCE(levels);
    gst_timed_value_control_source_unset_all(line);
    const GstClockTime rise = start + kStartDropped;
    points = {{0, 0.0}, {rise, 0.0}, {rise + std::chrono::nanoseconds(kFadeLength).count(), 1.0}};
    for (const auto &[time, level] : points) {
        gst_timed_value_control_source_set(line, time, level);
    }
    fadeInEnd = points.back().first;
}

void GstAudioPlayer::Pipeline::hold(double level) {
    auto *line = GST_TIMED_VALUE_CONTROL_SOURCE(levels);
    gst_timed_value_control_source_unset_all(line);
    gst_timed_value_control_source_set(line, 0, level);
    points = {{0, level}};
    fadeInEnd.reset();
}

// The sink has played the fade out to its end, or it took too long to.
bool GstAudioPlayer::Pipeline::fadeOutHeard() const {
    gint64 position = 0;
    return fadeOut->bound.hasExpired() || (gst_element_query_position(playbin, GST_FORMAT_TIME, &position) &&
                                           GstClockTime(position) >= fadeOut->end);
}

// A source playbin has taken already plays next whatever comes: withdrawn or replaced, it is
// cut where it would begin, and the current source completes.
void GstAudioPlayer::Pipeline::handOver(const std::optional<AudioSource> &source) {
    const std::lock_guard lock(flow->mutex);
    const QByteArray next = source ? source->uri.toEncoded() : QByteArray();
    if (source && flow->taken && next == flow->nextUri && source->tag == flow->nextTag) {
        return;
    }
    flow->withdrawNext();
    if (!flow->taken && source) {
        flow->nextUri = next;
        flow->nextTag = source->tag;
    }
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
    // Precise: a coarse timer may fire early, before the second it waits for.
    _positionTicks.setTimerType(Qt::PreciseTimer);
    connect(&_positionTicks, &QTimer::timeout, this, [this] {
        updatePosition();
        if (_positionTicks.isActive()) { // unless a listener paused or stopped the player
            _positionTicks.start(untilNextSecond(_position));
        }
    });
    _fadeTicks.setInterval(20ms);
    connect(&_fadeTicks, &QTimer::timeout, this, &GstAudioPlayer::onFadeTick);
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
    _pipeline = std::make_unique<Pipeline>(source.uri, _volume, this, ++_generation, loadCount);
    if (_nextOfLoad && _nextOfLoad->first == loadCount) {
        _pipeline->handOver(_nextOfLoad->second);
    }
    _nextOfLoad.reset();
    auto load = std::make_shared<PendingLoad>();
    _pendingLoad = load;
    publishState();
    _stateBound.start();
    // The outcome comes on the bus (a failure as an error message, which names it).
    _pipeline->ask(GST_STATE_PAUSED);
    if (!load->isSettled) {
        co_await qCoro(load.get(), &PendingLoad::settled);
    }
    if (load->failure) {
        throw *load->failure;
    }
}

QCoro::Task<void> GstAudioPlayer::queueNext(std::optional<AudioSource> source) {
    const quint64 loadCount = _loadCount;
    const quint64 queueCount = ++_queueCount;
    if (source && !source->uri.isLocalFile()) {
        QPointer guard(this);
        std::optional<QUrl> resolved;
        try {
            resolved = co_await _resolveStream(source->uri);
        } catch (const std::exception &) {
            // Not joined: the current source completes, and the load of this one fails as it will.
        }
        if (!guard || loadCount != _loadCount || queueCount != _queueCount) {
            co_return;
        }
        if (resolved) {
            source->uri = *resolved;
        } else {
            source.reset();
        }
    }
    if (_disposed) {
        co_return;
    }
    if (_pipeline && _pipeline->load == loadCount) {
        _pipeline->handOver(source);
    } else {
        // Its load has not made its pipeline yet.
        _nextOfLoad.emplace(loadCount, source);
    }
}

QCoro::Task<void> GstAudioPlayer::play() {
    if (_pipeline) {
        Pipeline &pipeline = *_pipeline;
        _playRequested = true;
        if (std::exchange(pipeline.ended, false)) {
            // As a player does: play after the end starts the source again.
            _position = 0ms;
            pipeline.fadeInFrom(0);
            startSeek(0ms);
        } else if (pipeline.fadeOut) {
            // Back up from where the pause's fade has come to.
            pipeline.fadeOut.reset();
            pipeline.fadeInEnd = pipeline.rampTo(1.0).second;
        }
        applyTargetState();
        _positionTicks.start(untilNextSecond(_position));
        _fadeTicks.start();
        publishState();
    }
    co_return;
}

QCoro::Task<void> GstAudioPlayer::pause() {
    if (_pipeline) {
        Pipeline &pipeline = *_pipeline;
        _playRequested = false;
        if (pipeline.isPlaying() && !pipeline.fadeOut && !pipeline.seeking) {
            // It plays on until its fade has been heard.
            const auto [start, end] = pipeline.rampTo(0.0);
            pipeline.fadeOut = Pipeline::FadeOut{start, end, QDeadlineTimer(kFadeLength + kFadeHeardBound)};
            pipeline.fadeInEnd.reset();
            _fadeTicks.start();
        }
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
        Pipeline &pipeline = *_pipeline;
        pipeline.ended = false;
        _position = std::max(0ms, position);
        bool taken = false;
        {
            const std::lock_guard lock(pipeline.flow->mutex);
            taken = pipeline.flow->taken;
        }
        if (taken) {
            // Playbin would seek in the source it took.
            reloadAt(_position);
        } else {
            // A seek during a pause's fade pauses where it lands.
            pipeline.fadeOut.reset();
            pipeline.fadeInFrom(std::chrono::nanoseconds(_position).count());
            startSeek(_position);
            applyTargetState();
        }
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
    _retiring.clear();
    _fadeTicks.stop();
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
        if (pipeline.flow->isOfNext(GST_MESSAGE_SRC(message))) {
            // The source that was to follow failed before it began: the current one completes as
            // if none had been handed over, once all its audio is in the sink.
            pipeline.nextFailed = true;
            {
                const std::lock_guard lock(pipeline.flow->mutex);
                pipeline.flow->withdrawNext();
            }
            _fadeTicks.start();
            break;
        }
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
            if (pipeline.reached && now == GST_STATE_PLAYING) {
                pipeline.playingSinceUs = g_get_monotonic_time();
            }
            if (pipeline.reached && !pipeline.seeking) {
                _stateBound.stop();
            }
        }
        break;
    case GST_MESSAGE_BUFFERING: {
        if (pipeline.flow->isOfNext(GST_MESSAGE_SRC(message))) {
            break; // the next source fills its buffer while the current one plays on
        }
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
    case GST_MESSAGE_STREAM_START:
        onStreamStart(message);
        break;
    case GST_MESSAGE_EOS: {
        // What follows the end of all is withdrawn; the bin of a next source that failed still
        // tells its errors.
        const std::lock_guard lock(pipeline.flow->mutex);
        pipeline.flow->withdrawNext();
    }
        pipeline.ended = true;
        pipeline.fadeOut.reset();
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

// A stream of another group than the one playing is the source handed over, which joined.
void GstAudioPlayer::onStreamStart(GstMessage *message) {
    Pipeline &pipeline = *_pipeline;
    guint group = 0;
    gst_message_parse_group_id(message, &group);
    const std::optional<guint> before = std::exchange(pipeline.group, group);
    // Playbin tells a stream start of the group that failed too; what it plays stays cut off.
    if (!before || *before == group || pipeline.nextFailed) {
        return;
    }
    QString tag;
    {
        const std::lock_guard lock(pipeline.flow->mutex);
        tag = pipeline.flow->takenTag;
        pipeline.uri = QUrl::fromEncoded(pipeline.flow->takenUri);
    }
    pipeline.flow->clearNext();
    pipeline.nextFailed = false;
    // The line of levels was the old source's, in its stream time.
    if (pipeline.fadeOut) {
        // Paused at the very end of the old source: the new one waits at its start.
        pipeline.fadeOut.reset();
        pipeline.fadeInFrom(0);
        startSeek(0ms);
        applyTargetState();
    } else {
        pipeline.hold(1.0);
    }
    _position = 0ms;
    emit positionChanged(_position);
    updateDuration();
    publishState();
    emit queuedSourceStarted(tag);
}

void GstAudioPlayer::onError(int code, const QString &message) {
    // Taken before the error is told: a listener may move on to the next source at once, and this
    // error must fail the load it belongs to, not that one.
    const std::shared_ptr<PendingLoad> load = std::exchange(_pendingLoad, nullptr);
    _pipeline.reset(); // a pipeline that failed goes without a fade
    unload();
    publishState();
    emit errorOccurred(AudioPlayerError{code, message, 0});
    settle(load, AudioPlayerException(code, message));
}

// Playing when asked to, or while a pause's fade is heard, unless the source ended or its stream
// is refilling. Not while a seek runs: a pipeline whose sinks are still at the end of the old
// position would go to PLAYING only to end again at once; the seek's end applies the state.
void GstAudioPlayer::applyTargetState() {
    Pipeline &pipeline = *_pipeline;
    if (pipeline.seeking) {
        return;
    }
    const GstState target = (_playRequested || pipeline.fadeOut) && !pipeline.buffering && !pipeline.ended
                                ? GST_STATE_PLAYING
                                : GST_STATE_PAUSED;
    if (target == pipeline.requested) {
        return;
    }
    pipeline.reached = false;
    _stateBound.start();
    pipeline.ask(target);
}

void GstAudioPlayer::startSeek(std::chrono::milliseconds position) {
    Pipeline &pipeline = *_pipeline;
    if (!pipeline.prerolled || pipeline.seeking) {
        pipeline.pendingSeek = position;
        return;
    }
    pipeline.seeking = true;
    ++pipeline.flushesAsked;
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

// A pipeline of the same source in place of the current one, at `position`, with the source
// that follows handed over again.
void GstAudioPlayer::reloadAt(std::chrono::milliseconds position) {
    std::optional<AudioSource> next;
    {
        const std::lock_guard lock(_pipeline->flow->mutex);
        if (!_pipeline->flow->nextUri.isEmpty()) {
            next = AudioSource{QUrl::fromEncoded(_pipeline->flow->nextUri), _pipeline->flow->nextTag};
        }
    }
    auto pipeline = std::make_unique<Pipeline>(_pipeline->uri, _volume, this, ++_generation, _pipeline->load);
    pipeline->standIn = true;
    pipeline->handOver(next);
    pipeline->fadeInFrom(std::chrono::nanoseconds(position).count());
    pipeline->pendingSeek = position;
    _pipeline = std::move(pipeline);
    _stateBound.start();
    _pipeline->ask(GST_STATE_PAUSED);
}

void GstAudioPlayer::onFadeTick() {
    std::erase_if(_retiring,
                  [](const std::unique_ptr<Pipeline> &pipeline) { return pipeline->fadeOutHeard(); });
    bool waiting = !_retiring.empty();
    if (_pipeline) {
        Pipeline &pipeline = *_pipeline;
        if (pipeline.fadeOut && pipeline.fadeOutHeard()) {
            finishPause();
        }
        if (pipeline.fadeInEnd && pipeline.head() && *pipeline.head() >= *pipeline.fadeInEnd) {
            // Held from here on: a source joined next starts its stream time at 0.
            pipeline.hold(1.0);
        }
        const gint64 quietUs =
            g_get_monotonic_time() - std::max(pipeline.flow->lastInputUs.load(), pipeline.playingSinceUs);
        if (pipeline.nextFailed && !pipeline.endSent && pipeline.isPlaying() && quietUs > kDrainedAfterUs) {
            // Playbin waits for the source that failed: the current one ends here.
            pipeline.endSent = true;
            workers().start([pad = GST_PAD(gst_object_ref(pipeline.input))] {
                gst_pad_send_event(pad, gst_event_new_eos());
                gst_object_unref(pad);
            });
        }
        waiting = waiting || pipeline.fadeOut ||
                  (pipeline.fadeInEnd && pipeline.requested == GST_STATE_PLAYING) ||
                  (pipeline.nextFailed && !pipeline.endSent);
    }
    if (!waiting) {
        _fadeTicks.stop();
    }
}

// The pause's fade has been heard: the source pauses, back where the fade began, to fade in
// from there.
void GstAudioPlayer::finishPause() {
    Pipeline &pipeline = *_pipeline;
    const GstClockTime start = std::exchange(pipeline.fadeOut, std::nullopt)->start;
    applyTargetState();
    _position = fromNanoseconds(gint64(start));
    pipeline.fadeInFrom(std::chrono::nanoseconds(_position).count());
    startSeek(_position);
    emit positionChanged(_position);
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
    retire();
    _playRequested = false;
    _stateBound.stop();
    _positionTicks.stop();
    _position = 0ms;
    updateDuration();
}

// A pipeline that plays fades out on its own first; the source handed over to it goes with it.
void GstAudioPlayer::retire() {
    if (!_pipeline) {
        return;
    }
    std::unique_ptr<Pipeline> pipeline = std::move(_pipeline);
    if (!pipeline->isPlaying()) {
        return;
    }
    {
        const std::lock_guard lock(pipeline->flow->mutex);
        pipeline->flow->withdrawNext();
    }
    const auto [start, end] = pipeline->rampTo(0.0);
    pipeline->fadeOut = Pipeline::FadeOut{start, end, QDeadlineTimer(kFadeLength + kFadeHeardBound)};
    if (_retiring.size() >= kMaxRetiring) {
        _retiring.erase(_retiring.begin());
    }
    _retiring.push_back(std::move(pipeline));
    _fadeTicks.start();
}

void GstAudioPlayer::publishState() {
    ProcessingState processing = ProcessingState::Idle;
    if (_pipeline) {
        processing = !_pipeline->prerolled && !_pipeline->standIn ? ProcessingState::Loading
                     : _pipeline->ended                           ? ProcessingState::Completed
                     : _pipeline->buffering                       ? ProcessingState::Buffering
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
