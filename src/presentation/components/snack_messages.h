#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Short messages at the bottom of the window, one at a time, in the order they were asked for.
class SnackMessages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the app shell")
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)

public:
    static constexpr int kDisplayMs = 4000;

    explicit SnackMessages(QObject *parent = nullptr);

    bool showing() const { return _showing; }
    QString current() const { return _current; }

    Q_INVOKABLE void show(const QString &text);
    // Hides the message now; the next one in line follows.
    Q_INVOKABLE void dismiss();

signals:
    void currentChanged();

private:
    void showNext();

    QQueue<QString> _waiting;
    QString _current;
    bool _showing = false;
    QTimer _timer;
};
