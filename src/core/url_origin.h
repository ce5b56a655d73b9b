#pragma once

#include <QString>
#include <QUrl>

// The origin of a URL (scheme, host, port): what credentials are bound to.
// Two URLs share it when all three match, the port defaulting by scheme; a URL without a host
// has no origin and shares it with none.
bool sameOrigin(const QUrl &a, const QUrl &b);
// "scheme://host:port", for the log.
QString originText(const QUrl &url);
