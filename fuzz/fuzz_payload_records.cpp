// Every payload record's reader over one decoded answer body. A reader either gives a record
// or fails with PayloadFormatError; a record written back and read again is the same record.

#include "data/http_client.h"
#include "data/track_disk_cache_io.h"
#include "domain/entities/app_server_profile.h"
#include "domain/entities/init_response.h"
#include "domain/entities/login_response.h"
#include "domain/entities/payload_format_error.h"
#include "domain/entities/player_track_payload.h"
#include "domain/entities/playlist_payload.h"
#include "domain/entities/remote_command.h"
#include "fuzz_support.h"

#include <QJsonObject>
#include <QStringList>

namespace {

// Runs one reader; a format error is an answer the app rejects, anything else escapes.
template <typename Read> void rejectingFormatErrors(Read read) {
    try {
        read();
    } catch (const PayloadFormatError &) {
    }
}

QString text(const OrderedJsonObject &json) {
    return QString::fromUtf8(json.toJson());
}

// Called inside rejectingFormatErrors, on a track that was already read once. The comparison is
// between records, not JSON texts, so the input's own spelling and key order don't matter, only
// that writing loses nothing the reader kept.
void checkTrack(const PlayerTrackPayload &track) {
    const OrderedJsonObject written = track.toJson();
    FUZZ_CHECK(PlayerTrackPayload::fromJson(written.toJsonObject()) == track, text(written));
    // The estimate has to stay between 32 KiB (32768) and 50 MiB (52428800), whatever numbers the
    // body gives the track.
    const qint64 minimum = TrackDiskCache::minExpectedAudioBytes(track);
    FUZZ_CHECK(minimum >= 32768 && minimum <= 52428800, QString::number(minimum));
    // The URL comes straight from the body, so any text in it must still map to one of these eight
    // suffixes, leading dot included.
    const QString suffix = TrackDiskCache::cacheFileSuffixFromUrl(track.url);
    FUZZ_CHECK(
        QStringList({".mp3", ".m4a", ".aac", ".mp4", ".wav", ".flac", ".ogg", ".opus"}).contains(suffix),
        suffix);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonValue body = decodeResponseBody(fuzz_support::bytes(data, size));
    // The readers take an object; a body that decodes to an array, a string or a number ends here.
    if (!body.isObject()) {
        return 0;
    }
    const QJsonObject json = body.toObject();

    // Each reader gets its own wrapper, so one that rejects the body doesn't keep the later ones
    // from seeing it.
    rejectingFormatErrors([&] { checkTrack(PlayerTrackPayload::fromJson(json)); });
    rejectingFormatErrors([&] { checkTrack(NextTrackResponse::fromJson(json).track); });
    rejectingFormatErrors([&] {
        // A response without a next track is valid and leaves nothing to check.
        if (const auto next = PlayStartedResponse::fromJson(json).nextTrack) {
            checkTrack(*next);
        }
    });
    rejectingFormatErrors([&] {
        const AppServerProfile profile = AppServerProfile::fromJson(json);
        // Written and read again, only the API base loses one more trailing slash.
        AppServerProfile expected = profile;
        expected.apiBaseUrl = AppServerProfile::normalizeApiBase(profile.apiBaseUrl);
        FUZZ_CHECK(AppServerProfile::fromJson(profile.toJson().toJsonObject()) == expected,
                   text(profile.toJson()));
    });
    rejectingFormatErrors([&] {
        const PlaylistTrackSummary track = PlaylistTrackSummary::fromJson(json);
        FUZZ_CHECK(track.copyWith() == track, track.title);
        // Both flags are inverted and then put back. With isDisabled true and isFavorite false,
        // the copy gets (false, true) and the second call (true, false), so an explicit false must
        // be applied and not taken for an omitted argument.
        const PlaylistTrackSummary flipped = track.copyWith(!track.isDisabled, !track.isFavorite);
        FUZZ_CHECK(flipped.copyWith(track.isDisabled, track.isFavorite) == track, track.title);
    });
    // From here on most results are dropped: the check is that the reader returns or throws
    // PayloadFormatError.
    rejectingFormatErrors([&] { PlaylistPayload::fromJson(json); });
    rejectingFormatErrors([&] { LoginResponse::fromJson(json); });
    rejectingFormatErrors([&] { CurrentUserPayload::fromJson(json); });
    rejectingFormatErrors([&] { LocationPayload::fromJson(json); });
    rejectingFormatErrors([&] { AppConfigPayload::fromJson(json); });
    rejectingFormatErrors([&] { PlaylistOption::fromJson(json); });
    rejectingFormatErrors([&] {
        const RealtimeConfig realtime = RealtimeConfig::fromJson(json);
        FUZZ_CHECK(realtime.port >= 0, QString::number(realtime.port));
    });
    // Runs outside the wrapper, so even a PayloadFormatError would escape: a command without a
    // usable id has to give an empty optional.
    remoteCommandId(json);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_support::initApplication(argc, argv);
    return 0;
}
