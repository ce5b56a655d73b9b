/*
 * Turns an ApiException into text: a sentence for the screen, a one-line log entry or a full dump.
 * humanizeApiError picks the wording by status code and prefers what the server said, which
 * laravelMessage and firstLaravelValidationError draw out of the decoded body. failedActionLogLine
 * joins that sentence with a shortened copy of the body from serverPayloadSnippet. The functions
 * keep no state, and only debugLogApiError writes to the log itself.
 */
#include "api_error_formatter.h"

#include "app_debug.h"
#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace {

// Gives nothing for a value that is not text and for text made only of white space, so callers can
// chain fallbacks without showing an empty message.
std::optional<QString> nonBlankTrimmed(const QJsonValue &value) {
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// QJsonDocument takes only an array or an object at its top, so the value is wrapped in a
// one-element array and the two brackets are cut off again: ["a"] becomes "a", quotes and escapes
// kept.
QString encodeScalar(const QJsonValue &value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Writes no indentation before the value itself, since the caller has already placed the cursor;
// `depth` is the level of the closing bracket, and children sit one level deeper. At depth 1,
// members get four blanks and the closing bracket two.
void appendIndented(QString &out, const QJsonValue &value, int depth) {
    const QString pad(2 * (depth + 1), QLatin1Char(' '));
    const QString closePad(2 * depth, QLatin1Char(' '));
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // An empty container stays on one line; without this exit a line break would land between
        // its brackets.
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += pad;
            appendIndented(out, array.at(i), depth + 1);
            out += (i + 1 < array.size()) ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += closePad + QLatin1Char(']');
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += QStringLiteral("{}");
            return;
        }
        out += QStringLiteral("{\n");
        // Counts along with the iterator, only to tell the last member, which takes no comma.
        qsizetype i = 0;
        for (auto it = object.begin(); it != object.end(); ++it, ++i) {
            out += pad + encodeScalar(it.key()) + QStringLiteral(": ");
            appendIndented(out, it.value(), depth + 1);
            out += (i + 1 < object.size()) ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        out += closePad + QLatin1Char('}');
    } else {
        out += encodeScalar(value);
    }
}

QString orNull(const QString &text) {
    return text.isEmpty() ? QStringLiteral("null") : text;
}

QString headersText(const ApiResponse &response) {
    QStringList parts;
    for (const auto &[name, value] : response.headers) {
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromUtf8(value);
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString bodyText(const QJsonValue &body) {
    if (body.isUndefined() || body.isNull()) {
        return QStringLiteral("null");
    }
    // Text is dumped as it is, without JSON quotes; other values are written as compact JSON.
    if (body.isString()) {
        return body.toString();
    }
    return encodeScalar(body);
}

} // namespace

// The `message` member wins. An object without a usable one gives nothing, because the second
// attempt accepts only a body that is itself text.
std::optional<QString> laravelMessage(const QJsonValue &body) {
    if (body.isObject()) {
        if (auto message = nonBlankTrimmed(body.toObject().value(QStringLiteral("message")))) {
            return message;
        }
    }
    return nonBlankTrimmed(body);
}

std::optional<QString> firstLaravelValidationError(const QJsonValue &body, QByteArrayView rawBody) {
    if (!body.isObject()) {
        return std::nullopt;
    }
    const QJsonValue errors = body.toObject().value(QStringLiteral("errors"));
    if (!errors.isObject()) {
        return std::nullopt;
    }
    const QJsonObject entries = errors.toObject();
    QStringList fields = memberKeysInTextOrder(rawBody, u"errors");
    // The order of the text is used only when it names as many fields as the decoded object;
    // otherwise the sorted keys take over, so no decoded field is left out. For errors written as
    // "name" then "email", the text order reports the name first, the sorted order the email.
    if (fields.size() != entries.size()) {
        fields = entries.keys();
    }
    for (const QString &field : std::as_const(fields)) {
        const QJsonValue value = entries.value(field);
        if (value.isArray()) {
            const QJsonArray messages = value.toArray();
            // Only the first entry of a field's list is tried. If it is blank or not text, the
            // walk goes on to the next field, so [" ", "Too short"] yields nothing here.
            if (!messages.isEmpty()) {
                if (auto first = nonBlankTrimmed(messages.first())) {
                    return first;
                }
            }
        } else if (auto text = nonBlankTrimmed(value)) {
            return text;
        }
    }
    return std::nullopt;
}

QString humanizeApiError(const ApiException &error) {
    const std::optional<int> status = error.statusCode();
    // Undefined stands for a missing response; the helpers below find nothing in it, so each
    // branch falls back to its fixed sentence.
    const QJsonValue body = error.response() ? error.response()->data : QJsonValue(QJsonValue::Undefined);

    // An empty status equals no number, so a failure without a response passes all the status
    // checks and ends at the client's own message. For 422 a field error comes before the general
    // `message`, as it says which input to correct.
    if (status == 422) {
        if (auto validation = firstLaravelValidationError(body, error.response() ? error.response()->rawBody
                                                                                 : QByteArray())) {
            return *validation;
        }
        return laravelMessage(body).value_or(QStringLiteral("Invalid input."));
    }
    // The body is ignored here: the user gets the same request to sign in whatever the server
    // wrote.
    if (status == 401) {
        return QStringLiteral("Unauthorized. Please sign in again.");
    }
    if (status == 404) {
        return laravelMessage(body).value_or(QStringLiteral("Not found."));
    }
    // The status is tested for presence before it is read. A 503 with an empty body gives "Server
    // error (503)."
    if (status && *status >= 500) {
        return laravelMessage(body).value_or(QStringLiteral("Server error (%1).").arg(*status));
    }
    // Reached by the remaining statuses, such as 403 or 409, and by calls that got no response.
    // The server's words come first, then the client's description, then a fixed sentence.
    if (auto message = laravelMessage(body)) {
        return *message;
    }
    const QString own = error.message().trimmed();
    return own.isEmpty() ? QStringLiteral("Network error.") : own;
}

namespace internal {

QString truncate(const QString &text, int max) {
    if (text.size() <= max) {
        return text;
    }
    // The ellipsis comes on top of the limit, so a shortened text is max + 1 units long: with max
    // 5, "abcdefg" becomes "abcde…".
    return text.left(max) + QChar(0x2026);
}

QString encodeIndentedJson(const QJsonValue &value) {
    QString out;
    appendIndented(out, value, 0);
    return out;
}

// A missing or null body becomes empty text here, not "null" as in bodyText, so that
// serverPayloadSnippet can tell that there is nothing to show.
QString stringifyData(const QJsonValue &body) {
    if (body.isUndefined() || body.isNull()) {
        return QString();
    }
    if (body.isString()) {
        return body.toString().trimmed();
    }
    return encodeIndentedJson(body).trimmed();
}

} // namespace internal

// An empty result covers both a missing response and a blank body, which lets failedActionLogLine
// decide on its second line with a single test.
QString serverPayloadSnippet(const std::optional<ApiResponse> &response, int maxChars) {
    if (!response) {
        return QString();
    }
    const QString text = internal::stringifyData(response->data);
    if (text.isEmpty()) {
        return QString();
    }
    return internal::truncate(text, maxChars);
}

QString failedActionLogLine(const QString &action, const ApiException &error) {
    const std::optional<int> status = error.statusCode();
    // All four values go into one arg() call, which fills the places in a single pass. With
    // chained calls, a "%1" inside the path or the server's message would be taken for a
    // placeholder.
    QString line = QStringLiteral("%1 failed · %2 %3 · %4")
                       .arg(action, status ? QString::number(*status) : QStringLiteral("—"), error.path(),
                            humanizeApiError(error));
    const QString snippet = serverPayloadSnippet(error.response());
    if (!snippet.isEmpty()) {
        line += QStringLiteral("\n↳ ") + snippet;
    }
    return line;
}

void debugLogApiError(const ApiException &error) {
    const auto &response = error.response();
    // Empty texts and absent parts are written as "null", so each label has a value after it. The
    // lines are joined into one text, which AppDebug splits again for output.
    const QStringList lines{
        QStringLiteral("=== changePlaylist ApiException ==="),
        QStringLiteral("type: ") + ApiException::kindName(error.kind()),
        QStringLiteral("message: ") + orNull(error.message()),
        QStringLiteral("uri: ") + orNull(error.uri().toString()),
        QStringLiteral("method: ") + orNull(QString::fromLatin1(error.method())),
        QStringLiteral("response status: ") +
            (response ? QString::number(response->statusCode) : QStringLiteral("null")),
        QStringLiteral("response headers: ") + (response ? headersText(*response) : QStringLiteral("null")),
        QStringLiteral("response data: ") + (response ? bodyText(response->data) : QStringLiteral("null")),
        // C++ exceptions carry no stack trace.
        QStringLiteral("stackTrace: null"),
    };
    AppDebug::log(lines.join(QLatin1Char('\n')));
}
