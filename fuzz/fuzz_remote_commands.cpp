// A batch of remote commands, as the player takes it from the server's queue or the realtime
// channel, applied by the playback engine to a scripted audio player and repository. The batch
// ends, every id it acknowledges is the number id of one of its commands (in their order), and it
// leaves the engine idle with a volume in range.

#include "data/http_client.h"
#include "domain/entities/remote_command.h"
#include "fuzz_support.h"
#include "playback/playback_coordinator.h"
#include "support/playback/audio_fixtures.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <memory>

using namespace std::chrono_literals;
using test_support::runTask;

namespace {

// Addresses that refuse at once.
PlayerTrackPayload remoteTrack(qint64 id) {
    return audio_fixtures::track(id, QStringLiteral("https://127.0.0.1:9/audio/%1.mp3").arg(id));
}

// The ids a batch may acknowledge, in order: those of objects with a text type.
QList<qint64> acknowledgeable(const QJsonArray &commands) {
    QList<qint64> ids;
    for (const QJsonValue &element : commands) {
        const QJsonObject command = element.toObject();
        if (element.isObject() && command.value(QStringLiteral("type")).isString()) {
            if (const std::optional<qint64> id = remoteCommandId(command)) {
                ids << *id;
            }
        }
    }
    return ids;
}

bool isSubsequence(const QList<qint64> &part, const QList<qint64> &whole) {
    qsizetype at = 0;
    for (const qint64 id : part) {
        while (at < whole.size() && whole[at] != id) {
            ++at;
        }
        if (at == whole.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

QString idsText(const QList<qint64> &ids) {
    QStringList texts;
    for (const qint64 id : ids) {
        texts << QString::number(id);
    }
    return texts.join(QLatin1Char(','));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonValue body = decodeResponseBody(fuzz_support::bytes(data, size));
    if (!body.isArray()) {
        return 0;
    }
    const QJsonArray commands = body.toArray();

    FakeAudioPlayer player;
    FakePlayerRepository repository;
    repository.nextTracks = {remoteTrack(1), remoteTrack(2), remoteTrack(3)};
    repository.tracksById = {{1, remoteTrack(1)}, {7, remoteTrack(7)}, {77, remoteTrack(77)}};
    PlaybackCoordinator coordinator(
        &repository, &player, [] {}, [] {});
    runTask(coordinator.bootstrap());
    runTask(coordinator.prepareQueue());

    QList<qint64> applied;
    try {
        applied = runTask(coordinator.applyRemoteCommands(commands), 20s);
    } catch (const std::exception &error) {
        fuzz_support::fail("the batch ends", QString::fromUtf8(error.what()));
    }
    const QList<qint64> expected = acknowledgeable(commands);
    FUZZ_CHECK(isSubsequence(applied, expected),
               idsText(applied) + QStringLiteral(" / ") + idsText(expected));
    FUZZ_CHECK(coordinator.busyDepth() == 0, QString::number(coordinator.busyDepth()));
    const double volume = coordinator.outputVolume();
    FUZZ_CHECK(volume >= 0.0 && volume <= 1.0, QString::number(volume));
    FUZZ_CHECK(player.volume() >= 0.0 && player.volume() <= 1.0, QString::number(player.volume()));
    FUZZ_CHECK(coordinator.history().size() <= PlaybackCoordinator::kHistoryLimit,
               QString::number(coordinator.history().size()));
    runTask(coordinator.dispose());
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
