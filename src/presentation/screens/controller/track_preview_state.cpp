/*
 * Plays one track for a preview sheet. start() launches a lookup of the playback record, whose
 * checked URL goes to a player owned by this object, and the player's signals come back as
 * changed(), on which bound views read the getters again. Transport calls are started detached, so
 * their effect shows only through those signals. The shared end state is _closed: close() sets it
 * once and gives the player away, so code that needs the player tests it first. The loading
 * coroutine also holds a QPointer, because it can resume after the object is gone.
 */
#include "track_preview_state.h"

#include "components/track_meta_line.h"
#include "core/api_error_formatter.h"
#include "core/detached_task.h"
#include "data/track_disk_cache_io.h"
#include "domain/repositories/player_repository.h"
#include "playback/audio_player.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

QString orDash(const QString &text) {
    return text.isEmpty() ? qtTrId("nowPlayingDash") : text;
}

// Blank text counts as absent, so a value of spaces falls through to the next choice in a
// value_or() chain.
std::optional<QString> nonBlank(const std::optional<QString> &text) {
    return text && !text->trimmed().isEmpty() ? std::optional(text->trimmed()) : std::nullopt;
}

// The player lives until its stop and disposal are done; a load still running on it ends with them.
QCoro::Task<void> stopAndRelease(std::unique_ptr<AudioPlayer> player) {
    // The parameter is taken by value, so the coroutine frame owns the player and neither wait
    // depends on the sheet.
    co_await player->stop();
    co_await player->dispose();
}

} // namespace

QString previewDurationText(std::chrono::milliseconds duration) {
    // Fractions of a second are dropped and negative lengths count as zero: 65,900 ms gives 65,
    // shown as 01:05.
    const qint64 total =
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 hours = total / 3600;
    // For 3725 s, total / 60 is 62 and the one full hour takes 60 of them, which leaves 2 minutes.
    const qint64 minutes = total / 60 - hours * 60;
    const qint64 seconds = total % 60;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours == 0 ? minutesAndSeconds : QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds);
}

TrackPreviewState::TrackPreviewState(PlayerRepository *repository, std::unique_ptr<AudioPlayer> player,
                                     PlaylistTrackSummary track, std::optional<QString> playlistCoverUrl,
                                     TrackPreviewActions actions, QObject *parent)
    : QObject(parent)
    , _repository(repository)
    , _player(std::move(player))
    , _track(std::move(track))
    , _playlistCoverUrl(nonBlank(playlistCoverUrl))
    , _actions(std::move(actions)) {
    connect(_player.get(), &AudioPlayer::playerStateChanged, this, &TrackPreviewState::changed);
    connect(_player.get(), &AudioPlayer::positionChanged, this, [this](std::chrono::milliseconds position) {
        _position = position;
        emit changed();
    });
    connect(_player.get(), &AudioPlayer::durationChanged, this,
            [this](std::optional<std::chrono::milliseconds> duration) {
                // An unknown length is stored as 0, which makes seekable() false.
                _duration = duration.value_or(std::chrono::milliseconds(0));
                emit changed();
            });
}

TrackPreviewState::~TrackPreviewState() {
    // Covers a sheet destroyed without being closed; after an earlier close() this returns at
    // once.
    close();
}

void TrackPreviewState::start() {
    startDetached(_load(), lcOrvanta(), QStringLiteral("track preview"));
}

QCoro::Task<void> TrackPreviewState::_load() {
    QPointer guard(this);
    try {
        const NextTrackResponse record = co_await _repository->trackPlayback(_track.id);
        // The guard comes first, as _closed is a member of an object that may be gone. After
        // close() the player has been moved out, so going on would use a null pointer.
        if (!guard || _closed) {
            co_return;
        }
        _coverUrl = nonBlank(record.track.coverUrl).value_or(_playlistCoverUrl.value_or(QString()));
        // The details count as loaded once the record is here; playOrPause() is accepted from now
        // on, while the audio source is still being set.
        _loading = false;
        emit changed();
        // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
        AudioSource source{MediaUrlPolicy::forApi(_repository->broadcastHttp()).checked(record.track.url),
                           QStringLiteral("preview-%1").arg(_track.id)};
        // The object can disappear during this wait too, so no member is touched after it and the
        // handlers below test the guard again.
        co_await _player->setAudioSource(std::move(source));
    } catch (const ApiException &error) {
        if (guard && !_closed) {
            _loading = false;
            _error = humanizeApiError(error);
            emit changed();
        }
    } catch (const std::exception &error) {
        if (guard && !_closed) {
            _loading = false;
            _error = QString::fromUtf8(error.what());
            emit changed();
        }
    }
}

void TrackPreviewState::close() {
    if (_closed) {
        return;
    }
    // Set before the signal at the end, so a listener that calls close() again returns at the
    // check above.
    _closed = true;
    // Stopped and released now: the controller never plays on by itself.
    std::unique_ptr<AudioPlayer> player = std::move(_player);
    // Cut off before stopping, so the signals the player sends on its way out no longer reach this
    // object.
    player->disconnect(this);
    startDetached(stopAndRelease(std::move(player)), lcOrvanta(), QStringLiteral("closing the preview"));
    emit changed();
}

void TrackPreviewState::playOrPause() {
    // A failed load blocks playing for good: _error is not cleared anywhere, so another try needs
    // a new instance.
    if (_closed || _loading || !_error.isEmpty()) {
        return;
    }
    if (playing()) {
        startDetached(_player->pause(), lcOrvanta(), QStringLiteral("preview pause"));
    } else {
        startDetached(_player->play(), lcOrvanta(), QStringLiteral("preview play"));
    }
}

void TrackPreviewState::seekTo(double share) {
    if (_closed || !seekable()) {
        return;
    }
    // A share of 0.25 of 200,000 ms seeks to 50,000 ms; a share of 1.3 is held at the end.
    const auto target =
        std::chrono::milliseconds(std::llround(std::clamp(share, 0.0, 1.0) * _duration.count()));
    startDetached(_player->seek(target), lcOrvanta(), QStringLiteral("preview seek"));
}

void TrackPreviewState::remove() {
    if (canRemove()) {
        _actions.remove();
    }
}

void TrackPreviewState::add() {
    // False whenever a remove action exists, even if an add action was given too.
    if (canAdd()) {
        // The action outlives this sheet, which may be gone once the request has been made.
        const std::function<void()> action = _actions.add;
        emit closeRequested();
        action();
    }
}

void TrackPreviewState::playOnce() {
    // Calling an empty std::function throws, hence the test.
    if (_actions.playOnce) {
        _actions.playOnce();
    }
}

QString TrackPreviewState::author() const {
    return trimmedText(_track.author);
}

QString TrackPreviewState::genre() const {
    return orDash(labelOrValue(_track.genreLabel, _track.genre));
}

QString TrackPreviewState::mood() const {
    return orDash(labelOrValue(_track.moodLabel, _track.mood));
}

QString TrackPreviewState::durationLabel() const {
    return _track.durationSeconds && *_track.durationSeconds > 0
               ? previewDurationText(std::chrono::seconds(*_track.durationSeconds))
               : qtTrId("nowPlayingDash");
}

bool TrackPreviewState::playing() const {
    // The player is null once close() has run, and the sheet then reads as not playing.
    return _player && _player->playing();
}

double TrackPreviewState::progress() const {
    // The divisor is at least 1, so an unknown length of 0 does not divide by zero. 30,000 of
    // 120,000 ms gives 0.25.
    return std::clamp(static_cast<double>(_position.count()) / std::max<qint64>(_duration.count(), 1), 0.0,
                      1.0);
}

QString TrackPreviewState::timeText() const {
    return previewDurationText(_position) + QStringLiteral(" / ") + previewDurationText(_duration);
}
