/*
 * Reads typed values out of a decoded JSON object and turns a mismatch into a PayloadFormatError
 * naming the key. The keyed readers check the type before they convert, because Qt's own
 * conversions return a default on a mismatch rather than failing. Integers pass through
 * numberAsInt, which leaves to truncatedInt what Qt can't give exactly. optionalFlexibleInt is the
 * lenient one: it gives nothing where the others throw.
 */
#include "json_fields.h"

#include "payload_format_error.h"

#include <cmath>
#include <limits>

namespace json_fields {
namespace {

bool absent(const QJsonValue &value) {
    return value.isUndefined() || value.isNull();
}

[[noreturn]] void fail(QLatin1StringView key, const char *expected) {
    throw PayloadFormatError(QStringLiteral("`%1` must be %2").arg(key, QLatin1StringView(expected)));
}

} // namespace

qint64 truncatedInt(double value) {
    constexpr double lowest = static_cast<double>(std::numeric_limits<qint64>::min());
    // 2^63 is the first double beyond qint64's range.
    constexpr double beyond = 9223372036854775808.0;
    // NaN goes first, since it fails both comparisons and would reach the cast, which is undefined
    // for values qint64 can't hold. -2^63 is exact as a double, but the qint64 maximum would round
    // up to 2^63, so the upper test is against that.
    if (std::isnan(value)) {
        return 0;
    }
    if (value <= lowest) {
        return std::numeric_limits<qint64>::min();
    }
    if (value >= beyond) {
        return std::numeric_limits<qint64>::max();
    }
    return static_cast<qint64>(std::trunc(value));
}

qint64 numberAsInt(const QJsonValue &value) {
    // Qt keeps JSON integers exact; anything with a fraction or exponent comes as a double.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    // The minimum doubles as the mark for no exact integer, as with 3.7, which then truncates to
    // 3. A real minimum also falls through and comes back unchanged from truncatedInt.
    if (exact != std::numeric_limits<qint64>::min()) {
        return exact;
    }
    return truncatedInt(value.toDouble());
}

qint64 requireInt(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    // True for integers too, as Qt has one number type for JSON.
    if (!value.isDouble()) {
        fail(key, "a number");
    }
    return numberAsInt(value);
}

QString requireString(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString()) {
        fail(key, "a text");
    }
    return value.toString();
}

bool requireBool(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isBool()) {
        fail(key, "a boolean");
    }
    return value.toBool();
}

QJsonObject requireObject(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject()) {
        fail(key, "an object");
    }
    return value.toObject();
}

std::optional<qint64> optionalInt(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isDouble()) {
        fail(key, "a number or null");
    }
    return numberAsInt(value);
}

std::optional<QString> optionalString(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(key, "a text or null");
    }
    return value.toString();
}

std::optional<bool> optionalBool(const QJsonObject &object, QLatin1StringView key) {
    const QJsonValue value = object.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isBool()) {
        fail(key, "a boolean or null");
    }
    return value.toBool();
}

} // namespace json_fields

std::optional<qint64> optionalFlexibleInt(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    if (value.isDouble()) {
        return json_fields::numberAsInt(value);
    }
    if (value.isString()) {
        bool ok = false;
        // Base 10 refuses "0x10" and "12.5", though the number 12.5 gives 12. Digits beyond qint64
        // give nothing, while a number that large is clamped.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    // A boolean's text form ("true") or a container's is never a decimal integer.
    return std::nullopt;
}
