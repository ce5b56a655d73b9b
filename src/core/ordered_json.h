#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A JSON object that is written with its keys in the order they were inserted.
// QJsonObject sorts its keys; request bodies and stored files whose key order is part of
// the contract are built with this instead.
class OrderedJsonObject {
public:
    OrderedJsonObject &insert(const QString &key, const QJsonValue &value);
    OrderedJsonObject &insert(const QString &key, const OrderedJsonObject &value);

    bool isEmpty() const { return _members.empty(); }
    QStringList keys() const;

    // Compact JSON text.
    QByteArray toJson() const;
    // The same members as a QJsonObject (key order lost).
    QJsonObject toJsonObject() const;

private:
    // Each member keeps its value already encoded, so nesting keeps its order too.
    std::vector<std::pair<QString, QByteArray>> _members;
};

// Compact JSON text of any value, scalars included.
QByteArray encodeJsonValue(const QJsonValue &value);

// Decodes any JSON text, scalars included. Returns false when the text is not JSON.
bool decodeJsonValue(const QByteArray &text, QJsonValue *out);

// The keys of the object that the top-level object of `text` holds under `member` (its last
// occurrence, the one Qt decodes), in the order they stand in the text (a decoded QJsonObject
// sorts them). Empty when there is no such object or the text is not well-formed.
QStringList memberKeysInTextOrder(QByteArrayView text, QStringView member);
