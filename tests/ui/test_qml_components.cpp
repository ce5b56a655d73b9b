#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "orvanta_app.h"

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

// Every view of the module compiles: a broken file otherwise shows up only as
// "X is not a type" in whichever screen uses it.
class TestQmlComponents : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }

    void compiles_data() {
        QTest::addColumn<QString>("url");
        QDirIterator files(QStringLiteral(":/qt/qml/Orvanta"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("Sheets.qml"))) {
                continue; // a singleton, not a component
            }
            QTest::newRow(qPrintable(path)) << QStringLiteral("qrc") + path;
        }
    }

    void compiles() {
        QFETCH(QString, url);
        OrvantaApp shell{nullptr};
        QQmlEngine engine;
        shell.attachTo(&engine);
        QQmlComponent component(&engine, QUrl(url));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    }
};

QTEST_MAIN(TestQmlComponents)
#include "test_qml_components.moc"
