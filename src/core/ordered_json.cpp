#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

QByteArray encodeJsonValue(const QJsonValue &value) {
    if (value.isObject()) {
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    }
    if (value.isArray()) {
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    }
    // QJsonDocument only holds objects and arrays: wrap the scalar and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool decodeJsonValue(const QByteArray &text, QJsonValue *out) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return false;
    }
    *out = document.array().first();
    return true;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    _members.emplace_back(key, encodeJsonValue(value));
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value) {
    _members.emplace_back(key, value.toJson());
    return *this;
}

QStringList OrderedJsonObject::keys() const {
    QStringList result;
    for (const auto &member : _members) {
        result << member.first;
    }
    return result;
}

QByteArray OrderedJsonObject::toJson() const {
    QByteArray out("{");
    bool first = true;
    for (const auto &[key, encoded] : _members) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += encodeJsonValue(key);
        out += ':';
        out += encoded;
    }
    out += '}';
    return out;
}

QJsonObject OrderedJsonObject::toJsonObject() const {
    return QJsonDocument::fromJson(toJson()).object();
}
