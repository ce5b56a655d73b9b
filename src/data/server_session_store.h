#pragma once

#include "domain/entities/app_server_profile.h"

#include <QList>

#include <optional>

// The server the user chose, kept between runs.
namespace ServerSessionStore {
// The saved profile, or nothing when none is saved or it cannot be read.
std::optional<AppServerProfile> readSaved();
void save(const AppServerProfile &profile);
// The profile to activate at start: the catalogue's copy of the saved one, the saved one when
// the catalogue lacks it or its copy would move the sign-in (AppServerProfile::unsafeChangeFrom;
// logged as a warning), or the catalogue's first. Throws on an empty catalogue.
// With `override` (an origin given for this run), the saved choice does not count: the
// catalogue's profile of that origin, else the built-in settings for it.
AppServerProfile resolveForStartup(const QList<AppServerProfile> &catalog,
                                   const std::optional<QString> &override = std::nullopt);
} // namespace ServerSessionStore
