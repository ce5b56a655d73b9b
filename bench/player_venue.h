#pragma once

// The demo venue of the benchmarks that run the app binary as a venue runs it: a real
// orvanta-devserver process, the demo player's sign-in stored where the app reads it on start,
// and a private X display for the children.

#include "data/app_role_store.h"
#include "data/player_playing_store.h"
#include "data/server_session_store.h"
#include "data/token_store.h"
#include "devserver_fixture.h"
#include "player_bench.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <vector>

namespace player_bench {

template <typename T> T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Settings, data and state of a home of its own for the children, for this run only.
class PrivateHome {
public:
    PrivateHome() {
        qputenv("XDG_CONFIG_HOME", _home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", _home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_STATE_HOME", _home.filePath(QStringLiteral("state")).toUtf8());
    }
    QString filePath(const QString &name) const { return _home.filePath(name); }

private:
    QTemporaryDir _home;
};

// A private X display for the children, so that both draw through a real window system.
class PrivateDisplay {
public:
    PrivateDisplay() {
        if (!qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable("Xvfb").isEmpty()) {
            return;
        }
        for (int number = 91; number < 120 && _name.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
                continue;
            }
            _server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(number), "-screen", "0",
                                                   "1280x1024x24", "-nolisten", "tcp"});
            if (spinUntil(
                    [number] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); },
                    5000)) {
                _name = QStringLiteral(":%1").arg(number);
            } else {
                _server.kill();
                _server.waitForFinished();
            }
        }
    }
    ~PrivateDisplay() {
        _server.terminate();
        _server.waitForFinished(3000);
    }
    // Empty when the children go offscreen (or to the display already set).
    QString name() const { return _name; }

    // The children's: this display, else offscreen when no display is set.
    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!_name.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), _name);
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        return environment;
    }

private:
    QProcess _server;
    QString _name;
};

// The demo service, and the demo player signed in through a client of this process.
class Venue {
public:
    bool start() {
        QString error;
        if (!_server.start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        _profile = devServerProfile(_server.origin(), _server.realtimePort());
        _player = std::make_unique<SignedIn>(_profile, LoginAppRole::Player, QStringLiteral("demo-player"),
                                             QStringLiteral("player-demo"));
        return true;
    }

    // Leaves only the track to play (an MP3 if one is long enough) enabled in the venue's playlist.
    std::optional<PlayerTrackPayload> keepOnlyTrackFor(qint64 seconds) {
        const InitResponse init = test_support::runTask(_player->repository.init());
        if (!init.playlist || !init.playlist->id) {
            return std::nullopt;
        }
        _track = trackToPlay(_player->repository, seconds);
        if (!_track) {
            return std::nullopt;
        }
        SignedIn manager(_profile, LoginAppRole::Controller, QStringLiteral("demo-manager"),
                         QStringLiteral("manager-demo"));
        for (const PlaylistTrackSummary &row : init.playlist->tracks) {
            if (row.id != _track->id) {
                test_support::runTask(manager.repository.disablePlaylistTrack(*init.playlist->id, row.id));
            }
        }
        return _track;
    }

    // The sign-in where the app reads it on start, and the wish to play that a restart honours.
    bool storeSignIn() {
        const std::optional<QString> token = test_support::runTask(_player->api.tokenStore().read());
        ProtectedTokenStore keyring;
        test_support::runTask(keyring.write(token.value_or(QString())));
        if (keyring.usesMemoryFallback()) {
            std::fprintf(stderr, "no Secret Service: run under tests/support/run_isolated.sh --keyring\n");
            return false;
        }
        AppRoleStore::write(QStringLiteral("player"));
        ServerSessionStore::save(_profile);
        PlayerPlayingStore::write(true);
        spinFor(200); // the preference store saves on a later turn of the event loop
        return true;
    }

    // Whether the service has heard the player play the chosen track.
    bool reportsPlaying() {
        const std::optional<QJsonObject> state =
            test_support::runTask(_player->repository.fetchRemoteState());
        return state && state->value(QStringLiteral("is_playing")).toBool() &&
               state->value(QStringLiteral("current_track_id")).toInteger() == _track->id;
    }

    void stop() { _server.stop(); }

private:
    DevServerProcess _server;
    AppServerProfile _profile;
    std::unique_ptr<SignedIn> _player;
    std::optional<PlayerTrackPayload> _track;
};

// Starts `child` as a fresh process of `program`, gone with this one. ORVANTA_BENCH_LOGS=<folder>
// keeps each child's log there. False when it did not start.
inline bool startChild(QProcess &child, const QString &program, const QStringList &arguments,
                       const QProcessEnvironment &environment) {
    child.setProcessEnvironment(environment);
    const QString logs = qEnvironmentVariable("ORVANTA_BENCH_LOGS");
    static int launches = 0;
    child.setStandardErrorFile(logs.isEmpty()
                                   ? QProcess::nullDevice()
                                   : QDir(logs).filePath(QStringLiteral("child-%1.log").arg(++launches)));
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(program, arguments);
    return child.waitForStarted(10000);
}

} // namespace player_bench
