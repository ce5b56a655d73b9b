#include "data/app_role_store.h"
#include "data/player_volume_store.h"
#include "core/preference_store.h"
#include "data/server_session_store.h"

#include <QSettings>
#include <QTest>

class TestStores : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).clear(); }

    void storeLivesInTheIsolatedConfigFolder() {
        PreferenceStore::writeString(QStringLiteral("app_theme_mode"), QStringLiteral("dark"));
        const QString expected =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvanta/Orvanta.conf");
        QCOMPARE(QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).fileName(), expected);
        QVERIFY(QFile::exists(expected));
    }

    void readsOfTheWrongTypeFail() {
        PreferenceStore::writeString(QStringLiteral("desktop_window_width"), QStringLiteral("wide"));
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError,
                                 PreferenceStore::readDouble(QStringLiteral("desktop_window_width")));
        PreferenceStore::writeDouble(QStringLiteral("app_locale_code"), 1.5);
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError,
                                 PreferenceStore::readString(QStringLiteral("app_locale_code")));
        QCOMPARE(PreferenceStore::readString(QStringLiteral("missing")), std::nullopt);
        QCOMPARE(PreferenceStore::readDouble(QStringLiteral("missing")), std::nullopt);
    }

    void numbersSurviveTheFile() {
        PreferenceStore::writeDouble(QStringLiteral("desktop_window_x"), -12.5);
        // What the next run reads back is the file itself.
        QFile file(QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("desktop_window_x=-12.5"));
        QCOMPARE(PreferenceStore::readDouble(QStringLiteral("desktop_window_x")), -12.5);
    }

    void role_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("plain") << "player"
                               << "player";
        QTest::newRow("blanks around") << "  controller \t"
                                       << "controller";
        QTest::newRow("blank") << "   "
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void role() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        AppRoleStore::write(stored);
        QCOMPARE(AppRoleStore::read().value_or(QString()), expected);
        AppRoleStore::clear();
        QCOMPARE(AppRoleStore::read(), std::nullopt);
    }

    void volume_data() {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        QTest::newRow("in range") << 0.42 << 0.42;
        QTest::newRow("too loud") << 1.7 << 1.0;
        QTest::newRow("negative") << -0.2 << 0.0;
    }

    void volume() {
        QFETCH(double, written);
        QFETCH(double, stored);
        QCOMPARE(PlayerVolumeStore::read(), std::nullopt);
        PlayerVolumeStore::write(written);
        QCOMPARE(PlayerVolumeStore::read(), stored);
    }

    void volumeFromAnotherWriterIsNotClamped() {
        PreferenceStore::writeDouble(QStringLiteral("orvanta_player_output_volume"), 1.5);
        QCOMPARE(PlayerVolumeStore::read(), 1.5);
    }

    void clearingTheSignInKeepsEverythingElse() {
        PreferenceStore::writeString(QStringLiteral("app_theme_mode"), QStringLiteral("dark"));
        PreferenceStore::writeString(QStringLiteral("app_locale_code"), QStringLiteral("ru"));
        PreferenceStore::writeDouble(QStringLiteral("desktop_window_width"), 700);
        PlayerVolumeStore::write(0.3);
        ServerSessionStore::save(
            AppServerProfile{QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("http://a"), QString(),
                             443, QStringLiteral("https"), QStringLiteral("broadcasting/auth")});
        AppRoleStore::write(QStringLiteral("player"));

        AppRoleStore::clear();

        QCOMPARE(PreferenceStore::readString(QStringLiteral("app_theme_mode")), QStringLiteral("dark"));
        QCOMPARE(PreferenceStore::readString(QStringLiteral("app_locale_code")), QStringLiteral("ru"));
        QCOMPARE(PreferenceStore::readDouble(QStringLiteral("desktop_window_width")), 700.0);
        QCOMPARE(PlayerVolumeStore::read(), 0.3);
        QCOMPARE(ServerSessionStore::readSaved()->id, QStringLiteral("a"));
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
