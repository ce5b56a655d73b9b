/*
 * Reads and writes the full track record and reads the answers that wrap it. Two tables tie each
 * optional text key to its member, and both fromJson and toJson loop over them, so a text key
 * added to a table is read and written alike. Id, title, URL and duration are handled by hand
 * around those loops. The wrapping answers reuse PlayerTrackPayload::fromJson, so an incomplete
 * track throws from them too.
 */
#include "player_track_payload.h"

#include "json_fields.h"

using namespace json_fields;

namespace {

// Pairs a JSON key with a pointer to the member that holds it. The key must be null-terminated, as
// the loops build a view from the bare pointer.
struct OptionalTextKey {
    const char *key;
    std::optional<QString> PlayerTrackPayload::*field;
};

// The optional text keys, in the order of the written record (`duration_seconds` goes
// between `genre_label` and `language`).
constexpr OptionalTextKey kTextsBeforeDuration[] = {
    {"author", &PlayerTrackPayload::author},          {"mood", &PlayerTrackPayload::mood},
    {"mood_label", &PlayerTrackPayload::moodLabel},   {"genre", &PlayerTrackPayload::genre},
    {"genre_label", &PlayerTrackPayload::genreLabel},
};
constexpr OptionalTextKey kTextsAfterDuration[] = {
    {"language", &PlayerTrackPayload::language},
    {"generation_prompt", &PlayerTrackPayload::generationPrompt},
    {"text", &PlayerTrackPayload::text},
    {"external_url", &PlayerTrackPayload::externalUrl},
    {"cover_url", &PlayerTrackPayload::coverUrl},
    {"license_url", &PlayerTrackPayload::licenseUrl},
};

} // namespace

PlayerTrackPayload PlayerTrackPayload::fromJson(const QJsonObject &json) {
    PlayerTrackPayload track;
    track.id = requireInt(json, QLatin1StringView("id"));
    track.title = requireString(json, QLatin1StringView("title"));
    track.url = requireString(json, QLatin1StringView("url"));
    for (const auto &[key, field] : kTextsBeforeDuration) {
        track.*field = optionalString(json, QLatin1StringView(key));
    }
    // May arrive as number or text: "215" gives 215 and is written back as a number.
    track.durationSeconds = optionalFlexibleInt(json.value(QLatin1StringView("duration_seconds")));
    for (const auto &[key, field] : kTextsAfterDuration) {
        track.*field = optionalString(json, QLatin1StringView(key));
    }
    return track;
}

OrderedJsonObject PlayerTrackPayload::toJson() const {
    OrderedJsonObject json;
    json.insert(QStringLiteral("id"), id)
        .insert(QStringLiteral("title"), title)
        .insert(QStringLiteral("url"), url);
    for (const auto &[key, field] : kTextsBeforeDuration) {
        // Tests for a value, not for content, so empty text is written as "" while a key that came
        // as null is left out.
        if (this->*field) {
            json.insert(QLatin1String(key), *(this->*field));
        }
    }
    if (durationSeconds) {
        json.insert(QStringLiteral("duration_seconds"), *durationSeconds);
    }
    for (const auto &[key, field] : kTextsAfterDuration) {
        if (this->*field) {
            json.insert(QLatin1String(key), *(this->*field));
        }
    }
    return json;
}

NextTrackResponse NextTrackResponse::fromJson(const QJsonObject &json) {
    return NextTrackResponse{PlayerTrackPayload::fromJson(requireObject(json, QLatin1StringView("track")))};
}

PlayStartedResponse PlayStartedResponse::fromJson(const QJsonObject &json) {
    PlayStartedResponse response;
    const QJsonValue next = json.value(QLatin1StringView("next_track"));
    // Anything but an object counts as no next track, whereas NextTrackResponse throws without
    // one.
    if (next.isObject()) {
        response.nextTrack = PlayerTrackPayload::fromJson(next.toObject());
    }
    return response;
}

PlayerSyncResult PlayerSyncResult::fromJson(const QJsonObject &) {
    return {};
}
