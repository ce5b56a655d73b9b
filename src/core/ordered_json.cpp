/*
 * Writes JSON objects in insertion order and recovers the key order of received text, two things
 * QJsonObject cannot do because it sorts its keys. OrderedJsonObject encodes each value as it is
 * inserted, and toJson only joins the stored pieces. In the other direction, memberKeysInTextOrder
 * drives JsonKeyScanner over the raw text and collects keys without building the values. Both
 * directions leave the escaping of strings to Qt through encodeJsonValue and decodeJsonValue.
 */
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

// The added brackets let Qt parse a scalar as an array element. The size check then rejects empty
// text, which gives no element, and `1,2`, which gives two. `*out` is left untouched on failure.
bool decodeJsonValue(const QByteArray &text, QJsonValue *out) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return false;
    }
    *out = document.array().first();
    return true;
}

// Keys are not checked for repeats: inserting one twice writes it twice, and keys() lists it
// twice.
OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const QJsonValue &value) {
    _members.emplace_back(key, encodeJsonValue(value));
    return *this;
}

OrderedJsonObject &OrderedJsonObject::insert(const QString &key, const OrderedJsonObject &value) {
    // Takes a snapshot: members added to `value` afterwards do not appear here, so the inner
    // object must be complete first.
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
        // The key goes through the encoder as well, which adds its quotes and escapes.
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

namespace {

// Just enough of a JSON reader to walk object keys in text order; values are skipped, not
// decoded. Every step fails (returns false) on malformed input.
class JsonKeyScanner {
public:
    // The scanner only views the text, so the bytes must outlive it.
    explicit JsonKeyScanner(QByteArrayView text)
        : _text(text) {}

    // At an object: calls `onMember(key)` for each member with the position at its value, which
    // the callback must consume (or leave to skipValue by returning false).
    template <typename OnMember> bool object(OnMember &&onMember) {
        if (!consume('{')) {
            return false;
        }
        if (consume('}')) {
            return true;
        }
        do {
            QString key;
            if (!string(&key) || !consume(':')) {
                return false;
            }
            bool consumed = false;
            // A false result from the callback aborts the whole scan. To have the value skipped,
            // the callback returns true and leaves `consumed` false.
            if (!onMember(key, &consumed)) {
                return false;
            }
            if (!consumed && !skipValue()) {
                return false;
            }
        } while (consume(','));
        // After a comma the loop demands another key, so `{"a":1,}` fails there and does not get
        // here.
        return consume('}');
    }

    bool skipValue() {
        whitespace();
        if (_pos >= _text.size()) {
            return false;
        }
        const char c = _text[_pos];
        if (c == '"') {
            return string(nullptr);
        }
        if (c == '{') {
            return object([](const QString &, bool *) { return true; });
        }
        if (c == '[') {
            ++_pos;
            if (consume(']')) {
                return true;
            }
            do {
                if (!skipValue()) {
                    return false;
                }
            } while (consume(','));
            return consume(']');
        }
        // A number or a literal runs up to the next delimiter.
        const qsizetype start = _pos;
        while (_pos < _text.size() && !QByteArrayView(",}] \t\r\n").contains(_text[_pos])) {
            ++_pos;
        }
        // An empty run means that the value is absent, as in `{"a":}`.
        return _pos > start;
    }

    // Skips whitespace but leaves the brace in place, because object() consumes it itself.
    bool atObject() {
        whitespace();
        return _pos < _text.size() && _text[_pos] == '{';
    }

private:
    void whitespace() {
        while (_pos < _text.size() && QByteArrayView(" \t\r\n").contains(_text[_pos])) {
            ++_pos;
        }
    }

    bool consume(char expected) {
        whitespace();
        if (_pos < _text.size() && _text[_pos] == expected) {
            ++_pos;
            return true;
        }
        return false;
    }

    bool string(QString *out) {
        if (!consume('"')) {
            return false;
        }
        // Steps back to the opening quote, so that the slice decoded below is a complete JSON
        // string.
        const qsizetype start = _pos - 1;
        while (_pos < _text.size() && _text[_pos] != '"') {
            // A backslash takes the next character with it, so `\"` does not end the string. This
            // can step past the end of the text, which the check below catches.
            _pos += _text[_pos] == '\\' ? 2 : 1;
        }
        if (_pos >= _text.size()) {
            return false;
        }
        ++_pos;
        if (out) {
            // Let Qt undo the escapes of the literal.
            QJsonValue decoded;
            if (!decodeJsonValue(_text.sliced(start, _pos - start).toByteArray(), &decoded)) {
                return false;
            }
            *out = decoded.toString();
        }
        return true;
    }

    QByteArrayView _text;
    qsizetype _pos = 0;
};

} // namespace

// For `{"a":{"y":1,"x":2}}` and member "a" the result is y, x.
QStringList memberKeysInTextOrder(QByteArrayView text, QStringView member) {
    JsonKeyScanner scanner(text);
    QStringList keys;
    const bool wellFormed = scanner.object([&](const QString &key, bool *consumed) {
        if (key != member) {
            return true;
        }
        // Of a repeated member the decoded object keeps the last one; so do its keys.
        keys.clear();
        // A last occurrence that is not an object leaves the list empty. object() then skips its
        // value.
        if (!scanner.atObject()) {
            return true;
        }
        *consumed = true;
        // The nested scan starts at the brace and stops behind the closing one, so the outer scan
        // must not skip a value again.
        return scanner.object([&](const QString &inner, bool *) {
            keys << inner;
            return true;
        });
    });
    // Keys gathered before a later syntax error are dropped rather than returned as a partial
    // list.
    return wellFormed ? keys : QStringList();
}
