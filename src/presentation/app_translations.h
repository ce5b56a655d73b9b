#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QTranslator>

#include <memory>

// Installs the interface texts of one language, with Qt's own texts for standard buttons, and
// relabels every view of the engine at once.
class AppTranslations {
public:
    void setEngine(QQmlEngine *engine) { _engine = engine; }
    // `language` is one of the supported language codes.
    void apply(const QString &language);

private:
    std::unique_ptr<QTranslator> _app;
    std::unique_ptr<QTranslator> _qt;
    QPointer<QQmlEngine> _engine;
};
