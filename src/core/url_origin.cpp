/*
 * Compares and prints URL origins, with the port filled in from the scheme when the URL names
 * none.
 */
#include "url_origin.h"

namespace {

int portOf(const QUrl &url) {
    const QString scheme = url.scheme();
    // For https, no port and port 443 are thus the same origin; -1 marks a scheme without a
    // default here.
    const int fallback = scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? 443
                         : scheme == QLatin1String("http") || scheme == QLatin1String("ws") ? 80
                                                                                            : -1;
    return url.port(fallback);
}

} // namespace

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return !a.host().isEmpty() && a.scheme() == b.scheme() && a.host() == b.host() && portOf(a) == portOf(b);
}

QString originText(const QUrl &url) {
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(portOf(url));
}
