// The window's text as drawn: the captions whose runs of spaces place text,
// the port panel's caption bar, and every caption at a high-density scale
// factor about as much wider as the scale says. Measured on rendered images
// (where the ink lies), so a change of font cannot move text unseen.
//
// Run as `tst_window_text --ink-widths`, it prints the ink width of every
// caption, one "name width" line each: the scaled runs compare themselves
// with a run at scale 1.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QtTest>
#include <cstdio>

#include "console/window/ApplicationFont.h"
#include "console/window/Panel.h"
#include "console/window/TabbedNotebook.h"
#include "tests/app/WindowHarness.h"

namespace {

// Columns of ink in logical pixels: where dark text lies in a widget, within
// `area` (logical; the whole widget when empty).
struct Ink {
  QList<int> columns;  // left to right, each once
  int width() const { return columns.isEmpty() ? 0 : columns.last() - columns.first() + 1; }
  int right() const { return columns.isEmpty() ? -1 : columns.last(); }
};

Ink InkOf(QWidget* widget, QRect area = {}) {
  const QImage image = widget->grab().toImage();
  const qreal ratio = image.devicePixelRatio();
  if (area.isEmpty()) area = widget->rect();
  const QRect pixels(
      QPoint(qRound(area.left() * ratio), qRound(area.top() * ratio)),
      QPoint(qRound((area.right() + 1) * ratio) - 1, qRound((area.bottom() + 1) * ratio) - 1));
  QList<int> columns;
  for (int x = pixels.left(); x <= pixels.right() && x < image.width(); ++x) {
    for (int y = pixels.top(); y <= pixels.bottom() && y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 110) {
        const int logical = int(x / ratio);
        if (columns.isEmpty() || columns.last() != logical) columns << logical;
        break;
      }
    }
  }
  return {columns};
}

// Runs of ink separated by at least `gap` blank columns.
QList<Ink> Words(const Ink& ink, int gap) {
  QList<Ink> words;
  for (int column : ink.columns) {
    if (words.isEmpty() || column - words.last().right() > gap) words.append(Ink{});
    words.last().columns << column;
  }
  return words;
}

// Every caption of the window with its rendered ink, each page shown in turn.
QMap<QString, Ink> CaptionInk(WindowHarness& harness) {
  QMap<QString, Ink> inks;
  auto* tabs = harness.Find<TabbedNotebook>("tabTabs");
  harness.window().Button1Click();                          // the port panel, on the first page
  harness.Find<QPushButton>("cmdFecha")->setEnabled(true);  // its caption in black
  for (int page = 0; page < tabs->count(); ++page) {
    tabs->setCurrentIndex(page);
    for (QWidget* widget : harness.window().findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      const QString name = widget->objectName();
      // The caption bar is drawn light on dark; the ink test looks for dark.
      if (name == QLatin1String("Label10")) continue;
      if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
        inks[name] = InkOf(label);
      } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // Inside the button's bevel.
        inks[name] = InkOf(button, button->rect().adjusted(3, 3, -3, -3));
      } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(check);
        inks[name] = InkOf(
            check, check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check));
      } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        inks[name] = InkOf(group, group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                                 QStyle::SC_GroupBoxLabel, group));
      }
    }
  }
  tabs->setCurrentIndex(0);
  return inks;
}

int PrintInkWidths() {
  PrepareApplication();
  WindowHarness harness;
  harness.Open();
  const QMap<QString, Ink> inks = CaptionInk(harness);
  for (auto it = inks.begin(); it != inks.end(); ++it) {
    std::printf("%s %d\n", qPrintable(it.key()), it.value().width());
  }
  return 0;
}

}  // namespace

class WindowTextTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    PrepareApplication();
    qInfo("scale %g, plain text in %s", qApp->devicePixelRatio(),
          UsesBitmapClone() ? "the bitmap clone" : qPrintable(ScalableFamily()));
  }
  void init() {
    harness_ = std::make_unique<WindowHarness>();
    harness_->Open();
  }
  void cleanup() { harness_.reset(); }

  // The bold captions' runs of spaces put "De:" just before the source
  // label and leave room for the status and the received digits.
  void boldCaptionsPlaceTheirWords() {
    auto* recebido = harness_->Find<Panel>("pnlRecebido");
    const QList<Ink> words = Words(InkOf(recebido, recebido->rect().adjusted(2, 2, -2, -2)), 20);
    QCOMPARE(words.size(), 2);  // "Dato Recibido:" and "De:"
    qInfo("\"Dato Recibido:\" ends at %d, \"De:\" at %d", words[0].right(), words[1].right());
    QVERIFY(words[0].right() < 112);
    QVERIFY(words[1].right() >= 400);
    QVERIFY(words[1].right() < 440);

    auto* status = harness_->Find<Panel>("pnlStatus");
    const Ink estado = InkOf(status, status->rect().adjusted(2, 2, -2, -2));
    qInfo("\"Estado:\" ends at %d", estado.right());
    QVERIFY(estado.right() > 0);
    QVERIFY(estado.right() < 64);
  }

  // "Configuración del Puerto" in its 10-point font, wider than the 8-point
  // text, in a bar that fills the inside of the panel's bevel.
  void portPanelCaptionBar() {
    harness_->window().Button1Click();
    auto* panel = harness_->Find<Panel>("Panel1");
    auto* bar = harness_->Find<QLabel>("Label10");
    QVERIFY(panel->singleBorder());
    QCOMPARE(panel->clientOrigin(), QPoint(2, 2));
    // Inside the 2-pixel edge and the 1-pixel bevel, touching both sides.
    QCOMPARE(bar->geometry(), QRect(3, 3, panel->width() - 6, 16));
    QCOMPARE(bar->font().pixelSize(), 13);
    const QFontMetrics big(bar->font());
    const QFontMetrics small(harness_->Find<QLabel>("Label11")->font());
    const QString caption = bar->text();
    qInfo("caption bar text %d px wide, %d in the 8-point font", big.horizontalAdvance(caption),
          small.horizontalAdvance(caption));
    QVERIFY(big.horizontalAdvance(caption) >= small.horizontalAdvance(caption) * 11 / 10);
    QVERIFY(big.horizontalAdvance(caption) < bar->width());
    QVERIFY(big.height() > small.height() || big.ascent() > small.ascent());
  }

  // No caption is cut: the ink drawn is as wide as its font's ink says.
  void noCaptionIsCut() {
    const QMap<QString, Ink> inks = CaptionInk(*harness_);
    QStringList cut;
    for (auto it = inks.begin(); it != inks.end(); ++it) {
      auto* widget = harness_->window().findChild<QWidget*>(it.key());
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->wordWrap()) continue;
      QString text = label ? label->text() : widget->property("text").toString();
      if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
      text.remove(QLatin1Char('&'));
      const int full = widget->fontMetrics().tightBoundingRect(text.trimmed()).width();
      if (it.value().width() < full * 9 / 10) {
        cut << QStringLiteral("%1 %2 of %3").arg(it.key()).arg(it.value().width()).arg(full);
      }
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
  }

  // At a scale factor other than 1 every caption is about that many times
  // as wide as at 1: the whole window scales as one picture.
  void captionsScaleWithTheScreen() {
    const qreal ratio = qApp->devicePixelRatio();
    if (qFuzzyCompare(ratio, 1.0)) QSKIP("runs at a scale factor other than 1");
    QProcess reference;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    reference.setProcessEnvironment(environment);
    reference.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ink-widths")});
    QVERIFY(reference.waitForFinished(60000));
    QCOMPARE(reference.exitCode(), 0);
    QMap<QString, int> unscaled;
    for (const QByteArray& line : reference.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> fields = line.split(' ');
      if (fields.size() == 2) unscaled[QString::fromLatin1(fields[0])] = fields[1].toInt();
    }
    QVERIFY(unscaled.size() > 50);

    const QMap<QString, Ink> inks = CaptionInk(*harness_);
    QStringList uneven;
    for (auto it = unscaled.begin(); it != unscaled.end(); ++it) {
      // Ink widths in device pixels at this scale and at 1.
      const qreal scaled = inks.value(it.key()).width() * ratio;
      const qreal expected = it.value() * ratio;
      if (qAbs(scaled - expected) > 0.12 * expected + 2 * ratio) {
        uneven << QStringLiteral("%1: %2 at 1, %3 at %4")
                      .arg(it.key())
                      .arg(it.value())
                      .arg(scaled)
                      .arg(ratio);
      }
    }
    QVERIFY2(uneven.isEmpty(), qPrintable(uneven.join(QStringLiteral("; "))));
  }

 private:
  std::unique_ptr<WindowHarness> harness_;
};

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (QCoreApplication::arguments().contains(QStringLiteral("--ink-widths"))) {
    return PrintInkWidths();
  }
  WindowTextTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_window_text.moc"
