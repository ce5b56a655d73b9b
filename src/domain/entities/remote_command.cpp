/*
 * Extracts a command's numeric id; an absent key reads as undefined, hence none.
 */
#include "remote_command.h"

#include "json_fields.h"

std::optional<qint64> remoteCommandId(const QJsonObject &command) {
    const QJsonValue id = command.value(QLatin1StringView("id"));
    return id.isDouble() ? std::optional(json_fields::numberAsInt(id)) : std::nullopt;
}
