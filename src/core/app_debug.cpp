/*
 * Sends each text to one of five logging categories. The log functions only choose the channel;
 * write() does the filtering, marking and splitting for all of them.
 */
#include "app_debug.h"

#include <QStringList>

Q_LOGGING_CATEGORY(lcOrvanta, "orvanta", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaApi, "orvanta.api", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaCache, "orvanta.cache", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaPlayer, "orvanta.player", QtDebugMsg)
Q_LOGGING_CATEGORY(lcOrvantaRealtime, "orvanta.realtime", QtDebugMsg)

namespace {

// The mark that starts each line of a channel, so the channels are told apart at a glance.
QString markOf(const QLoggingCategory &category) {
    // Compares addresses, not names: each category function returns the same object on every call.
    // The general channel matches none of the tests and gets no mark.
    const auto is = [&category](const QLoggingCategory &channel) { return &category == &channel; };
    if (is(lcOrvantaApi())) {
        return QStringLiteral("🌐 ");
    }
    if (is(lcOrvantaCache())) {
        return QStringLiteral("💾 ");
    }
    if (is(lcOrvantaPlayer())) {
        return QStringLiteral("🎵 ");
    }
    if (is(lcOrvantaRealtime())) {
        return QStringLiteral("🔌 ");
    }
    return QString();
}

} // namespace

void AppDebug::write(const QLoggingCategory &category, const QString &text) {
    // The logger below receives only the category's name, so filter rules take effect through this
    // check.
    if (!category.isDebugEnabled()) {
        return;
    }
    // The mark is added before the split and so stands on the first line only: "a\nb" on the API
    // channel gives "🌐 a" and "b".
    const QStringList lines = (markOf(category) + text).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QMessageLogger(nullptr, 0, nullptr, category.categoryName()).debug().noquote() << line;
    }
}

void AppDebug::log(const QString &text) {
    write(lcOrvanta(), text);
}
void AppDebug::logApi(const QString &text) {
    write(lcOrvantaApi(), text);
}
void AppDebug::logCache(const QString &text) {
    write(lcOrvantaCache(), text);
}
void AppDebug::logPlayer(const QString &text) {
    write(lcOrvantaPlayer(), text);
}
void AppDebug::logRealtime(const QString &text) {
    write(lcOrvantaRealtime(), text);
}
