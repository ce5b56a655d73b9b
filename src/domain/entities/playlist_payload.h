#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A track row of a playlist, and a result of the controller's track search.
struct PlaylistTrackSummary {
    qint64 id = 0;
    QString title;
    std::optional<QString> author;
    std::optional<qint64> durationSeconds;
    std::optional<QString> mood;
    std::optional<QString> moodLabel;
    std::optional<QString> genre;
    std::optional<QString> genreLabel;
    std::optional<QString> licenseUrl;
    bool isReady = true;
    bool isDisabled = false;
    bool isFavorite = false;

    static PlaylistTrackSummary fromJson(const QJsonObject &json);

    // A copy with the given flags replaced and every other field kept.
    PlaylistTrackSummary copyWith(std::optional<bool> isDisabled = std::nullopt,
                                  std::optional<bool> isFavorite = std::nullopt) const;

    bool operator==(const PlaylistTrackSummary &) const = default;
};

struct PlaylistPayload {
    std::optional<qint64> id;
    // "auto" marks the automatic playlist.
    std::optional<QString> mode;
    QString name;
    std::optional<QString> description;
    std::optional<QString> defaultCoverUrl;
    bool usesLowQualityAudio = false;
    bool useInAutoPlayback = false;
    std::optional<qint64> sortIndex;
    std::optional<QString> scheduledTimeStart;
    std::optional<QString> scheduledTimeEnd;
    std::optional<QString> scheduledTimeRange;
    QList<PlaylistTrackSummary> tracks;

    static PlaylistPayload fromJson(const QJsonObject &json);

    bool operator==(const PlaylistPayload &) const = default;
};

// Reads every element of `value` that is an object with `fromJson`; a value that is not a
// list gives an empty list, other elements are skipped.
template <typename Record> QList<Record> readObjectList(const QJsonValue &value) {
    QList<Record> records;
    if (!value.isArray()) {
        return records;
    }
    const QJsonArray array = value.toArray();
    records.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isObject()) {
            records.append(Record::fromJson(element.toObject()));
        }
    }
    return records;
}
