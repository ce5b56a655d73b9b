/*
 * Reads one DevState from a JSON file and writes it back while the dirty flag is set. changed()
 * sets the flag and leaves the write to a single-shot timer, whereas replace() and the destructor
 * go straight to flush(). flush() clears the flag only after the commit succeeds, so after a
 * failed write the next flush tries again.
 */
#include "state_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace devserver {

StateStore::StateStore(QString filePath, QObject *parent)
    : QObject(parent)
    , _filePath(std::move(filePath)) {
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(200);
    connect(&_saveTimer, &QTimer::timeout, this, &StateStore::flush);
}

StateStore::~StateStore() {
    flush();
}

bool StateStore::load(QString *error) {
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = parseError.errorString();
        return false;
    }
    _state = DevState::fromJson(document.object());
    if (_state.locations.isEmpty() || _state.realtimeSecret.isEmpty() || _state.storageSecret.isEmpty()) {
        *error = QStringLiteral("the file lacks the venue or its keys");
        return false;
    }
    return true;
}

void StateStore::replace(DevState state) {
    _state = std::move(state);
    _dirty = true;
    flush();
}

void StateStore::changed() {
    _dirty = true;
    // A running timer is left alone, so steady changes cannot postpone the write: with changes at
    // 0, 150 and 190 ms it still fires about 200 ms after the first.
    if (!_saveTimer.isActive()) {
        _saveTimer.start();
    }
}

bool StateStore::flush() {
    // Whoever calls flush() does the pending write now, so the scheduled one is cancelled first.
    _saveTimer.stop();
    if (!_dirty) {
        return true;
    }
    QSaveFile file(_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("⚠️ state not saved · %s", qPrintable(file.errorString()));
        return false;
    }
    // It holds password hashes, token hashes and the signing keys: owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(_state.toJson()).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qWarning("⚠️ state not saved · %s", qPrintable(file.errorString()));
        return false;
    }
    _dirty = false;
    return true;
}

} // namespace devserver
