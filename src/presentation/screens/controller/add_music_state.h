#pragma once

#include "components/track_list_model.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// The add-music sheet: a catalogue search that runs 500 ms after the last change of the query.
// Only the answer to the newest search is shown, so the results always match the query, and an
// emptied field drops the search at once; a failed search keeps the previous results without a
// message.
class AddMusicState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the playlist page")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(TrackListModel *results READ results CONSTANT)
    // "No tracks found": no search runs, the query is not blank and nothing was found.
    Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
    // A track is being added; the sheet shows it is working and takes no second one.
    Q_PROPERTY(bool adding READ adding NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kSearchDelay{500};

    using Search = std::function<QCoro::Task<QList<PlaylistTrackSummary>>(QString query)>;
    // Opens the preview of a result; the page adds the track from there.
    using OpenPreview = std::function<void(const PlaylistTrackSummary &track)>;

    AddMusicState(Search search, OpenPreview openPreview, QObject *parent = nullptr);

    QString query() const { return _query; }
    void setQuery(const QString &text);
    bool searching() const { return _searching; }
    TrackListModel *results() { return &_results; }
    bool showEmpty() const;
    bool adding() const { return _adding; }
    void setAdding(bool adding);

    // Empties the query and the results at once.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void openPreview(int row);
    // The sheet is gone: the pending search is cancelled and late answers change nothing.
    Q_INVOKABLE void close();
    bool isClosed() const { return _closed; }

signals:
    void changed();
    void queryChanged();
    void closeRequested();

private:
    QCoro::Task<void> _runSearch();
    void _dropSearch();

    Search _search;
    OpenPreview _openPreview;
    QTimer _searchTimer;
    QString _query;
    TrackListModel _results;
    bool _searching = false;
    bool _adding = false;
    bool _closed = false;
    // Each search takes a number; only the newest one's answer counts.
    quint64 _searchNumber = 0;
};
