// Where the simulator's window goes beside the console, for screens and
// windows of many sizes.
#include <QtTest>

#include "WindowPlacement.h"

using kavro::sim::gui::PlaceBeside;

namespace {
// The console where it opens itself (243, 119; 572 x 481 inside), framed by
// 4-pixel borders and a 24-pixel title bar; the simulator's window framed
// alike, at its preferred size and a minimum.
const QRect kConsole(239, 95, 580, 509);
const QSize kPreferred(548, 708);
const QSize kMinimum(420, 400);
}  // namespace

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void place_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("console");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("expected");
    // Room to the right: beside the console, level with it.
    QTest::newRow("1920x1080, panel below")
        << QRect(0, 0, 1920, 1040) << kConsole << kMinimum << QRect(QPoint(819, 95), kPreferred);
    // Right of the console but too narrow: shrunk there, and lifted to fit.
    QTest::newRow("1280x800, panel below")
        << QRect(0, 0, 1280, 760) << kConsole << QSize(400, 400) << QRect(819, 52, 461, 708);
    // A panel at the left moves the available area, not the console.
    QTest::newRow("1280x800, panel at the left")
        << QRect(48, 0, 1232, 800) << kConsole << QSize(400, 400) << QRect(819, 92, 461, 708);
    // No side takes even the minimum: over the console, where it covers
    // least, at its minimum width and its whole height.
    QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << kConsole << kMinimum
                              << QRect(0, 60, 420, 708);
    // Measured under openbox with a task bar: 23 columns of the console's
    // right edge covered rather than 243 at the left or 98 rows below.
    QTest::newRow("1280x800 under openbox") << QRect(0, 0, 1280, 770) << QRect(243, 119, 574, 502)
                                            << QSize(486, 247) << QRect(794, 62, 486, 708);
    // 1920x1080 at a scale of 2: the console fills most of the free area;
    // the window goes where it covers least, above the task bar.
    QTest::newRow("1920x1080 at 2") << QRect(0, 0, 960, 525) << QRect(243, 33, 573, 491)
                                    << QSize(486, 247) << QRect(0, 0, 486, 525);
    // 1280x800 at 1.25 under xfwm4, a panel above: over the console's left
    // part rather than across its buttons and status lines, though that
    // would cover a little less.
    QTest::newRow("1280x800 at 1.25, panel above")
        << QRect(0, 22, 1024, 618) << QRect(243, 119, 580, 508) << QSize(506, 250)
        << QRect(0, 22, 506, 618);
    // Too narrow beside, room below for a shortened window: there, unscrolled
    // width, no overlap.
    QTest::newRow("1280x1024, shortened below")
        << QRect(0, 0, 1280, 994) << QRect(243, 119, 574, 502) << QSize(486, 247)
        << QRect(243, 621, 548, 373);
    // The console at the right of a wide screen: the window goes left of it.
    QTest::newRow("console at the right") << QRect(0, 0, 1920, 1080) << QRect(1300, 95, 580, 509)
                                          << kMinimum << QRect(752, 95, 548, 708);
    // Tall and narrow (a screen turned upright): below the console.
    QTest::newRow("900x1600 upright")
        << QRect(0, 0, 900, 1600) << kConsole << kMinimum << QRect(239, 604, 548, 708);
    // Too narrow beside and too low below: above, where it keeps more of itself.
    QTest::newRow("console low on the screen")
        << QRect(0, 0, 1000, 1200) << QRect(239, 700, 580, 480) << kMinimum
        << QRect(239, 0, 548, 700);
    // A screen smaller than the window's minimum: the whole screen at most.
    QTest::newRow("640x480") << QRect(0, 0, 640, 480) << QRect(0, 0, 640, 480) << kMinimum
                             << QRect(220, 0, 420, 480);
    QTest::newRow("320x240") << QRect(0, 0, 320, 240) << QRect(0, 0, 320, 240) << kMinimum
                             << QRect(0, 0, 320, 240);
    // A second screen to the right of the first; shrunk beside the console
    // keeps more of the window than whole below it.
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QRect(2163, 95, 580, 509)
                                   << kMinimum << QRect(2743, 95, 457, 708);
  }

  void place() {
    QFETCH(QRect, available);
    QFETCH(QRect, console);
    QFETCH(QSize, minimum);
    QFETCH(QRect, expected);
    const QRect placed = PlaceBeside(available, console, kPreferred, minimum);
    QCOMPARE(placed, expected);
    // Never off the screen, never larger than wanted, never below the
    // minimum that the screen allows.
    QVERIFY(available.contains(placed));
    QVERIFY(placed.width() <= kPreferred.width() && placed.height() <= kPreferred.height());
    QVERIFY(placed.width() >= qMin(minimum.width(), available.width()));
    QVERIFY(placed.height() >= qMin(minimum.height(), available.height()));
  }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "tst_window_placement.moc"
