// The small pieces of the API that more than one of its files use.

#include "api_service_helpers.h"

namespace devserver::detail {

QString isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QJsonObject ok() {
    return QJsonObject{{"ok", true}};
}

bool playable(const Track &track) {
    return track.isReady && !track.audioFile.isEmpty();
}

} // namespace devserver::detail
