// The small pieces of the API that more than one of its files use.

#pragma once

#include "dev_state.h"

#include <QJsonObject>
#include <QString>

namespace devserver::detail {

QString isoNow();

QJsonObject ok();

bool playable(const Track &track);

} // namespace devserver::detail
