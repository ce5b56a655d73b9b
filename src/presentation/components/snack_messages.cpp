/*
 * Queues texts and moves on to the next when the timer or dismiss() ends the current one.
 */
#include "snack_messages.h"

SnackMessages::SnackMessages(QObject *parent)
    : QObject(parent) {
    _timer.setSingleShot(true);
    _timer.setInterval(kDisplayMs);
    connect(&_timer, &QTimer::timeout, this, &SnackMessages::dismiss);
}

void SnackMessages::show(const QString &text) {
    _waiting.enqueue(text);
    if (!_showing) {
        showNext();
    }
}

void SnackMessages::dismiss() {
    _timer.stop();
    _showing = false;
    showNext();
    // With nothing waiting showNext() emits no signal, so the end of the message is announced
    // here.
    if (!_showing) {
        emit currentChanged();
    }
}

void SnackMessages::showNext() {
    if (_waiting.isEmpty()) {
        return;
    }
    _current = _waiting.dequeue();
    _showing = true;
    _timer.start();
    emit currentChanged();
}
