/*
 * Tests the track cache on real files in a temporary data folder, with audio served by HTTP
 * servers on the loopback address. A typical test plants files or registers replies, runs the
 * cache's coroutines to their end with runTask(), then looks at the folder, the order file and the
 * captured log. init() and cleanup() give each test and each row its own folder, log, server and
 * cache. The executable has a second role: started with ORVANTA_ORDER_WRITER set, it writes to the
 * cache until the crash test kills it.
 */
#include "data/track_disk_cache_io.h"
#include "support/captured_log.h"
#include "support/loopback_http_server.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using audio_fixtures::track;
using audio_fixtures::writeFile;
using test_support::runTask;

namespace {

// Shared by the child process that fills the cache and the test that checks what is left. It has
// to stay within TrackDiskCache::kCapacity, or tracks would be evicted and the crash test would
// miss their ids.
constexpr int kWriterTracks = 20;

// The loopback servers stand for the storage of an API served over http.
const MediaUrlPolicy kHttpApi{.httpAllowed = true};

// The bytes run through a pattern that repeats after 251 of them, for example 9 * 31 % 251 = 28 at
// index 9. As 251 divides no power of two, a lost or repeated 64 KiB block shifts the pattern and
// shows up when a test compares the whole body.
QByteArray audioBody(int size) {
    QByteArray body(size, '\0');
    for (int i = 0; i < size; ++i) {
        body[i] = static_cast<char>(i * 31 % 251);
    }
    return body;
}

// Builds the meta file byte for byte as the cache is expected to write it. The order of the two
// keys counts, because aDownloadLeavesTheTrackComplete() compares the raw bytes and not the parsed
// JSON.
QByteArray metaOf(const PlayerTrackPayload &record, const QString &suffix = QStringLiteral(".mp3")) {
    OrderedJsonObject meta;
    meta.insert(QStringLiteral("file_suffix"), suffix).insert(QStringLiteral("track"), record.toJson());
    return meta.toJson();
}

// Both names are part of the cache's path, as cacheFolder() spells it out. The test process and
// the child process of the crash test each have to set them, or they would work in different
// folders.
void setUpApplicationNames() {
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
}

// Reads the variable at each call, because init() points it to a new temporary folder for each
// test. The path is put together here on its own and not asked of the cache, so the tests also pin
// down where the cache lives.
QString cacheFolder() {
    return QString::fromUtf8(qgetenv("XDG_DATA_HOME")) +
           QStringLiteral("/Orvanta/Orvanta/orvanta_track_cache");
}

// The child process of the crash test: it fills the cache, then moves tracks to the front of the
// order as fast as it can until it is killed.
int runOrderWriter(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setUpApplicationNames();
    TrackDiskCache cache;
    runTask(cache.ensureInitialized());
    for (qint64 id = 1; id <= kWriterTracks; ++id) {
        // 65536 bytes is exactly the least size of a complete track without a duration. Both files
        // are written before the hit is recorded, so the id stands for a complete track when it
        // enters the order.
        writeFile(cache.directory() + QStringLiteral("/%1.mp3").arg(id), QByteArray(65536, 'a'));
        writeFile(cache.directory() + QStringLiteral("/%1.json").arg(id),
                  metaOf(track(id, "https://cdn/a.mp3")));
        runTask(cache.recordPlaybackHit(id));
    }
    // Tells the parent that all the tracks are recorded; from here on the order file should hold
    // the full set at any moment. The marker lies beside the cache folder, not in it, so it is not
    // among the cache's own files.
    QFile ready(cache.directory() + QStringLiteral("/../writer-ready"));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    // After the fill the order runs from 20 down to 1, so hit 0 moves track 1, the last, to the
    // front, hit 1 moves track 2, and so on. Each hit therefore changes the order. The loop has no
    // end of its own: the parent kills the process.
    for (qint64 hit = 0;; ++hit) {
        runTask(cache.recordPlaybackHit(1 + hit % kWriterTracks));
    }
}

// The permission bits of a file or folder, as `ls -l` would show them (0600, 0755, ...).
int modeOf(const QString &path) {
    // lstat() does not follow links, so a link is judged by itself and not by its target. A path
    // that cannot be read gives -1, which matches no expected mode.
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Runs `call`. A reader that still waits on the FIFO `fifo` after 3 s is let go by a writer that
// opens it, so that a cache that blocks fails the test instead of hanging it. True when the call
// never had to be let go.
bool returnsWithoutWaitingOn(const QString &fifo, const std::function<void()> &call) {
    // Both flags are written by one thread and read by the other, hence atomic. `returned` stops
    // the watchdog, `letGo` records that it had to step in.
    std::atomic<bool> returned = false;
    std::atomic<bool> letGo = false;
    std::thread watchdog([&] {
        const QByteArray path = QFile::encodeName(fifo);
        // Once 3000 ms have passed it tries again every 50 ms until the call returns, so a cache
        // that blocks on the FIFO a second time is let go as well.
        for (int waited = 0; !returned; waited += 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Without a reader, a writer's non-blocking open fails: nothing is let go.
            const int writer = waited >= 3000 ? ::open(path.constData(), O_WRONLY | O_NONBLOCK) : -1;
            if (writer >= 0) {
                letGo = true;
                ::close(writer);
            }
        }
    });
    // The call stays on the test's own thread, where the cache was created and its event loop
    // runs; only the watchdog gets another thread.
    call();
    returned = true;
    watchdog.join();
    return !letGo;
}

// An audio host gone wrong: every GET gets 200 and a body without end, announcing a length or
// not. It counts what it sent. The end it has after 256 MiB keeps a client without a cap from
// filling the test machine's disk.
class EndlessAudioServer {
public:
    // A negative length leaves the Content-Length header out, so a client learns the size only by
    // reading. Port 0 lets the system pick a free port, which url() then puts into the address.
    explicit EndlessAudioServer(qint64 announcedLength)
        : _announcedLength(announcedLength) {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                serve(socket);
            }
        });
    }

    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    // Counts the body bytes handed to the sockets, over all connections together. It may be ahead
    // of what the client has read.
    qint64 sent() const { return _sent; }

private:
    static constexpr qint64 kChunkBytes = 64 * 1024;
    static constexpr qint64 kMostBytes = 256 * 1024 * 1024;

    void serve(QTcpSocket *socket) {
        // A request may arrive in several pieces, so they are gathered here. The buffer is shared
        // with the handler and lives as long as the connection to it.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            const bool started = request->contains("\r\n\r\n");
            *request += socket->readAll();
            // `started` was taken before the new bytes were added. The head is therefore sent
            // exactly once, on the piece that completes the blank line; earlier and later pieces
            // return here.
            if (started || !request->contains("\r\n\r\n")) {
                return;
            }
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n";
            if (_announcedLength >= 0) {
                head += "Content-Length: " + QByteArray::number(_announcedLength) + "\r\n";
            }
            socket->write(head + "\r\n");
            feed(socket);
        });
        // Each time the system takes some bytes, the buffer is filled up again. This keeps the
        // body flowing without a loop that would block the event loop shared with the client under
        // test.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { feed(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Keeps up to 256 KiB (4 chunks) waiting in the socket, so a slow client does not make the
    // whole body pile up in memory. The loop ends by itself when the client has closed the
    // connection.
    void feed(QTcpSocket *socket) {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * kChunkBytes) {
            if (_sent >= kMostBytes) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(QByteArray(kChunkBytes, 'e'));
            _sent += kChunkBytes;
        }
    }

    qint64 _announcedLength;
    QTcpServer _server;
    qint64 _sent = 0;
};

} // namespace

class TestTrackDiskCache : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dataHome;
    std::unique_ptr<TrackDiskCache> _cache;
    std::unique_ptr<CapturedLog> _log;
    std::unique_ptr<LoopbackHttpServer> _server;

    QString pathOf(const QString &name) const { return cacheFolder() + QLatin1Char('/') + name; }

    // Writes a track's files as a finished download leaves them.
    void writeTrack(const PlayerTrackPayload &record, int size = 70000, const QString &suffix = ".mp3") {
        // Tests often plant files before the cache has run, when its folder does not exist yet.
        QDir().mkpath(cacheFolder());
        // The default of 70000 bytes lies just above the 65536 that a track without a duration
        // needs, so the track counts as complete. Tests of undersized files pass a smaller size.
        writeFile(pathOf(QString::number(record.id) + suffix), QByteArray(size, 'a'));
        writeFile(pathOf(QStringLiteral("%1.json").arg(record.id)), metaOf(record, suffix));
    }

    // Takes raw bytes and not a list of ids, so that a test can also store an order file that is
    // damaged.
    void writeOrder(const QByteArray &json) {
        QDir().mkpath(cacheFolder());
        writeFile(pathOf(QStringLiteral("lru_order.json")), json);
    }

    // Gives the ids from the most to the least recently used. A file that is missing, cut short or
    // not JSON gives an empty list, so a comparison with the expected ids fails for it too.
    QList<qint64> order() const {
        QFile file(pathOf(QStringLiteral("lru_order.json")));
        file.open(QIODevice::ReadOnly);
        QList<qint64> ids;
        for (const QJsonValue &id : QJsonDocument::fromJson(file.readAll()).object().value("ids").toArray()) {
            ids << id.toInteger();
        }
        return ids;
    }

    // The dot in the pattern keeps track 12 out of the files of track 1. Leftovers such as 1.part
    // are matched as well, so an empty result means that nothing of the track remains. The names
    // come sorted.
    QStringList filesOf(qint64 id) const {
        return QDir(cacheFolder()).entryList({QStringLiteral("%1.*").arg(id)}, QDir::Files);
    }

    QString audioUrl(const QString &path) const { return _server->origin() + path; }

    void serveAudio(const QString &path, const QByteArray &body, int delayMs = 0) {
        LoopbackHttpServer::Reply reply;
        reply.body = body;
        reply.contentType = "audio/mpeg";
        reply.delayMs = delayMs;
        _server->on("GET", path, reply);
    }

    // /r/n answers with a redirect to /r/(n-1); /r/0 with the audio.
    void serveRedirectChain(int steps, const QByteArray &body) {
        // The number in the path is the number of redirects needed: /r/8 takes eight to reach the
        // audio. Location holds a bare path, so the client has to resolve it against the address
        // it has just asked.
        serveAudio(QStringLiteral("/r/0"), body);
        for (int step = 1; step <= steps; ++step) {
            LoopbackHttpServer::Reply reply;
            reply.status = 302;
            reply.body = "";
            reply.contentType = "text/plain";
            reply.headers = {{"Location", QStringLiteral("/r/%1").arg(step - 1).toUtf8()}};
            _server->on("GET", QStringLiteral("/r/%1").arg(step), reply);
        }
    }

private slots:
    void initTestCase() { setUpApplicationNames(); }

    void init() {
        _dataHome = std::make_unique<QTemporaryDir>();
        // Has to come before the cache is created and used, so that it finds its folder below the
        // temporary one.
        qputenv("XDG_DATA_HOME", _dataHome->path().toUtf8());
        _log = std::make_unique<CapturedLog>();
        _server = std::make_unique<LoopbackHttpServer>();
        _cache = std::make_unique<TrackDiskCache>();
    }

    // Takes things down in the reverse order of their use: the cache goes first, while the server,
    // the log and the folder it works with still exist.
    void cleanup() {
        _cache.reset();
        _server.reset();
        _log.reset();
        _dataHome.reset();
    }

    // ---- rules ----

    void suffixFromUrl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("suffix");
        // The suffix comes from the path alone, in lower case; the query is ignored. An address
        // with no known suffix, or one that does not parse, falls back to .mp3 and raises no
        // error.
        QTest::newRow("upper case with a query") << "https://s3.example/a/B.FLAC?X-Amz-Signature=abc"
                                                 << ".flac";
        QTest::newRow("m4a") << "https://s3.example/a/b.m4a"
                             << ".m4a";
        QTest::newRow("a suffix only in the query") << "https://s3.example/a/b.opus?name=x.mp3"
                                                    << ".opus";
        QTest::newRow("no known suffix") << "https://s3.example/a/track"
                                         << ".mp3";
        QTest::newRow("does not parse") << "http://[::1"
                                        << ".mp3";
    }

    void suffixFromUrl() {
        QFETCH(QString, url);
        QFETCH(QString, suffix);
        QCOMPARE(TrackDiskCache::cacheFileSuffixFromUrl(url), suffix);
    }

    void minimumSizes_data() {
        QTest::addColumn<qint64>("duration"); // -1: none
        QTest::addColumn<qint64>("minimum");
        // The minimum is 1000 bytes for each second, held between 32768 and 52428800. So 240 s
        // gives 240000, 10 s would give 10000 and is raised to the floor, and 72000 s would give
        // 72000000 and is cut to the ceiling.
        QTest::newRow("240 s") << qint64(240) << qint64(240000);
        QTest::newRow("10 s: the floor") << qint64(10) << qint64(32768);
        QTest::newRow("20 hours: the ceiling") << qint64(72000) << qint64(52428800);
        QTest::newRow("no duration") << qint64(-1) << qint64(65536);
        QTest::newRow("0 s counts as none") << qint64(0) << qint64(65536);
        // Multiplying this duration by 1000 does not fit in 64 bits, so the limit has to be
        // applied before the product can overflow.
        QTest::newRow("an absurd duration does not overflow")
            << std::numeric_limits<qint64>::max() << qint64(52428800);
    }

    void minimumSizes() {
        QFETCH(qint64, duration);
        QFETCH(qint64, minimum);
        const auto seconds = duration < 0 ? std::nullopt : std::optional(duration);
        QCOMPARE(TrackDiskCache::minExpectedAudioBytes(track(1, "https://cdn/a.mp3", seconds)), minimum);
    }

    // ---- the folder and the order ----

    void aDownloadLeavesTheTrackComplete() {
        const QByteArray body = audioBody(70000);
        serveAudio(QStringLiteral("/audio/42.mp3"), body);
        PlayerTrackPayload record = track(42, audioUrl(QStringLiteral("/audio/42.mp3?X-Amz-Signature=s")));
        record.author = QStringLiteral("Ann");

        // Nothing has called ensureInitialized() here: a download has to prepare the folder and
        // the order by itself.
        runTask(_cache->prefetch(record, kHttpApi));

        QFile audio(pathOf(QStringLiteral("42.mp3")));
        QVERIFY(audio.open(QIODevice::ReadOnly));
        QCOMPARE(audio.readAll(), body);
        QFile meta(pathOf(QStringLiteral("42.json")));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QCOMPARE(meta.readAll(), metaOf(record)); // keys in their written order
        QCOMPARE(order(), QList<qint64>{42});
        // The exact list of files also shows that the partial file is gone.
        QCOMPARE(filesOf(42), (QStringList{"42.json", "42.mp3"}));
        QVERIFY(_log->contains(QStringLiteral("💾 ⬇️ cache download start · id=42 · Track 42")));
        // 70000 / 1024 is 68.36, shown with one decimal as 68.4 KB.
        QVERIFY(_log->contains(QStringLiteral("💾 ✅ cache download done · id=42 · 68.4 KB · .mp3")));
        QCOMPARE(runTask(_cache->audioPathIfReady(42)), pathOf(QStringLiteral("42.mp3")));
        QCOMPARE(runTask(_cache->readPayloadIfReady(42)), record);

        const LoopbackHttpServer::Request request =
            _server->requestsTo(QStringLiteral("/audio/42.mp3")).first();
        QCOMPARE(request.header("User-Agent"), QByteArray("Orvanta/1.0"));
        // Without a content encoding the bytes on the wire are the bytes of the audio file, so its
        // size can be held against the length announced.
        QCOMPARE(request.header("Accept-Encoding"), QByteArray("identity"));
        // The audio address carries its own signature in the query. The sign-in is not sent along
        // to the storage host.
        QVERIFY(!request.hasHeader("Authorization"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("X-Amz-Signature")), QStringLiteral("s"));
        // The presigned signature never reaches the log.
        QVERIFY(!_log->contains(QStringLiteral("X-Amz-Signature")));
    }

    void reconciliationAtStart_data() {
        QTest::addColumn<QByteArray>("storedOrder");
        QTest::addColumn<QList<qint64>>("expected");
        // 9 has no files and is dropped, 7 keeps its place, and 5 is complete but not listed, so
        // it goes to the end: 7, 5.
        QTest::newRow("missing complete tracks are appended, gone ones dropped")
            << QByteArray(R"({"ids": [9, 7]})") << QList<qint64>{7, 5};
        // One entry that is no number discards the whole list. Had the valid 7 been kept, the
        // result would be 7, 5 and not 5, 7.
        QTest::newRow("a damaged order file is rebuilt")
            << QByteArray(R"({"ids": [7, "x"]})") << QList<qint64>{5, 7};
        QTest::newRow("an order file that is not JSON") << QByteArray("{\"ids\": [7") << QList<qint64>{5, 7};
        // Found by the fuzz target's check of the order: a repeated id stayed repeated.
        QTest::newRow("a repeated id is kept once")
            << QByteArray(R"({"ids": [7, 5, 7]})") << QList<qint64>{7, 5};
    }

    void reconciliationAtStart() {
        QFETCH(QByteArray, storedOrder);
        QFETCH(QList<qint64>, expected);
        writeTrack(track(5, "https://cdn/5.mp3"));
        writeTrack(track(7, "https://cdn/7.mp3"));
        writeFile(pathOf(QStringLiteral("8.json")), "{}"); // no audio: not complete
        // The folder may hold .json files whose name is no track id, the order file itself among
        // them. They must neither enter the order nor stop the start.
        writeFile(pathOf(QStringLiteral("notes.json")), "{}");
        writeOrder(storedOrder);

        runTask(_cache->ensureInitialized());

        QCOMPARE(order(), expected);
    }

    // Here the record stands at the top level, with neither "track" nor "file_suffix" around it.
    // The suffix then has to come from the address: x.FLAC?s=1 gives .flac, which is the audio
    // file planted below.
    void aMetaFileThatIsTheRecordItself() {
        QDir().mkpath(cacheFolder());
        writeFile(pathOf(QStringLiteral("8.json")),
                  "{\"id\": 8, \"title\": \"Bare\", \"url\": \"https://cdn/a/x.FLAC?s=1\"}");
        writeFile(pathOf(QStringLiteral("8.flac")), QByteArray(70000, 'f'));

        runTask(_cache->ensureInitialized());

        QCOMPARE(order(), QList<qint64>{8});
        QCOMPARE(runTask(_cache->audioPathIfReady(8)), pathOf(QStringLiteral("8.flac")));
        QCOMPARE(runTask(_cache->readPayloadIfReady(8)).value_or(PlayerTrackPayload()).title,
                 QStringLiteral("Bare"));
    }

    // Another program, a restored backup or a hand edit may leave links and special files where the
    // cache keeps its own. It writes none of them through, and it waits on none of them.
    void linksAndFifosInTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("the order file links outside") << "lru_order.json"
                                                      << "link";
        QTest::newRow("a meta file links outside") << "42.json"
                                                   << "link";
        QTest::newRow("the order file is a FIFO") << "lru_order.json"
                                                  << "fifo";
        QTest::newRow("the meta file of a listed track is a FIFO") << "7.json"
                                                                   << "fifo";
    }

    void linksAndFifosInTheFolder() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        writeTrack(track(5, "https://cdn/5.mp3"));
        // Track 7 has audio but no usable meta file in any row: it is missing, or a FIFO in the
        // last one. It is listed in the order and still has to be dropped, which is why the same
        // result holds for each row.
        writeFile(pathOf(QStringLiteral("7.mp3")), QByteArray(70000, 'a'));
        writeOrder(R"({"ids": [7, 5]})");
        const QString outside = _dataHome->filePath(QStringLiteral("outside.txt"));
        const QByteArray outsideBytes = "not the cache's to write";
        writeFile(outside, outsideBytes);
        // A link or a FIFO cannot be made under a name that is taken, so the order file planted
        // above has to go first.
        QFile::remove(pathOf(name));
        if (kind == QStringLiteral("link")) {
            QVERIFY(QFile::link(outside, pathOf(name)));
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(pathOf(name)).constData(), 0600), 0);
        }
        serveAudio(QStringLiteral("/audio/42.mp3"), audioBody(70000));

        // Start, playback hit and download each read or write the order, and the download also
        // writes 42.json. All of them run under the watchdog, as any of these steps might open the
        // FIFO.
        const bool returned = returnsWithoutWaitingOn(pathOf(name), [&] {
            runTask(_cache->ensureInitialized());
            runTask(_cache->recordPlaybackHit(5));
            runTask(_cache->prefetch(track(42, audioUrl(QStringLiteral("/audio/42.mp3"))), kHttpApi));
        });

        QVERIFY2(returned, "the cache waited on a FIFO");
        QFile target(outside);
        QVERIFY(target.open(QIODevice::ReadOnly));
        // Writing through the link would have changed this file. The cache has to replace the link
        // with a file of its own instead, as the last check shows for 42.json.
        QCOMPARE(target.readAll(), outsideBytes);
        QCOMPARE(order(), (QList<qint64>{42, 5}));
        QCOMPARE(runTask(_cache->readPayloadIfReady(42)).value_or(PlayerTrackPayload()).id, 42);
        QVERIFY(!QFileInfo(pathOf(QStringLiteral("42.json"))).isSymLink());
    }

    // The meta files keep presigned URLs: the folder and its files are the user's alone, also when
    // an older version made them readable by everyone.
    void theFolderAndItsFilesArePrivate_data() {
        QTest::addColumn<bool>("madeBefore");
        QTest::newRow("a new cache") << false;
        QTest::newRow("a cache made readable by everyone") << true;
    }

    void theFolderAndItsFilesArePrivate() {
        QFETCH(bool, madeBefore);
        if (madeBefore) {
            writeTrack(track(5, "https://cdn/5.mp3"));
            writeOrder(R"({"ids": [5]})");
            // Loosens the folder and each file in it after writing them, so the modes do not
            // depend on the umask of the run.
            QCOMPARE(::chmod(QFile::encodeName(cacheFolder()).constData(), 0755), 0);
            for (const QString &file : QDir(cacheFolder()).entryList(QDir::Files)) {
                QCOMPARE(::chmod(QFile::encodeName(pathOf(file)).constData(), 0644), 0);
            }
        }
        serveAudio(QStringLiteral("/audio/42.mp3"), audioBody(70000));

        runTask(_cache->ensureInitialized());
        runTask(_cache->prefetch(track(42, audioUrl(QStringLiteral("/audio/42.mp3"))), kHttpApi));

        // The mode is compared as octal text, so a failure prints 755 rather than 493.
        QCOMPARE(QString::number(modeOf(cacheFolder()), 8), QStringLiteral("700"));
        const QStringList files = QDir(cacheFolder()).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("42.json")) &&
                files.contains(QStringLiteral("lru_order.json")));
        // Makes sure that the loop below really covers a file from before the start in the second
        // row, and none in the first.
        QCOMPARE(files.contains(QStringLiteral("5.mp3")), madeBefore);
        for (const QString &file : files) {
            // The file name stands on both sides, so a failure tells which file has the wrong
            // mode.
            QCOMPARE(file + QLatin1Char(' ') + QString::number(modeOf(pathOf(file)), 8),
                     file + QStringLiteral(" 600"));
        }
    }

    void theHundredAndFirstTrackEvictsTheLeastRecentlyUsed() {
        runTask(_cache->ensureInitialized());
        for (qint64 id = 1; id <= TrackDiskCache::kCapacity + 1; ++id) {
            // A duration of 10 s lowers the minimum to the floor of 32768 bytes, so the 101 files
            // can be half as large as usual and still count as complete.
            writeTrack(track(id, "https://cdn/a.mp3", 10), 32768);
            runTask(_cache->recordPlaybackHit(id));
        }

        // Each hit puts its track in front, so 101 comes first and 1, recorded first and never
        // used again, falls off the end. Its files have to go with its entry, while track 2, now
        // the last, keeps both.
        const QList<qint64> ids = order();
        QCOMPARE(ids.size(), TrackDiskCache::kCapacity);
        QCOMPARE(ids.first(), qint64(101));
        QCOMPARE(ids.last(), qint64(2));
        QVERIFY(filesOf(1).isEmpty());
        QCOMPARE(filesOf(2), (QStringList{"2.json", "2.mp3"}));
    }

    void anUndersizedFileIsPurged_data() {
        QTest::addColumn<bool>("askForPath");
        // Both calls purge the track, but only audioPathIfReady() writes the warning.
        QTest::addColumn<bool>("logged");
        QTest::newRow("audioPathIfReady") << true << true;
        QTest::newRow("readPayloadIfReady") << false << false;
    }

    void anUndersizedFileIsPurged() {
        QFETCH(bool, askForPath);
        QFETCH(bool, logged);
        writeTrack(track(3, "https://cdn/3.mp3"), 1000);
        runTask(_cache->ensureInitialized());
        // The start lists the track although its audio is far too small: it asks just for both
        // files to be there. The size is checked when the track is asked for.
        QCOMPARE(order(), QList<qint64>{3});

        if (askForPath) {
            QCOMPARE(runTask(_cache->audioPathIfReady(3)), std::nullopt);
        } else {
            QCOMPARE(runTask(_cache->readPayloadIfReady(3)), std::nullopt);
        }

        QCOMPARE(_log->contains(
                     QStringLiteral("💾 ⚠️ drop undersized cache · id=3 · len=1000 · min=65536")),
                 logged);
        QVERIFY(filesOf(3).isEmpty());
        QVERIFY(order().isEmpty());
    }

    void aRecordThatDoesNotDecodeIsPurged_data() {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<bool>("askForPath");
        QTest::newRow("no title") << QByteArray(R"({"file_suffix": ".mp3", "track": {"id": 4}})") << true;
        // Found by fuzzing: a copied meta file made the cache hand out track 6 as track 4.
        const QByteArray otherTrack(
            "{\"file_suffix\": \".mp3\", \"track\": {\"id\": 6, \"title\": \"Six\", \"url\": \"u\"}}");
        // The record inside belongs to track 6 but lies in 4.json. The id in the record has to
        // match the file name, and both ways of asking have to check it.
        QTest::newRow("another track's record, path") << otherTrack << true;
        QTest::newRow("another track's record, record") << otherTrack << false;
    }

    void aRecordThatDoesNotDecodeIsPurged() {
        QFETCH(QByteArray, meta);
        QFETCH(bool, askForPath);
        QDir().mkpath(cacheFolder());
        writeFile(pathOf(QStringLiteral("4.json")), meta);
        writeFile(pathOf(QStringLiteral("4.mp3")), QByteArray(70000, 'a'));
        if (askForPath) {
            QCOMPARE(runTask(_cache->audioPathIfReady(4)), std::nullopt);
        } else {
            QCOMPARE(runTask(_cache->readPayloadIfReady(4)), std::nullopt);
        }
        QVERIFY(filesOf(4).isEmpty());
    }

    void randomCompletePayload_data() {
        QTest::addColumn<QList<qint64>>("allowed"); // {-1}: no restriction
        QTest::addColumn<QList<qint64>>("excluded");
        QTest::addColumn<QList<qint64>>("preferNot");
        QTest::addColumn<QList<qint64>>("possible");
        QTest::newRow("any") << QList<qint64>{-1} << QList<qint64>{} << QList<qint64>{}
                             << QList<qint64>{1, 2, 3};
        // An empty set allows nothing, whereas no set at all, written {-1} in these rows, allows
        // everything. Mixing up the two would make a random track play when none is allowed.
        QTest::newRow("an empty allowed set")
            << QList<qint64>{} << QList<qint64>{} << QList<qint64>{} << QList<qint64>{};
        // Of 2, 3 and 9, track 9 is not in the cache and 3 is excluded, which leaves 2.
        QTest::newRow("allowed and excluded")
            << QList<qint64>{2, 3, 9} << QList<qint64>{3} << QList<qint64>{} << QList<qint64>{2};
        QTest::newRow("the only allowed one is excluded")
            << QList<qint64>{2} << QList<qint64>{2} << QList<qint64>{} << QList<qint64>{};
        QTest::newRow("several excluded")
            << QList<qint64>{-1} << QList<qint64>{1, 3} << QList<qint64>{} << QList<qint64>{2};
        QTest::newRow("those not to prefer come last")
            << QList<qint64>{-1} << QList<qint64>{} << QList<qint64>{1, 2} << QList<qint64>{3};
        // `preferNot` is a wish and not a rule: when it covers each candidate it is set aside,
        // unlike `excluded`, which may leave nothing to choose.
        QTest::newRow("when every one is not to prefer, any of them")
            << QList<qint64>{2, 3} << QList<qint64>{} << QList<qint64>{1, 2, 3} << QList<qint64>{2, 3};
        // Track 4 is the one not listed in `preferNot`, but it has no audio. It must not count as
        // a better choice, so the draw falls back to 1, 2 and 3.
        QTest::newRow("a track to prefer that is not complete does not count")
            << QList<qint64>{-1} << QList<qint64>{} << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2, 3};
    }

    void randomCompletePayload() {
        QFETCH(QList<qint64>, allowed);
        QFETCH(QList<qint64>, excluded);
        QFETCH(QList<qint64>, preferNot);
        QFETCH(QList<qint64>, possible);
        for (qint64 id : {1, 2, 3}) {
            writeTrack(track(id, "https://cdn/a.mp3"));
        }
        writeFile(pathOf(QStringLiteral("4.json")), metaOf(track(4, "https://cdn/a.mp3"))); // no audio
        const std::optional<QSet<qint64>> allowedSet =
            allowed == QList<qint64>{-1} ? std::nullopt
                                         : std::optional(QSet<qint64>(allowed.begin(), allowed.end()));
        const QSet<qint64> excludedSet(excluded.begin(), excluded.end());
        const QSet<qint64> preferNotSet(preferNot.begin(), preferNot.end());

        QSet<qint64> seen;
        // With three candidates drawn evenly, the chance that 30 draws miss one of them is about 3
        // * (2/3)^30, or 1 in 64000. Fewer draws would make the size check at the end fail now and
        // then.
        for (int draw = 0; draw < 30; ++draw) {
            const auto record = runTask(_cache->randomCompletePayload(allowedSet, excludedSet, preferNotSet));
            QCOMPARE(record.has_value(), !possible.isEmpty());
            if (record) {
                QVERIFY(possible.contains(record->id));
                seen.insert(record->id);
            }
        }
        QCOMPARE(seen.size(), possible.size()); // 30 draws reach every candidate
    }

    void missingTracksKeepTheirOrder() {
        writeTrack(track(2, "https://cdn/a.mp3"));
        writeFile(pathOf(QStringLiteral("5.json")), metaOf(track(5, "https://cdn/a.mp3"))); // no audio
        // Only 2 has both files and is left out. 5 has a meta file but no audio, so it still
        // counts as missing, and the rest keep the order in which they were asked for.
        QCOMPARE(runTask(_cache->missingTracks({7, 2, 5, 1})), (QList<qint64>{7, 5, 1}));
    }

    // The track that one more download would evict is the least recently used one.
    void roomBesideTheTracksToKeep_data() {
        QTest::addColumn<int>("complete");
        QTest::addColumn<QList<qint64>>("kept");
        QTest::addColumn<bool>("room");
        // One place is free, so a download evicts nothing and it does not matter that the oldest
        // track, 1, is to be kept.
        QTest::newRow("not full") << TrackDiskCache::kCapacity - 1 << QList<qint64>{1, 2} << true;
        QTest::newRow("full, the oldest is not kept")
            << TrackDiskCache::kCapacity << QList<qint64>{2, 3} << true;
        QTest::newRow("full, the oldest is kept") << TrackDiskCache::kCapacity << QList<qint64>{1} << false;
    }

    void roomBesideTheTracksToKeep() {
        QFETCH(int, complete);
        QFETCH(QList<qint64>, kept);
        QFETCH(bool, room);
        // This local list hides the method order(). It is filled from the highest id down, so it
        // can be stored as it is, most recently used first.
        QList<qint64> order;
        for (qint64 id = complete; id >= 1; --id) {
            writeTrack(track(id, "https://cdn/a.mp3"));
            order << id; // 1 is the least recently used
        }
        QJsonArray ids;
        for (qint64 id : order) {
            ids.append(id);
        }
        writeOrder(QJsonDocument(QJsonObject{{"ids", ids}}).toJson());
        QCOMPARE(runTask(_cache->hasRoomBeside(QSet<qint64>(kept.begin(), kept.end()))), room);
    }

    void purgingOneTrackLeavesTheOthers() {
        writeTrack(track(1, "https://cdn/a.mp3"));
        writeTrack(track(12, "https://cdn/a.mp3"));
        // Files beside the two usual ones: a partial download and audio under another suffix.
        // Purging has to take whatever belongs to track 1, yet must not touch 12, whose name
        // starts with the same digit.
        writeFile(pathOf(QStringLiteral("1.part")), "partial");
        writeFile(pathOf(QStringLiteral("1.audio")), "other");
        runTask(_cache->ensureInitialized());

        runTask(_cache->purgeTrack(1));

        QVERIFY(filesOf(1).isEmpty());
        QCOMPARE(filesOf(12), (QStringList{"12.json", "12.mp3"}));
        QCOMPARE(order(), QList<qint64>{12});
    }

    // Downloads that end and playback hits interleave at every wait; none of their order updates
    // may be lost.
    void interleavedOrderUpdatesLoseNothing() {
        for (qint64 id = 1; id <= 5; ++id) {
            writeTrack(track(id, "https://cdn/a.mp3"));
        }
        runTask(_cache->ensureInitialized());
        // A QCoro task starts when it is called and runs to its first wait. Collecting the tasks
        // first therefore has all sixteen under way together; waiting for each in turn would never
        // interleave them.
        std::vector<QCoro::Task<void>> running;
        for (qint64 id = 11; id <= 18; ++id) {
            const QString path = QStringLiteral("/audio/%1.mp3").arg(id);
            // The delays of 0 to 30 ms make the downloads end in another order than they began: 11
            // waits 30 ms, 12 none, 13 waits 10 ms.
            serveAudio(path, audioBody(70000), static_cast<int>(10 * (id % 4)));
            running.push_back(_cache->prefetch(track(id, audioUrl(path)), kHttpApi));
            // Spreads the hits over the five tracks already there: id 11 hits track 2, id 14 hits
            // 5, id 15 hits 1.
            running.push_back(_cache->recordPlaybackHit(1 + id % 5));
        }
        for (auto &task : running) {
            runTask(std::move(task));
        }
        QList<qint64> ids = order();
        // The order itself depends on timing, so just the set is checked. Thirteen tracks are far
        // below the capacity, so an id that is missing was lost by an update and not evicted.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16, 17, 18}));
    }

    // A writer killed at random moments never leaves a half-written order file behind.
    void aCrashNeverLeavesAHalfWrittenOrder() {
        const QString ready = cacheFolder() + QStringLiteral("/../writer-ready");
        QList<qint64> all;
        for (qint64 id = 1; id <= kWriterTracks; ++id) {
            all << id;
        }
        for (int round = 0; round < 25; ++round) {
            // The marker of the round before would let this one go on at once and kill the child
            // before it has filled the cache.
            QFile::remove(ready);
            QProcess writer;
            // Passes on the environment of this process, with the XDG_DATA_HOME set by init(), so
            // the child writes to the folder that is checked here. The added variable makes main()
            // take the writer's role.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("ORVANTA_ORDER_WRITER"), QStringLiteral("1"));
            writer.setProcessEnvironment(environment);
            writer.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(writer.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
            // Waits 1 to 29 ms, so that over the 25 rounds the kill hits different points of a
            // write.
            QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(1, 30)));
            // On Unix this sends SIGKILL, which the child cannot catch: it gets no chance to
            // finish a write or tidy up. Waiting for its end then makes sure that nothing writes
            // while the order is read.
            writer.kill();
            QVERIFY(writer.waitForFinished());

            QList<qint64> ids = order();
            std::sort(ids.begin(), ids.end());
            // The hits only reorder the tracks, so whichever write was the last to finish, the
            // file must list all twenty. A file cut short would read as empty.
            QCOMPARE(ids, all);
        }
    }

    // ---- downloads ----

    void failedDownloadsLeaveNoFile_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QStringList>("logged");
        // The body is large enough for a complete track, so the status alone has to make the
        // download fail.
        QTest::newRow("403")
            << "/audio/1.mp3" << 403 << 70000 << qint64(0)
            << QStringList{"💾 ❌ HTTP 403 · 127.0.0.1 · headers={",
                           "💾 ❌ cache download failed · id=1 · ApiException [badResponse]: HTTP 403"};
        // 180 s at 1000 bytes each make a minimum of 180000. The other rows have a duration of 0,
        // which the test passes on as none.
        QTest::newRow("too small") << "/audio/1.mp3" << 200 << 1000 << qint64(180)
                                   << QStringList{"💾 ❌ cache too small · id=1 · len=1000 · min=180000"};
        QTest::newRow("an empty body") << "/audio/1.mp3" << 200 << 0 << qint64(0)
                                       << QStringList{"💾 ❌ cache too small · id=1 · len=0 · min=65536"};
        // Above the least size of a complete track, so only the length announced tells (the
        // transport may say so first: "Connection closed").
        QTest::newRow("cut short of its length") << "cut:/audio/1.mp3" << 200 << 70000 << qint64(0)
                                                 << QStringList{"💾 ❌ cache download failed · id=1 · "};
        QTest::newRow("nine redirects") << "/r/9" << 200 << 70000 << qint64(0)
                                        << QStringList{"💾 ❌ cache download failed · id=1 · ", "redirect"};
        // The address has neither scheme nor host. The message names it without its query, and the
        // test checks that the word "secret" appears nowhere in the log.
        QTest::newRow("a bare path") << "bare:/audio/1.mp3?sig=secret" << 200 << 70000 << qint64(0)
                                     << QStringList{"💾 ❌ cache download failed · id=1 · Invalid audio URL: "
                                                    "/audio/1.mp3"};
        QTest::newRow("nobody listens") << "refused:/audio/1.mp3" << 200 << 70000 << qint64(0)
                                        << QStringList{"💾 ❌ cache download failed · id=1 · ApiException "
                                                       "[connectionError]"};
    }

    void failedDownloadsLeaveNoFile() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, bodySize);
        QFETCH(qint64, duration);
        QFETCH(QStringList, logged);
        LoopbackHttpServer::Reply reply;
        reply.status = status;
        reply.body = audioBody(bodySize);
        reply.contentType = "audio/mpeg";
        // The text before the colon selects how the address is made and is cut off again by its
        // length: 5 characters for "bare:", 8 for "refused:", 4 for "cut:". A path without such a
        // prefix is used as it is.
        QString url = audioUrl(path);
        if (path.startsWith(QStringLiteral("bare:"))) {
            url = path.mid(5);
        } else if (path.startsWith(QStringLiteral("refused:"))) {
            url = QStringLiteral("http://127.0.0.1:9") + path.mid(8);
        } else if (path.startsWith(QStringLiteral("cut:"))) {
            url = audioUrl(path.mid(4));
            // Announces 100000 bytes but sends 70000. That is still over the minimum of 65536, so
            // the size check alone would accept the file.
            reply.announcedLength = bodySize + 30000;
        }
        _server->on("GET", QStringLiteral("/audio/1.mp3"), reply);
        serveRedirectChain(9, audioBody(70000));

        // A failed download still ends its task normally, so the failure shows only in the log and
        // in the empty folder.
        runTask(_cache->prefetch(track(1, url, duration ? std::optional(duration) : std::nullopt), kHttpApi));

        for (const QString &line : logged) {
            QVERIFY2(_log->contains(line), qPrintable(line));
        }
        QVERIFY(!_log->contains(QStringLiteral("secret")));
        QVERIFY(filesOf(1).isEmpty());
        QVERIFY(!order().contains(1));
        QCOMPARE(runTask(_cache->audioPathIfReady(1)), std::nullopt);
    }

    // Together with the row "nine redirects" above, this fixes the limit on both sides: eight are
    // followed, nine fail.
    void redirectsAreFollowedUpToEight() {
        const QByteArray body = audioBody(70000);
        serveRedirectChain(8, body);
        runTask(_cache->prefetch(track(1, audioUrl(QStringLiteral("/r/8"))), kHttpApi));
        QFile audio(pathOf(QStringLiteral("1.mp3")));
        QVERIFY(audio.open(QIODevice::ReadOnly));
        QCOMPARE(audio.readAll(), body);
    }

    void aStalePartFileIsRemovedBeforeTheDownload() {
        QDir().mkpath(cacheFolder());
        writeFile(pathOf(QStringLiteral("1.part")), "left over by an earlier run");
        // Starts as true, so the test also fails when the request never reaches the handler.
        bool staleAtRequest = true;
        const QByteArray body = audioBody(70000);
        _server->on("GET", QStringLiteral("/audio/1.mp3"), [&](const LoopbackHttpServer::Request &) {
            // Looks at the folder at the moment the request comes in. The old file has to be gone
            // by then, not merely overwritten later by the new download.
            staleAtRequest = QFile::exists(pathOf(QStringLiteral("1.part")));
            LoopbackHttpServer::Reply reply;
            reply.body = body;
            reply.contentType = "audio/mpeg";
            return reply;
        });

        runTask(_cache->prefetch(track(1, audioUrl(QStringLiteral("/audio/1.mp3"))), kHttpApi));

        QVERIFY(!staleAtRequest);
        QFile audio(pathOf(QStringLiteral("1.mp3")));
        QVERIFY(audio.open(QIODevice::ReadOnly));
        QCOMPARE(audio.readAll(), body);
    }

    void twoPrefetchesShareOneDownload() {
        // The delay of 200 ms keeps the first download open while the second prefetch begins;
        // without it the second might find the track already complete.
        serveAudio(QStringLiteral("/audio/1.mp3"), audioBody(70000), 200);
        const PlayerTrackPayload record = track(1, audioUrl(QStringLiteral("/audio/1.mp3")));
        QCoro::Task<void> first = _cache->prefetch(record, kHttpApi);
        QCoro::Task<void> second = _cache->prefetch(record, kHttpApi);
        // The track has to be ready as soon as the first task ends. The second has no request of
        // its own and still has to end, or runTask() would wait for it in vain.
        runTask(std::move(first));
        QVERIFY(runTask(_cache->audioPathIfReady(1)));
        runTask(std::move(second));
        QCOMPARE(_server->requestsTo(QStringLiteral("/audio/1.mp3")).size(), 1);

        // A complete track is not downloaded again.
        runTask(_cache->prefetch(record, kHttpApi));
        QCOMPARE(_server->requestsTo(QStringLiteral("/audio/1.mp3")).size(), 1);
    }

    void maximumSizes_data() {
        QTest::addColumn<qint64>("duration"); // -1: none
        QTest::addColumn<qint64>("maximum");
        // The cap is 576000 bytes for each second plus 8 MiB: 5 s give 2880000 + 8388608 =
        // 11268608. It never goes over 1 GiB, which also holds when the duration is unknown.
        QTest::newRow("5 s") << qint64(5) << qint64(5 * 576000 + 8 * 1024 * 1024);
        QTest::newRow("no duration: the ceiling") << qint64(-1) << qint64(1024) * 1024 * 1024;
        QTest::newRow("an absurd duration: the ceiling, no overflow")
            << std::numeric_limits<qint64>::max() << qint64(1024) * 1024 * 1024;
    }

    void maximumSizes() {
        QFETCH(qint64, duration);
        QFETCH(qint64, maximum);
        const auto seconds = duration < 0 ? std::nullopt : std::optional(duration);
        QCOMPARE(TrackDiskCache::maxAudioBytes(track(1, "https://cdn/a.mp3", seconds)), maximum);
    }

    // A host that sends more than a track of its length can take: the download ends at the track's
    // cap, or at once when the length announced is over it or over the free disk space, and
    // leaves nothing behind.
    void anOversizedDownloadEndsAtItsCap_data() {
        QTest::addColumn<QString>("announced");
        QTest::addColumn<QString>("logged");
        QTest::newRow("endless, no length announced") << "none"
                                                      << "passed the 11268608 bytes";
        QTest::newRow("a length over the cap") << "over the cap"
                                               << "announced 11268609 bytes";
        // A length over the free space is usually over the cap as well. The message about the disk
        // is expected all the same.
        QTest::newRow("a length over the free disk space") << "over the free space"
                                                           << "no room on the disk";
    }

    void anOversizedDownloadEndsAtItsCap() {
        QFETCH(QString, announced);
        QFETCH(QString, logged);
        // Creates the folder, which has to exist before QStorageInfo can tell the free space of
        // its disk.
        runTask(_cache->ensureInitialized());
        // The address is filled in later: the server needs the announced length first, and that
        // length follows from the cap of this record.
        const PlayerTrackPayload record = track(1, QString(), 5);
        const qint64 cap = TrackDiskCache::maxAudioBytes(record);
        qint64 length = -1;
        if (announced == QStringLiteral("over the cap")) {
            length = cap + 1;
        } else if (announced == QStringLiteral("over the free space")) {
            length = QStorageInfo(cacheFolder()).bytesAvailable() + 1;
        }
        EndlessAudioServer host(length);
        PlayerTrackPayload endless = record;
        endless.url = host.url(QStringLiteral("/audio/1.mp3"));
        qint64 mostOnDisk = 0;
        QTimer sampler;
        // Looks at the partial file every 5 ms while the download runs in the same event loop. The
        // file is gone once the download has failed, so its largest size has to be caught on the
        // way; a missing file counts as 0.
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            mostOnDisk = std::max(mostOnDisk, QFileInfo(pathOf(QStringLiteral("1.part"))).size());
        });
        sampler.start(5);

        runTask(_cache->prefetch(endless, kHttpApi), 15s);
        sampler.stop();
        qInfo("the host sent %lld bytes; at most %lld were on the disk; the cap is %lld", host.sent(),
              mostOnDisk, cap);

        QVERIFY2(
            mostOnDisk <= cap,
            qPrintable(QStringLiteral("%1 bytes on the disk, over the cap of %2").arg(mostOnDisk).arg(cap)));
        QVERIFY2(_log->contains(QStringLiteral("💾 ❌ cache download failed · id=1 · ")) &&
                     _log->contains(logged),
                 qPrintable(logged));
        QVERIFY(filesOf(1).isEmpty());
        QVERIFY(!order().contains(1));
        QCOMPARE(runTask(_cache->audioPathIfReady(1)), std::nullopt);
    }

    // A server that takes longer than the download may wait ends the download; nothing is kept.
    void aDownloadWithoutAnAnswerInTimeEnds() {
        // Replaces the cache from init() before its first use with one that waits 300 ms for data.
        // The server answers after 5 s and runTask() gives up after 4 s, so the test passes only
        // if the cache's own limit ends the download.
        _cache = std::make_unique<TrackDiskCache>(DownloadTimeouts{45s, 300ms, 1500s});
        serveAudio(QStringLiteral("/audio/1.mp3"), audioBody(70000), 5000);
        // Ends well before the server would answer.
        runTask(_cache->prefetch(track(1, audioUrl(QStringLiteral("/audio/1.mp3"))), kHttpApi), 4s);
        QVERIFY(_log->contains(QStringLiteral(
            "❌ cache download failed · id=1 · ApiException [receiveTimeout]: The download timed out.")));
        QVERIFY(filesOf(1).isEmpty());
        QCOMPARE(runTask(_cache->audioPathIfReady(1)), std::nullopt);
    }
};

int main(int argc, char **argv) {
    // Has to be asked before anything else: the child process is this same program, and without
    // the branch it would run the whole test suite again, crash test included. The writer also
    // creates its own application object, and there may be just one.
    if (qEnvironmentVariableIsSet("ORVANTA_ORDER_WRITER")) {
        return runOrderWriter(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestTrackDiskCache test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_track_disk_cache.moc"
