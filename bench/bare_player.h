#pragma once

// What the player benchmarks' floors show and play through: a bare Qt Quick window, and a bare
// GStreamer `playbin` with its default sink and nothing of the app's engine (no output bin,
// generations, worker threads or bounds), playing audio only as the app's does. Its bus is
// watched on GLib's default main context, which Qt's event loop runs.

#include <gst/gst.h>

#include <cstdio>
#include <functional>

// The floors' window: a bare Qt Quick window of the app's size.
inline constexpr char kBareWindowQml[] =
    "import QtQuick\nWindow { width: 1000; height: 720; visible: true; color: \"white\" }";

class BarePlaybin {
public:
    // Starts playing `uri` at once; `onPlayingChanged` hears each change of whether it plays.
    BarePlaybin(const char *uri, std::function<void(bool)> onPlayingChanged)
        : _onPlayingChanged(std::move(onPlayingChanged)) {
        gst_init(nullptr, nullptr);
        _playbin = gst_element_factory_make("playbin", nullptr);
        if (!_playbin) {
            std::fprintf(stderr, "GStreamer has no playbin\n");
            return;
        }
        // GST_PLAY_FLAG_AUDIO alone.
        g_object_set(_playbin, "uri", uri, "flags", 1U << 1, nullptr);
        GstBus *bus = gst_element_get_bus(_playbin);
        _watch = gst_bus_add_watch(bus, &BarePlaybin::onMessage, this);
        gst_object_unref(bus);
        gst_element_set_state(_playbin, GST_STATE_PLAYING);
    }
    ~BarePlaybin() {
        if (_playbin) {
            g_source_remove(_watch);
            gst_element_set_state(_playbin, GST_STATE_NULL);
            gst_object_unref(_playbin);
        }
    }
    BarePlaybin(const BarePlaybin &) = delete;
    BarePlaybin &operator=(const BarePlaybin &) = delete;

    bool playing() const { return _playing; }

private:
    static gboolean onMessage(GstBus *, GstMessage *message, gpointer data) {
        auto *self = static_cast<BarePlaybin *>(data);
        bool playing = self->_playing;
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED:
            if (GST_MESSAGE_SRC(message) == GST_OBJECT(self->_playbin)) {
                GstState now = GST_STATE_VOID_PENDING;
                gst_message_parse_state_changed(message, nullptr, &now, nullptr);
                playing = now == GST_STATE_PLAYING;
            }
            break;
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            std::fprintf(stderr, "playbin: %s\n", error ? error->message : "error");
            g_clear_error(&error);
            playing = false;
            break;
        }
        case GST_MESSAGE_EOS:
            playing = false;
            break;
        default:
            break;
        }
        if (playing != self->_playing) {
            self->_playing = playing;
            self->_onPlayingChanged(playing);
        }
        return G_SOURCE_CONTINUE;
    }

    std::function<void(bool)> _onPlayingChanged;
    GstElement *_playbin = nullptr;
    guint _watch = 0;
    bool _playing = false;
};
