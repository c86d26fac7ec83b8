// A notebook with a fixed number of tabs per row, stacked in as many rows as
// the pages need. The row that holds the current page's tab sits next to the
// page, as a multi-row tab control does. Each page's tab text is the page's
// "title" property, with an '&' marking its accelerator letter.
// Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is inside it.
// A screen reader meets it as a page-tab list (NotebookAccessible.h).
#pragma once

#include <QList>
#include <QRect>
#include <QStackedWidget>

class QShortcut;

class TabbedNotebook : public QStackedWidget {
  Q_OBJECT
  Q_PROPERTY(int tabsPerRow READ tabsPerRow WRITE setTabsPerRow)

 public:
  explicit TabbedNotebook(QWidget* parent = nullptr);

  int tabsPerRow() const { return tabsPerRow_; }
  void setTabsPerRow(int count);

  QString tabText(int index) const;
  // Where the tab of a page is drawn, in the notebook's coordinates.
  QRect tabRect(int index) const;
  int rowCount() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  int rowHeight() const;
  // Shows the page `step` places on, round the ends, with the focus on the tabs.
  void turnPage(int step);
  void updateTabArea();
  void updateAccelerators();
  // Tell a screen reader which page is shown and, while the notebook has the
  // focus, that the focus is on that page's tab.
  void announcePage();
  void focusTab();

  int tabsPerRow_ = 3;
  QList<QShortcut*> accelerators_;
};
