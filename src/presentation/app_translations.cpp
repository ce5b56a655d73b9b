/*
 * Switches the application's language in one pass: old translators out, new ones in, then the
 * default locale and layout direction, and finally the QML bindings. A missing translation file
 * does not stop the switch.
 */
#include "app_translations.h"

#include "core/app_debug.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace {

std::unique_ptr<QTranslator> loadTranslator(const QString &name, const QString &language,
                                            const QString &folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name + QLatin1Char('_') + language, folder)) {
        return nullptr;
    }
    // Qt does not take ownership, so the caller must keep the returned translator alive while it
    // is installed.
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

} // namespace

void AppTranslations::apply(const QString &language) {
    for (const auto &translator : {_app.get(), _qt.get()}) {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
        }
    }
    _app = loadTranslator(QStringLiteral("orvanta"), language, QStringLiteral(":/i18n"));
    if (!_app) {
        AppDebug::log(QStringLiteral("⚠️ no interface texts for \"%1\"").arg(language));
    }
    _qt = loadTranslator(QStringLiteral("qt"), language, QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    const QLocale locale(language);
    QLocale::setDefault(locale);
    QGuiApplication::setLayoutDirection(locale.textDirection());
    // Comes last so that re-evaluated bindings see the new texts and locale; without a live engine
    // it is skipped.
    if (_engine) {
        _engine->retranslate();
    }
}
