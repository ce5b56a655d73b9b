#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PlaybackCoordinator;

// The vertical volume rail beside the cover. A press holds the rail (the page must not scroll
// meanwhile: `volumeScrollHoldNotification`), every pointer position sets the volume, and the
// release or a cancel lets go. While held the rail shows the dragged volume, otherwise the audio
// player's.
class PlayerVolumeRailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the player screen")
    // The rail's height in px, set by the view.
    Q_PROPERTY(double railHeight READ railHeight WRITE setRailHeight NOTIFY geometryChanged)
    Q_PROPERTY(double trackH READ trackH NOTIFY geometryChanged)
    Q_PROPERTY(double trackPadY READ trackPadY NOTIFY geometryChanged)
    // 0..1.
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    // "{n}%", for accessibility.
    Q_PROPERTY(QString volumeText READ volumeText NOTIFY volumeChanged)

public:
    explicit PlayerVolumeRailState(QObject *parent = nullptr);

    void attach(PlaybackCoordinator *coordinator);

    double railHeight() const { return _railHeight; }
    void setRailHeight(double height);
    double trackH() const;
    double trackPadY() const;
    double volume() const;
    QString volumeText() const;

    // Pointer down at `y` px from the rail's top.
    Q_INVOKABLE void press(double y);
    // Pointer moved while the button is down.
    Q_INVOKABLE void move(double y);
    // Pointer up, or the pointer was cancelled.
    Q_INVOKABLE void release();
    // A step of the keyboard or a screen reader, up (positive) or down, from the volume shown.
    Q_INVOKABLE void step(double by);

    // The audio player's volume may have changed.
    void refresh();

signals:
    void geometryChanged();
    void volumeChanged();
    // Sent up to the page: true on press, false on release or cancel.
    void volumeScrollHoldNotification(bool hold);

private:
    void _applyLocalY(double y);
    void _setVolume(double value);
    void _releaseHold();

    QPointer<PlaybackCoordinator> _coordinator;
    double _railHeight = 0;
    std::optional<double> _dragVolume;
};
