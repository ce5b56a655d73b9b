/*
 * Turns typing into delayed searches and keeps a late answer from replacing a newer one.
 * setQuery() starts a single-shot timer whose timeout runs _runSearch(). Each search and each
 * _dropSearch() raises _searchNumber, and an answer counts only while its number is the newest.
 * After close(), setQuery() and openPreview() do nothing.
 */
#include "add_music_state.h"

#include "core/detached_task.h"

#include <QPointer>

AddMusicState::AddMusicState(Search search, OpenPreview openPreview, QObject *parent)
    : QObject(parent)
    , _search(std::move(search))
    , _openPreview(std::move(openPreview)) {
    _searchTimer.setSingleShot(true);
    _searchTimer.setInterval(kSearchDelay);
    connect(&_searchTimer, &QTimer::timeout, this,
            [this] { startDetached(_runSearch(), lcOrvanta(), QStringLiteral("track search")); });
}

void AddMusicState::setQuery(const QString &text) {
    if (text == _query || _closed) {
        return;
    }
    _query = text;
    emit queryChanged();
    if (_query.trimmed().isEmpty()) {
        _dropSearch();
    } else {
        // Starting a running timer restarts it: changes at 0 ms and 300 ms lead to one search, at
        // 800 ms.
        _searchTimer.start();
    }
    emit changed();
}

bool AddMusicState::showEmpty() const {
    return !_searching && !_query.trimmed().isEmpty() && _results.count() == 0;
}

void AddMusicState::setAdding(bool adding) {
    if (adding != _adding) {
        _adding = adding;
        emit changed();
    }
}

void AddMusicState::clear() {
    _query.clear();
    _dropSearch();
    emit queryChanged();
    emit changed();
}

// An empty field shows no results: a search still running or waiting counts no more.
void AddMusicState::_dropSearch() {
    _searchTimer.stop();
    // Makes a running search outdated: one that took number 3 finds 4 when it answers and changes
    // nothing.
    ++_searchNumber;
    _searching = false;
    _results.setTracks({});
}

void AddMusicState::openPreview(int row) {
    if (const PlaylistTrackSummary *track = _results.track(row); track && !_closed && !_adding) {
        _openPreview(*track);
    }
}

void AddMusicState::close() {
    _closed = true;
    _searchTimer.stop();
}

QCoro::Task<void> AddMusicState::_runSearch() {
    QPointer guard(this);
    const QString query = _query.trimmed();
    const quint64 number = ++_searchNumber;
    _searching = true;
    emit changed();
    try {
        const QList<PlaylistTrackSummary> found = co_await _search(query);
        if (guard && !_closed && number == _searchNumber) {
            _results.setTracks(found);
            _searching = false;
            emit changed();
        }
    } catch (const std::exception &) {
        // An older search that fails must not switch off the busy sign of the newer one.
        if (guard && !_closed && number == _searchNumber) {
            _searching = false;
            emit changed();
        }
    }
}
