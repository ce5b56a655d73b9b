#pragma once

#include "http_types.h"

#include <functional>

namespace devserver {

// Maps a method and a path pattern to a handler. A pattern segment "{id}" matches a decimal
// number, handed to the handler in `ids` in the order of the pattern.
class Router {
public:
    using Handler = std::function<Reply(const Request &request, const QList<qint64> &ids)>;

    void add(const QByteArray &method, const QString &pattern, Handler handler);

    // The handler's answer; 404 for an unknown path and 405 for a known path with another
    // method, worded as Laravel words them.
    Reply dispatch(const Request &request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
    };
    static bool matches(const Route &route, const QStringList &segments, QList<qint64> *ids);

    QList<Route> _routes;
};

} // namespace devserver
