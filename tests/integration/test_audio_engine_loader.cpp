// The audio module as the app loads it: found in the first folder that has it, its players and
// tag reader working across the module boundary, and a missing or broken module reported
// through the loads instead of a crash.

#include "playback/audio_engine_loader.h"
#include "support/captured_log.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using test_support::runTask;

class TestAudioEngineLoader : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // The folders to search, given as names: "module" is the build's module folder, "empty" a
    // folder without it, "impostor" a folder holding a file of its name that is no module.
    QStringList foldersOf(const QStringList &names) {
        // Keeps the order of the names, because the search order is what the rows test: {"empty",
        // "module"} becomes the temporary folder first and the build's folder second.
        QStringList folders;
        for (const QString &name : names) {
            if (name == QLatin1String("module")) {
                folders.append(QStringLiteral(ORVANTA_AUDIO_MODULE_DIR));
                continue;
            }
            const QString folder = _dir.filePath(name);
            // mkpath also succeeds for a folder that an earlier row has already made.
            QDir().mkpath(folder);
            if (name == QLatin1String("impostor")) {
                // The name comes from the loader itself, so the search finds this file and fails
                // on its content, not on its name.
                audio_fixtures::writeFile(QDir(folder).filePath(AudioEngineLoader::moduleFileName()),
                                          QByteArray("not a shared library"));
            }
            folders.append(folder);
        }
        return folders;
    }

private slots:
    // A failure here makes Qt Test skip the test functions, which all build their paths from this
    // directory.
    void initTestCase() { QVERIFY(_dir.isValid()); }

    void playersOfTheFirstFolderThatHasTheModule_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("next to the executable") << QStringList{"module"};
        QTest::newRow("in the installed layout, after a folder without it") << QStringList{"empty", "module"};
        QTest::newRow("an impostor in a later folder is never opened") << QStringList{"module", "impostor"};
    }

    void playersOfTheFirstFolderThatHasTheModule() {
        QFETCH(QStringList, folders);
        CapturedLog log;
        AudioEngineLoader loader(foldersOf(folders));

        std::unique_ptr<AudioPlayer> player = loader.makeAudioPlayer();

        QVERIFY(log.contains(QStringLiteral("audio engine loaded")));
        const QString tone = _dir.filePath(QStringLiteral("tone.wav"));
        audio_fixtures::writeFile(tone, audio_fixtures::sineWav(300ms));
        runTask(player->setAudioSource(AudioSource{QUrl::fromLocalFile(tone), QStringLiteral("track-1")}));
        QCOMPARE(player->processingState(), ProcessingState::Ready);
        // Thrown inside the module, caught here by its type.
        QVERIFY_THROWS_EXCEPTION(AudioPlayerException,
                                 runTask(player->setAudioSource(AudioSource{
                                     QUrl::fromLocalFile(_dir.filePath(QStringLiteral("missing.wav"))),
                                     QStringLiteral("track-2")})));

        const QString tagged = _dir.filePath(QStringLiteral("tagged.mp3"));
        const QByteArray picture = audio_fixtures::pictureBytes(QSize(4, 4));
        audio_fixtures::writeTaggedMp3(tagged, QStringLiteral("Tag Title"), {picture});
        const std::optional<EmbeddedTags> tags = player->embeddedTags(tagged);
        QVERIFY(tags);
        QCOMPARE(tags->title, QStringLiteral("Tag Title"));
        QCOMPARE(tags->firstPicture, picture);
        runTask(player->dispose());
    }

    void aModuleThatCannotBeLoadedFailsEveryLoad_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("reason");
        QTest::newRow("found nowhere") << QStringList{"empty"} << "not found in";
        // The error for an impostor must name the module file, so that the message tells which
        // file was refused.
        QTest::newRow("not a module") << QStringList{"impostor"} << AudioEngineLoader::moduleFileName();
    }

    void aModuleThatCannotBeLoadedFailsEveryLoad() {
        QFETCH(QStringList, folders);
        QFETCH(QString, reason);
        CapturedLog log;
        AudioEngineLoader loader(foldersOf(folders));

        // The second round asks the same loader for another player, which must fail with the same
        // reason although the loader does not log it again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<AudioPlayer> player = loader.makeAudioPlayer();
            try {
                runTask(
                    player->setAudioSource(AudioSource{QUrl::fromLocalFile(QStringLiteral("/x.wav")), {}}));
                QFAIL("the load succeeded without an audio engine");
            } catch (const AudioPlayerException &error) {
                const QString message = QString::fromStdString(error.what());
                QVERIFY2(message.contains(QStringLiteral("audio engine")) && message.contains(reason),
                         qPrintable(message));
            }
            // Reading tags without a module gives no value instead of throwing; only loads report
            // the reason.
            QVERIFY(!player->embeddedTags(QStringLiteral("/x.mp3")));
            runTask(player->dispose());
        }
        // Tried once: the reason is logged once, not for every player.
        QCOMPARE(log.matching(QStringLiteral("audio engine not loaded")).size(), 1);
        // first() needs a non-empty list; the size check above ends the test before this line if
        // nothing was logged.
        QVERIFY(log.matching(QStringLiteral("audio engine not loaded")).first().contains(reason));
    }
};

QTEST_GUILESS_MAIN(TestAudioEngineLoader)
#include "test_audio_engine_loader.moc"
