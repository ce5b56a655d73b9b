// Renders the sign-in screens to PNG for review: the login screen in English, Russian and
// Arabic, light and dark, and the feedback sheet (empty, refused, confirmed).
//   orvanta_screenshots <output folder>
// Run it on a real display server (Xvfb) for faithful rendering.

#include "core/preference_store.h"
#include "ui_harness.h"

#include <QDir>
#include <QGuiApplication>

namespace {

QString outputFolder;

bool save(UiHarness &app, const QString &name) {
    QTest::qWait(450); // the theme change and the sheet's entrance have settled
    const QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    if (!app.window->grabWindow().save(path)) {
        qCritical("could not write %s", qPrintable(path));
        return false;
    }
    qInfo("%s", qPrintable(path));
    return true;
}

bool shoot(const QString &language, const QString &theme, bool feedback) {
    PreferenceStore::writeString(QStringLiteral("app_locale_code"), language);
    PreferenceStore::writeString(QStringLiteral("app_theme_mode"), theme);
    PreferenceStore::writeDouble(QStringLiteral("desktop_window_width"), 760);
    PreferenceStore::writeDouble(QStringLiteral("desktop_window_height"), 720);
    UiHarness app;
    app.server.on("POST", QStringLiteral("/api/feedback"),
                  LoopbackHttpServer::Reply{200, R"({"message":"Thank you! We will answer within a day."})"});
    if (!app.start() || !app.waitForItem(QStringLiteral("signInButton"))) {
        qCritical("the login screen did not appear");
        return false;
    }
    const QString base = QStringLiteral("%1-%2").arg(language, theme);
    if (!save(app, QStringLiteral("login-") + base)) {
        return false;
    }
    if (!feedback) {
        return true;
    }
    LoginScreenState *login = app.shell.rootScreen()->loginScreen();
    login->openFeedbackSheet();
    if (!app.waitForItem(QStringLiteral("feedbackSubmit")) ||
        !save(app, QStringLiteral("feedback-") + base)) {
        return false;
    }
    app.typeInto(QStringLiteral("feedbackName"), QStringLiteral("Anna"));
    app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("anna.example.com"));
    app.click(app.item(QStringLiteral("feedbackSubmit")));
    if (!save(app, QStringLiteral("feedback-invalid-") + base)) {
        return false;
    }
    app.typeInto(QStringLiteral("feedbackEmail"), QStringLiteral("@"));
    app.typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("The music stopped twice today."));
    app.click(app.item(QStringLiteral("feedbackSubmit")));
    return app.waitForItem(QStringLiteral("feedbackConfirmation")) &&
           save(app, QStringLiteral("feedback-sent-") + base);
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication application(argc, argv);
    if (QGuiApplication::arguments().size() < 2) {
        qCritical("usage: orvanta_screenshots <output folder>");
        return 2;
    }
    outputFolder = QGuiApplication::arguments().at(1);
    QDir().mkpath(outputFolder);
    bool ok = true;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar")}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ok = shoot(language, theme, language == QLatin1String("en") || theme == QLatin1String("dark")) &&
                 ok;
        }
    }
    return ok ? 0 : 1;
}
