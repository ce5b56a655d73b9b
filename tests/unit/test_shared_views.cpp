/*
 * Qt Test cases for view helpers that run without a window: sheet sizing, the text line of a
 * track, queued messages, the track list model and the provider of bundled images. Apart from the
 * snack test, each test is a pair: the _data method lists rows of input and expected output, and
 * the method of the same name runs once per row and takes its columns through QFETCH. Each test
 * creates the objects it checks, so no state passes from one to the next. Two helpers serve them,
 * one measuring how far two pictures differ and one building track rows from bare ids.
 */
#include "components/asset_image_provider.h"
#include "components/sheet_extent.h"
#include "components/snack_messages.h"
#include "components/track_list_model.h"
#include "components/track_meta_line.h"

#include <QImageReader>
#include <QSignalSpy>
#include <QTest>

namespace {

// The largest difference of one colour channel between two images of one size, and the mean one.
std::pair<int, double> channelDifference(const QImage &a, const QImage &b) {
    // Both images must hold 32-bit pixels, and b must cover at least the size of a, because the
    // loops run over a and read b at the same places. An empty image would make the mean 0 / 0, so
    // the caller rules that out first.
    int largest = 0;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The shifts pick the four bytes of a pixel in turn, alpha included.
            for (const int shift : {0, 8, 16, 24}) {
                const int difference =
                    std::abs(int((left[x] >> shift) & 0xff) - int((right[x] >> shift) & 0xff));
                largest = std::max(largest, difference);
                sum += difference;
            }
        }
    }
    // In a 64 x 64 image, one channel of one pixel off by 8 gives a mean of 8 / 16384, about
    // 0.0005. The mean alone would hide such a pixel; the largest difference shows it.
    return {largest, double(sum) / (4.0 * a.width() * a.height())};
}

// The default favorite of -1 equals none of the ids the tests use, so no row is flagged. With ids
// 1 to 4 and favorite 3, the third row alone is.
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

// A failing QVERIFY or QCOMPARE returns from its slot at once, so the later lines of a test may
// rely on the checks above them.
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
        // All three sizes are within the limits and come back unchanged.
        QTest::newRow("track info") << 0.35 << 0.8 << 0.2 << 0.35 << 0.8 << 0.2;
        // The initial size and the minimum are both 0.1 here, and both are raised to 0.2.
        QTest::newRow("too small initial") << 0.1 << 0.7 << 0.1 << 0.2 << 0.7 << 0.2;
        // A maximum of 1.0 is cut to 0.98, so the sheet never covers the whole window height.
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

        // A positive distance makes the sheet larger. 5000 of 800 is more than six windows, so the
        // drag must stop at the maximum, and the opposite one at the minimum.
        extent.dragBy(5000, 800);
        QCOMPARE(extent.size(), largest);
        extent.dragBy(-5000, 800);
        QCOMPARE(extent.size(), smallest);
        // The distance counts as a share of the window: 80 / 800 adds 0.1 to the smallest size,
        // which stays below the maximum in every row.
        extent.dragBy(80, 800);
        QCOMPARE(extent.size(), smallest + 0.1);
    }

    void trackMetaLine_data() {
        QTest::addColumn<QJsonObject>("track");
        QTest::addColumn<QString>("line");
        // An empty mood_label does not hide the mood: the line falls back to "calm". The blanks
        // around the author are dropped as well.
        QTest::newRow("labels preferred, trimmed")
            << QJsonObject{{"id", 1},         {"title", "t"},   {"author", "  Nina  "},
                           {"genre", "jazz"}, {"mood", "calm"}, {"mood_label", ""}}
            << "Nina · jazz · calm";
        QTest::newRow("labels") << QJsonObject{{"id", 1},         {"title", "t"},
                                               {"genre", "jazz"}, {"genre_label", "Jazz"},
                                               {"mood", "calm"},  {"mood_label", "Calm"}}
                                << "Jazz · Calm";
        // Blank and empty parts leave no separator behind, so the line is empty and not " · ".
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
        // Three changes: the first message appears, the second replaces it, and the last dismissal
        // leaves none. Queueing the second behind the first does not change the current one, so it
        // must not signal.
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
        // Turning 1, 2, 3, 4 into 2, 1, 4, 3 takes two moves, and the model reports a single move
        // at most before it resets.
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
        // The spies are attached after the first setTracks, so the signals of filling the model
        // are not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setTracks(rowsOf(after, favorite));
        // Joining the names also catches two kinds of signal at once: a move together with a reset
        // would read "movedreset" and match no row.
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
    void assetsAreServedAtTheSizeAskedFor_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("served");
        QTest::newRow("logo, its own size") << "images/logo.webp" << QSize() << QSize(64, 64);
        QTest::newRow("logo, half its size") << "images/logo.webp" << QSize(32, 32) << QSize(32, 32);
        // A height of 0 leaves that side open; it follows from the width and the square shape of
        // the logo.
        QTest::newRow("logo, width only") << "images/logo.webp" << QSize(32, 0) << QSize(32, 32);
        QTest::newRow("icon, as shown") << "icons/mail.svg" << QSize(36, 36) << QSize(36, 36);
    }

    void assetsAreServedAtTheSizeAskedFor() {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, served);
        AssetImageProvider provider;
        QSize size;
        const QImage image = provider.requestImage(id, &size, requested);
        QCOMPARE(image.size(), served);
        QCOMPARE(size, served);
        // Not a blank picture.
        QVERIFY(image.pixelColor(served.width() / 2, served.height() / 2).alpha() > 0);
    }

    // The logo is decoded without the image-format plugins: it must look as they would show it.
    void theLogoLooksAsTheImagePluginShowsIt_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("largestDifference");
        QTest::addColumn<double>("meanDifference");
        QTest::newRow("its own size") << QSize() << 1 << 0.1;
        // libwebp and Qt scale with different filters: a few levels apart at the edges of shapes.
        QTest::newRow("half its size") << QSize(32, 32) << 8 << 0.5;
    }

    void theLogoLooksAsTheImagePluginShowsIt() {
        QFETCH(QSize, size);
        QFETCH(int, largestDifference);
        QFETCH(double, meanDifference);
        QImageReader reader(QStringLiteral(":/assets/images/logo.webp"), "webp");
        if (size.isValid()) {
            reader.setScaledSize(size);
        }
        // One common format gives both pictures the same byte layout. Premultiplied colours also
        // make fully transparent pixels equal, whatever colour they held before.
        const QImage expected = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY2(!expected.isNull(), qPrintable(reader.errorString()));
        const QImage served = AssetImageProvider()
                                  .requestImage(QStringLiteral("images/logo.webp"), nullptr, size)
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The sizes must agree before channelDifference reads the second image with the bounds of
        // the first.
        QCOMPARE(served.size(), expected.size());
        const auto [largest, mean] = channelDifference(served, expected);
        QVERIFY2(largest <= largestDifference && mean <= meanDifference,
                 qPrintable(QStringLiteral("largest %1, mean %2").arg(largest).arg(mean)));
    }

    void nothingOutsideTheAssetsIsServed_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("missing") << "images/missing.webp";
        // This path leads back to a picture that exists, so a null image shows that the ".."
        // itself is refused.
        QTest::newRow("out of the folder") << "../assets/images/logo.webp";
        // Refused although the path ends inside the assets again.
        QTest::newRow("back in through it") << "icons/../images/logo.webp";
    }

    void nothingOutsideTheAssetsIsServed() {
        QFETCH(QString, id);
        QVERIFY(AssetImageProvider().requestImage(id, nullptr, QSize(32, 32)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestSharedViews)
#include "test_shared_views.moc"
