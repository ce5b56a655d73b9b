#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class PlaybackCoordinator;

// The player bar under the top bar: previous, play or pause, next, and the seek row (elapsed
// time, seek slider, total time). Follows the coordinator's position, length and playing flag;
// while the slider is dragged the drag decides what the row shows.
class PlayerBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the player screen")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    // The length is known (at least 1 ms): the slider is enabled.
    Q_PROPERTY(bool totalKnown READ totalKnown NOTIFY seekRowChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY seekRowChanged)
    // "—" while the length is unknown.
    Q_PROPERTY(QString totalText READ totalText NOTIFY seekRowChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY seekRowChanged)

public:
    explicit PlayerBarState(QObject *parent = nullptr);

    // Follows this coordinator from now on.
    void attach(PlaybackCoordinator *coordinator);

    bool playing() const { return _playing; }
    bool totalKnown() const;
    QString positionText() const;
    QString totalText() const;
    double sliderValue() const;
    std::chrono::milliseconds total() const;
    std::optional<double> seekDrag() const { return _seekDrag; }

    // A change of the slider while it is dragged.
    Q_INVOKABLE void changeSeek(double value);
    // The end of a drag: seeks to the dragged share of the length.
    Q_INVOKABLE void endSeek(double value);
    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void skipPrevious();
    Q_INVOKABLE void skipNext();

    // The current track may have changed its length hint.
    void refresh();

signals:
    void playingChanged();
    void seekRowChanged();
    // A snack message for a failed action.
    void message(const QString &text);

private:
    std::chrono::milliseconds position() const;
    std::chrono::milliseconds shownPosition() const;
    QCoro::Task<void> _seekTo(std::chrono::milliseconds position);
    QCoro::Task<void> _playOrPause(bool pause);
    QCoro::Task<void> _safeSkip(bool next);

    QPointer<PlaybackCoordinator> _coordinator;
    bool _playing = false;
    std::chrono::milliseconds _position{0};
    std::optional<std::chrono::milliseconds> _duration;
    std::optional<double> _seekDrag;
};
