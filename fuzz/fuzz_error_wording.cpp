// The error wording over any answer body: the sentence shown to the user, the log line and the
// snippet of a failed call. The first input byte picks the status (or no response at all), the
// rest is the body as the server sent it.

#include "core/api_error_formatter.h"
#include "core/ordered_json.h"
#include "data/http_client.h"
#include "fuzz_support.h"

#include <QJsonObject>

#include <algorithm>
#include <iterator>

namespace {

constexpr int kStatuses[] = {0, 200, 301, 400, 401, 403, 404, 405, 419, 422, 429, 500, 502, 503};

// The keys of the `errors` object as they stand in the text are exactly those Qt decoded,
// unless the text repeats a key (then the wording falls back to the decoded order).
void checkErrorKeys(const QJsonValue &body, const QByteArray &raw) {
    if (!body.isObject() || !body.toObject().value(QStringLiteral("errors")).isObject()) {
        return;
    }
    QStringList decoded = body.toObject().value(QStringLiteral("errors")).toObject().keys();
    QStringList inText = memberKeysInTextOrder(raw, u"errors");
    inText.removeDuplicates();
    std::sort(inText.begin(), inText.end());
    std::sort(decoded.begin(), decoded.end());
    FUZZ_CHECK(inText == decoded,
               inText.join(QLatin1Char(',')) + QStringLiteral(" / ") + decoded.join(QLatin1Char(',')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray raw = fuzz_support::bytes(data + 1, size - 1);
    std::optional<ApiResponse> response;
    if (status != 0) {
        response = ApiResponse{status, {{"Content-Type", "application/json"}}, decodeResponseBody(raw), raw};
        checkErrorKeys(response->data, raw);
    }
    const ApiException error(
        status != 0 ? ApiException::Kind::BadResponse : ApiException::Kind::ConnectionError,
        status != 0 ? QStringLiteral("The request failed with status code %1.").arg(status)
                    : QString::fromUtf8(raw),
        "POST", QUrl(QStringLiteral("http://127.0.0.1:8787/api/app/playlist")), response);

    const QString sentence = humanizeApiError(error);
    FUZZ_CHECK(!sentence.isEmpty() && sentence == sentence.trimmed(), sentence);
    const QString snippet = serverPayloadSnippet(response, 40);
    FUZZ_CHECK(snippet.size() <= 41, snippet);
    FUZZ_CHECK(failedActionLogLine(QStringLiteral("save"), error).contains(sentence), sentence);
    debugLogApiError(error);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
