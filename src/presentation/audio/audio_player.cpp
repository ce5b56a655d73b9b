/*
 * Selects Qt's GStreamer backend, overwriting any value set in the environment.
 */
#include "audio_player.h"

void selectMediaBackend() {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
}
