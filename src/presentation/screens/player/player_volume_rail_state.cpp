/*
 * Turns pointer positions and steps on a vertical rail into a volume from 0 to 1 and passes it to
 * the coordinator. A press or move stores a dragged value, which hides the coordinator's output
 * volume until the release clears it. With neither, the rail reads 0.
 */
#include "player_volume_rail_state.h"

#include "core/detached_task.h"
#include "playback/playback_coordinator.h"

#include <algorithm>
#include <cmath>

PlayerVolumeRailState::PlayerVolumeRailState(QObject *parent)
    : QObject(parent) {}

void PlayerVolumeRailState::attach(PlaybackCoordinator *coordinator) {
    _coordinator = coordinator;
    emit volumeChanged();
}

void PlayerVolumeRailState::setRailHeight(double height) {
    if (height == _railHeight) {
        return;
    }
    _railHeight = height;
    emit geometryChanged();
}

double PlayerVolumeRailState::trackH() const {
    // Never below 1 px, because _applyLocalY divides by it.
    return _railHeight > 0 ? std::max(1.0, _railHeight - 16) : 1.0;
}

double PlayerVolumeRailState::trackPadY() const {
    return (_railHeight - trackH()) / 2;
}

double PlayerVolumeRailState::volume() const {
    const double shown = _dragVolume.value_or(_coordinator ? _coordinator->outputVolume() : 0.0);
    return std::clamp(shown, 0.0, 1.0);
}

QString PlayerVolumeRailState::volumeText() const {
    return QStringLiteral("%1%").arg(std::lround(volume() * 100));
}

void PlayerVolumeRailState::refresh() {
    emit volumeChanged();
}

void PlayerVolumeRailState::press(double y) {
    emit volumeScrollHoldNotification(true);
    _applyLocalY(y);
}

void PlayerVolumeRailState::move(double y) {
    _applyLocalY(y);
}

void PlayerVolumeRailState::release() {
    _releaseHold();
}

void PlayerVolumeRailState::step(double by) {
    _setVolume(std::clamp(volume() + by, 0.0, 1.0));
}

void PlayerVolumeRailState::_applyLocalY(double y) {
    const double track = trackH();
    // The track's top is full volume: a 216 px rail has a 200 px track starting at 8, so y = 58
    // gives 1 - 50 / 200 = 0.75.
    _dragVolume = std::clamp(1 - std::clamp(y - trackPadY(), 0.0, track) / track, 0.0, 1.0);
    _setVolume(*_dragVolume);
}

void PlayerVolumeRailState::_setVolume(double value) {
    if (_coordinator) {
        startDetached(_coordinator->setAppVolume(value), lcOrvanta(), QStringLiteral("volume"));
    }
    emit volumeChanged();
}

void PlayerVolumeRailState::_releaseHold() {
    emit volumeScrollHoldNotification(false);
    // Must precede the signal, so that views reading volume() get the coordinator's value again.
    _dragVolume.reset();
    emit volumeChanged();
}
