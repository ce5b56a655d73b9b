#include "core/preference_store.h"
#include "data/token_store.h"
#include "task_runner.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

using test_support::runTask;

using namespace std::chrono_literals;

namespace {
const QString kKey = QStringLiteral("sanctum_token");

// A Secret Service that takes every call and never answers, as a locked keyring waiting on an
// unlock dialog that nobody answers.
class SilentSecretService : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override {
        ++calls;
        return true;
    }
    QString introspect(const QString &) const override { return {}; }
    int calls = 0;
};

bool silentKeyring() {
    return qEnvironmentVariable("ORVANTA_SILENT_KEYRING") == QLatin1String("1");
}
} // namespace

// Runs three times: with a private Secret Service on the bus (the real protected storage),
// without one (ORVANTA_EXPECT_NO_KEYRING=1), where the token must stay in memory only, and with
// one that never answers (ORVANTA_SILENT_KEYRING=1, on a private session bus).
class TestTokenStore : public QObject {
    Q_OBJECT

    SilentSecretService _silentService;

    bool expectKeyring() const {
        return qEnvironmentVariable("ORVANTA_EXPECT_NO_KEYRING") != QLatin1String("1");
    }

private slots:
    void initTestCase() {
        if (silentKeyring()) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            QVERIFY(bus.isConnected());
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
            QVERIFY(
                bus.registerVirtualObject(QStringLiteral("/"), &_silentService, QDBusConnection::SubPath));
        }
    }

    void init() {
        QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).clear();
        if (silentKeyring() &&
            QString::fromLatin1(QTest::currentTestFunction()) != "aSilentKeyringHoldsNothingUp") {
            QSKIP("every call would wait for the time-out");
        }
    }

    // Fixed: a keyring that never answered held the sign-in (and so the start) for good.
    void aSilentKeyringHoldsNothingUp() {
        if (!silentKeyring()) {
            QSKIP("needs the silent Secret Service");
        }
        ProtectedTokenStore store(QStringLiteral("OrvantaTest-silent"), 500ms);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runTask(store.read(), 5s), std::nullopt);
        QVERIFY(store.usesMemoryFallback());
        QVERIFY(_silentService.calls > 0); // it was asked, and kept silent
        // From then on the sign-in lives in memory, without waiting again.
        runTask(store.write(QStringLiteral("tok")), 1s);
        QCOMPARE(runTask(store.read(), 1s), QStringLiteral("tok"));
        QCOMPARE(PreferenceStore::readString(kKey), std::nullopt);
        qInfo("the first read gave up after %lld ms", static_cast<long long>(clock.elapsed()));
    }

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

    // Fixed: every request read the keyring, and each lookup through libsecret kept memory for
    // good. What another writer puts in the keyring afterwards shows that it is asked no more.
    void theKeyringIsAskedOnceARun() {
        if (!expectKeyring()) {
            QSKIP("needs the Secret Service");
        }
        const QString service = QStringLiteral("OrvantaTest-once");
        runTask(ProtectedTokenStore(service).write(QStringLiteral("first")));
        ProtectedTokenStore store(service);
        QCOMPARE(runTask(store.read()), QStringLiteral("first"));
        ProtectedTokenStore elsewhere(service);
        runTask(elsewhere.write(QStringLiteral("second")));
        QCOMPARE(runTask(store.read()), QStringLiteral("first"));
        // Its own changes it answers from memory too.
        runTask(store.clear());
        runTask(elsewhere.write(QStringLiteral("third")));
        QCOMPARE(runTask(store.read()), std::nullopt);
        runTask(elsewhere.clear());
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
