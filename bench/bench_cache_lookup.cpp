// randomCompletePayload and recordPlaybackHit with 100 complete tracks in the cache. Floor: the
// least file work each needs, written plainly in the same run (read and decode the order file,
// read and decode one meta file, look at one audio file; for a hit also replace the order file
// atomically).

#include "data/track_disk_cache_io.h"
#include "support/playback/audio_fixtures.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cstdio>
#include <functional>

using test_support::runTask;

namespace {

// Fills the cache folder with small audio and meta files, registers each id through
// recordPlaybackHit, then times the two cache calls against lambdas that work on the same folder
// directly. Both floors read the order file, and plainHit also rewrites it, keeping the same ids
// in a new order. Each pair runs twice, floor first, and the printed figures are the means. No
// target is checked, so the exit status does not depend on the ratios.
constexpr int kTracks = 100;

// An unreadable or malformed file gives a null document, whose object() is empty, so callers see
// empty values and no error.
QJsonDocument readJson(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll());
}

// Microseconds per call, over `calls` calls.
double timePerCall(int calls, const std::function<void(int)> &call) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i) {
        call(i);
    }
    // Nanoseconds to microseconds, then per call: 60 ms over 3000 calls is 60,000,000 / 1e3 / 3000
    // = 20 µs.
    return clock.nsecsElapsed() / 1e3 / calls;
}

void report(const char *what, double measured, double floor) {
    std::printf("%s: measured %.1f µs · floor %.1f µs (plain file work) · ratio %.2f\n", what, measured,
                floor, measured / floor);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));

    TrackDiskCache cache;
    runTask(cache.ensureInitialized());
    const QString folder = cache.directory();
    QSet<qint64> allowed;
    for (qint64 id = 1; id <= kTracks; ++id) {
        const PlayerTrackPayload record = audio_fixtures::track(id, QStringLiteral("https://cdn/a.mp3"), 10);
        audio_fixtures::writeFile(folder + QStringLiteral("/%1.mp3").arg(id), QByteArray(32768, 'a'));
        OrderedJsonObject meta;
        // The suffix has to agree with the name of the audio file written just above.
        meta.insert(QStringLiteral("file_suffix"), QStringLiteral(".mp3"))
            .insert(QStringLiteral("track"), record.toJson());
        audio_fixtures::writeFile(folder + QStringLiteral("/%1.json").arg(id), meta.toJson());
        // Called after both files are in place, so the id is registered only once its track is
        // complete on disk. The last id registered is 100.
        runTask(cache.recordPlaybackHit(id));
        allowed.insert(id);
    }
    // bounded() excludes its upper limit, so 0 to 99 becomes 1 to 100, exactly the ids written
    // above.
    auto randomId = [] { return 1 + static_cast<qint64>(QRandomGenerator::global()->bounded(kTracks)); };
    const QString orderFile = folder + QStringLiteral("/lru_order.json");

    // Draws from the order list itself, so it picks only registered ids. The decoded track and the
    // size are dropped, since only the work of getting them counts. Unlike the cache call, it
    // applies no allowed set.
    auto plainPick = [&](int) {
        const QJsonArray ids = readJson(orderFile).object().value("ids").toArray();
        const qint64 id = ids.at(QRandomGenerator::global()->bounded(ids.size())).toInteger();
        const QJsonObject meta = readJson(folder + QStringLiteral("/%1.json").arg(id)).object();
        PlayerTrackPayload::fromJson(meta.value("track").toObject());
        QFileInfo(folder + QStringLiteral("/%1.mp3").arg(id)).size();
    };
    auto plainHit = [&](int) {
        const qint64 id = randomId();
        QJsonArray ids = readJson(orderFile).object().value("ids").toArray();
        readJson(folder + QStringLiteral("/%1.json").arg(id));
        QFileInfo::exists(folder + QStringLiteral("/%1.mp3").arg(id));
        // Taking the id out before prepending it keeps the list free of duplicates and its length
        // constant: a hit on 2 turns [3, 1, 2] into [2, 3, 1]. The loop ends right after the
        // removal, so the shifted indexes do not matter.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (ids.at(i).toInteger() == id) {
                ids.removeAt(i);
                break;
            }
        }
        ids.prepend(id);
        // QSaveFile writes to a temporary file and replaces the target only on commit(), so
        // without that call the old order would stay.
        QSaveFile file(orderFile);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject{{"ids", ids}}).toJson(QJsonDocument::Compact));
        file.commit();
    };

    constexpr int kPicks = 3000;
    constexpr int kHits = 300;
    // Warm both paths, then alternate them so that both see the same machine.
    timePerCall(100, plainPick);
    runTask(cache.randomCompletePayload(allowed, {randomId()}));
    double pickFloor = 0, pickOurs = 0, hitFloor = 0, hitOurs = 0;
    for (int round = 0; round < 2; ++round) {
        pickFloor += timePerCall(kPicks, plainPick);
        pickOurs +=
            timePerCall(kPicks, [&](int) { runTask(cache.randomCompletePayload(allowed, {randomId()})); });
        hitFloor += timePerCall(kHits, plainHit);
        hitOurs += timePerCall(kHits, [&](int) { runTask(cache.recordPlaybackHit(randomId())); });
    }
    // The totals hold two rounds, hence the halving.
    report("randomCompletePayload, 100 cached tracks", pickOurs / 2, pickFloor / 2);
    report("recordPlaybackHit, 100 cached tracks", hitOurs / 2, hitFloor / 2);
    return 0;
}
