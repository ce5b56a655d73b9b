#pragma once

#include <QJsonObject>

#include <optional>

// The id of a remote command ({"id", "type", "payload"}): a number, or none when it is anything
// else (such a command cannot be acknowledged).
std::optional<qint64> remoteCommandId(const QJsonObject &command);
