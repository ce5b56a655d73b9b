/*
 * Checks how a desktop window's size and position are chosen, restored and saved. The table cases
 * call desktopWindowPlacement() with made-up bounds and one made-up screen, so they need no
 * window; other cases open a real QWindow through initDesktopWindowBounds() and compare its
 * geometry with the stored values. The cases share the four stored keys, which init() removes
 * before each one, so a case that wants saved bounds has to write them before it calls
 * initDesktopWindowBounds(). Saving is delayed while a window changes and immediate when it
 * closes, which is why some cases wait and others read at once.
 */
#include "core/desktop_window_bounds.h"
#include "core/preference_store.h"
#include "desktop_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWindow>

// Test table columns carry their values by meta type, so both types are declared to it before
// addColumn() and QFETCH use them.
Q_DECLARE_METATYPE(SavedWindowBounds)
Q_DECLARE_METATYPE(std::optional<QPoint>)

namespace {

// The order matters: saved(0) is the width, saved(1) the height, saved(2) x and saved(3) y.
const QString kKeys[] = {"desktop_window_width", "desktop_window_height", "desktop_window_x",
                         "desktop_window_y"};

std::optional<double> saved(int index) {
    return PreferenceStore::readDouble(kKeys[index]);
}

} // namespace

class TestDesktopWindowBounds : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each case and each data row; closeSavesAtOnce() also calls it in
    // the middle of a case.
    void init() {
        for (const QString &key : kKeys) {
            PreferenceStore::remove(key);
        }
    }

    void placement_data() {
        using Opt = std::optional<double>;
        QTest::addColumn<SavedWindowBounds>("saved");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<std::optional<QPoint>>("position");

        QTest::newRow("first start") << SavedWindowBounds{} << QSize(600, 720) << std::optional<QPoint>();
        // Only the width is below the minimum: 300 is raised to 420 while 900 stays.
        QTest::newRow("too narrow") << SavedWindowBounds{300.0, 900.0, Opt(), Opt()} << QSize(420, 900)
                                    << std::optional<QPoint>();
        // One coordinate alone is no position, so x = 40 is dropped too.
        QTest::newRow("only x saved")
            << SavedWindowBounds{700.0, 500.0, 40.0, Opt()} << QSize(700, 500) << std::optional<QPoint>();
        QTest::newRow("saved position") << SavedWindowBounds{700.0, 500.0, 100.0, 50.0} << QSize(700, 500)
                                        << std::optional<QPoint>(QPoint(100, 50));
        // The window covers x 1700 to 2400 and y -300 to 200. A strip of 220 by 200 pixels still
        // lies on the 1920 by 1040 screen, so the position is kept unchanged.
        QTest::newRow("partly off screen") << SavedWindowBounds{700.0, 500.0, 1700.0, -300.0}
                                           << QSize(700, 500) << std::optional<QPoint>(QPoint(1700, -300));
        // A monitor that is gone: the window would open where nobody can see it.
        QTest::newRow("on a vanished screen")
            << SavedWindowBounds{700.0, 500.0, 2500.0, 100.0} << QSize(700, 500) << std::optional<QPoint>();
        // Damaged or hand-edited values count as missing: none may reach the rounding to pixels.
        const double nan = qQNaN();
        const double inf = qInf();
        // Width and height fall back separately: the bad width becomes the default 600, the good
        // height stays 500.
        QTest::newRow("width not a number")
            << SavedWindowBounds{nan, 500.0, Opt(), Opt()} << QSize(600, 500) << std::optional<QPoint>();
        QTest::newRow("infinite height")
            << SavedWindowBounds{700.0, inf, Opt(), Opt()} << QSize(700, 720) << std::optional<QPoint>();
        QTest::newRow("huge size") << SavedWindowBounds{1e300, 1e12, Opt(), Opt()} << QSize(600, 720)
                                   << std::optional<QPoint>();
        // A width out of range takes the default 600; it is not cut down to some largest width.
        QTest::newRow("wider than any window can be")
            << SavedWindowBounds{20000.0, 500.0, Opt(), Opt()} << QSize(600, 500) << std::optional<QPoint>();
        // A bad x also discards the good y, but leaves the saved size alone.
        QTest::newRow("x not a number")
            << SavedWindowBounds{700.0, 500.0, nan, 50.0} << QSize(700, 500) << std::optional<QPoint>();
        QTest::newRow("infinite y") << SavedWindowBounds{700.0, 500.0, 100.0, -inf} << QSize(700, 500)
                                    << std::optional<QPoint>();
        QTest::newRow("far beyond every screen")
            << SavedWindowBounds{700.0, 500.0, -1e18, 50.0} << QSize(700, 500) << std::optional<QPoint>();
    }

    void placement() {
        QFETCH(SavedWindowBounds, saved);
        QFETCH(QSize, size);
        QFETCH(std::optional<QPoint>, position);
        const QList<QRect> screens{QRect(0, 0, 1920, 1040)};

        const DesktopWindowPlacement placement = desktopWindowPlacement(saved, screens);

        QCOMPARE(placement.size, size);
        QCOMPARE(placement.position, position);
    }

    void savedBoundsRoundTrip() {
        persistWindowBounds(QRect(12, 34, 640, 480));
        const SavedWindowBounds bounds = readSavedWindowBounds();
        QCOMPARE(bounds.width, 640.0);
        QCOMPARE(bounds.height, 480.0);
        QCOMPARE(bounds.x, 12.0);
        QCOMPARE(bounds.y, 34.0);

        // A text where a number belongs reads as missing instead of as 0.
        PreferenceStore::writeString(kKeys[0], QStringLiteral("wide"));
        QCOMPARE(readSavedWindowBounds().width, std::nullopt);
    }

    // Fixed: a saved size that was not a number, or a huge one, hid the window.
    void damagedSavedBoundsOpenTheWindowOnScreen_data() {
        QTest::addColumn<QVariant>("saved");
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan"));
        QTest::newRow("infinite") << QVariant(QStringLiteral("-inf"));
        QTest::newRow("huge") << QVariant(QStringLiteral("1e300"));
    }

    void damagedSavedBoundsOpenTheWindowOnScreen() {
        QFETCH(QVariant, saved);
        QSettings settings(QStringLiteral("Orvanta"), QStringLiteral("Orvanta"));
        for (const QString &key : kKeys) {
            // These are texts that Qt converts to a double without an error, so they get past a
            // mere "is it a number" check. All four keys hold the same one.
            settings.setValue(key, saved);
        }
        QWindow window;

        initDesktopWindowBounds(&window);

        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(600, 720));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.intersects(window.frameGeometry()),
                 qPrintable(QStringLiteral("the window at %1,%2 %3x%4")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())));
    }

    void windowOpensAtTheSavedSizeWithAMinimum() {
        persistWindowBounds(QRect(10, 20, 300, 900));
        QWindow window;
        initDesktopWindowBounds(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(420, 900));
        QCOMPARE(window.minimumSize(), QSize(420, 420));
    }

    // Opening the window is not a move by the user: a first run stays centred on the next.
    void showingTheWindowSavesNothing() {
        QWindow window;
        initDesktopWindowBounds(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Twice the delay, so a save set off by showing the window would have been written by now.
        QTest::qWait(2 * kDesktopWindowPersistDelay.count());

        for (int key = 0; key < 4; ++key) {
            QVERIFY(!saved(key));
        }
    }

    void aMovedWindowReopensWhereItWasLeft() {
        {
            // The inner scope destroys the first window before the second one opens, so the
            // position can only come from the store.
            QWindow window;
            initDesktopWindowBounds(&window);
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.setFramePosition(QPoint(120, 80));
            QTRY_COMPARE_WITH_TIMEOUT(saved(2), 120.0, 2000);
            // Read without waiting: x and y are expected to arrive in the same save.
            QCOMPARE(saved(3), 80.0);
        }
        QWindow reopened;
        initDesktopWindowBounds(&reopened);
        QVERIFY(QTest::qWaitForWindowExposed(&reopened));
        QCOMPARE(reopened.framePosition(), QPoint(120, 80));
        QCOMPARE(reopened.size(), QSize(600, 720));
    }

    void aPositionOffEveryScreenIsCentred() {
        persistWindowBounds(QRect(5000, 5000, 600, 720));
        QWindow window;
        initDesktopWindowBounds(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QRect centred(QPoint(), QSize(600, 720));
        centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        QCOMPARE(window.position(), centred.topLeft());
    }

    void resizeSavesOnceSettled() {
        QWindow window;
        initDesktopWindowBounds(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A drag: many sizes in a row; only the last is saved, 350 ms after it.
        for (int width = 610; width <= 700; width += 30) {
            window.resize(width, 600);
            QTest::qWait(100);
        }
        QVERIFY(!saved(0));
        // This makes 250 ms since the last resize, still short of 350.
        QTest::qWait(150);
        QVERIFY(!saved(0));
        QTRY_COMPARE_WITH_TIMEOUT(saved(0), 700.0, 1000);
        QCOMPARE(saved(1), 600.0);
        QVERIFY(saved(2));
        QVERIFY(saved(3));
    }

    void closeSavesAtOnce() {
        QWindow window;
        initDesktopWindowBounds(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(650, 610);
        QTest::qWait(20);
        // Forgets whatever was stored so far, so the values below must have been written by
        // close() itself.
        init();

        window.close();

        QCOMPARE(saved(0), 650.0);
        QCOMPARE(saved(1), 610.0);
    }
};

// This main creates a GUI application object, which QWindow and QScreen need.
QTEST_MAIN(TestDesktopWindowBounds)
#include "test_desktop_window_bounds.moc"
