#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcOrvanta)
Q_DECLARE_LOGGING_CATEGORY(lcOrvantaApi)
Q_DECLARE_LOGGING_CATEGORY(lcOrvantaCache)
Q_DECLARE_LOGGING_CATEGORY(lcOrvantaPlayer)
Q_DECLARE_LOGGING_CATEGORY(lcOrvantaRealtime)

// The app's debug log. Always on; each channel is a logging category so output can be
// filtered or redirected with QT_LOGGING_RULES or a message handler, without code changes.
// A text with line breaks is written as several lines of the same category.
class AppDebug {
public:
    static void log(const QString &text);
    static void logApi(const QString &text);
    static void logCache(const QString &text);
    static void logPlayer(const QString &text);
    static void logRealtime(const QString &text);

    // Writes on any of the channels above, with that channel's mark.
    static void write(const QLoggingCategory &category, const QString &text);
};
