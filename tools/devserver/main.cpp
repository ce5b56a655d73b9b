// orvanta-devserver: the service's HTTP API, realtime server and audio storage on one machine.

#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace devserver;

namespace {

// Index 0 is the end the signal handler writes to, index 1 the end the event loop reads. The pair
// is global because a signal handler gets no context argument; both stay -1 until quitOnSignals
// opens them.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls, allocation and logging are not allowed, so it only
// writes one byte and leaves the real work to the notifier in quitOnSignals. A failed write is
// ignored because nothing useful can be done about it here.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(gSignalPipe[0], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so state is written and sockets closed on the way out.
void quitOnSignals(QCoreApplication &app) {
    // Without the socket pair no handlers are installed, so both signals keep their default action
    // and end the process without the final flush in main.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        // The byte must be consumed: the notifier reports readiness for as long as data is
        // waiting, so it would fire again on every pass of the loop.
        [[maybe_unused]] const auto read = ::read(gSignalPipe[1], &byte, 1);
        qInfo("👋 stopping");
        app.quit();
    });
    // Handlers go in last, once the sockets and the notifier exist, so onSignal never writes to
    // descriptor -1.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

// Only ever clears `ok`, never sets it, so several calls can share one flag that is checked once
// at the end. 0 passes; empty text, "abc" and 65536 do not. For 65536 the cast would wrap to 0,
// which is why the caller must check the flag before using the result.
quint16 portValue(const QCommandLineParser &parser, const QString &name, bool *ok) {
    bool valid = false;
    const uint port = parser.value(name).toUInt(&valid);
    if (!valid || port > 65535) {
        *ok = false;
    }
    return quint16(port);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Must come before the default data folder is looked up below, because AppLocalDataLocation
    // includes the application name.
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-devserver"));
    qSetMessagePattern(QStringLiteral("%{message}"));
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The local stand-in for the Orvanta service: HTTP API, realtime server (Pusher protocol 7) "
        "and audio storage on one machine, with a demo venue seeded on first start."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options{
        {"host", "Address to listen on (default 127.0.0.1).", "address", "127.0.0.1"},
        {"port", "HTTP port of the API and storage (default 8787; 0 picks a free one).", "port", "8787"},
        {"realtime-port", "WebSocket port of the realtime server (default 8788).", "port", "8788"},
        {"admin-port", "Port of the loopback-only admin routes (default 8789).", "port", "8789"},
        {"data-dir", "Folder of the state and uploads (default: the user's data folder).", "dir"},
        {"assets-dir", "Folder of the seeded audio and covers (default: <data-dir>/assets).", "dir"},
        {"reset", "Forget the saved state and seed the demo venue again."},
        {"seed-only", "Seed the data folder and make the demo audio, then exit without serving."},
        {"ready-file", "Write the chosen ports to this JSON file once listening.", "file"},
        {"realtime-key", "Realtime app key to use instead of the one made for the data folder.", "key"},
        {"realtime-secret", "Realtime app secret to use instead of the one made for the data folder.",
         "secret"},
        {"pusher-url", "Publish events to this external Pusher-compatible server instead of our own.", "url"},
        {"pusher-app-id", "App id on the external server.", "id"},
        {"pusher-key", "App key on the external server.", "key"},
        {"pusher-secret", "App secret on the external server.", "secret"},
        {"activity-timeout", "Seconds of client silence before the realtime server pings (default 30).", "s",
         "30"},
        {"pong-timeout", "Seconds to wait for a pong before closing (default 30).", "s", "30"},
        {"command-ttl", "Seconds a remote command stays pending (default 300).", "s", "300"},
        {"restrict-manage", "Start with playlist management restricted for the venue."},
        {"fail", "Answer requests of PATH with STATUS, COUNT times (PATH=STATUS[xCOUNT]; repeatable).",
         "rule"},
        {"stall", "Never answer requests of PATH (repeatable).", "path"},
        {"latency", "Delay every answer by this many milliseconds.", "ms"},
        {"no-pong", "Do not answer the clients' pusher:ping."},
        {"truncate-audio", "Serve audio files cut to this many bytes.", "bytes"},
        {"throttle-audio", "Send audio bodies at about this many bytes per second.", "bytes-per-second"},
        {"track-seconds", "Seed every demo track this many seconds long (with --reset or a new data folder).",
         "s"},
        {"audio-redirects", "Redirects before each audio file.", "hops"},
    };
    parser.addOptions(options);
    // Prints a message and exits the process by itself for --help, an unknown option or a missing
    // value, so the code below sees only well-formed options.
    parser.process(app);

    DevServerOptions config;
    bool ok = config.host.setAddress(parser.value("host"));
    config.port = portValue(parser, "port", &ok);
    config.realtimePort = portValue(parser, "realtime-port", &ok);
    config.adminPort = portValue(parser, "admin-port", &ok);
    config.dataDir = parser.isSet("data-dir")
                         ? parser.value("data-dir")
                         : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    config.assetDir = parser.value("assets-dir");
    config.reset = parser.isSet("reset");
    config.readyFile = parser.value("ready-file");
    config.realtimeKey = parser.value("realtime-key");
    config.realtimeSecret = parser.value("realtime-secret").toUtf8();
    // An external server needs a valid URL and all three credentials; one missing value clears
    // `ok`. Without --pusher-url the other pusher options are not read.
    if (parser.isSet("pusher-url")) {
        config.pusherUrl = QUrl(parser.value("pusher-url"));
        config.pusherApp = PusherApp{parser.value("pusher-app-id"), parser.value("pusher-key"),
                                     parser.value("pusher-secret").toUtf8()};
        ok = ok && config.pusherUrl.isValid() && !config.pusherApp.id.isEmpty() &&
             !config.pusherApp.key.isEmpty() && !config.pusherApp.secret.isEmpty();
    }
    // toInt gives 0 for text that is not a number, so "abc", "0" and "-5" all become 1 second here
    // instead of being rejected.
    config.timing.activityTimeoutSeconds = std::max(1, parser.value("activity-timeout").toInt());
    config.timing.pongTimeoutSeconds = std::max(1, parser.value("pong-timeout").toInt());
    config.config.playerCommandTtlSeconds = std::max(1, parser.value("command-ttl").toInt());
    config.restrictManage = parser.isSet("restrict-manage");
    // Checked only when given, because 0 in the options means the demo's own lengths; an explicit
    // 0 is refused.
    if (parser.isSet("track-seconds")) {
        bool valid = false;
        config.trackSeconds = parser.value("track-seconds").toInt(&valid);
        ok = ok && valid && config.trackSeconds > 0;
    }

    // For example "/api/login=503x2" gives path "/api/login", status 503 and count 2. The path
    // part is greedy, so in "/a=200=503" the split falls at the last "=": path "/a=200", status
    // 503.
    static const QRegularExpression failRule(QStringLiteral(R"(^(/\S*)=(\d{3})(?:x(\d+))?$)"));
    for (const QString &rule : parser.values("fail")) {
        const auto match = failRule.match(rule);
        if (!match.hasMatch()) {
            std::fprintf(stderr, "--fail wants PATH=STATUS[xCOUNT], got %s\n", qPrintable(rule));
            return 2;
        }
        // With no "xCOUNT" the count is -1, which keeps the rule active until it is cleared.
        const int count = match.captured(3).isEmpty() ? -1 : match.captured(3).toInt();
        config.faults.failNext(match.captured(1), count, match.captured(2).toInt(),
                               R"({"message":"Injected failure."})");
    }
    for (const QString &path : parser.values("stall")) {
        config.faults.stallNext(path, -1);
    }
    config.faults.latencyMs = parser.value("latency").toInt();
    config.faults.answerPings = !parser.isSet("no-pong");
    config.faults.truncateAudioBytes = parser.value("truncate-audio").toLongLong();
    // A negative rate becomes 0, which means no throttling. The literal is 0LL because std::max
    // needs both arguments to have the same type.
    config.faults.throttleAudioBytesPerSecond = std::max(0LL, parser.value("throttle-audio").toLongLong());
    config.faults.audioRedirectHops = parser.value("audio-redirects").toInt();
    // Earlier checks only record failure, so this one exit covers them all. Status 2 means bad
    // arguments; status 1, further down, means the server could not seed or start.
    if (!ok) {
        std::fprintf(stderr,
                     "invalid address, port, track length or external realtime settings; see --help\n");
        return 2;
    }

    // The server takes its options by value, so later changes to `config` would not reach it.
    // Being declared after `app`, it is also destroyed before it.
    DevServer server(config);
    QString error;
    if (parser.isSet("seed-only")) {
        if (!server.loadOrSeed(&error)) {
            std::fprintf(stderr, "❌ orvanta-devserver cannot seed: %s\n", qPrintable(error));
            return 1;
        }
        // The event loop never runs on this path, so pending state is written explicitly before
        // leaving.
        server.flush();
        return 0;
    }
    if (!server.start(&error)) {
        std::fprintf(stderr, "❌ orvanta-devserver cannot start: %s\n", qPrintable(error));
        return 1;
    }
    // A signal that arrives between here and app.exec() is not lost: its byte waits in the socket
    // until the loop starts and the notifier fires.
    quitOnSignals(app);
    std::fputs(qPrintable(server.banner()), stdout);
    // Redirected stdout is normally block-buffered, so without the flush a parent process reading
    // it might not see the banner while the loop runs.
    std::fflush(stdout);
    const int code = app.exec();
    server.flush();
    return code;
}
