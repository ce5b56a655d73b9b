/*
 * Checks how a failed API call is turned into a text for the user, and how a response body is cut
 * down to a printable snippet. Functions whose name ends in _data fill a table, and QtTest runs
 * the test of the same name once per row. The helpers below build the exceptions and JSON values
 * in memory, so no server takes part. Later tests go down to the pieces behind the messages:
 * reading a Laravel style answer and recovering the order of keys from the raw text, which a
 * decoded QJsonObject loses because it sorts them.
 */
#include "core/api_error_formatter.h"
#include "core/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Wraps the text in an array because QJsonDocument parses only an array or an object at the top
// level. This lets a bare JSON string be used as a body. Text that does not parse leaves an empty
// array, whose first() is an Undefined value.
QJsonValue json(const char *text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().first();
}

// Without a status the result is a ConnectionError that carries no response, and the body argument
// is dropped. With a status it is a BadResponse around that status and body.
ApiException failure(std::optional<int> status, QJsonValue body = QJsonValue(QJsonValue::Undefined),
                     QString message = QString()) {
    std::optional<ApiResponse> response;
    if (status) {
        // The raw bytes, the fourth member, are not set here, so errors built this way have just
        // the decoded body to go by.
        response = ApiResponse{*status, {}, body};
    }
    return ApiException(status ? ApiException::Kind::BadResponse : ApiException::Kind::ConnectionError,
                        message, "GET", QUrl("http://127.0.0.1/api/app/init"), response);
}

} // namespace

class TestApiErrorFormatter : public QObject {
    Q_OBJECT
private slots:
    // The rows fix an order of precedence. A 422 tries the validation errors, then the server's
    // message, then a fixed text. A 401 has one fixed text. The other statuses shown prefer what
    // the body says, then the exception's own message, then a text for the status.
    void humanize_data() {
        QTest::addColumn<int>("status"); // 0: no response
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("ownMessage");
        QTest::addColumn<QString>("expected");

        // The empty list under "a" is passed over, and the first element of "b" wins over the
        // message "m".
        QTest::newRow("422 first non-empty validation list, trimmed")
            << 422 << R"({"message":"m","errors":{"a":[],"b":["  Name is required.  ","x"]}})"
            << ""
            << "Name is required.";
        QTest::newRow("422 validation value that is a text") << 422 << R"({"errors":{"a":"  Bad a. "}})"
                                                             << ""
                                                             << "Bad a.";
        QTest::newRow("422 blank validation, message used")
            << 422 << R"({"message":"  Check the form. ","errors":{"a":["  "],"b":[" "]}})"
            << ""
            << "Check the form.";
        QTest::newRow("422 neither") << 422 << R"({"errors":{"a":[""]}})"
                                     << ""
                                     << "Invalid input.";
        // The list's first element is blank, so the field yields nothing even though "Second."
        // follows. There is no message either, which leaves the fixed text.
        QTest::newRow("422 only first element of a list counts")
            << 422 << R"({"errors":{"a":[" ","Second."]}})"
            << ""
            << "Invalid input.";
        QTest::newRow("401 ignores body") << 401 << R"({"message":"Token expired"})"
                                          << ""
                                          << "Unauthorized. Please sign in again.";
        QTest::newRow("404 without body") << 404 << ""
                                          << ""
                                          << "Not found.";
        QTest::newRow("404 with message") << 404 << R"({"message":"No such playlist."})"
                                          << ""
                                          << "No such playlist.";
        QTest::newRow("503 without body") << 503 << ""
                                          << ""
                                          << "Server error (503).";
        QTest::newRow("500 with message") << 500 << R"({"message":"Boom"})"
                                          << ""
                                          << "Boom";
        // The inner quotes belong to the data: the body is a JSON string, not an object, and is
        // itself the message once trimmed.
        QTest::newRow("409 plain text body") << 409 << R"("  Already exists  ")"
                                             << ""
                                             << "Already exists";
        // An array is neither an object with a message nor a text, so the body yields nothing and
        // the trimmed own message is used.
        QTest::newRow("403 falls back to own message") << 403 << "[1]"
                                                       << "  Forbidden by client  "
                                                       << "Forbidden by client";
        QTest::newRow("no response, no message") << 0 << ""
                                                 << ""
                                                 << "Network error.";
        QTest::newRow("no response, own message") << 0 << ""
                                                  << "Connection refused"
                                                  << "Connection refused";
    }

    void humanize() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, ownMessage);
        QFETCH(QString, expected);
        // An empty column means a response without a body, passed on as Undefined.
        const QJsonValue decoded =
            body.isEmpty() ? QJsonValue(QJsonValue::Undefined) : json(body.toUtf8().constData());
        // Status 0 becomes nullopt here, which makes failure() build a connection error.
        const auto error = failure(status ? std::optional<int>(status) : std::nullopt, decoded, ownMessage);
        QCOMPARE(humanizeApiError(error), expected);
    }

    // The server lists the failing fields in its own order; a decoded object would sort them.
    void validationMessageFollowsTheServersFieldOrder() {
        // "name" stands before "cover" in the text but sorts after it, so the expected message can
        // come only from the raw order.
        const QByteArray raw =
            R"({"message":"m","errors":{"name":["Name first."],"cover":["Cover second."]}})";
        const ApiResponse response{422, {}, json(raw.constData()), raw};
        const ApiException error(ApiException::Kind::BadResponse, QString(), "POST", QUrl("http://h/api/x"),
                                 response);
        QCOMPARE(humanizeApiError(error), QStringLiteral("Name first."));
        // Without the raw answer the decoded order is all there is.
        QCOMPARE(firstLaravelValidationError(json(raw.constData())), QStringLiteral("Cover second."));
        // A repeated `errors` member: the one decoded, in its own order.
        const QByteArray repeated = R"({"errors":{"a":["Dropped."]},"errors":{"z":["Z first."],"b":["B."]}})";
        // "Dropped." would mean the first `errors` member was read, and "B." would mean sorted
        // keys. "Z first." rules out both.
        QCOMPARE(firstLaravelValidationError(json(repeated.constData()), repeated),
                 QStringLiteral("Z first."));
    }

    void keysInTextOrder_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("keys");
        // The outer "a" and the nested "q" must not be reported, and the escaped quote must come
        // back decoded as b"c.
        QTest::newRow("nested values skipped")
            << QByteArray(
                   " { \"a\" : 1, \"errors\" : { \"z\" : [ \"x\", {\"q\": [1,2]} ], \"b\\\"c\" : \"y\", "
                   "\"a\": null } , \"t\": true }")
            << QStringList{"z", "b\"c", "a"};
        // Braces within strings must not count as nesting, or the scan would end too early and
        // miss "m".
        QTest::newRow("escaped brace inside a string")
            << QByteArray(R"({"errors":{"k}":"v{","m":[]}})") << QStringList{"k}", "m"};
        QTest::newRow("member is not an object") << QByteArray(R"({"errors":["a"]})") << QStringList{};
        // Found by fuzzing: the keys of the first of two members were matched with the decoded second.
        QTest::newRow("repeated member: the last, as decoded")
            << QByteArray(R"({"errors":{"a":["A"]},"m":1,"errors":{"c":["C"],"b":["B"]}})")
            << QStringList{"c", "b"};
        // The last member decides even when it holds no keys: the 7 gives an empty list, not "a"
        // from the earlier object.
        QTest::newRow("repeated member, the last not an object")
            << QByteArray(R"({"errors":{"a":["A"]},"errors":7})") << QStringList{};
        QTest::newRow("no member") << QByteArray(R"({"message":"m"})") << QStringList{};
        // Key "a" is complete before the text breaks off, yet no partial list is returned.
        QTest::newRow("malformed") << QByteArray(R"({"errors":{"a":1,)") << QStringList{};
        QTest::newRow("not an object") << QByteArray("[1,2]") << QStringList{};
        QTest::newRow("empty") << QByteArray() << QStringList{};
    }

    void keysInTextOrder() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, keys);
        QCOMPARE(memberKeysInTextOrder(text, u"errors"), keys);
    }

    void snippetTruncatesLongBodies() {
        const QString longText(2000, QLatin1Char('x'));
        const ApiResponse response{500, {}, longText};
        const QString byDefault = serverPayloadSnippet(response);
        // The default limit is 1800 characters, and the ellipsis is added on top: 1800 + 1 = 1801.
        // With a limit of 900 the same sum gives 901.
        QCOMPARE(byDefault.size(), 1801);
        QVERIFY(byDefault.endsWith(QChar(0x2026)));
        QCOMPARE(serverPayloadSnippet(response, 900).size(), 901);
        // QCOMPARE treats a null and an empty QString as equal, so this asks for no text without
        // telling the two apart.
        QCOMPARE(serverPayloadSnippet(std::nullopt), QString());
        QCOMPARE(serverPayloadSnippet(ApiResponse{204, {}, QJsonValue(QJsonValue::Undefined)}), QString());
        // A text body is printed without JSON quotes and trimmed.
        QCOMPARE(serverPayloadSnippet(ApiResponse{500, {}, QStringLiteral("  short  ")}),
                 QStringLiteral("short"));
    }

    void snippetIndentsJsonWithTwoBlanks() {
        const ApiResponse list{500, {}, json(R"([1,{"a":[],"b":{}},"x"])")};
        // Empty arrays and objects stay on one line. QJsonDocument's own indented form uses four
        // blanks per level, so its output would not match.
        QCOMPARE(serverPayloadSnippet(list),
                 QStringLiteral("[\n  1,\n  {\n    \"a\": [],\n    \"b\": {}\n  },\n  \"x\"\n]"));
    }

    void laravelMessageReadsObjectOrText() {
        QCOMPARE(laravelMessage(json(R"({"message":" hi "})")), std::optional<QString>(QStringLiteral("hi")));
        // A blank message counts as absent, not as an empty text, so a caller can move on to its
        // next fallback.
        QCOMPARE(laravelMessage(json(R"({"message":"  "})")), std::nullopt);
        // A number is not converted to text.
        QCOMPARE(laravelMessage(json(R"({"message":5})")), std::nullopt);
        QCOMPARE(laravelMessage(json(R"(" text ")")), std::optional<QString>(QStringLiteral("text")));
        QCOMPARE(laravelMessage(QJsonValue(QJsonValue::Undefined)), std::nullopt);
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestApiErrorFormatter)
#include "test_api_error_formatter.moc"
