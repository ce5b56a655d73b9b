#pragma once

#include "dev_state.h"

#include <QList>
#include <QString>

namespace devserver {

struct DemoLogin {
    QString role;
    QString login;
    QString password;
};

// The venue's logins as seeded (documented in the README and printed at start).
const QList<DemoLogin> &demoLogins();

// A fresh demo venue: one company and location, three logins, three playlists (one with a
// playback window), about two dozen tracks, a few of them not ready or disabled, and fresh
// keys. The audio files it names are made by ensureDemoAssets. With `withEncoder` false every
// track is a WAV file; otherwise MP3 (ID3 title and cover) and OGG are mixed in. With
// `trackSeconds` above 0 every track lasts that long (for tests that must get through many track
// ends); its audio files are named after that length, so they never stand in for the usual ones
// in a shared asset folder.
DevState seedDemoState(bool withEncoder, int trackSeconds = 0);

// The ffmpeg command, or an empty text when it is not installed.
QString findEncoder();

// Makes every seeded audio and cover file that the state names and that does not exist yet in
// `assetDir`. Files are written under a temporary name and renamed, so a file that exists is
// complete. False with a reason when a file could not be made.
bool ensureDemoAssets(const DevState &state, const QString &assetDir, QString *error);

} // namespace devserver
