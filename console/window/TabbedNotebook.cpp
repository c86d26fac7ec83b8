#include "console/window/TabbedNotebook.h"

#include <QAccessible>
#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QVariant>

namespace {
constexpr int kFrame = 1;  // the page's border below the tabs
}

TabbedNotebook::TabbedNotebook(QWidget* parent) : QStackedWidget(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QStackedWidget::currentChanged, this, [this] {
    update();
    announcePage();
  });
  connect(this, &QStackedWidget::widgetRemoved, this, [this] { updateTabArea(); });
  // Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is inside.
  const struct {
    QKeySequence key;
    int step;
  } turns[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}};
  for (const auto& turn : turns) {
    auto* shortcut = new QShortcut(turn.key, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, step = turn.step] { turnPage(step); });
  }
  updateTabArea();
}

void TabbedNotebook::announcePage() {
  if (!QAccessible::isActive()) return;
  // The list is named after the page shown, and its selected tab moved.
  QAccessibleEvent name(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&name);
  QAccessibleEvent selection(this, QAccessible::Selection);
  selection.setChild(currentIndex());
  QAccessible::updateAccessibility(&selection);
  focusTab();
}

void TabbedNotebook::focusTab() {
  // Also reached once the focus may have moved on.
  if (!QAccessible::isActive() || currentIndex() < 0 || !hasFocus()) return;
  QAccessibleEvent focus(this, QAccessible::Focus);
  focus.setChild(currentIndex());
  QAccessible::updateAccessibility(&focus);
}

void TabbedNotebook::focusInEvent(QFocusEvent* event) {
  QStackedWidget::focusInEvent(event);
  // After the framework has said that the notebook took the focus: the focus is on the shown
  // page's tab, which a screen reader then reads.
  QMetaObject::invokeMethod(this, &TabbedNotebook::focusTab, Qt::QueuedConnection);
}

void TabbedNotebook::turnPage(int step) {
  if (count() == 0) return;
  setCurrentIndex((currentIndex() + step + count()) % count());
  // The focus was on the page just hidden, or on the tabs: it goes to the tabs.
  setFocus(Qt::TabFocusReason);
}

void TabbedNotebook::setTabsPerRow(int count) {
  tabsPerRow_ = count > 0 ? count : 1;
  updateTabArea();
}

QString TabbedNotebook::tabText(int index) const {
  const QWidget* page = widget(index);
  return page ? page->property("title").toString() : QString();
}

int TabbedNotebook::rowCount() const {
  return count() == 0 ? 1 : (count() + tabsPerRow_ - 1) / tabsPerRow_;
}

int TabbedNotebook::rowHeight() const {
  // Tabs as low as the font allows: the pages were laid out for two rows of
  // tabs of the 13-pixel cell.
  return qMax(16, fontMetrics().height() + 3);
}

QRect TabbedNotebook::tabRect(int index) const {
  if (index < 0 || index >= count()) return {};
  const int rows = rowCount();
  const int row = index / tabsPerRow_;
  const int currentRow = currentIndex() < 0 ? 0 : currentIndex() / tabsPerRow_;
  // Rows keep their cyclic order; the current page's row comes last, next
  // to the page.
  const int line = (row - currentRow - 1 + 2 * rows) % rows;
  const int column = index % tabsPerRow_;
  const int left = width() * column / tabsPerRow_;
  const int right = width() * (column + 1) / tabsPerRow_;
  return QRect(left, line * rowHeight(), right - left, rowHeight());
}

void TabbedNotebook::updateTabArea() {
  setContentsMargins(kFrame, rowCount() * rowHeight() + kFrame, kFrame, kFrame);
  update();
}

void TabbedNotebook::updateAccelerators() {
  qDeleteAll(accelerators_);
  accelerators_.clear();
  QWidget* window = this->window();
  for (int i = 0; i < count(); ++i) {
    const QKeySequence key = QKeySequence::mnemonic(tabText(i));
    if (key.isEmpty()) continue;
    auto* shortcut = new QShortcut(key, window);
    const auto showPage = [this, i] {
      setCurrentIndex(i);
      setFocus(Qt::ShortcutFocusReason);
    };
    connect(shortcut, &QShortcut::activated, this, showPage);
    // A button's caption may hold the same letter ("&Enviar Configuración General" and
    // "&Entradas"): each press then goes to the next holder in turn, the button taking the
    // focus and the page showing, so that the keyboard reaches both.
    connect(shortcut, &QShortcut::activatedAmbiguously, this, showPage);
    accelerators_.append(shortcut);
  }
}

bool TabbedNotebook::event(QEvent* event) {
  // QEvent::Type has far more values than the few that matter here, so no switch.
  const QEvent::Type type = event->type();
  if (type == QEvent::ChildAdded) {
    // Pages in the window's own colour, whatever the style puts behind them.
    if (auto* page = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
      page->setAutoFillBackground(true);
    }
  }
  if (type == QEvent::Polish) updateAccelerators();
  if (type == QEvent::ChildAdded || type == QEvent::ChildRemoved || type == QEvent::FontChange ||
      type == QEvent::ParentChange || type == QEvent::DynamicPropertyChange ||
      type == QEvent::Polish) {
    updateTabArea();
  }
  return QStackedWidget::event(event);
}

void TabbedNotebook::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int tabsBottom = rowCount() * rowHeight();

  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  frame.rect = QRect(0, tabsBottom, width(), height() - tabsBottom);
  frame.shape = QTabBar::RoundedNorth;
  style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);

  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab tab;
    tab.initFrom(this);
    tab.rect = tabRect(i);
    tab.text = tabText(i);
    tab.shape = QTabBar::RoundedNorth;
    tab.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected | QStyle::State_MouseOver);
    if (i == currentIndex()) {
      tab.state |= QStyle::State_Selected;
      if (hasFocus()) tab.state |= QStyle::State_HasFocus;
    }
    const int inRow = i % tabsPerRow_;
    const bool lastInRow = inRow == tabsPerRow_ - 1 || i == count() - 1;
    tab.position = inRow == 0
                       ? (lastInRow ? QStyleOptionTab::OnlyOneTab : QStyleOptionTab::Beginning)
                       : (lastInRow ? QStyleOptionTab::End : QStyleOptionTab::Middle);
    style()->drawControl(QStyle::CE_TabBarTab, &tab, &painter, this);
  }
}

void TabbedNotebook::mousePressEvent(QMouseEvent* event) {
  for (int i = 0; i < count(); ++i) {
    if (tabRect(i).contains(event->position().toPoint())) {
      setCurrentIndex(i);
      setFocus(Qt::MouseFocusReason);
      return;
    }
  }
  QStackedWidget::mousePressEvent(event);
}

void TabbedNotebook::keyPressEvent(QKeyEvent* event) {
  if (count() > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    turnPage(event->key() == Qt::Key_Left ? -1 : 1);
    return;
  }
  QStackedWidget::keyPressEvent(event);
}
