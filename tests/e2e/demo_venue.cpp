/*
 * Builds a whole playing venue for an end-to-end test and drives the app from outside. setUp()
 * comes first: it starts the recorder and the service, signs the clients in and leaves the sign-in
 * on disk and in the keyring for the app to find. Cases then post commands as the controller and
 * judge the outcome by the recorded sound, the service's state and the app's cache and log. Calls
 * to the service turn exceptions into false or an empty object, so a case can go on asking while
 * the service is down. Reasons for failure gather in a list that verdict() joins.
 */
#include "demo_venue.h"

#include "data/app_role_store.h"
#include "data/server_session_store.h"
#include "data/token_store.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using test_support::devServerProfile;
using test_support::runTask;
using test_support::SignedIn;

QByteArray settingsOnDisk() {
    // QSettings serves only to find the file; its own values could be ones this process has not
    // written out yet.
    QFile file(QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta")).fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so even a timeout of 0 gets one check, and
    // there is a last one after the final wait.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(200);
    }
    return true;
}

QList<qint64> trackIds(const QString &log, const QString &marker) {
    // The marker is escaped so that its characters match literally; only the digits after the #
    // are captured.
    const QRegularExpression line(QRegularExpression::escape(marker) + QStringLiteral(" · #(\\d+)"));
    QList<qint64> ids;
    for (auto match = line.globalMatch(log); match.hasNext();) {
        ids.append(match.next().captured(1).toLongLong());
    }
    return ids;
}

QString idsText(const QList<qint64> &ids) {
    QStringList parts;
    for (const qint64 id : ids) {
        parts << QString::number(id);
    }
    return parts.join(QLatin1Char(' '));
}

// `app` is declared last because it takes `_logFolder`, which may in turn come from `_logs`.
// Members are destroyed in reverse, so the app ends while its log folder and the service still
// exist.
DemoVenue::DemoVenue(QStringList serverArguments)
    : server(std::move(serverArguments))
    , _logFolder(qEnvironmentVariableIsEmpty("ORVANTA_E2E_LOGS") ? _logs.path()
                                                                 : qEnvironmentVariable("ORVANTA_E2E_LOGS"))
    , app(qEnvironmentVariable("ORVANTA_E2E_APP", QStringLiteral(ORVANTA_APP_PATH)), _logFolder) {}

DemoVenue::~DemoVenue() = default;

QString DemoVenue::setUp() {
    // QStandardPaths builds the data folder from these names, so cacheDir() finds the app's cache
    // only when they match the app's own.
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    if (!_logs.isValid() || !QDir().mkpath(_logFolder)) {
        return QStringLiteral("no folder for the app's logs");
    }
    // The test's own API clients stay quiet; the app's log is what matters.
    QLoggingCategory::setFilterRules(QStringLiteral("orvanta.debug=false\norvanta.*.debug=false"));
    QString error;
    if (!sink.start(&error) || !server.start(&error)) {
        return error;
    }
    const AppServerProfile profile = devServerProfile(server.origin(), server.realtimePort());
    controller =
        std::make_unique<SignedIn>(profile, LoginAppRole::Controller, "demo-manager", "manager-demo");
    // storeSignIn() also waits for this profile to reach the disk, so the save has to come before
    // it.
    ServerSessionStore::save(profile);
    return storeSignIn();
}

QString DemoVenue::storeSignIn() {
    const AppServerProfile profile = devServerProfile(server.origin(), server.realtimePort());
    player = std::make_unique<SignedIn>(profile, LoginAppRole::Player, "demo-player", "player-demo");
    // The sign-in where the app reads it on start: the token in the keyring, the role and the
    // server in the preference store.
    const std::optional<QString> token = runTask(player->api.tokenStore().read());
    if (!token) {
        return QStringLiteral("the player's sign-in gave no token");
    }
    ProtectedTokenStore keyring;
    runTask(keyring.write(*token));
    // A token held in this process's memory could not be read by the app, which is another
    // process.
    if (keyring.usesMemoryFallback()) {
        return QStringLiteral("no Secret Service: the app would find no token");
    }
    AppRoleStore::write(QStringLiteral("player"));
    // Saved on a later turn of the event loop; the app must find them on disk.
    const bool saved = QTest::qWaitFor(
        [] {
            const QByteArray saved = settingsOnDisk();
            return saved.contains("orvanta_client_app_role=player") &&
                   saved.contains("app_server_profile_json");
        },
        5000);
    return saved ? QString() : QStringLiteral("the sign-in did not reach the preference file");
}

bool DemoVenue::tearDown() {
    // The app ends first, while the service it talks to is still up.
    app.terminate();
    sink.stop();
    // A service that a case has already stopped counts as a clean end.
    return !server.running() || server.stop();
}

QString DemoVenue::cacheDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("orvanta_track_cache"));
}

QList<qint64> DemoVenue::cachedTracks(const QString &folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("lru_order.json")));
    QList<qint64> ids;
    // A missing file, broken JSON or an absent list all give no ids, just like an empty cache.
    if (file.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &id : QJsonDocument::fromJson(file.readAll()).object().value("ids").toArray()) {
            ids.append(id.toInteger());
        }
    }
    return ids;
}

bool DemoVenue::post(const QString &type, const QJsonObject &payload) {
    try {
        runTask(controller->repository.postRemoteCommand(type, payload));
        return true;
    } catch (const std::exception &error) {
        qWarning("posting %s failed: %s", qPrintable(type), error.what());
        return false;
    }
}

bool DemoVenue::admin(const QString &path, const QJsonObject &body) {
    try {
        runTask(server.admin(path, body));
        return true;
    } catch (const std::exception &error) {
        qWarning("%s failed: %s", qPrintable(path), error.what());
        return false;
    }
}

QJsonObject DemoVenue::serverStatus() {
    try {
        return runTask(server.admin(QStringLiteral("/admin/status"), std::nullopt));
    } catch (const std::exception &) {
        // An empty object makes each value read from it a default, so a caller that polls needs no
        // error handling of its own.
        return QJsonObject();
    }
}

QJsonObject DemoVenue::venueState() {
    try {
        return runTask(controller->repository.fetchRemoteState()).value_or(QJsonObject());
    } catch (const std::exception &) {
        return QJsonObject();
    }
}

qint64 DemoVenue::reportedTrackId() {
    // -1 stands for no track as well as for no answer from the service.
    return venueState().value("current_track_id").toInteger(-1);
}

bool DemoVenue::reportedSince(const QDateTime &moment) {
    const QDateTime at =
        QDateTime::fromString(venueState().value("updated_at").toString(), Qt::ISODateWithMs);
    // A missing or unreadable time is invalid and counts as not reported, and so does a failed
    // request.
    return at.isValid() && at >= moment;
}

bool DemoVenue::ensureService(QStringList &problems) {
    QString error;
    if (!server.running() && !server.start(&error)) {
        problems << error;
        return false;
    }
    return true;
}

bool DemoVenue::launchPlaying(QStringList &problems) {
    // The old run must be gone before the cache is removed, or it could still write there.
    app.terminate();
    if (!ensureService(problems)) {
        return false;
    }
    QDir(cacheDir()).removeRecursively();
    app.start();
    // Sound is looked for from the start of this run, on the sampler's clock, so music from an
    // earlier run does not count. When the post fails, the wait is skipped.
    if (!post(QStringLiteral("resume")) ||
        !waitUntil([this] { return sink.firstSoundAfter(app.startedAtMs()).has_value(); }, 30000)) {
        problems << QStringLiteral("no music within 30 s of a start with the service up");
        return false;
    }
    return true;
}

bool DemoVenue::nextTrackDownloaded(QStringList &problems) {
    // Any complete track will do, so this relies on the cache having been emptied, as
    // launchPlaying() does.
    if (!waitUntil([] { return !cachedTracks().isEmpty(); }, 20000)) {
        problems << QStringLiteral("no track complete in the cache within 20 s of playing");
        return false;
    }
    return true;
}

QString DemoVenue::verdict(const QStringList &failures) const {
    if (failures.isEmpty()) {
        return QString();
    }
    // Only the latest run's log is shown; an earlier run's stays in its own file.
    qWarning("app log (last lines):\n%s", qPrintable(app.tail()));
    return failures.join(QStringLiteral("; "));
}
