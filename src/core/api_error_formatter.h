#pragma once

#include "api_exception.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The one place where a failed server call becomes a sentence for the user (English, not
// localised), and where a server's answer is shortened for the log.

QString humanizeApiError(const ApiException &error);

// `message` of a Laravel error body, or the body itself when it is a plain text; trimmed.
std::optional<QString> laravelMessage(const QJsonValue &body);

// The first message of the `errors` object of a Laravel validation answer; trimmed. The fields
// are walked in the order of `rawBody`, the undecoded answer, when it is given (a decoded
// object sorts its keys), else in key order.
std::optional<QString> firstLaravelValidationError(const QJsonValue &body, QByteArrayView rawBody = {});

inline constexpr int kDefaultSnippetChars = 1800;

QString serverPayloadSnippet(const std::optional<ApiResponse> &response, int maxChars = kDefaultSnippetChars);

// The log line of a failed server action of a screen: "{action} failed · {status} {path} ·
// {message}", with "—" as status without a response, followed by a line "↳ {snippet}" when the
// server answered something.
QString failedActionLogLine(const QString &action, const ApiException &error);

namespace internal {
QString truncate(const QString &text, int max);
QString stringifyData(const QJsonValue &body);
// JSON with two blanks of indentation per level.
QString encodeIndentedJson(const QJsonValue &value);
} // namespace internal

// A full multi-line dump of one failed call of the player screen's playlist change.
void debugLogApiError(const ApiException &error);
