#pragma once

#include "domain/entities/init_response.h"
#include "domain/entities/playlist_payload.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// How fresh the venue's last reported state is, for the controller's top bar.
struct OnlineIndicator {
    enum class Kind { None, Green, Yellow, Stale };
    Kind kind = Kind::None;
    // For Stale: the age in minutes, rounded up, 1 to 9999.
    int minutes = 0;

    bool operator==(const OnlineIndicator &) const = default;
};

// From the remote state's `updated_at`: none when it is missing or does not parse; green up to
// `greenSeconds` old (a time in the future counts as fresh), yellow up to `yellowSeconds`, else
// stale with its age in minutes.
OnlineIndicator onlineIndicatorFor(const QJsonValue &updatedAt, const QDateTime &now, qint64 greenSeconds,
                                   qint64 yellowSeconds);

// What the controller reads of the venue's remote state (a missing state reads as defaults).
namespace remote_state {
bool isPlaying(const std::optional<QJsonObject> &state);
std::optional<double> volume(const std::optional<QJsonObject> &state);
// The track title trimmed; empty when missing or blank.
QString trackTitle(const std::optional<QJsonObject> &state);
std::optional<qint64> currentTrackId(const std::optional<QJsonObject> &state);
// None in autoplay: missing, null or anything that is not a number.
std::optional<qint64> currentPlaylistId(const std::optional<QJsonObject> &state);
// When the venue reported the state (`updated_at`); none when missing or not a date.
std::optional<QDateTime> updatedAt(const std::optional<QJsonObject> &state);
// True when both states carry a time and `state`'s is the earlier one: it never replaces `than`.
// A state without a time cannot be placed and counts as the newest.
bool isOlder(const std::optional<QJsonObject> &state, const std::optional<QJsonObject> &than);
} // namespace remote_state

// The playlist id the init payload names, unless it is in autoplay or has none.
std::optional<qint64> playlistIdHintFromInit(const InitResponse &init);

// The venue's own playlists for the drawer and the selector: no auto entry and none without an
// id, by sort index (missing counts as 0), then by name.
QList<PlaylistOption> venuePlaylists(const QList<PlaylistOption> &playlists);

// A playlist's tracks searchable by text: those whose title, author, genre (or its label) or mood
// (or its label) contains the query, case-insensitively; all of them for a blank query. The
// tracks' texts are lower-cased once, not at every keystroke.
class TrackSearch {
public:
    explicit TrackSearch(QList<PlaylistTrackSummary> tracks = {});
    QList<PlaylistTrackSummary> matching(const QString &query) const;

private:
    QList<PlaylistTrackSummary> _tracks;
    QStringList _texts;
};
