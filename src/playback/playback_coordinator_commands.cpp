// Remote commands sent by the staff's controller through the server.

#include "playback_coordinator.h"

#include "core/app_debug.h"
#include "domain/entities/json_fields.h"
#include "domain/entities/payload_format_error.h"
#include "domain/entities/remote_command.h"
#include "domain/repositories/player_repository.h"

namespace {

bool isAbsent(const QJsonValue &value) {
    return value.isNull() || value.isUndefined();
}

// A number truncated to an integer, none for null or a missing key; any other value fails.
std::optional<qint64> optionalNumber(const QJsonObject &payload, const QString &key) {
    const QJsonValue value = payload.value(key);
    if (value.isDouble()) {
        return json_fields::numberAsInt(value);
    }
    if (isAbsent(value)) {
        return std::nullopt;
    }
    throw PayloadFormatError(QStringLiteral("`%1` must be a number or null").arg(key));
}

} // namespace

QCoro::Task<QList<qint64>> PlaybackCoordinator::applyRemoteCommands(QJsonArray commands) {
    QPointer guard(this);
    QList<qint64> applied;
    for (const QJsonValue &element : std::as_const(commands)) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject command = element.toObject();
        // An id that is not a number cannot be acknowledged; a type that is not a text is none.
        const std::optional<qint64> id = remoteCommandId(command);
        const QJsonValue typeValue = command.value(QStringLiteral("type"));
        if (!typeValue.isString()) {
            continue;
        }
        const QString type = typeValue.toString();
        const QJsonValue payloadValue = command.value(QStringLiteral("payload"));
        const QJsonObject payload = payloadValue.isObject() ? payloadValue.toObject() : QJsonObject();

        std::optional<QString> failure;
        try {
            co_await _applyRemoteCommand(type, payload);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!guard) {
            co_return applied;
        }
        if (failure) {
            // Not acknowledged: the server offers it again with the next drain.
            AppDebug::log(QStringLiteral("Orvanta: remote command \"%1\" failed: %2").arg(type, *failure));
            continue;
        }
        if (id) {
            applied.append(*id);
        }
    }
    co_return applied;
}

QCoro::Task<void> PlaybackCoordinator::_applyRemoteCommand(QString type, QJsonObject payload) {
    if (type == QStringLiteral("set_playlist")) {
        const std::optional<qint64> playlistId = optionalNumber(payload, QStringLiteral("playlist_id"));
        BusySection busy(this);
        co_await changePlaylist(playlistId);
    } else if (type == QStringLiteral("set_volume")) {
        const QJsonValue volume = payload.value(QStringLiteral("volume"));
        if (volume.isDouble()) {
            co_await setAppVolume(volume.toDouble());
        }
    } else if (type == QStringLiteral("pause")) {
        co_await pause();
    } else if (type == QStringLiteral("resume")) {
        co_await userPressedPlayOrResume();
    } else if (type == QStringLiteral("stop")) {
        co_await stop();
    } else if (type == QStringLiteral("skip_next")) {
        co_await skipToNext();
    } else if (type == QStringLiteral("skip_previous")) {
        co_await skipToPrevious();
    } else if (type == QStringLiteral("play_track")) {
        const QJsonValue trackId = payload.value(QStringLiteral("track_id"));
        if (trackId.isDouble()) {
            co_await _playRemoteTrack(
                json_fields::numberAsInt(trackId),
                optionalNumber(payload, QStringLiteral("resume_playlist_id")).value_or(0));
        }
    }
}

// Plays one chosen track at once, even when paused; when it ends by itself the track-end handling
// returns to `resumePlaylistId` (0: autoplay). The loaded track itself plays again from its start.
QCoro::Task<void> PlaybackCoordinator::_playRemoteTrack(qint64 trackId, qint64 resumePlaylistId) {
    QPointer guard(this);
    _resumeTarget = resumePlaylistId;
    _planNext(); // what follows this track is the return to the playlist
    if (_currentTrack && _currentTrack->id == trackId) {
        co_await _audioPlayer->seek(std::chrono::milliseconds(0));
        if (guard) {
            co_await userPressedPlayOrResume();
        }
        co_return;
    }
    BusySection busy(this);
    const quint64 wish = _wishCount;
    const NextTrackResponse response = co_await _repository->trackPlayback(trackId);
    if (!guard || wish != _wishCount) {
        co_return; // a stop or another track was asked for meanwhile
    }
    co_await _switchToTrack(response.track, true, true);
}
