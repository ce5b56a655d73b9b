/*
 * Reads the input of a request into one JSON object, checks its fields and builds the replies.
 * Request::input() merges the query with a form, multipart or JSON body, and Validator takes typed
 * values out of such an object. A failed check returns nullopt and records a message in
 * ValidationErrors, whose reply() turns them into a 422. An absent optional field gives nullopt
 * too, so callers must look at the collected errors to tell the two apart.
 */
#include "http_types.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace devserver {

namespace {

// Field name as worded in messages: "track_id" becomes "track id".
QString attributeName(const QString &field) {
    return QString(field).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// One part of a multipart body; isFile decides whether it shows up in Request::files() or in
// Request::input().
struct MultipartPart {
    QString name;
    QString fileName;
    bool isFile = false;
    QByteArray contentType;
    QByteArray bytes;
};

// Value of one `name=value` parameter of a header, empty when absent. From `form-data; name="a;b";
// filename=x.mp3` it reads `a;b` and `x.mp3`. The whole parameter name is compared, so "name" does
// not match "filename".
QByteArray headerParameter(const QByteArray &header, const QByteArray &name) {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((?:^|;)\s*([A-Za-z*-]+)\s*=\s*(?:"([^"]*)"|([^;]*)))re"));
    auto matches = pattern.globalMatch(QString::fromUtf8(header));
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.captured(1).compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) {
            // Group 2 is null when the value had no quotes. Quoted text keeps its spaces, bare
            // text is trimmed.
            const QString value =
                match.captured(2).isNull() ? match.captured(3).trimmed() : match.captured(2);
            return value.toUtf8();
        }
    }
    return QByteArray();
}

// A multipart/form-data body (RFC 7578), split into its parts.
QList<MultipartPart> parseMultipart(const QByteArray &body, const QByteArray &boundary) {
    QList<MultipartPart> parts;
    // With an empty boundary the delimiter would be just "--" and would match any two dashes in
    // the body.
    if (boundary.isEmpty()) {
        return parts;
    }
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = body.indexOf(delimiter);
    while (position >= 0) {
        position += delimiter.size();
        // Two dashes right after the delimiter close the body; what follows is ignored.
        if (body.mid(position, 2) == "--") {
            break;
        }
        if (body.mid(position, 2) == "\r\n") {
            position += 2;
        }
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", position);
        // The line break before a delimiter belongs to the delimiter, so it is searched for as
        // well and stays out of the part's bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, position);
        // A part without the end of its headers or a following delimiter stops the parsing. The
        // parts before it are kept, so a body cut short loses only its tail.
        if (headersEnd < 0 || next < 0 || headersEnd > next) {
            break;
        }
        MultipartPart part;
        // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes.
        for (const QByteArray &line : body.mid(position, headersEnd - position).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = QString::fromUtf8(headerParameter(value, "name"));
                // An empty filename still makes the part a file, as browsers send for a file field
                // left blank.
                part.isFile = value.contains("filename=");
                part.fileName = QString::fromUtf8(headerParameter(value, "filename"));
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // The 4 skips the blank line after the headers: with headersEnd at 60 and next at 100, the
        // bytes start at 64 and are 36 long.
        part.bytes = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break, so the position is at the delimiter again, where the loop expects
        // it.
        position = next + 2;
    }
    return parts;
}

// Only the type is compared in lower case. The boundary is read from the header as sent, because
// boundaries are case-sensitive.
QList<MultipartPart> multipartOf(const Request &request) {
    const QByteArray contentType = request.header("Content-Type");
    if (!contentType.toLower().startsWith("multipart/form-data")) {
        return {};
    }
    return parseMultipart(request.body, headerParameter(contentType, "boundary"));
}

} // namespace

// The first header of that name wins. An absent header and an empty one look the same to the
// caller.
QByteArray Request::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return QByteArray();
}

// The scheme is matched in any letter case, and 7 is the length of "bearer ". Another scheme gives
// an empty token.
QByteArray Request::bearerToken() const {
    const QByteArray authorization = header("Authorization").trimmed();
    if (!authorization.toLower().startsWith("bearer ")) {
        return QByteArray();
    }
    return authorization.mid(7).trimmed();
}

// The body is read after the query, so its value replaces a query value of the same name. Query,
// form and multipart values are strings while JSON keeps its types, which is why the validators
// also accept numbers and booleans written as text.
QJsonObject Request::input() const {
    QJsonObject input;
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        input.insert(key, value);
    }
    const QByteArray contentType = header("Content-Type").toLower();
    if (contentType.startsWith("application/x-www-form-urlencoded")) {
        // '+' must become a space before percent-decoding, or an encoded plus would be lost:
        // "a+b%2Bc" reads as "a b+c".
        const QUrlQuery form(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
        for (const auto &[key, value] : form.queryItems(QUrl::FullyDecoded)) {
            input.insert(key, value);
        }
    } else if (contentType.startsWith("multipart/form-data")) {
        for (const MultipartPart &part : multipartOf(*this)) {
            if (!part.isFile) {
                input.insert(part.name, QString::fromUtf8(part.bytes));
            }
        }
    } else if (!body.trimmed().isEmpty()) {
        // Laravel reads a body that is not valid JSON as no input at all.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            input.insert(it.key(), it.value());
        }
    }
    return input;
}

// Of two files with the same field name the last one stays. Each call parses the body anew, so
// keep the result instead of asking again.
QHash<QString, UploadedFile> Request::files() const {
    QHash<QString, UploadedFile> files;
    for (const MultipartPart &part : multipartOf(*this)) {
        if (part.isFile) {
            files.insert(part.name, UploadedFile{part.fileName, part.contentType, part.bytes});
        }
    }
    return files;
}

Reply Reply::json(const QJsonObject &object, int status) {
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

Reply Reply::message(int status, const QString &message) {
    QJsonObject body;
    body.insert(QStringLiteral("message"), message);
    return json(body, status);
}

Reply Reply::redirect(const QString &location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/plain";
    reply.headers.append(qMakePair(QByteArray("Location"), location.toUtf8()));
    return reply;
}

Reply unauthenticated() {
    return Reply::message(401, QStringLiteral("Unauthenticated."));
}
Reply forbidden(const QString &message) {
    return Reply::message(403, message);
}
Reply notFound(const QString &message) {
    return Reply::message(404, message);
}

// _fields remembers the order in which fields first failed, each listed once however many messages
// it has.
void ValidationErrors::add(const QString &field, const QString &message) {
    if (!_messages.contains(field)) {
        _fields.append(field);
    }
    _messages[field].append(message);
}

Reply ValidationErrors::reply() const {
    // Built by hand: QJsonObject sorts its keys, and clients read the fields in the order the
    // rules found them.
    const auto encode = [](const QJsonValue &value) {
        // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
        // array and the brackets are cut off again.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    QByteArray errors;
    int count = 0;
    for (const QString &field : _fields) {
        const QStringList &messages = _messages[field];
        errors += (errors.isEmpty() ? "" : ",") + encode(field) + ':' +
                  QJsonDocument(QJsonArray::fromStringList(messages)).toJson(QJsonDocument::Compact);
        count += int(messages.size());
    }
    // The summary is the first message of the first failed field, followed by the number of the
    // others: three messages in all give "(and 2 more errors)".
    QString message = _fields.isEmpty() ? QStringLiteral("The given data was invalid.")
                                        : _messages.value(_fields.first()).first();
    if (count > 1) {
        message += count == 2 ? QStringLiteral(" (and 1 more error)")
                              : QStringLiteral(" (and %1 more errors)").arg(count - 1);
    }
    Reply reply;
    reply.status = 422;
    reply.body = "{\"message\":" + encode(message) + ",\"errors\":{" + errors + "}}";
    return reply;
}

// Takes whole numbers only: 3.0 gives 3, while 3.5 gives nothing. The limit stays below 2^53, up
// to which a double holds each integer exactly.
std::optional<qint64> integerValue(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (std::floor(number) == number && std::abs(number) < 9.0e15) {
            return qint64(number);
        }
        return std::nullopt;
    }
    if (value.isString()) {
        // At most 15 digits, so the conversion below cannot overflow; " +42 " gives 42.
        static const QRegularExpression digits(QStringLiteral(R"(^\s*[+-]?\d{1,15}\s*$)"));
        if (digits.match(value.toString()).hasMatch()) {
            return value.toString().trimmed().toLongLong();
        }
    }
    return std::nullopt;
}

// True for a field sent as null too, so a caller can tell clearing a value from not sending it.
bool Validator::present(const QString &field) const {
    return _input.contains(field);
}

// A blank string counts as null, so it fails a required field and leaves an optional one unset.
bool Validator::isNull(const QString &field) const {
    const QJsonValue value = _input.value(field);
    return value.isNull() || value.isUndefined() ||
           (value.isString() && value.toString().trimmed().isEmpty());
}

// True means there is nothing to check, whether or not that is an error, and the caller returns
// nullopt at once.
bool Validator::missing(const QString &field, bool required) {
    if (!isNull(field)) {
        return false;
    }
    if (required) {
        _errors.add(field, QStringLiteral("The %1 field is required.").arg(attributeName(field)));
    }
    return true;
}

// Both limits are inclusive and count UTF-16 units, so an emoji outside the basic plane counts as
// two. Spaces at the ends count and are kept.
std::optional<QString> Validator::string(const QString &field, bool required, int min, int max) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    const QJsonValue value = _input.value(field);
    if (!value.isString()) {
        _errors.add(field, QStringLiteral("The %1 field must be a string.").arg(attributeName(field)));
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.size() < min) {
        _errors.add(field, QStringLiteral("The %1 field must be at least %2 characters.")
                               .arg(attributeName(field))
                               .arg(min));
        return std::nullopt;
    }
    if (text.size() > max) {
        _errors.add(field, QStringLiteral("The %1 field must not be greater than %2 characters.")
                               .arg(attributeName(field))
                               .arg(max));
        return std::nullopt;
    }
    return text;
}

std::optional<qint64> Validator::integer(const QString &field, bool required) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    const auto number = integerValue(_input.value(field));
    if (!number) {
        _errors.add(field, QStringLiteral("The %1 field must be an integer.").arg(attributeName(field)));
    }
    return number;
}

std::optional<double> Validator::number(const QString &field, bool required, double min, double max) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    const QJsonValue value = _input.value(field);
    bool ok = value.isDouble();
    // Text that holds a number is accepted. Other types give an empty string here, which fails the
    // conversion.
    const double number = ok ? value.toDouble() : value.toString().toDouble(&ok);
    if (!ok) {
        _errors.add(field, QStringLiteral("The %1 field must be a number.").arg(attributeName(field)));
        return std::nullopt;
    }
    if (number < min || number > max) {
        _errors.add(field, QStringLiteral("The %1 field must be between %2 and %3.")
                               .arg(attributeName(field))
                               .arg(min)
                               .arg(max));
        return std::nullopt;
    }
    return number;
}

// Accepts true and false, 0 and 1 as number or text, and the exact words "true" and "false"; 2 or
// "yes" is an error.
std::optional<bool> Validator::boolean(const QString &field, bool required) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    const QJsonValue value = _input.value(field);
    if (value.isBool()) {
        return value.toBool();
    }
    const auto number = integerValue(value);
    if (number && (*number == 0 || *number == 1)) {
        return *number == 1;
    }
    if (value.isString() &&
        (value.toString() == QLatin1String("true") || value.toString() == QLatin1String("false"))) {
        return value.toString() == QLatin1String("true");
    }
    _errors.add(field, QStringLiteral("The %1 field must be true or false.").arg(attributeName(field)));
    return std::nullopt;
}

// An empty array passes even when required, since only null and blank text count as missing.
// Values from a query or form are strings and fail here.
std::optional<QJsonArray> Validator::array(const QString &field, bool required) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    if (!_input.value(field).isArray()) {
        _errors.add(field, QStringLiteral("The %1 field must be an array.").arg(attributeName(field)));
        return std::nullopt;
    }
    return _input.value(field).toArray();
}

std::optional<QJsonObject> Validator::object(const QString &field, bool required) {
    if (missing(field, required)) {
        return std::nullopt;
    }
    if (!_input.value(field).isObject()) {
        _errors.add(field, QStringLiteral("The %1 field must be an array.").arg(attributeName(field)));
        return std::nullopt;
    }
    return _input.value(field).toObject();
}

std::optional<QString> Validator::email(const QString &field) {
    auto text = string(field, true);
    static const QRegularExpression shape(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    if (text && !shape.match(text->trimmed()).hasMatch()) {
        _errors.add(field,
                    QStringLiteral("The %1 field must be a valid email address.").arg(attributeName(field)));
        return std::nullopt;
    }
    return text;
}

// Lets a caller report a check of its own in the same error list; the field's value is not looked
// at here.
void Validator::invalid(const QString &field) {
    _errors.add(field, QStringLiteral("The selected %1 is invalid.").arg(attributeName(field)));
}

} // namespace devserver
