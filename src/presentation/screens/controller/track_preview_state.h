#pragma once

#include "domain/entities/playlist_payload.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class AudioPlayer;
class PlayerRepository;

// What the preview sheet's buttons do besides listening; each is optional.
struct TrackPreviewActions {
    std::function<void()> playOnce;
    // Removes the track from the playlist shown; the caller closes the sheet once it is done.
    std::function<void()> remove;
    // Adds the track to the playlist shown; the sheet closes before it runs.
    std::function<void()> add;
};

// The track preview sheet: one track's details, and the track played on this machine with a
// player of the sheet's own, which close() stops and releases. Each opening is a new instance.
class TrackPreviewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the controller screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString author READ author CONSTANT)
    // The values of the detail lines; "—" when unknown.
    Q_PROPERTY(QString genre READ genre CONSTANT)
    Q_PROPERTY(QString mood READ mood CONSTANT)
    Q_PROPERTY(QString durationLabel READ durationLabel CONSTANT)
    // The track's cover, else the playlist's; empty for the placeholder.
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool seekable READ seekable NOTIFY changed)
    // The position as a share of the duration, 0..1.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // "{position} / {duration}", "00:00 / 00:00" before the duration is known.
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    // The remove button (it wins over add) or the add button.
    Q_PROPERTY(bool canRemove READ canRemove CONSTANT)
    Q_PROPERTY(bool canAdd READ canAdd CONSTANT)

public:
    using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

    TrackPreviewState(PlayerRepository *repository, std::unique_ptr<AudioPlayer> player,
                      PlaylistTrackSummary track, std::optional<QString> playlistCoverUrl,
                      TrackPreviewActions actions, QObject *parent = nullptr);
    ~TrackPreviewState() override;

    // Fetches the playback record and loads its audio, paused.
    void start();
    // The sheet closed: the player stops and is released; a late answer changes nothing.
    Q_INVOKABLE void close();

    Q_INVOKABLE void playOrPause();
    // Seeks to that share (0..1) of the duration.
    Q_INVOKABLE void seekTo(double share);
    // Plays the track once on the venue; the sheet stays open.
    Q_INVOKABLE void playOnce();
    // The view has asked for confirmation before.
    Q_INVOKABLE void remove();
    // Asks for the sheet to close, then adds the track.
    Q_INVOKABLE void add();

    qint64 trackId() const { return _track.id; }
    QString title() const { return _track.title; }
    QString author() const;
    QString genre() const;
    QString mood() const;
    QString durationLabel() const;
    QString coverUrl() const { return _coverUrl; }
    bool loading() const { return _loading; }
    QString error() const { return _error; }
    bool playing() const;
    bool seekable() const { return _duration.count() >= 1; }
    double progress() const;
    QString timeText() const;
    bool isClosed() const { return _closed; }
    bool canRemove() const { return bool(_actions.remove); }
    bool canAdd() const { return !canRemove() && _actions.add; }

signals:
    void changed();
    void closeRequested();

private:
    QCoro::Task<void> _load();

    PlayerRepository *_repository;
    std::unique_ptr<AudioPlayer> _player;
    PlaylistTrackSummary _track;
    std::optional<QString> _playlistCoverUrl;
    TrackPreviewActions _actions;

    bool _closed = false;
    bool _loading = true;
    QString _error;
    QString _coverUrl;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _duration{0};
};

// "mm:ss", or "h:mm:ss" from an hour on: 65 s is 01:05, 3725 s is 1:02:05.
QString previewDurationText(std::chrono::milliseconds duration);
