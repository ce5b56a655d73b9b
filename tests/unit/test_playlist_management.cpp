// Playlist management in the controller over a scripted repository: the browse page's optimistic
// changes and their rollbacks, the order of reorder requests, the playlist form, the add-music
// search, the settings page with its password sheets, and the controller screen's parts of them.

#include "add_music_state.h"
#include "controller_screen_state.h"
#include "controller_settings_state.h"
#include "domain/entities/payload_format_error.h"
#include "playlist_browse_state.h"
#include "playlist_form_state.h"
#include "support/captured_log.h"
#include "support/fake_auth_repository.h"
#include "support/playback/fake_audio_player.h"
#include "support/playback/fake_player_repository.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

#include <qcoro/qcorotimer.h>

using namespace std::chrono_literals;

// Both optional types are columns of data tables below and travel through QVariant; the macros
// have to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<PlaylistForm::Cover>)

namespace {

// The fixture stores its playlist under this id and opens the page with it, so it also turns up in
// recorded calls such as "search:5:jaz".
constexpr qint64 kPlaylist = 5;

// The title is derived from the id, so two rows built with the same arguments are equal. The
// read-only test relies on that when it compares whole track lists.
PlaylistTrackSummary track(qint64 id, bool favorite = false, bool disabled = false) {
    PlaylistTrackSummary row;
    row.id = id;
    row.title = QStringLiteral("Track %1").arg(id);
    row.isFavorite = favorite;
    row.isDisabled = disabled;
    return row;
}

// Leaves the sort index unset, which the edit sheet's test depends on. The order of the ids is the
// order of the tracks.
PlaylistPayload playlistOf(QList<qint64> ids) {
    PlaylistPayload list;
    list.id = kPlaylist;
    list.name = QStringLiteral("Brunch");
    for (const qint64 id : ids) {
        list.tracks << track(id);
    }
    return list;
}

// The playlist must have been loaded: the optional is dereferenced without a check. Tests call
// this after load() has returned true.
QList<qint64> shownIds(const PlaylistBrowseState &page) {
    QList<qint64> ids;
    for (const PlaylistTrackSummary &row : page.playlist()->tracks) {
        ids << row.id;
    }
    return ids;
}

// The browse page over the fake repository, with what it asks of the controller recorded.
struct BrowseFixture {
    // Declared before the page, which gets its address. The page is the last member and so is
    // destroyed first, while the repository and the counters its callbacks write to still exist.
    FakePlayerRepository repository;
    // The tracks played once, through the controller.
    QList<qint64> played;
    int closes = 0;
    int initReloads = 0;
    // The controller's init reload fails with this (not an HTTP error).
    std::optional<std::runtime_error> initReloadFailure;
    int previewCloses = 0;
    // Holds the actions of the preview opened last. Closing a preview only counts and does not
    // reset this, so a test can still press a button of an older preview.
    std::optional<TrackPreviewActions> preview;
    std::unique_ptr<PlaylistBrowseState> page;

    // The page is built but not started, so a test can still change the stored playlist or the
    // repository's answers before it calls load().
    explicit BrowseFixture(QList<qint64> ids = {1, 2, 3, 4}, bool restrictManage = false) {
        repository.playlistsById.insert(kPlaylist, playlistOf(ids));
        PlaylistBrowseState::Context context;
        context.repository = &repository;
        context.restrictManage = restrictManage;
        context.close = [this] { ++closes; };
        context.reloadInit = [this]() -> QCoro::Task<void> {
            // Counted before the failure is thrown, so a reload that fails is counted as well. The
            // exception reaches the page when it awaits the task.
            ++initReloads;
            if (initReloadFailure) {
                throw *initReloadFailure;
            }
            co_return;
        };
        context.playTrackOnce = [this](qint64 trackId) { played << trackId; };
        // The track and the optional text are ignored; the tests need just the actions, whose
        // empty members stand for buttons the preview does not offer.
        context.openPreview = [this](const PlaylistTrackSummary &, std::optional<QString>,
                                     TrackPreviewActions actions) { preview = std::move(actions); };
        context.closePreview = [this] { ++previewCloses; };
        page = std::make_unique<PlaylistBrowseState>(kPlaylist, std::move(context));
    }

    // True when loading ended in time and brought a playlist. The wait returns at once if the page
    // is not loading, so start() must have set that state by the time it returns.
    bool load() {
        page->start();
        return QTest::qWaitFor([this] { return !page->loading(); }) && page->playlist().has_value();
    }
};

// Fails as the repository does: with an HTTP error, or when the answer could not be read.
QCoro::Task<void> refusal(bool unreadable) {
    // Suspends once before failing, so that the caller gets control back and can see its busy
    // state. Without this the error would be thrown during the call itself.
    co_await QCoro::sleepFor(0ms);
    if (unreadable) {
        throw PayloadFormatError(QStringLiteral("the answer has no playlist"));
    }
    throw FakePlayerRepository::httpError(422);
}

QCoro::Task<PlaylistPayload> refusedSave(bool unreadable) {
    co_await refusal(unreadable);
    // Not reached, because refusal() throws on both of its paths. It gives the coroutine the
    // result its return type asks for.
    co_return PlaylistPayload();
}

} // namespace

class TestPlaylistManagement : public QObject {
    Q_OBJECT

private slots:
    // ---- the browse page ----

    void aMovedRowLandsWhereTheListReportsIt_data() {
        // "reported" is a gap between rows, counted while the moved row is still in place. Moving
        // down therefore lands one lower: from 0 to 3, taking out track 1 leaves 2 3 4, and
        // inserting at 3 - 1 = 2 gives 2 3 1 4. Moving up needs no correction, as from 3 to 0
        // shows.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("reported");
        QTest::addColumn<QList<qint64>>("order");
        QTest::newRow("first to the end") << 0 << 3 << QList<qint64>{2, 3, 1, 4};
        QTest::newRow("first past the end") << 0 << 4 << QList<qint64>{2, 3, 4, 1};
        QTest::newRow("last to the top") << 3 << 0 << QList<qint64>{4, 1, 2, 3};
        QTest::newRow("one down") << 1 << 3 << QList<qint64>{1, 3, 2, 4};
        // Gaps 2 and 3 are the two sides of row 2 itself, so both leave the order as it was and
        // send no request.
        QTest::newRow("onto itself") << 2 << 2 << QList<qint64>{1, 2, 3, 4};
        QTest::newRow("just below itself") << 2 << 3 << QList<qint64>{1, 2, 3, 4};
        // Four rows have gaps 0 to 4. A larger value is ignored and not cut down to the end.
        QTest::newRow("out of range") << 0 << 9 << QList<qint64>{1, 2, 3, 4};
    }

    void aMovedRowLandsWhereTheListReportsIt() {
        QFETCH(int, from);
        QFETCH(int, reported);
        QFETCH(QList<qint64>, order);
        BrowseFixture venue;
        QVERIFY(venue.load());
        venue.page->moveTrack(from, reported);
        QCOMPARE(shownIds(*venue.page), order);
        const bool moved = order != QList<qint64>{1, 2, 3, 4};
        // The fake keeps in reorders the orders it accepted, so a move that changes nothing must
        // leave this list empty.
        QTRY_COMPARE(venue.repository.reorders.size(), moved ? 1 : 0);
        if (moved) {
            QCOMPARE(venue.repository.reorders.last(), order);
        }
    }

    // Orders go out one after another, the newest waiting one next: the server ends with the
    // order the user made last, whatever the timing of the answers.
    void quickMovesLeaveTheServerWithTheLastOrder() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        // Calls named in held stay unanswered until release(), which keeps the first order on its
        // way while the other moves are made.
        venue.repository.held << QStringLiteral("reorderPlaylistTracks");
        venue.page->moveTrack(0, 2); // 2 1 3 4
        venue.page->moveTrack(3, 0); // 4 2 1 3
        venue.page->moveTrack(0, 4); // 2 1 3 4
        venue.page->moveTrack(2, 0); // 3 2 1 4
        QTRY_COMPARE(venue.repository.countOf("reorder"), 1);
        // Gives a second request time to show up if one were wrongly sent alongside the first.
        QTest::qWait(20);
        QCOMPARE(venue.repository.countOf("reorder"), 1);
        // Emptied before the release, so that the order waiting next is not held in its turn.
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("reorderPlaylistTracks"));
        QTRY_COMPARE(venue.repository.reorders.size(), 2);
        // Of the four orders made, the first and the last are sent. The two in between were
        // replaced while they waited, and the page keeps showing the user's latest order
        // throughout.
        QCOMPARE(venue.repository.reorders.first(), (QList<qint64>{2, 1, 3, 4}));
        QCOMPARE(venue.repository.reorders.last(), (QList<qint64>{3, 2, 1, 4}));
        QCOMPARE(shownIds(*venue.page), (QList<qint64>{3, 2, 1, 4}));
    }

    // A failed order is taken back to the last order the server accepted, unless a newer move
    // was made meanwhile (that one carries the whole order and decides).
    void aFailedReorderRollsBackOnlyWithoutANewerMove() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        // What the page shows when each failure is reported.
        QList<QList<qint64>> shownAtMessage;
        // The order is recorded inside the signal, so the test sees whether the page had already
        // rolled back when the message came, and not what it shows later.
        connect(venue.page.get(), &PlaylistBrowseState::message, this,
                [&] { shownAtMessage << shownIds(*venue.page); });
        venue.page->moveTrack(0, 2); // 2 1 3 4, accepted
        QTRY_COMPARE(venue.repository.reorders.size(), 1);

        // The entry stays in place until it is cleared, so this one line makes all the following
        // reorders fail.
        venue.repository.failures.emplace("reorderPlaylistTracks", FakePlayerRepository::httpError(500));
        venue.page->moveTrack(3, 0); // 4 2 1 3, fails
        QTRY_COMPARE(shownAtMessage.size(), 1);
        // The rollback comes before the message: by then the page again shows 2 1 3 4, the order
        // accepted above.
        QCOMPARE(shownAtMessage.last(), (QList<qint64>{2, 1, 3, 4}));

        venue.repository.held << QStringLiteral("reorderPlaylistTracks");
        // Track 2 goes from the top to the gap past the end, which gives 1 3 4 2. The request is
        // held so that the next move is made while it still runs.
        venue.page->moveTrack(0, 4); // 1 3 4 2, fails after a newer move
        QTRY_COMPARE(venue.repository.countOf("reorder"), 3);
        venue.page->moveTrack(0, 2); // 3 1 4 2, fails as the newest
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("reorderPlaylistTracks"));
        QTRY_COMPARE(shownAtMessage.size(), 3);
        // The older failure is reported but leaves the newer order 3 1 4 2 on the page, whose own
        // request is still to come.
        QCOMPARE(shownAtMessage.at(1), (QList<qint64>{3, 1, 4, 2}));
        // The newest move failed as well, so the page returns to 2 1 3 4. It does not stop at 1 3
        // 4 2, which the server never accepted.
        QCOMPARE(shownAtMessage.at(2), (QList<qint64>{2, 1, 3, 4}));
        // Four requests went out and one was accepted; a rollback sends nothing of its own.
        QCOMPARE(venue.repository.countOf("reorder"), 4);
        QCOMPARE(venue.repository.reorders, (QList<QList<qint64>>{{2, 1, 3, 4}}));
    }

    // A favourite or an enable box shows at once; a failure takes back only that change and
    // says why, even when another change of the page succeeded meanwhile.
    void aFailedToggleTakesBackOnlyItsOwnChange() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        QSignalSpy messages(venue.page.get(), &PlaylistBrowseState::message);
        // Holds the favourite back so that the enable box of the other row is changed and accepted
        // first.
        venue.repository.held << QStringLiteral("setTrackFavorite");
        venue.page->toggleFavorite(0);
        QVERIFY(venue.page->playlist()->tracks.at(0).isFavorite);
        venue.page->toggleEnabled(1);
        QVERIFY(venue.page->playlist()->tracks.at(1).isDisabled);
        QTRY_COMPARE(venue.repository.calls.filter("disable:").size(), 1);

        // The failure is added after the call has gone out and before it is released, so the held
        // call is the one that picks it up.
        venue.repository.failures.emplace("setTrackFavorite", FakePlayerRepository::httpError(503));
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("setTrackFavorite"));
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(!messages.first().first().toString().isEmpty());
        // Row 0 loses its favourite, but row 1 stays disabled. Restoring a copy of the whole list
        // taken before the first toggle would have undone the second change too.
        QVERIFY(!venue.page->playlist()->tracks.at(0).isFavorite);
        QVERIFY(venue.page->playlist()->tracks.at(1).isDisabled);
        // The recorded call names the track's id and the wanted new state, not the row or the old
        // state.
        QCOMPARE(venue.repository.calls.filter("favorite:").first(), QStringLiteral("favorite:1:true"));

        venue.page->toggleEnabled(1);
        QTRY_COMPARE(venue.repository.calls.filter("enable:").size(), 1);
        QVERIFY(!venue.page->playlist()->tracks.at(1).isDisabled);
    }

    void readOnlyAllowsOnlyPlayOnceAndDetails() {
        BrowseFixture venue({1, 2}, true);
        QVERIFY(venue.load());
        QVERIFY(!venue.page->reorderable());
        venue.page->toggleFavorite(0);
        venue.page->toggleEnabled(0);
        // With two rows this would be a real move giving 2 1, so it is the read-only state that
        // must stop it.
        venue.page->moveTrack(0, 2);
        venue.page->openEdit();
        venue.page->openAddMusic();
        QVERIFY(!venue.page->editForm());
        QVERIFY(!venue.page->addMusic());
        venue.page->openPreview(0);
        QVERIFY(venue.preview.has_value());
        // The preview opens, but its remove action is empty, so it has no remove button to offer.
        QVERIFY(!venue.preview->remove);
        venue.page->playOnce(1);
        // Leaves time for a request that should not have been sent to reach the repository before
        // the calls are checked.
        QTest::qWait(20);
        QCOMPARE(venue.page->playlist()->tracks, playlistOf({1, 2}).tracks);
        // The part "able:" matches both "enable:" and "disable:", so one pattern covers either
        // direction of the enable box.
        QCOMPARE(venue.repository.calls.filter(QRegularExpression("favorite|able:|reorder")), QStringList());
        // playOnce() takes a row and passes on the id of its track: row 1 holds track 2.
        QCOMPARE(venue.played, QList<qint64>{2});
    }

    // A page made read-only while a preview of it is open: the preview's remove button, still
    // there, removes nothing.
    void aPageMadeReadOnlyRemovesNothing() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        venue.page->openPreview(0);
        QVERIFY(venue.preview && venue.preview->remove);
        // The preview got its remove action while the page could still be changed. The restriction
        // therefore has to be checked when the action runs, and not only when the preview is
        // opened.
        venue.page->setRestrictManage(true);
        QVERIFY(venue.page->readOnly());
        venue.preview->remove();
        QTest::qWait(20);
        QCOMPARE(venue.repository.countOf("detach"), 0);
        QCOMPARE(venue.initReloads, 0);
    }

    void theHeaderLines_data() {
        QTest::addColumn<std::optional<qint64>>("sortIndex");
        QTest::addColumn<bool>("autoplay");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("lines");
        // A missing sort index reads 0. The time window is hidden while autoplay is off, and a
        // description of blanks becomes empty.
        QTest::newRow("no sort index, autoplay off with a window")
            << std::optional<qint64>() << false << "08:00–11:00"
            << "  " << QStringList{"controllerPlaylistSortLabel: 0", "controllerPlaylistUseAuto: —", "", ""};
        // The schedule line needs both autoplay and a window. A description with text keeps the
        // blanks around it, unlike one made of blanks alone.
        QTest::newRow("autoplay with a window and a description")
            << std::optional<qint64>(3) << true << "08:00–11:00"
            << " Mornings "
            << QStringList{"controllerPlaylistSortLabel: 3", "controllerPlaylistUseAuto: ✓",
                           "controllerPlaylistSchedule: 08:00–11:00", " Mornings "};
        QTest::newRow("autoplay without a window")
            << std::optional<qint64>(-2) << true << ""
            << "" << QStringList{"controllerPlaylistSortLabel: -2", "controllerPlaylistUseAuto: ✓", "", ""};
    }

    void theHeaderLines() {
        QFETCH(std::optional<qint64>, sortIndex);
        QFETCH(bool, autoplay);
        QFETCH(QString, range);
        QFETCH(QString, description);
        QFETCH(QStringList, lines);
        BrowseFixture venue;
        // Changed through a reference in the repository, before load() makes the page fetch the
        // playlist.
        PlaylistPayload &list = venue.repository.playlistsById[kPlaylist];
        list.sortIndex = sortIndex;
        list.useInAutoPlayback = autoplay;
        list.scheduledTimeRange = range;
        list.description = description;
        QVERIFY(venue.load());
        QCOMPARE((QStringList{venue.page->sortLine(), venue.page->autoplayLine(), venue.page->scheduleLine(),
                              venue.page->description()}),
                 lines);
    }

    void dragHandlesNeedTwoTracks_data() {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("reorderable");
        // A row can be dragged only if there is another to pass, so handles appear from two tracks
        // on.
        QTest::newRow("none") << QList<qint64>{} << false;
        QTest::newRow("one") << QList<qint64>{1} << false;
        QTest::newRow("two") << QList<qint64>{1, 2} << true;
    }

    void dragHandlesNeedTwoTracks() {
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, reorderable);
        BrowseFixture venue(ids);
        QVERIFY(venue.load());
        QCOMPARE(venue.page->reorderable(), reorderable);
    }

    void aFailedLoadShowsTheErrorInPlaceOfTheList() {
        BrowseFixture venue;
        // With no playlist stored, the fetch fails. The fixture's load() would return false in
        // this case, so the test starts the page and waits by itself.
        venue.repository.playlistsById.clear();
        venue.page->start();
        QTRY_VERIFY(!venue.page->loading());
        QVERIFY(venue.page->hasError());
        QVERIFY(!venue.page->error().isEmpty());
    }

    // Removal is not optimistic: the row goes with the reload, then the sheet closes.
    void removingATrackReloadsThenClosesThePreview() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        // Row 1 holds track 2, which is the one missing from the list afterwards.
        venue.page->openPreview(1);
        QVERIFY(venue.preview && venue.preview->remove);
        venue.preview->remove();
        // The sheet closes last, so once this count has risen the reloaded list and the venue's
        // reload can be checked without waiting.
        QTRY_COMPARE(venue.previewCloses, 1);
        QCOMPARE(shownIds(*venue.page), (QList<qint64>{1, 3, 4}));
        QCOMPARE(venue.initReloads, 1);

        QSignalSpy messages(venue.page.get(), &PlaylistBrowseState::message);
        venue.repository.failures.emplace("controllerDetachTrack", FakePlayerRepository::httpError(422));
        venue.page->openPreview(0);
        venue.preview->remove();
        QTRY_COMPARE(messages.size(), 1);
        // Still one: after a refused removal the preview stays open and the row stays in the list.
        QCOMPARE(venue.previewCloses, 1);
        QCOMPARE(shownIds(*venue.page), (QList<qint64>{1, 3, 4}));
    }

    // ---- the add-music sheet ----

    void typingSearchesOnceAfterItPauses() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        venue.repository.searchAnswer = [](const QString &query) {
            return query == QLatin1String("jaz") ? QList<PlaylistTrackSummary>{track(70)}
                                                 : QList<PlaylistTrackSummary>{};
        };
        venue.page->openAddMusic();
        AddMusicState *sheet = venue.page->addMusic();
        QVERIFY(sheet);
        // Started before the first key, so the measured time covers the typing as well as the
        // pause after it.
        QElapsedTimer typing;
        typing.start();
        for (const char *text : {"j", "ja", " jaz "}) {
            sheet->setQuery(QString::fromUtf8(text));
            // Shorter than the search's pause, so each key arrives before the one before it has
            // led to a search, and three keys make one request.
            QTest::qWait(100);
        }
        QTRY_COMPARE(venue.repository.countOf("search"), 1);
        // The last key comes no earlier than 200 ms after the start, and the search follows 500 ms
        // after that. A search timed from the first key would come too early for this check.
        QVERIFY2(typing.elapsed() >= 200 + 500, "the search waits for the pause after the last key");
        // The query is trimmed before it is sent: " jaz " goes out as "jaz", together with the
        // playlist's id.
        QCOMPARE(venue.repository.calls.filter("search").first(), QStringLiteral("search:5:jaz"));
        QTRY_COMPARE(sheet->results()->count(), 1);
        QVERIFY(!sheet->showEmpty());

        // The empty notice belongs to a search that was answered without results. Clearing the
        // field takes the notice away at once, since no query is left for it to refer to.
        sheet->setQuery(QStringLiteral("zzz"));
        QTRY_VERIFY(sheet->showEmpty());
        sheet->clear();
        QCOMPARE(sheet->results()->count(), 0);
        QVERIFY(!sheet->showEmpty());
    }

    void anOlderSearchAnsweringLastIsDropped() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        venue.repository.searchAnswer = [](const QString &query) {
            return QList<PlaylistTrackSummary>{track(query == QLatin1String("old") ? 1 : 2)};
        };
        venue.page->openAddMusic();
        AddMusicState *sheet = venue.page->addMusic();
        venue.repository.held << QStringLiteral("controllerSearchTracks");
        sheet->setQuery(QStringLiteral("old"));
        // Waits until the first search has really gone out. Typing the second text sooner would
        // only restart the pause, and a single search would run.
        QTRY_COMPARE(venue.repository.countOf("search"), 1);
        sheet->setQuery(QStringLiteral("new"));
        QTRY_COMPARE(venue.repository.countOf("search"), 2);
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("controllerSearchTracks"));
        QTRY_VERIFY(!sheet->searching());
        // Lets a late answer to the older search arrive, so that the check below would notice if
        // it replaced the newer result.
        QTest::qWait(20);
        QCOMPARE(sheet->results()->count(), 1);
        QCOMPARE(sheet->results()->track(0)->id, 2);
    }

    // An emptied field, by its clear button or by deleting the text, drops the search that runs:
    // its answer never shows under the empty field.
    void emptyingTheSearchDropsTheRunningSearch_data() {
        QTest::addColumn<bool>("clearButton");
        QTest::newRow("the clear button") << true;
        QTest::newRow("the text deleted") << false;
    }

    void emptyingTheSearchDropsTheRunningSearch() {
        QFETCH(bool, clearButton);
        BrowseFixture venue;
        QVERIFY(venue.load());
        venue.repository.searchAnswer = [](const QString &) {
            return QList<PlaylistTrackSummary>{track(70)};
        };
        venue.page->openAddMusic();
        AddMusicState *sheet = venue.page->addMusic();
        venue.repository.held << QStringLiteral("controllerSearchTracks");
        sheet->setQuery(QStringLiteral("jazz"));
        // The search has to be running before the field is emptied; otherwise the test would only
        // show that a search not yet sent is cancelled.
        QTRY_VERIFY(sheet->searching());

        if (clearButton) {
            sheet->clear();
        } else {
            // A single blank is trimmed to nothing and so counts as an emptied field.
            sheet->setQuery(QStringLiteral(" "));
        }
        // The busy state ends at once and does not wait for the held answer, which is released
        // only afterwards.
        QVERIFY(!sheet->searching());
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("controllerSearchTracks"));
        QTest::qWait(20);

        QCOMPARE(sheet->results()->count(), 0);
        QVERIFY(!sheet->searching());
        QVERIFY(!sheet->showEmpty());
    }

    // The preview closes itself, the track is added, the page and the venue reloaded, and the
    // sheet closes; a second add while one runs does nothing.
    void addingATrackFromTheSearch() {
        BrowseFixture venue({1});
        QVERIFY(venue.load());
        venue.repository.searchAnswer = [](const QString &) {
            return QList<PlaylistTrackSummary>{track(70)};
        };
        venue.page->openAddMusic();
        // A QPointer turns null when the sheet is deleted, so the test does not hold a dangling
        // pointer once a successful add has closed the sheet.
        QPointer<AddMusicState> sheet = venue.page->addMusic();
        sheet->setQuery(QStringLiteral("x"));
        QTRY_COMPARE(sheet->results()->count(), 1);
        sheet->openPreview(0);
        // A preview opened from the search offers adding and not removing, the reverse of one
        // opened from the playlist's own rows.
        QVERIFY(venue.preview && venue.preview->add && !venue.preview->remove);
        venue.repository.held << QStringLiteral("controllerAttachTrack");
        venue.preview->add();
        QTRY_VERIFY(sheet->adding());
        // The first add is still held, so this press must be ignored. If it were not, a second
        // attach request would be counted below.
        venue.preview->add();
        venue.repository.held.clear();
        venue.repository.release(QStringLiteral("controllerAttachTrack"));
        QTRY_VERIFY(!venue.page->addMusic());
        QCOMPARE(venue.repository.countOf("attach"), 1);
        // Track 70 comes from the reloaded playlist, to which the repository attached it.
        QCOMPARE(shownIds(*venue.page), (QList<qint64>{1, 70}));
        QCOMPARE(venue.initReloads, 1);
    }

    // Adding ends its busy state on every way out, an error of another kind than HTTP too.
    void aFailedAddEndsItsBusyState() {
        BrowseFixture venue({1});
        QVERIFY(venue.load());
        venue.repository.searchAnswer = [](const QString &) {
            return QList<PlaylistTrackSummary>{track(70)};
        };
        // The attach itself succeeds, and the error comes from the reload after it. It is a plain
        // runtime_error, so code that handles only HTTP errors would let it pass and leave the
        // sheet busy.
        venue.initReloadFailure = std::runtime_error("the venue's payload could not be read");
        venue.page->openAddMusic();
        QPointer<AddMusicState> sheet = venue.page->addMusic();
        sheet->setQuery(QStringLiteral("x"));
        QTRY_COMPARE(sheet->results()->count(), 1);
        sheet->openPreview(0);
        venue.preview->add();
        QTRY_COMPARE(venue.initReloads, 1);
        // The add did not run to its end, so the sheet stays open, and it must be usable again.
        QVERIFY(sheet);
        QVERIFY(!sheet->adding());
    }

    // ---- the playlist form ----

    void theFormSentForEachInput_data() {
        QTest::addColumn<QString>("sortText");
        QTest::addColumn<bool>("autoplay");
        QTest::addColumn<std::optional<PlaylistForm::Cover>>("cover");
        QTest::addColumn<std::optional<qint64>>("sortIndex");
        QTest::addColumn<bool>("coverSent");
        const PlaylistForm::Cover image{QByteArray("\x89PNG"), QStringLiteral("cover.png")};
        // Typed so that the table gets an optional of the column's exact type; a bare std::nullopt
        // would be stored as another type and rejected.
        const auto none = std::optional<qint64>();
        QTest::newRow("a whole number")
            << "12" << true << std::optional(image) << std::optional<qint64>(12) << true;
        QTest::newRow("spaces and a sign")
            << " -4 " << false << std::optional(image) << std::optional<qint64>(-4) << true;
        // A sort text that is not a whole number is not cut or rounded. "1.5", "12a" and an empty
        // text all send no sort index, while " -4 " is trimmed and gives -4.
        QTest::newRow("a decimal point")
            << "1.5" << true << std::optional<PlaylistForm::Cover>() << none << false;
        QTest::newRow("letters") << "12a" << true << std::optional<PlaylistForm::Cover>() << none << false;
        QTest::newRow("empty") << "" << true << std::optional<PlaylistForm::Cover>() << none << false;
        // A cover is sent only if it has both bytes and a file name; without either, the form goes
        // out with no cover and is otherwise unchanged.
        QTest::newRow("an image without bytes")
            << "1" << true << std::optional(PlaylistForm::Cover{QByteArray(), QStringLiteral("a.png")})
            << std::optional<qint64>(1) << false;
        QTest::newRow("an image without a name")
            << "1" << true << std::optional(PlaylistForm::Cover{QByteArray("x"), QString()})
            << std::optional<qint64>(1) << false;
    }

    void theFormSentForEachInput() {
        QFETCH(QString, sortText);
        QFETCH(bool, autoplay);
        QFETCH(std::optional<PlaylistForm::Cover>, cover);
        QFETCH(std::optional<qint64>, sortIndex);
        QFETCH(bool, coverSent);
        const PlaylistForm form = playlistFormOf(QStringLiteral("  Late night "), sortText, autoplay, cover);
        QCOMPARE(form.name, QStringLiteral("Late night"));
        QCOMPARE(form.useInAutoPlayback, autoplay);
        QCOMPARE(form.sortIndex, sortIndex);
        QCOMPARE(form.cover.has_value(), coverSent);
    }

    // A blank name sends nothing and says "Required"; a double press of Save makes one playlist;
    // after the create the sheet asks to close and the new playlist's page opens.
    void savingANewPlaylist() {
        FakeAuthRepository auth;
        FakePlayerRepository repository;
        // The role and the location have to be set before start(), which loads this payload; the
        // controller screen works from it.
        repository.initResponse.appRole = QStringLiteral("controller");
        repository.initResponse.location.id = 7;
        ControllerScreenState controller(
            &auth, &repository, [] { return std::make_unique<FakeAudioPlayer>(); }, [] {});
        controller.start();
        QTRY_VERIFY(!controller.loading());
        controller.openNewPlaylist();
        PlaylistFormState *form = controller.newPlaylistForm();
        QVERIFY(form && !form->isEdit());
        // A new playlist takes part in autoplay unless the user switches it off.
        QVERIFY(form->useInAutoPlayback());
        form->setNameText(QStringLiteral("   "));
        form->save();
        QCOMPARE(form->nameError(), QStringLiteral("controllerValidationRequired"));
        // Gives a create request time to appear, so that the zero below shows that the blank name
        // really stopped the save.
        QTest::qWait(20);
        QCOMPARE(repository.countOf("create"), 0);

        form->setNameText(QStringLiteral(" Evening "));
        form->setUseInAutoPlayback(false);
        // Changing the name removes the error at once, without another save.
        QCOMPARE(form->nameError(), QString());
        repository.held << QStringLiteral("controllerCreatePlaylist");
        form->save();
        // The second press arrives while the first create is held and must not send another one.
        form->save();
        QVERIFY(form->saving());
        QTRY_COMPARE(repository.countOf("create"), 1);
        repository.held.clear();
        repository.release(QStringLiteral("controllerCreatePlaylist"));
        QTRY_VERIFY(controller.browse());
        QVERIFY(!controller.newPlaylistForm());
        // 100 is the id the fake repository gives the playlist it creates, so the opened page
        // belongs to the new playlist.
        QCOMPARE(controller.browse()->playlistId(), 100);
        QCOMPARE(repository.countOf("create"), 1);
        QCOMPARE(repository.sentForms.size(), 1);
        QCOMPARE(repository.sentForms.first().name, QStringLiteral("Evening"));
        QVERIFY(!repository.sentForms.first().useInAutoPlayback);
        // The sort field was not touched, and a new playlist is then sent without a sort index.
        // The edit sheet differs: it starts at 0 and sends that.
        QVERIFY(!repository.sentForms.first().sortIndex);
        controller.dispose();
    }

    // The edit sheet starts from the playlist (sort 0 when it has none) and sends no cover
    // unless one was picked; a picked file that cannot be read is reported.
    void editingAPlaylist() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        QSignalSpy messages(venue.page.get(), &PlaylistBrowseState::message);
        venue.page->openEdit();
        PlaylistFormState *form = venue.page->editForm();
        QVERIFY(form && form->isEdit());
        QCOMPARE(form->nameText(), QStringLiteral("Brunch"));
        QCOMPARE(form->sortText(), QStringLiteral("0"));
        // The file is read during the call, so its failure is reported before pickCover() returns
        // and no wait is needed. The name shown stays empty.
        form->pickCover(QUrl::fromLocalFile(QStringLiteral("/nonexistent/cover.png")));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(form->pickedFileName(), QString());
        form->save();
        QTRY_VERIFY(!venue.page->editForm());
        // Saving an untouched sheet sends the 0 it started with, so a playlist that had no sort
        // index is sent one.
        QCOMPARE(venue.repository.sentForms.last().sortIndex, std::optional<qint64>(0));
        QVERIFY(!venue.repository.sentForms.last().cover);
        QTRY_COMPARE(venue.initReloads, 1);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sunset.jpg"));
        QFile image(path);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write("jpeg bytes");
        // Closing writes the buffered bytes to disk; pickCover() reads the file by its path and
        // could otherwise find it empty.
        image.close();
        venue.page->openEdit();
        // Fetched again because the sheet closed after the first save and a new form belongs to
        // the second opening.
        form = venue.page->editForm();
        form->pickCover(QUrl::fromLocalFile(path));
        QCOMPARE(form->pickedFileName(), QStringLiteral("sunset.jpg"));
        form->save();
        QTRY_COMPARE(venue.repository.sentForms.size(), 2);
        // The name sent is the bare file name, without the path of the temporary directory.
        QCOMPARE(venue.repository.sentForms.last().cover->fileName, QStringLiteral("sunset.jpg"));
        QCOMPARE(venue.repository.sentForms.last().cover->bytes, QByteArray("jpeg bytes"));
    }

    void aFailedSaveKeepsTheSheetAndDeleteGoesBack() {
        BrowseFixture venue;
        QVERIFY(venue.load());
        QSignalSpy messages(venue.page.get(), &PlaylistBrowseState::message);
        venue.page->openEdit();
        PlaylistFormState *form = venue.page->editForm();
        form->setNameText(QStringLiteral("Renamed"));
        venue.repository.failures.emplace("controllerUpdatePlaylist", FakePlayerRepository::httpError(422));
        form->save();
        QTRY_COMPARE(messages.size(), 1);
        // The same form object is still open, so the name that was typed is kept and the user can
        // try again.
        QCOMPARE(venue.page->editForm(), form);
        QCOMPARE(form->nameText(), QStringLiteral("Renamed"));
        QVERIFY(!form->saving());

        // The failure set above is tied to the update call by name, so the delete goes through
        // although that entry is still there. The page then asks the controller to close it.
        form->deletePlaylist();
        QTRY_COMPARE(venue.closes, 1);
        QVERIFY(!venue.page->editForm());
        QCOMPARE(venue.repository.countOf("delete"), 1);
    }

    // Save and delete end their busy state on every way out: also when the server accepted the
    // request and its answer could not be read.
    void everyEndOfSaveAndDeleteEndsItsBusyState_data() {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("save, an HTTP error") << false << false;
        QTest::newRow("save, an unreadable answer") << false << true;
        QTest::newRow("delete, an HTTP error") << true << false;
        QTest::newRow("delete, an unreadable answer") << true << true;
    }

    // Builds the form directly with failing actions, without a page around it, so the busy state
    // can be ended only by the form itself.
    void everyEndOfSaveAndDeleteEndsItsBusyState() {
        QFETCH(bool, remove);
        QFETCH(bool, unreadable);
        PlaylistFormState::Actions actions;
        // The flag is captured by value and passed on by value, so the coroutine has its own copy
        // after the lambda has returned.
        actions.save = [unreadable](PlaylistForm) { return refusedSave(unreadable); };
        actions.remove = [unreadable] { return refusal(unreadable); };
        PlaylistFormState form(playlistOf({1}), std::move(actions));

        if (remove) {
            form.deletePlaylist();
            // The state is set during the call. The action suspends before it fails, so the busy
            // state can still be seen at this point.
            QVERIFY(form.deleting());
        } else {
            form.save();
            QVERIFY(form.saving());
        }

        // The wait covers both states, so the same line serves the save and the delete rows.
        QTRY_VERIFY(!form.saving() && !form.deleting());
    }

    // ---- settings ----

    void theAccountsWithoutTheSignedInUser_data() {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("only the user") << QList<qint64>{1} << QStringList{};
        QTest::newRow("the user among others") << QList<qint64>{2, 1, 3} << QStringList{"login2", "login3"};
        QTest::newRow("none") << QList<qint64>{} << QStringList{};
    }

    void theAccountsWithoutTheSignedInUser() {
        QFETCH(QList<qint64>, ids);
        QFETCH(QStringList, shown);
        FakePlayerRepository repository;
        for (const qint64 id : ids) {
            repository.locationUsers << LocationUserAccount{id, QStringLiteral("login%1").arg(id)};
        }
        // The signed-in user has id 1 and "login1", which matches one of the accounts in the first
        // two rows. That account is left out of the list and the others keep their order.
        ControllerSettingsState settings(&repository, CurrentUserPayload{1, QStringLiteral("login1")});
        settings.start();
        QTRY_VERIFY(!settings.loading());
        QStringList logins;
        for (const QVariant &row : settings.accounts()) {
            logins << row.toMap().value("login").toString();
        }
        QCOMPARE(logins, shown);
    }

    void aFailedLoadOffersRetry() {
        FakePlayerRepository repository;
        repository.failures.emplace("fetchControllerLocationUsers", FakePlayerRepository::httpError(500));
        ControllerSettingsState settings(&repository, CurrentUserPayload{1, QStringLiteral("me")});
        settings.start();
        QTRY_VERIFY(!settings.loading());
        QVERIFY(settings.hasError());
        repository.failures.clear();
        repository.locationUsers = {LocationUserAccount{4, QStringLiteral("bar")}};
        // The retry runs on the same object, and a successful load has to clear the earlier error
        // as well as fill the list.
        settings.load();
        QTRY_VERIFY(!settings.loading());
        QVERIFY(!settings.hasError());
        QCOMPARE(settings.accounts().size(), 1);
    }

    // Passwords are sent exactly as typed; an empty one is refused; a success closes the sheet,
    // a failure keeps it; no message or log line repeats the password.
    void changingPasswords() {
        // Created first so that it captures what is logged during the whole test.
        CapturedLog log;
        FakePlayerRepository repository;
        repository.locationUsers = {LocationUserAccount{1, QStringLiteral("me")},
                                    LocationUserAccount{4, QStringLiteral("bar")}};
        ControllerSettingsState settings(&repository, CurrentUserPayload{1, QStringLiteral("me")});
        QSignalSpy messages(&settings, &ControllerSettingsState::message);
        settings.start();
        QTRY_VERIFY(!settings.loading());

        settings.openOwnSheet();
        QCOMPARE(settings.sheetTitle(), QStringLiteral("controllerSettingsSheetTitleOwn"));
        settings.submit(QString());
        // The refusal comes during the call, so the message can be taken at once. The sheet stays
        // open, and the next submit uses it again.
        QCOMPARE(messages.takeFirst().first().toString(), QStringLiteral("controllerValidationRequired"));
        // The blanks at both ends are part of the password. The list compared below must contain
        // them untrimmed.
        settings.submit(QStringLiteral("  s3cret word "));
        QVERIFY(settings.saving());
        QTRY_VERIFY(!settings.sheetOpen());
        QCOMPARE(messages.takeFirst().first().toString(),
                 QStringLiteral("controllerSettingsPasswordChanged"));

        // Index 0 is the account with id 4: the list leaves out the signed-in user, although the
        // repository names that user first.
        settings.openMemberSheet(0);
        {
            // The real texts are installed only inside this block, because a key alone would not
            // show that the login is put into the title. The checks before and after compare bare
            // keys.
            QTranslator english;
            QVERIFY(english.load(QLocale(QStringLiteral("en")), QStringLiteral("orvanta"),
                                 QStringLiteral("_"), QStringLiteral(":/i18n")));
            QCoreApplication::installTranslator(&english);
            const QString title = settings.sheetTitle();
            // Removed before the comparison, which returns from the test if it fails. The title
            // has already been read into a local string.
            QCoreApplication::removeTranslator(&english);
            QCOMPARE(title, QStringLiteral("Password for bar"));
        }
        repository.failures.emplace("controllerUpdateMemberPassword", FakePlayerRepository::httpError(422));
        settings.submit(QStringLiteral("hunter2-secret"));
        // The two earlier messages were taken out of the spy, so the single one counted is the
        // report of this failure.
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY(settings.sheetOpen());
        QVERIFY(!settings.saving());
        repository.failures.clear();
        settings.submit(QStringLiteral("hunter2-secret"));
        QTRY_VERIFY(!settings.sheetOpen());

        // The fake records the user's own password under -1 and a member's under the account's id.
        // The empty password and the refused attempt left no entry.
        QCOMPARE(repository.passwords,
                 (QList<QPair<qint64, QString>>{{-1, "  s3cret word "}, {4, "hunter2-secret"}}));
        // The first two messages were checked exactly when they were taken, so those still in the
        // spy are the ones left to search.
        for (const QList<QVariant> &message : std::as_const(messages)) {
            QVERIFY(!message.first().toString().contains(QStringLiteral("secret")));
        }
        QVERIFY(!log.contains(QStringLiteral("s3cret")));
        QVERIFY(!log.contains(QStringLiteral("hunter2")));
    }

    // Without a signed-in user in the payload the screen asks the server again; when it still
    // names none the user is told.
    void settingsWithoutAProfile() {
        FakeAuthRepository auth;
        FakePlayerRepository repository;
        repository.initResponse.appRole = QStringLiteral("controller");
        ControllerScreenState controller(
            &auth, &repository, [] { return std::make_unique<FakeAudioPlayer>(); }, [] {});
        QSignalSpy messages(&controller, &ControllerScreenState::message);
        controller.start();
        QTRY_VERIFY(!controller.loading());
        // The number of loads made by start() is taken as the base, so the check below counts just
        // the one that openSettings() adds.
        const int initCalls = repository.countOf("init");
        controller.openSettings();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("controllerSettingsMissingProfile"));
        QCOMPARE(repository.countOf("init"), initCalls + 1);
        // Without a profile the settings page is not opened; the message is all the user gets.
        QVERIFY(!controller.settings());

        // Changed only in the repository. The controller's earlier payload still names no user, so
        // opening the settings works only if it asks the server again and uses the new answer.
        repository.initResponse.currentUser = CurrentUserPayload{3, QStringLiteral("manager")};
        controller.openSettings();
        QTRY_VERIFY(controller.settings());
        QCOMPARE(controller.settings()->login(), QStringLiteral("manager"));
        controller.dispose();
    }
};

// Each of the two test files has its own main and so is built as a separate program. This one
// needs an event loop for the timers and coroutines, but no display.
QTEST_GUILESS_MAIN(TestPlaylistManagement)
#include "test_playlist_management.moc"
