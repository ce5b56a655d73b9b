#include "preference_store.h"

#include <QSettings>

namespace {

QSettings settings() {
    return QSettings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"));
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
