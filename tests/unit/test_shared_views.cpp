#include "components/sheet_extent.h"
#include "components/snack_messages.h"
#include "components/track_meta_line.h"

#include <QSignalSpy>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestSharedViews)
#include "test_shared_views.moc"
