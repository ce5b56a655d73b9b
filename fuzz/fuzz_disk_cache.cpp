// The disk cache's own files as a crash, a full disk or a hand edit may leave them: the input is
// the meta file of track 5, a NUL byte, and the order file. A meta file that ends in a blank is
// padded with blanks past the size the cache reads. Beside them lie 5.mp3 and a complete track 9.
// The cache starts on that folder and is asked what the player asks it.

#include "data/track_disk_cache_io.h"
#include "fuzz_support.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using test_support::runTask;

namespace {

QString gFolder;

void writeFile(const QString &name, const QByteArray &bytes) {
    QFile file(gFolder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fuzz_support::fail("the fixture is written", name);
    }
}

// A sparse file of the size of a short complete download.
void writeAudio(const QString &name) {
    QFile file(gFolder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(70000)) {
        fuzz_support::fail("the fixture is written", name);
    }
}

void resetFolder(const QByteArray &meta, const QByteArray &order) {
    QDir folder(gFolder);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden)) {
        folder.remove(name);
    }
    writeFile(QStringLiteral("5.json"), meta);
    writeAudio(QStringLiteral("5.mp3"));
    writeFile(QStringLiteral("9.json"),
              R"({"file_suffix":".mp3","track":{"id":9,"title":"Nine","url":"https://cdn.test/9.mp3"}})");
    writeAudio(QStringLiteral("9.mp3"));
    writeFile(QStringLiteral("lru_order.json"), order);
}

QList<qint64> orderOnDisk() {
    QFile file(gFolder + QStringLiteral("/lru_order.json"));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly), QStringLiteral("the order file is there"));
    const QByteArray text = file.readAll();
    const QJsonValue ids = QJsonDocument::fromJson(text).object().value(QStringLiteral("ids"));
    FUZZ_CHECK(ids.isArray(), QString::fromUtf8(text));
    QList<qint64> order;
    for (const QJsonValue &id : ids.toArray()) {
        order << id.toInteger();
    }
    return order;
}

bool insideFolder(const QString &path) {
    return QFileInfo(path).canonicalPath() == QFileInfo(gFolder).canonicalFilePath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    auto [meta, order] = fuzz_support::splitAtNul(fuzz_support::bytes(data, size));
    // Trailing blanks leave the JSON as it is: only its size tells it from a file the cache reads.
    const bool oversized = meta.endsWith(' ');
    if (oversized) {
        meta.append(QByteArray(TrackDiskCache::kMaxJsonFileBytes + 1 -
                                   std::min(meta.size(), TrackDiskCache::kMaxJsonFileBytes),
                               ' '));
    }
    resetFolder(meta, order);
    TrackDiskCache cache;
    runTask(cache.ensureInitialized());

    // The order lists complete tracks only, each once; 9 is complete whatever the input says.
    const QList<qint64> listed = orderOnDisk();
    FUZZ_CHECK(QSet<qint64>(listed.begin(), listed.end()).size() == listed.size(), QString::fromUtf8(order));
    FUZZ_CHECK(listed.contains(9), QString::fromUtf8(order));
    for (const qint64 id : listed) {
        FUZZ_CHECK(id == 5 || id == 9, QString::number(id));
    }

    const std::optional<QString> audio = runTask(cache.audioPathIfReady(5));
    if (audio) {
        FUZZ_CHECK(insideFolder(*audio) && QFileInfo(*audio).size() >= 32768 && !oversized, *audio);
    }
    const std::optional<PlayerTrackPayload> record = runTask(cache.readPayloadIfReady(5));
    if (record) {
        // What the cache hands out as track 5 is track 5, from a meta file of a size it reads.
        FUZZ_CHECK(record->id == 5 && !oversized, QString::fromUtf8(meta.left(1000)));
    }
    const std::optional<PlayerTrackPayload> any = runTask(cache.randomCompletePayload(std::nullopt, {9}));
    if (any) {
        FUZZ_CHECK(any->id == 5 && !oversized, QString::fromUtf8(meta.left(1000)));
    }
    const QList<qint64> missing = runTask(cache.missingTracks({5, 9}));
    FUZZ_CHECK(!missing.contains(9), QString::fromUtf8(meta.left(1000)));

    runTask(cache.recordPlaybackHit(9));
    FUZZ_CHECK(orderOnDisk().first() == 9, QString::fromUtf8(order));
    runTask(cache.purgeTrack(5));
    FUZZ_CHECK(!runTask(cache.readPayloadIfReady(5)) && orderOnDisk() == QList<qint64>{9},
               QString::fromUtf8(meta.left(1000)));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    TrackDiskCache cache;
    runTask(cache.ensureInitialized());
    gFolder = cache.directory();
    return 0;
}
