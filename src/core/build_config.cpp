/*
 * Turns the ORVANTA_ string macros of the build into QStrings laid out at compile time.
 */
#include "build_config.h"

QString defaultServerOrigin() {
    return QStringLiteral(ORVANTA_DEFAULT_SERVER_ORIGIN);
}
QString defaultRealtimeHost() {
    return QStringLiteral(ORVANTA_DEFAULT_REALTIME_HOST);
}
QString appVersion() {
    return QStringLiteral(ORVANTA_VERSION);
}
