/*
 * Produces the demo data in two steps. First seedDemoState builds the whole state in memory,
 * including the file names of covers and audio, and then ensureDemoAssets makes the files which
 * that state names and the folder lacks. Sound is synthesized as WAV and, for the other formats,
 * passed through ffmpeg. Finished files are renamed into place from a per-process partial name, so
 * a file under its final name counts as complete and is not made again.
 */
#include "demo_seed.h"

#include "tone_synth.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>

namespace devserver {

namespace {

struct DemoTrack {
    const char *title;
    const char *author;
    const char *genre;
    const char *mood;
};

// A track's id is its position here plus one, and kNotReady, the favourites and the playlists
// refer to tracks by that id. Inserting or reordering rows therefore changes what those lists
// mean; appending does not.
constexpr std::array<DemoTrack, 24> kTracks{{
    {"Morning Espresso", "The Demo Trio", "jazz", "warm"},
    {"Velvet Terrace", "Anna Sine", "lounge", "calm"},
    {"Harbour Lights", "Lo-Fi Harbour", "chillhop", "dreamy"},
    {"Copper Kettle", "Mira Tones", "acoustic", "warm"},
    {"Slow Sunday", "Square Wave Club", "ambient", "calm"},
    {"Linen and Light", "Anna Sine", "acoustic", "focused"},
    {"Window Seat", "The Demo Trio", "jazz", "calm"},
    {"Citrus Grove", "Oscillator Quartet", "bossa", "upbeat"},
    {"Late Checkout", "Lo-Fi Harbour", "chillhop", "calm"},
    {"Paper Lanterns", "Mira Tones", "ambient", "dreamy"},
    {"Blue Hour", "The Demo Trio", "jazz", "dreamy"},
    {"Garden Path", "Oscillator Quartet", "acoustic", "upbeat"},
    {"Quiet Corner", "Anna Sine", "lounge", "focused"},
    {"Amber Glow", "Square Wave Club", "lounge", "warm"},
    {"Open Kitchen", "Oscillator Quartet", "bossa", "upbeat"},
    {"Salt Air", "Lo-Fi Harbour", "ambient", "calm"},
    {"Soft Focus", "Mira Tones", "chillhop", "focused"},
    {"Night Market", "Square Wave Club", "lounge", "upbeat"},
    {"Tea for Later", "Anna Sine", "acoustic", "calm"},
    {"Warm Concrete", "Lo-Fi Harbour", "chillhop", "warm"},
    {"Little Courtyard", "Oscillator Quartet", "bossa", "warm"},
    {"Drift Line", "Square Wave Club", "ambient", "dreamy"},
    {"Brass and Oak", "The Demo Trio", "jazz", "upbeat"},
    {"Last Orders", "Mira Tones", "lounge", "calm"},
}};

// Tracks whose audio the service has not finished yet.
constexpr std::array<int, 2> kNotReady{23, 24};

QString label(const QString &code) {
    static const QHash<QString, QString> labels{
        {"jazz", "Jazz"},       {"lounge", "Lounge"},    {"chillhop", "Chillhop"}, {"acoustic", "Acoustic"},
        {"ambient", "Ambient"}, {"bossa", "Bossa nova"}, {"warm", "Warm"},         {"calm", "Calm"},
        {"dreamy", "Dreamy"},   {"focused", "Focused"},  {"upbeat", "Upbeat"},
    };
    // A code without an entry is shown as it is, so a new genre or mood works before it has a
    // label.
    return labels.value(code, code);
}

// Each character that is not a letter or digit becomes one hyphen, so "Tea for Later" gives
// "tea-for-later". The result becomes part of the audio file name, so a changed title leads to a
// newly made file.
QString slug(const QString &title) {
    QString result;
    for (const QChar c : title.toLower()) {
        result += c.isLetterOrNumber() ? c : QLatin1Char('-');
    }
    return result;
}

Playlist demoPlaylist(qint64 id, const QString &name, const QString &description, bool autoPlayback,
                      qint64 sortIndex, QList<qint64> trackIds) {
    Playlist playlist;
    playlist.id = id;
    playlist.locationId = 1;
    playlist.name = name;
    playlist.description = description;
    // The "seed-" prefix is what ensureDemoAssets looks for when it decides which playlist covers
    // to draw.
    playlist.coverFile = QStringLiteral("seed-playlist-%1.png").arg(id);
    playlist.useInAutoPlayback = autoPlayback;
    playlist.sortIndex = sortIndex;
    for (qint64 trackId : trackIds) {
        playlist.entries.append(PlaylistEntry{trackId, false});
    }
    return playlist;
}

// Both ends are included: range(9, 18) gives ten ids. If last is below first the list is empty.
QList<qint64> range(qint64 first, qint64 last) {
    QList<qint64> ids;
    for (qint64 id = first; id <= last; ++id) {
        ids.append(id);
    }
    return ids;
}

// A square cover: a diagonal gradient of two hues with a few soft circles.
QImage coverImage(uint seed) {
    QImage image(480, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The picture depends on the seed alone. A seed of 10 gives 470 % 360 = 110 as the first hue
    // and 180 as the second; the modulo keeps hues within the 0 to 359 that fromHsv accepts.
    const int hue = int(seed * 47 % 360);
    QLinearGradient gradient(0, 0, 480, 480);
    gradient.setColorAt(0, QColor::fromHsv(hue, 150, 230));
    gradient.setColorAt(1, QColor::fromHsv((hue + 70) % 360, 200, 110));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    for (uint i = 0; i < 4; ++i) {
        painter.setBrush(QColor::fromHsv((hue + 30 * int(i)) % 360, 90, 255, 70));
        // Diameters run from 90 to 269, and corners from -40 to 359, so circles may be clipped by
        // the edges of the 480-pixel square.
        const int size = 90 + int((seed * (i + 3) * 37) % 180);
        painter.drawEllipse(int((seed * (i + 1) * 53) % 400) - 40, int((seed * (i + 2) * 29) % 400) - 40,
                            size, size);
    }
    // The painter would otherwise still be active on the image when it is returned.
    painter.end();
    return image;
}

// A name of this process for a file being made, so that two servers seeding the same folder at
// once never write into each other's file.
QString partialName(const QString &path) {
    // The suffix goes after the real extension, so a partial file never has the name that the
    // existence checks look for.
    return path + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid());
}

// Moves a finished file into place. Another server seeding the same folder may have been quicker;
// its file is as good as ours.
bool commitPartial(const QString &partial, const QString &path, QString *error) {
    // QFile::rename does not overwrite, so it fails when the target already exists. That is why a
    // failure is followed by a look at the target before it counts as an error.
    if (QFile::rename(partial, path)) {
        return true;
    }
    QFile::remove(partial);
    if (QFileInfo::exists(path)) {
        return true;
    }
    *error = QStringLiteral("cannot rename %1").arg(partial);
    return false;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error) {
    const QString partial = partialName(path);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("%1: %2").arg(partial, file.errorString());
        return false;
    }
    // Closing flushes what QFile still buffers, so that the rename moves a file with all its
    // bytes.
    file.close();
    return commitPartial(partial, path, error);
}

bool ensureCover(const QString &path, QString *error) {
    if (QFileInfo::exists(path)) {
        return true;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The seed comes from the file name without its folder, so moving the asset folder does not
    // change the picture, while different names normally get different ones.
    coverImage(qHash(QFileInfo(path).fileName())).save(&buffer, "PNG");
    return writeAtomically(path, png, error);
}

// Encodes a WAV file as MP3 (with ID3v2 title, artist and the cover as its front picture) or OGG.
bool encode(const QString &wavPath, const QString &target, const Track &track, const QString &coverPath,
            QString *error) {
    const QString suffix = QFileInfo(target).suffix();
    const QString partial = partialName(target);
    // With -y ffmpeg overwrites a partial file left by an earlier run under the same process id
    // instead of asking.
    QStringList args{"-y", "-loglevel", "error", "-i", wavPath};
    if (suffix == QLatin1String("mp3")) {
        if (!coverPath.isEmpty()) {
            // The cover is a second input, so the streams are mapped by hand: sound from input 0,
            // picture from input 1. The attached_pic disposition marks the picture as cover art
            // rather than a video track. An empty coverPath leaves all of this out.
            args << "-i" << coverPath << "-map"
                 << "0:a"
                 << "-map"
                 << "1:v"
                 << "-c:v"
                 << "png"
                 << "-disposition:v"
                 << "attached_pic"
                 << "-metadata:s:v"
                 << "title=Album cover"
                 << "-metadata:s:v"
                 << "comment=Cover (front)";
        }
        args << "-c:a"
             << "libmp3lame"
             << "-b:a"
             << "96k"
             << "-id3v2_version"
             << "3"
             << "-f"
             << "mp3";
    } else {
        // Any suffix other than mp3 ends up here as Ogg Vorbis, and coverPath is not used. As in
        // the MP3 branch, the format is named with -f because the output name ends in ".part",
        // from which ffmpeg could not tell it.
        args << "-c:a"
             << "libvorbis"
             << "-q:a"
             << "3"
             << "-f"
             << "ogg";
    }
    // ffmpeg applies options to the file that follows them, so the output name has to be the last
    // argument.
    args << "-metadata" << QStringLiteral("title=%1").arg(track.title) << "-metadata"
         << QStringLiteral("artist=%1").arg(track.author) << partial;
    QProcess ffmpeg;
    ffmpeg.start(findEncoder(), args);
    // The wait is limited to 120000 ms, two minutes per track. It also returns false when ffmpeg
    // could not be started, so that case takes the same error path.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed for %1: %2")
                     .arg(target, QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
        QFile::remove(partial);
        return false;
    }
    return commitPartial(partial, target, error);
}

bool ensureAudio(const Track &track, const QString &assetDir, QString *error) {
    const QString target = QDir(assetDir).filePath(track.audioFile);
    // Existing audio is kept without looking inside. Whatever should cause a new file, such as
    // another fixed length, has to show in the file name.
    if (QFileInfo::exists(target)) {
        return true;
    }
    qInfo("🎼 making %s (%d s)", qPrintable(track.audioFile), track.durationSeconds);
    const QByteArray wav = synthesizeWav(int(track.id), track.durationSeconds, track.title, track.author);
    // WAV needs no encoder, so a state seeded without one never reaches the ffmpeg check below.
    if (track.audioFile.endsWith(QLatin1String(".wav"))) {
        return writeAtomically(target, wav, error);
    }
    if (findEncoder().isEmpty()) {
        *error =
            QStringLiteral("%1 needs ffmpeg, which is not installed (start with --reset to seed WAV only)")
                .arg(track.audioFile);
        return false;
    }
    // The folder and the WAV in it are deleted when this object goes out of scope, after encode
    // has finished reading.
    QTemporaryDir scratch;
    const QString wavPath = scratch.filePath(QStringLiteral("source.wav"));
    const QString coverPath =
        track.coverFile.isEmpty() ? QString() : QDir(assetDir).filePath(track.coverFile);
    return writeAtomically(wavPath, wav, error) && encode(wavPath, target, track, coverPath, error);
}

} // namespace

// seedDemoState creates one user per entry, in this order, with ids from 1. The plain passwords
// exist only in this list; the state receives their hashes.
const QList<DemoLogin> &demoLogins() {
    static const QList<DemoLogin> logins{
        {QStringLiteral("player"), QStringLiteral("demo-player"), QStringLiteral("player-demo")},
        {QStringLiteral("controller"), QStringLiteral("demo-manager"), QStringLiteral("manager-demo")},
        {QStringLiteral("controller"), QStringLiteral("demo-staff"), QStringLiteral("staff-demo")},
    };
    return logins;
}

// Returns an empty string when ffmpeg is not on the search path, which ensureAudio tests for.
QString findEncoder() {
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// Without an encoder each ready track is a WAV. A trackSeconds above 0 gives all tracks that
// length; zero or less gives varied ones. Creating the files is left to ensureDemoAssets.
DevState seedDemoState(bool withEncoder, int trackSeconds) {
    DevState state;
    state.company = Company{1, QStringLiteral("Aurora Hospitality")};

    Location location;
    location.id = 1;
    location.companyId = 1;
    location.name = QStringLiteral("Café Aurora");
    location.timezone = QStringLiteral("Europe/Berlin");
    location.accessEndsAt = QDateTime::currentDateTimeUtc().addYears(1);
    location.selectedPlaylistId = 1;
    // These are track ids, so they follow the order of kTracks: 2 is "Velvet Terrace" and 11 is
    // "Blue Hour".
    location.favoriteTrackIds = {2, 11};
    state.locations.append(location);

    qint64 userId = 1;
    for (const DemoLogin &login : demoLogins()) {
        state.users.append(User{userId++, 1, login.login, login.role, PasswordHash::create(login.password)});
    }

    static const QStringList formats{QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("ogg")};
    for (qsizetype i = 0; i < qsizetype(kTracks.size()); ++i) {
        const DemoTrack &demo = kTracks[size_t(i)];
        Track track;
        track.id = i + 1;
        track.title = QString::fromUtf8(demo.title);
        track.author = QString::fromUtf8(demo.author);
        // 20 to 90 s, so a demo moves.
        track.durationSeconds = trackSeconds > 0 ? trackSeconds : 20 + int(i * 29 % 71);
        track.genre = QString::fromUtf8(demo.genre);
        track.genreLabel = label(track.genre);
        track.mood = QString::fromUtf8(demo.mood);
        track.moodLabel = label(track.mood);
        track.language = QStringLiteral("instrumental");
        track.generationPrompt =
            QStringLiteral("%1 %2 background music for a café").arg(track.moodLabel, track.genre);
        track.licenseUrl = QStringLiteral("https://example.org/licenses/demo-%1").arg(track.id);
        // A track that is not ready keeps audioFile and coverFile empty, and ensureDemoAssets then
        // makes nothing for it.
        track.isReady = std::find(kNotReady.begin(), kNotReady.end(), int(track.id)) == kNotReady.end();
        if (track.isReady) {
            // The formats take turns: track 1 is WAV, track 2 MP3, track 3 OGG, track 4 WAV again.
            const QString format = withEncoder ? formats[i % formats.size()] : formats.first();
            // A fixed length becomes part of the name, so runs with different lengths do not share
            // files. Track 2 at 5 seconds is "track-02-velvet-terrace-5s.mp3", and without a fixed
            // length "track-02-velvet-terrace.mp3".
            const QString length = trackSeconds > 0 ? QStringLiteral("-%1s").arg(trackSeconds) : QString();
            track.audioFile = QStringLiteral("track-%1-%2%3.%4")
                                  .arg(track.id, 2, 10, QLatin1Char('0'))
                                  .arg(slug(track.title), length, format);
            // Only MP3 tracks get a cover, matching encode, which embeds a picture in that format
            // alone.
            if (format == QLatin1String("mp3")) {
                track.coverFile = QStringLiteral("seed-track-%1.png").arg(track.id);
            }
        }
        state.tracks.append(track);
    }

    Playlist morning = demoPlaylist(1, QStringLiteral("Morning Café"),
                                    QStringLiteral("Gentle jazz and acoustic for the first coffee."), true, 1,
                                    range(1, 10) + QList<qint64>{23});
    // Entries are indexed from 0 while ids start at 1, so this disables track 4. In the evening
    // list, which starts at track 9, index 5 is track 14.
    morning.entries[3].isDisabled = true;
    Playlist evening =
        demoPlaylist(2, QStringLiteral("Evening Lounge"), QStringLiteral("Lounge and chillhop after sunset."),
                     true, 2, range(9, 18));
    evening.scheduledStart = QStringLiteral("18:00");
    evening.scheduledEnd = QStringLiteral("23:30");
    evening.entries[5].isDisabled = true;
    Playlist brunch = demoPlaylist(3, QStringLiteral("Weekend Brunch"),
                                   QStringLiteral("Bright bossa nova for busy tables."), false, 3,
                                   range(15, 22) + QList<qint64>{24});
    state.playlists = {morning, evening, brunch};
    // Has to stay above the ids given to the playlists here, 1 to 3, so that a new one does not
    // repeat an id.
    state.nextPlaylistId = 4;

    state.realtimeAppId = QStringLiteral("orvanta-dev");
    state.realtimeKey = QString::fromLatin1(randomHex(10));
    state.realtimeSecret = randomHex(24);
    // Fresh secrets are drawn on each seeding, so audio URLs signed under an earlier state no
    // longer verify.
    state.storageSecret = randomHex(32);
    return state;
}

// Stops at the first failure with the reason in error. Files already made stay, so a later call
// skips them and carries on from there.
bool ensureDemoAssets(const DevState &state, const QString &assetDir, QString *error) {
    if (!QDir().mkpath(assetDir)) {
        *error = QStringLiteral("cannot create %1").arg(assetDir);
        return false;
    }
    for (const Playlist &playlist : state.playlists) {
        // Covers with other names, such as uploaded ones, are not drawn here.
        if (playlist.coverFile.startsWith(QLatin1String("seed-")) &&
            !ensureCover(QDir(assetDir).filePath(playlist.coverFile), error)) {
            return false;
        }
    }
    for (const Track &track : state.tracks) {
        // The cover must come before the audio, because encoding an MP3 reads it from the asset
        // folder.
        if (!track.coverFile.isEmpty() && !ensureCover(QDir(assetDir).filePath(track.coverFile), error)) {
            return false;
        }
        if (!track.audioFile.isEmpty() && !ensureAudio(track, assetDir, error)) {
            return false;
        }
    }
    return true;
}

} // namespace devserver
