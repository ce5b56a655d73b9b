#include "preference_store.h"

#include <QSettings>

namespace {

// One instance for the process: a write stays in memory and QSettings saves it on a later turn
// of the event loop. A fresh instance per call saved (with an fsync) on every write, some 15 ms
// on the UI thread for each step of a volume drag.
QSettings &settings() {
    static QSettings instance(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"));
    return instance;
}

} // namespace

namespace PreferenceStore {

std::optional<QString> readString(const QString &key) {
    const QVariant value = settings().value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() != QMetaType::QString) {
        throw PreferenceTypeError(key);
    }
    return value.toString();
}

std::optional<double> readDouble(const QString &key) {
    const QVariant value = settings().value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok) {
            return number;
        }
        break;
    }
    default:
        break;
    }
    throw PreferenceTypeError(key);
}

void writeString(const QString &key, const QString &value) {
    settings().setValue(key, value);
}

void writeDouble(const QString &key, double value) {
    settings().setValue(key, value);
}

void remove(const QString &key) {
    settings().remove(key);
}

} // namespace PreferenceStore
