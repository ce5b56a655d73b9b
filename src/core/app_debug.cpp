#include "app_debug.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcOrvanta, "orvanta", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaApi, "orvanta.api", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaCache, "orvanta.cache", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaPlayer, "orvanta.player", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaRealtime, "orvanta.realtime", QtDebugMsg)

void AppDebug::write(const QLoggingCategory &category, const QString &prefix, const QString &text) {
    if (!category.isDebugEnabled()) {
        return;
    }
    const QStringList lines = (prefix + text).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << line;
    }
}

void AppDebug::log(const QString &text) {
    write(lcOrvanta(), QString(), text);
}
void AppDebug::logApi(const QString &text) {
    write(lcOrvantaApi(), QStringLiteral("🌐 "), text);
}
void AppDebug::logCache(const QString &text) {
    write(lcOrvantaCache(), QStringLiteral("💾 "), text);
}
void AppDebug::logPlayer(const QString &text) {
    write(lcOrvantaPlayer(), QStringLiteral("🎵 "), text);
}
void AppDebug::logRealtime(const QString &text) {
    write(lcOrvantaRealtime(), QStringLiteral("🔌 "), text);
}
