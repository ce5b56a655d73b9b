#include "core/preference_store.h"
#include "data/token_store.h"
#include "task_runner.h"

#include <QSettings>
#include <QTest>

using test_support::runTask;

namespace {
const QString kKey = QStringLiteral("sanctum_token");
}

// Runs twice: with a private Secret Service on the bus (the real protected storage), and without
// one (ORVANTA_EXPECT_NO_KEYRING=1), where the token must stay in memory only.
class TestTokenStore : public QObject {
    Q_OBJECT

    bool expectKeyring() const {
        return qEnvironmentVariable("ORVANTA_EXPECT_NO_KEYRING") != QLatin1String("1");
    }

private slots:
    void init() { QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).clear(); }

    void writeReadClear() {
        ProtectedTokenStore store(QStringLiteral("OrvantaTest-rw"));
        QCOMPARE(runTask(store.read()), std::nullopt);
        runTask(store.write(QStringLiteral(" tok en ")));
        // Returned untrimmed.
        QCOMPARE(runTask(store.read()), QStringLiteral(" tok en "));
        QCOMPARE(store.usesMemoryFallback(), !expectKeyring());
        // Never in the preference store.
        QCOMPARE(PreferenceStore::readString(kKey), std::nullopt);

        if (expectKeyring()) {
            // A second store (the next run) finds it in the protected storage.
            ProtectedTokenStore nextRun(QStringLiteral("OrvantaTest-rw"));
            QCOMPARE(runTask(nextRun.read()), QStringLiteral(" tok en "));
        }

        runTask(store.clear());
        QCOMPARE(runTask(store.read()), std::nullopt);
    }

    void blankTokenReadsAsNone() {
        ProtectedTokenStore store(QStringLiteral("OrvantaTest-blank"));
        runTask(store.write(QStringLiteral("   ")));
        QCOMPARE(runTask(store.read()), std::nullopt);
        runTask(store.clear());
    }

    void tokenLeftInPreferencesIsMoved() {
        PreferenceStore::writeString(kKey, QStringLiteral("legacy-token"));
        ProtectedTokenStore store(QStringLiteral("OrvantaTest-move"));
        QCOMPARE(runTask(store.read()), QStringLiteral("legacy-token"));
        // The clear-text copy is gone at once, wherever the token now lives.
        QCOMPARE(PreferenceStore::readString(kKey), std::nullopt);
        QCOMPARE(runTask(store.read()), QStringLiteral("legacy-token"));
        if (expectKeyring()) {
            ProtectedTokenStore nextRun(QStringLiteral("OrvantaTest-move"));
            QCOMPARE(runTask(nextRun.read()), QStringLiteral("legacy-token"));
        }
        runTask(store.clear());
        QCOMPARE(runTask(store.read()), std::nullopt);
    }

    void clearRemovesALeftoverPreference() {
        ProtectedTokenStore store(QStringLiteral("OrvantaTest-clear"));
        runTask(store.write(QStringLiteral("t")));
        PreferenceStore::writeString(kKey, QStringLiteral("old"));
        runTask(store.clear());
        QCOMPARE(PreferenceStore::readString(kKey), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "test_token_store.moc"
