/*
 * Turns the playback coordinator's signals into what the player bar shows, and the bar's buttons
 * and slider into coordinator calls. attach() caches position, length and playing flag as they
 * arrive; the texts and the slider value are worked out from that cache on each read. A drag
 * value, while set, takes precedence over the reported position until endSeek() clears it and
 * seeks. Actions run as detached coroutines that check the coordinator before using it, since it
 * can go before the bar does.
 */
#include "player_bar_state.h"

#include "components/track_meta_line.h"
#include "core/api_error_formatter.h"
#include "core/app_debug.h"
#include "core/detached_task.h"
#include "core/task_timeout.h"
#include "player_view_values.h"
#include "playback/playback_coordinator.h"

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

PlayerBarState::PlayerBarState(QObject *parent)
    : QObject(parent) {}

void PlayerBarState::attach(PlaybackCoordinator *coordinator) {
    _coordinator = coordinator;
    connect(coordinator, &PlaybackCoordinator::positionChanged, this,
            [this](std::chrono::milliseconds position) {
                // The row shows whole seconds and the slider follows them: a seek or a track start
                // reports a position within a second, which would draw the window again for the
                // same text.
                const bool secondChanged = position / 1s != _position / 1s;
                // Stored even when no signal follows, so the next comparison starts from the
                // latest value: 4200 to 4900 ms is silent, 4900 to 5000 ms is announced.
                _position = position;
                if (secondChanged) {
                    emit seekRowChanged();
                }
            });
    connect(coordinator, &PlaybackCoordinator::durationChanged, this,
            [this](std::optional<std::chrono::milliseconds> duration) {
                _duration = duration;
                emit seekRowChanged();
            });
    connect(coordinator, &PlaybackCoordinator::playingChanged, this, [this](bool playing) {
        _playing = playing;
        emit playingChanged();
    });
}

void PlayerBarState::refresh() {
    emit seekRowChanged();
}

std::chrono::milliseconds PlayerBarState::total() const {
    // The reported length wins over the track's hint; anything below 1 ms counts as unknown.
    if (_duration && *_duration >= 1ms) {
        return *_duration;
    }
    const std::optional<std::chrono::milliseconds> hint =
        _coordinator ? _coordinator->durationHint() : std::nullopt;
    return hint.value_or(0ms);
}

bool PlayerBarState::totalKnown() const {
    return total() >= 1ms;
}

std::chrono::milliseconds PlayerBarState::position() const {
    // std::clamp needs an upper bound not below the lower one, which a known total guarantees. A
    // position of 125 s in a 120 s track shows as 120 s.
    return totalKnown() ? std::clamp(_position, 0ms, total()) : _position;
}

std::chrono::milliseconds PlayerBarState::shownPosition() const {
    // A drag to 0.5 of a 200,000 ms track shows 100,000 ms before any seek has happened.
    if (_seekDrag && totalKnown()) {
        return std::chrono::milliseconds(std::llround(*_seekDrag * double(total().count())));
    }
    return position();
}

QString PlayerBarState::positionText() const {
    return formatDuration(shownPosition());
}

QString PlayerBarState::totalText() const {
    return totalKnown() ? formatDuration(total()) : QStringLiteral("—");
}

double PlayerBarState::sliderValue() const {
    // The drag decides even while the length is unknown, so the handle does not jump back to 0
    // under the pointer.
    if (_seekDrag) {
        return std::clamp(*_seekDrag, 0.0, 1.0);
    }
    if (!totalKnown()) {
        return 0;
    }
    return std::clamp(double(position().count()) / double(total().count()), 0.0, 1.0);
}

void PlayerBarState::changeSeek(double value) {
    _seekDrag = value;
    emit seekRowChanged();
}

void PlayerBarState::endSeek(double value) {
    // The last changeSeek() value wins; the argument counts only when no such call came before. It
    // has to be read before the reset below.
    const double share = _seekDrag.value_or(value);
    _seekDrag.reset();
    emit seekRowChanged();
    // With a share of 0.25 and a length of 180,000 ms the target is 45,000 ms.
    const auto target = std::chrono::milliseconds(std::llround(share * double(total().count())));
    startDetached(_seekTo(target), lcOrvanta(), QStringLiteral("seek"));
}

QCoro::Task<void> PlayerBarState::_seekTo(std::chrono::milliseconds position) {
    if (_coordinator) {
        co_await _coordinator->seek(position);
    }
}

void PlayerBarState::playOrPause() {
    // The flag is passed as it was at the press, so a later change of _playing cannot turn a pause
    // into a play.
    startDetached(_playOrPause(_playing), lcOrvanta(), QStringLiteral("play or pause"));
}

QCoro::Task<void> PlayerBarState::_playOrPause(bool pause) {
    QPointer guard(this);
    if (!_coordinator) {
        co_return;
    }
    if (pause) {
        co_await _coordinator->pause();
    } else {
        co_await _coordinator->userPressedPlayOrResume();
    }
    if (guard) {
        // Sent even if the flag did not change, so the view reads it again after a press that had
        // no effect.
        emit guard->playingChanged();
    }
}

void PlayerBarState::skipPrevious() {
    startDetached(_safeSkip(false), lcOrvanta(), QStringLiteral("skip"));
}

void PlayerBarState::skipNext() {
    startDetached(_safeSkip(true), lcOrvanta(), QStringLiteral("skip"));
}

QCoro::Task<void> PlayerBarState::_safeSkip(bool next) {
    QPointer guard(this);
    if (!_coordinator) {
        co_return;
    }
    try {
        if (next) {
            co_await _coordinator->skipToNext();
        } else {
            co_await _coordinator->skipToPrevious();
        }
    } catch (const ApiException &error) {
        // A 401 means the sign-in is not accepted any more; it ends here without a log line or a
        // snack message.
        if (!guard || error.statusCode() == 401) {
            co_return;
        }
        AppDebug::logApi(failedActionLogLine(QStringLiteral("skip"), error));
        emit message(humanizeApiError(error));
    } catch (const TimeoutError &) {
        // A timeout carries no server answer to format, so it has a text of its own.
        if (guard) {
            emit message(qtTrId("playerTrackLoadTimeout"));
        }
    }
}
