/*
 * Splits a request path into segments and tries the routes in the order they were added; the first
 * with a fitting path and method answers. A fitting path without the method gives 405, no fitting
 * path 404.
 */
#include "http_router.h"

namespace devserver {

// Empty parts are dropped here and in dispatch(), so "/a//b/" equals "a/b".
void Router::add(const QByteArray &method, const QString &pattern, Handler handler) {
    _routes.append(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

bool Router::matches(const Route &route, const QStringList &segments, QList<qint64> *ids) {
    if (route.segments.size() != segments.size()) {
        return false;
    }
    // dispatch() reuses one list, and a failed match may leave ids in it.
    ids->clear();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (route.segments[i] == QLatin1String("{id}")) {
            bool ok = false;
            const qint64 id = segments[i].toLongLong(&ok);
            // A negative or overflowing number is no match, so it can end as a 404.
            if (!ok || id < 0) {
                return false;
            }
            ids->append(id);
        } else if (route.segments[i] != segments[i]) {
            return false;
        }
    }
    return true;
}

Reply Router::dispatch(const Request &request) const {
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool pathKnown = false;
    QList<qint64> ids;
    for (const Route &route : _routes) {
        if (!matches(route, segments, &ids)) {
            continue;
        }
        if (route.method == request.method) {
            return route.handler(request, ids);
        }
        // Keep looking, as a later route may have this path with the right method.
        pathKnown = true;
    }
    const QString path = segments.join(QLatin1Char('/'));
    if (pathKnown) {
        return Reply::message(405, QStringLiteral("The %1 method is not supported for route %2.")
                                       .arg(QString::fromLatin1(request.method), path));
    }
    return notFound(QStringLiteral("The route %1 could not be found.").arg(path));
}

} // namespace devserver
