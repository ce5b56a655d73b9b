// A request to the demo service, from the point where the HTTP server has parsed it: the input is
// "METHOD TARGET", header lines, an empty line and the body. It goes to the API or the storage
// as the service routes it, against the seeded venue (reset for every input). Tokens
// "fuzz-player", "fuzz-manager" and "fuzz-staff" sign in as the three demo logins. Every answer
// has a status, a JSON answer is an object, an error carries a message, and a 422 lists the
// fields with their messages as Laravel does.

#include "api_service.h"
#include "audio_storage.h"
#include "demo_seed.h"
#include "faults.h"
#include "fuzz_support.h"
#include "state_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

using namespace devserver;

namespace {

class SilentBroadcaster final : public Broadcaster {
public:
    void publish(const QString &, const QString &, const QJsonObject &) override {}
};

struct Service {
    // In the application's private folder (memory when possible).
    QTemporaryDir dir{
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("devserver-XXXXXX"))};
    StateStore store{dir.filePath(QStringLiteral("state.json"))};
    Faults faults;
    AudioStorage storage{store, faults, dir.path(), dir.path()};
    SilentBroadcaster broadcaster;
    ServiceConfig config;
    ApiService api{store,
                   storage,
                   broadcaster,
                   config,
                   PusherApp{"fuzz-app", "fuzz-key", "fuzz-secret"},
                   RealtimeEndpoint{}};
    DevState seeded;
};

Service *gService = nullptr;

Request parseRequest(const QByteArray &input) {
    Request request;
    const qsizetype headEnd = input.indexOf("\n\n");
    const QByteArray head = headEnd < 0 ? input : input.left(headEnd);
    request.body = headEnd < 0 ? QByteArray() : input.mid(headEnd + 2);
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().split(' ');
    request.method = requestLine.value(0);
    const QUrl target(QString::fromUtf8(requestLine.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
    }
    request.origin = QStringLiteral("http://127.0.0.1:8787");
    return request;
}

// As the service routes a request, less its fault injection (off in a plain run).
Reply route(const Request &request) {
    if (request.path.startsWith(QLatin1String("/storage/"))) {
        return gService->storage.serve(request);
    }
    return gService->api.handle(request);
}

void checkReply(const Reply &reply, const QByteArray &input) {
    const QString context = QString::fromUtf8(input) + QStringLiteral("\n→ %1 ").arg(reply.status) +
                            QString::fromUtf8(reply.body.left(400));
    FUZZ_CHECK(reply.status >= 100 && reply.status <= 599, context);
    if (reply.contentType != "application/json") {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), context);
    const QJsonObject body = document.object();
    if (reply.status >= 400) {
        FUZZ_CHECK(!body.value(QStringLiteral("message")).toString().isEmpty(), context);
    }
    if (reply.status == 422) {
        const QJsonObject errors = body.value(QStringLiteral("errors")).toObject();
        FUZZ_CHECK(!errors.isEmpty(), context);
        for (const QJsonValue &messages : errors) {
            FUZZ_CHECK(messages.isArray() && !messages.toArray().isEmpty(), context);
            for (const QJsonValue &message : messages.toArray()) {
                FUZZ_CHECK(!message.toString().isEmpty(), context);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzz_support::bytes(data, size);
    // Not replace(): that writes the state file each time.
    gService->store.state() = gService->seeded;
    checkReply(route(parseRequest(input)), input);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    gService = new Service;
    DevState state = seedDemoState(false);
    // Fixed secrets, so that the seed corpus can hold a signed audio URL.
    state.storageSecret = "fuzz-storage-secret";
    for (const QString login : {"demo-player", "demo-manager", "demo-staff"}) {
        const QByteArray token = "fuzz-" + login.mid(5).toUtf8();
        state.tokens.append(
            AccessToken{sha256Hex(token), state.userByLogin(login)->id, QDateTime::currentDateTimeUtc()});
    }
    gService->seeded = state;
    // A small audio file and cover, for the storage's file answers and Range headers.
    for (const QString name : {"fuzz-audio.mp3", "fuzz-cover.png"}) {
        QFile file(gService->dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4096, 'x')) != 4096) {
            fuzz_support::fail("the storage fixture is written", name);
        }
    }
    return 0;
}
