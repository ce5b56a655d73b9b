#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Readers for one key of a decoded JSON object. "require" fails when the key is missing,
// null or of another type; "optional" gives nothing when it is missing or null and fails
// when it holds another type. Numbers read into integers are truncated toward zero.
// Keys are Latin-1 views: Qt keeps JSON keys as Latin-1 or UTF-8, so this skips a conversion
// on every lookup.
namespace json_fields {

qint64 requireInt(const QJsonObject &object, QLatin1StringView key);
QString requireString(const QJsonObject &object, QLatin1StringView key);
bool requireBool(const QJsonObject &object, QLatin1StringView key);
QJsonObject requireObject(const QJsonObject &object, QLatin1StringView key);

std::optional<qint64> optionalInt(const QJsonObject &object, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject &object, QLatin1StringView key);
std::optional<bool> optionalBool(const QJsonObject &object, QLatin1StringView key);

// A number truncated toward zero, clamped to the range of qint64.
qint64 truncatedInt(double value);
// A JSON number as an integer: exact for integers, otherwise truncated like truncatedInt.
qint64 numberAsInt(const QJsonValue &value);

} // namespace json_fields

// A flexible integer: nothing for missing or null, a number truncated toward zero, and any
// other value parsed from its text form as a decimal integer (nothing when that fails).
std::optional<qint64> optionalFlexibleInt(const QJsonValue &value);
