#pragma once

#include "domain/entities/init_response.h"
#include "domain/entities/playlist_payload.h"

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <chrono>
#include <optional>

// What the player screen's views show, worked out from the records they come from. Texts with a
// key are read from the installed interface texts at the time of the call.

// The title of a drawer entry: "Autoplay" for the auto entry, otherwise its name.
QString drawerPlaylistRowTitle(const PlaylistOption &entry);

// The top bar's title: "Now playing" without a playlist, "Autoplay" for the automatic playlist or
// one without an id, otherwise the playlist's name.
QString playbackBarTitle(const std::optional<PlaylistPayload> &playlist);

// The side of the square cover for the width the cover and its volume rail have: the width less
// the rail and its gaps, kept between 100 and 280 px.
double coverSideForWidth(double availableWidth);

// The licence address as it may be handed to the system: only http and https addresses; any
// other scheme (a file, a custom protocol handler) or an address that does not parse gives none.
std::optional<QUrl> launchableLicenseUrl(const QString &address);

// The information rows of the track information sheet, each {"label", "value"}, only those with
// a value: author, duration, genre, mood. The labels are fixed texts in every language.
QVariantList trackInfoRows(const PlaylistTrackSummary &track);
