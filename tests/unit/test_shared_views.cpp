#include "components/sheet_extent.h"
#include "components/snack_messages.h"
#include "components/track_list_model.h"
#include "components/track_meta_line.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QList<PlaylistTrackSummary> rowsOf(const QList<qint64> &ids, qint64 favorite = -1) {
    QList<PlaylistTrackSummary> rows;
    for (const qint64 id : ids) {
        PlaylistTrackSummary row;
        row.id = id;
        row.title = QStringLiteral("Track %1").arg(id);
        row.isFavorite = id == favorite;
        rows << row;
    }
    return rows;
}

} // namespace

class TestSharedViews : public QObject {
    Q_OBJECT
private slots:
    void sheetSizesAreClamped_data() {
        QTest::addColumn<qreal>("initial");
        QTest::addColumn<qreal>("maximum");
        QTest::addColumn<qreal>("minimum");
        QTest::addColumn<qreal>("opens");
        QTest::addColumn<qreal>("largest");
        QTest::addColumn<qreal>("smallest");
        QTest::newRow("track info") << 0.35 << 0.8 << 0.2 << 0.35 << 0.8 << 0.2;
        QTest::newRow("too small initial") << 0.1 << 0.7 << 0.1 << 0.2 << 0.7 << 0.2;
        QTest::newRow("whole window") << 0.5 << 1.0 << 0.5 << 0.5 << 0.98 << 0.5;
    }

    void sheetSizesAreClamped() {
        QFETCH(qreal, initial);
        QFETCH(qreal, maximum);
        QFETCH(qreal, minimum);
        QFETCH(qreal, opens);
        QFETCH(qreal, largest);
        QFETCH(qreal, smallest);
        SheetExtent extent;
        extent.setInitialSize(initial);
        extent.setMaximumSize(maximum);
        extent.setMinimumSize(minimum);
        QCOMPARE(extent.size(), opens);

        extent.dragBy(5000, 800);
        QCOMPARE(extent.size(), largest);
        extent.dragBy(-5000, 800);
        QCOMPARE(extent.size(), smallest);
        extent.dragBy(80, 800);
        QCOMPARE(extent.size(), smallest + 0.1);
    }

    void trackMetaLine_data() {
        QTest::addColumn<QJsonObject>("track");
        QTest::addColumn<QString>("line");
        QTest::newRow("labels preferred, trimmed")
            << QJsonObject{{"id", 1},         {"title", "t"},   {"author", "  Nina  "},
                           {"genre", "jazz"}, {"mood", "calm"}, {"mood_label", ""}}
            << "Nina · jazz · calm";
        QTest::newRow("labels") << QJsonObject{{"id", 1},         {"title", "t"},
                                               {"genre", "jazz"}, {"genre_label", "Jazz"},
                                               {"mood", "calm"},  {"mood_label", "Calm"}}
                                << "Jazz · Calm";
        QTest::newRow("nothing") << QJsonObject{{"id", 1}, {"title", "t"}, {"author", " "}, {"genre", ""}}
                                 << "";
    }

    void trackMetaLine() {
        QFETCH(QJsonObject, track);
        QFETCH(QString, line);
        QCOMPARE(controllerTrackMetaLine(PlaylistTrackSummary::fromJson(track)), line);
    }

    void snackMessagesShowOneAtATimeInOrder() {
        SnackMessages snacks;
        QSignalSpy changes(&snacks, &SnackMessages::currentChanged);
        snacks.show(QStringLiteral("first"));
        snacks.show(QStringLiteral("second"));
        QVERIFY(snacks.showing());
        QCOMPARE(snacks.current(), QStringLiteral("first"));

        snacks.dismiss();
        QCOMPARE(snacks.current(), QStringLiteral("second"));
        snacks.dismiss();
        QVERIFY(!snacks.showing());
        QCOMPARE(changes.count(), 3);
    }

    // A list keeps its delegates and its scroll position when a flag changes or one row moves;
    // only other changes rebuild it.
    void trackRowsChangeInPlaceWhenTheyCan_data() {
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<qint64>("favorite");
        QTest::addColumn<QString>("change");
        QTest::newRow("a flag") << QList<qint64>{1, 2, 3, 4} << qint64(3) << "changed";
        QTest::newRow("first row down") << QList<qint64>{2, 3, 1, 4} << qint64(-1) << "moved";
        QTest::newRow("last row up") << QList<qint64>{4, 1, 2, 3} << qint64(-1) << "moved";
        QTest::newRow("neighbours swapped") << QList<qint64>{1, 3, 2, 4} << qint64(-1) << "moved";
        QTest::newRow("two rows moved") << QList<qint64>{2, 1, 4, 3} << qint64(-1) << "reset";
        QTest::newRow("a row more") << QList<qint64>{1, 2, 3, 4, 5} << qint64(-1) << "reset";
        QTest::newRow("another row") << QList<qint64>{1, 2, 9, 4} << qint64(-1) << "reset";
    }

    void trackRowsChangeInPlaceWhenTheyCan() {
        QFETCH(QList<qint64>, after);
        QFETCH(qint64, favorite);
        QFETCH(QString, change);
        TrackListModel model;
        model.setTracks(rowsOf({1, 2, 3, 4}));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setTracks(rowsOf(after, favorite));
        QCOMPARE((QStringList{changed.isEmpty() ? "" : "changed", moved.isEmpty() ? "" : "moved",
                              reset.isEmpty() ? "" : "reset"})
                     .join(QString()),
                 change);
        QList<qint64> shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            shown << model.data(model.index(row), TrackListModel::TrackIdRole).toLongLong();
        }
        QCOMPARE(shown, after);
        if (favorite > 0) {
            QVERIFY(model.data(model.index(after.indexOf(favorite)), TrackListModel::FavoriteRole).toBool());
        }
    }
};

QTEST_GUILESS_MAIN(TestSharedViews)
#include "test_shared_views.moc"
