/*
 * Checks the stores that keep settings between runs, and the two entries that start the program
 * with the computer, against real files. The preference and volume stores share one QSettings
 * file, which is emptied before each test, so a test sees just what it wrote itself. Some tests go
 * round a store and use that file directly, to see what is really kept. The autostart tests work
 * in temporary folders instead. A slot whose name ends in _data fills the rows for the slot it is
 * named after.
 */
#include "core/preference_store.h"
#include "data/app_role_store.h"
#include "data/autostart_entry.h"
#include "data/player_playing_store.h"
#include "data/player_volume_store.h"
#include "data/server_session_store.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestStores : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test and before each row of a data-driven one. volume()
    // relies on that: it expects nothing stored when a row begins.
    void init() { QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).clear(); }

    void storeLivesInTheIsolatedConfigFolder() {
        PreferenceStore::writeString(QStringLiteral("app_theme_mode"), QStringLiteral("dark"));
        // On Linux QSettings takes its folder from XDG_CONFIG_HOME, so the variable has to be set
        // before the run. Without it the two paths differ here, and init() empties the settings in
        // the user's own config folder.
        const QString expected =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Orvanta/Orvanta.conf");
        QCOMPARE(QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).fileName(), expected);
        QVERIFY(QFile::exists(expected));
    }

    // A missing key reads as std::nullopt, while a value of the other type throws
    // PreferenceTypeError. Even 1.5, which has an obvious text form, is refused by readString().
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
        // -12.5 has an exact binary form, so its text in the file and the value read back can be
        // compared without a tolerance.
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
        // value_or() folds a missing role into an empty string, which is how the rows "blank" and
        // "empty" say that none is stored. After clear() the comparison is with std::nullopt
        // itself.
        QCOMPARE(AppRoleStore::read().value_or(QString()), expected);
        AppRoleStore::clear();
        QCOMPARE(AppRoleStore::read(), std::nullopt);
    }

    void volume_data() {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        QTest::newRow("in range") << 0.42 << 0.42;
        // Writing clamps to the range 0.0 to 1.0: 1.7 is kept as 1.0 and -0.2 as 0.0. Reading
        // rejects such values instead, see savedVolumeThatIsNoVolume().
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

    // A hand-edited or damaged file: what is no volume reads as none, and the player boots with
    // its own volume.
    void savedVolumeThatIsNoVolume_data() {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<std::optional<double>>("read");
        QTest::newRow("a word") << QVariant(QStringLiteral("loud")) << std::optional<double>();
        QTest::newRow("a list") << QVariant(QStringList{"0.2", "0.4"}) << std::optional<double>();
        QTest::newRow("too loud") << QVariant(1.5) << std::optional<double>();
        QTest::newRow("negative") << QVariant(-0.2) << std::optional<double>();
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << std::optional<double>();
        QTest::newRow("infinite") << QVariant(QStringLiteral("inf")) << std::optional<double>();
        QTest::newRow("a number as text")
            << QVariant(QStringLiteral(" 0.35 ")) << std::optional<double>(0.35);
        // Zero is a real volume and must not be taken for a missing one.
        QTest::newRow("silent") << QVariant(0) << std::optional<double>(0.0);
    }

    void savedVolumeThatIsNoVolume() {
        QFETCH(QVariant, saved);
        QFETCH(std::optional<double>, read);
        // Goes round PlayerVolumeStore::write(), which would clamp 1.5 to 1.0 before saving. The
        // temporary QSettings is destroyed at the end of the statement, which writes its change
        // out before the store reads.
        QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"))
            .setValue(QStringLiteral("orvanta_player_output_volume"), saved);
        QCOMPARE(PlayerVolumeStore::read(), read);
    }

    // Stores other values beside the role, then clears the role alone. A clear() that emptied the
    // whole settings file would pass role() but fail here.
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

    void playingFlag() {
        QVERIFY(!PlayerPlayingStore::wasPlaying());
        PlayerPlayingStore::write(true);
        QVERIFY(PlayerPlayingStore::wasPlaying());
        PlayerPlayingStore::write(false);
        QVERIFY(!PlayerPlayingStore::wasPlaying());
    }

    // ---- starting with the computer ----

    void autostartExecLine_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("a plain path") << "/usr/bin/orvanta"
                                      << "/usr/bin/orvanta --supervise";
        QTest::newRow("a space is quoted") << "/opt/My Apps/orvanta"
                                           << "\"/opt/My Apps/orvanta\" --supervise";
        // Two layers of escaping apply. Inside the quotes $ becomes \$, and that backslash is
        // doubled again because the value is a desktop entry string, so the file holds two. The
        // C++ literal needs four to spell them.
        QTest::newRow("$ and \" are escaped inside the quotes")
            << "/opt/a$b\"c/orvanta"
            << "\"/opt/a\\\\$b\\\\\"c/orvanta\" --supervise";
        // A single % starts a field code in an Exec line, so it is doubled. It does not call for
        // quotes.
        QTest::newRow("a percent is no field code") << "/opt/100%/orvanta"
                                                    << "/opt/100%%/orvanta --supervise";
    }

    void autostartExecLine() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartEntry::execLine(program), exec);
    }

    void autostartEntryIsWrittenAndRemoved() {
        QTemporaryDir config;
        // The folder is named but not created: isEnabled() has to answer false without it, and
        // setEnabled(true) has to create it.
        const QString folder = config.filePath(QStringLiteral("autostart"));
        XdgAutostartEntry entry(folder, QStringLiteral("/usr/bin/orvanta"));
        QVERIFY(!entry.isEnabled()); // no folder yet

        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nExec=/usr/bin/orvanta --supervise\n")));

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(false)); // nothing to remove is no failure
    }

    // The switch shows what the desktop will do with an entry edited by hand.
    void autostartEntryEditedByHand_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=orvanta\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=orvanta\nHidden=true\n") << false;
        QTest::newRow("switched off in GNOME")
            << QByteArray("[Desktop Entry]\nExec=orvanta\nX-GNOME-Autostart-enabled=false\n") << false;
        // Hidden=true stands below a second group header, so a search through the whole text would
        // report the entry as off.
        QTest::newRow("a key of another group does not count")
            << QByteArray("[Desktop Entry]\nExec=orvanta\n[Desktop Action x]\nHidden=true\n") << true;
    }

    void autostartEntryEditedByHand() {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        QTemporaryDir folder;
        // The rows start "orvanta" and not this path, yet the plain one counts as enabled:
        // isEnabled() does not compare the program.
        XdgAutostartEntry entry(folder.path(), QStringLiteral("/usr/bin/orvanta"));
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Closing writes out what QFile still buffers, so that isEnabled() reads the whole
        // content.
        file.close();
        QCOMPARE(entry.isEnabled(), enabled);
    }

    void windowsRunEntry() {
        QTemporaryDir folder;
        const QString key = folder.filePath(QStringLiteral("run.ini"));
        // An ini file takes the place of the registry, so the test needs no Windows. The entry
        // owns the QSettings object given to it; the checks below open the same file through their
        // own.
        WindowsRunEntry entry(std::make_unique<QSettings>(key, QSettings::IniFormat),
                              QStringLiteral("C:/Program Files/Orvanta/orvanta.exe"));
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QCOMPARE(QSettings(key, QSettings::IniFormat).value(QStringLiteral("Orvanta")).toString(),
                 WindowsRunEntry::command(QStringLiteral("C:/Program Files/Orvanta/orvanta.exe")));
        QVERIFY(WindowsRunEntry::command(QStringLiteral("C:/x/orvanta.exe"))
                    .endsWith(QStringLiteral("orvanta.exe\" --supervise")));
        QVERIFY(entry.setEnabled(false));
        QVERIFY(!entry.isEnabled());
        QVERIFY(!QSettings(key, QSettings::IniFormat).contains(QStringLiteral("Orvanta")));
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
