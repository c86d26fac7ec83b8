// The console's frame kept on the screen's free area, for the screens and
// scales that a desktop gives it.
#include <QtTest>

#include "console/window/WindowOnScreen.h"

class WindowOnScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void keep_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");
    // The console's own place, framed by xfwm4 (5-pixel borders, 29 above).
    const QRect framed(243, 119, 582, 515);
    QTest::newRow("1920x1080, panel above: stays")
        << QRect(0, 27, 1920, 1053) << framed << QPoint(243, 119);
    // 1280x800 at 1.25: the bottom would run under the task bar.
    QTest::newRow("1280x800 at 1.25: lifted")
        << QRect(0, 0, 1024, 616) << framed << QPoint(243, 101);
    // 1920x1080 at 2, a panel above: lifted, not above the panel.
    QTest::newRow("1920x1080 at 2: lifted to the panel")
        << QRect(0, 14, 960, 527) << framed << QPoint(243, 26);
    QTest::newRow("a panel at the left: moved right")
        << QRect(300, 0, 1620, 1080) << framed << QPoint(300, 119);
    QTest::newRow("too narrow: moved left") << QRect(0, 0, 800, 1080) << framed << QPoint(218, 119);
    // Larger than the free area: the title bar stays on it, its left end
    // too where the window is also too wide.
    QTest::newRow("1280x800 at 2: top kept") << QRect(0, 14, 640, 387) << framed << QPoint(58, 14);
    QTest::newRow("smaller both ways: corner kept")
        << QRect(0, 0, 500, 400) << framed << QPoint(0, 0);
    QTest::newRow("a second screen at the left")
        << QRect(-1280, 0, 1280, 1024) << QRect(-1100, 900, 582, 515) << QPoint(-1100, 509);
  }

  void keep() {
    QFETCH(QRect, available);
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(KeepOnScreen(available, frame), expected);
  }
};

QTEST_GUILESS_MAIN(WindowOnScreenTest)
#include "tst_window_on_screen.moc"
