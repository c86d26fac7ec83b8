/*
 * Presents the notebook as a list of tabs, each holding its page, although the tabs are not
 * widgets. The notebook's interface creates a tab's interface when child() is first asked for it,
 * registers it with Qt and keeps its id until its own destructor runs. Downward the path is
 * notebook, tab, page; a page's parent() goes back through the notebook to the same tab interface,
 * so both directions agree on one tree.
 */
#include "console/window/NotebookAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include "console/window/TabbedNotebook.h"

namespace {

// A caption as read aloud: without its accelerator mark.
QString Spoken(QString caption) {
  // After a removal the next character moves to i and the increment steps over it, so a doubled
  // mark survives once: "A&&B&C" becomes "A&BC".
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') caption.remove(i, 1);  // "&&" leaves one '&'
  }
  return caption;
}

// One page's tab. It is not an object of its own, so its interface is
// registered with the notebook's (see NotebookAccessible::child).
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TabAccessible(TabbedNotebook* notebook, int index) : notebook_(notebook), index_(index) {}

  // The QPointer turns null when the notebook is destroyed, and the index can pass the end when
  // pages go, so whatever reads the tab or its page checks this first.
  bool isValid() const override { return notebook_ && index_ < notebook_->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    const QWidget* top = notebook_ ? notebook_->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
  }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.selectable = true;
    state.focusable = true;
    const bool current = notebook_->currentIndex() == index_;
    state.selected = current;
    state.focused = current && notebook_->hasFocus();
    state.invisible = !notebook_->isVisible();
    state.disabled = !notebook_->isEnabled();
    return state;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? Spoken(notebook_->tabText(index_)) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect tab = notebook_->tabRect(index_);
    return QRect(notebook_->mapToGlobal(tab.topLeft()), tab.size());
  }

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(notebook_);
  }
  // The page's controls live inside the tab.
  int childCount() const override { return isValid() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && isValid()
               ? QAccessible::queryAccessibleInterface(notebook_->widget(index_))
               : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && isValid() && child->object() == notebook_->widget(index_) ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* page = child(0);
    return page && page->rect().contains(x, y) ? page : nullptr;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // With two base classes, the void pointer must hold the address of the action base; a plain
    // this would point at the other one.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) {
      // Sets the two things state() reads for selected and focused: the current page and the
      // notebook's focus.
      notebook_->setCurrentIndex(index_);
      notebook_->setFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<TabbedNotebook> notebook_;
  int index_;
};

class NotebookAccessible : public QAccessibleWidget {
 public:
  explicit NotebookAccessible(TabbedNotebook* notebook)
      : QAccessibleWidget(notebook, QAccessible::PageTabList) {}

  ~NotebookAccessible() override {
    // Tabs have no QObject whose end would make Qt drop them, so the ids registered in child() are
    // released here.
    for (QAccessible::Id id : std::as_const(tabs_)) QAccessible::deleteAccessibleInterface(id);
  }

  // Named after the page shown, as the sighted operator sees which one is up.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return Spoken(notebook()->tabText(notebook()->currentIndex()));
    }
    return QAccessibleWidget::text(t);
  }

  int childCount() const override { return notebook()->count(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= notebook()->count()) return nullptr;
    // A tab asked for again gets the same interface; indexOfChild() compares addresses and depends
    // on it.
    if (const auto found = tabs_.constFind(index); found != tabs_.cend()) {
      return QAccessible::accessibleInterface(*found);
    }
    auto* tab = new TabAccessible(notebook(), index);
    tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only tabs already handed out by child() are found; any other interface gives -1.
    for (auto it = tabs_.cbegin(); it != tabs_.cend(); ++it) {
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The tabs are tried first. A point on none of them goes to the current tab alone, which
    // answers with its page if that contains the point.
    for (int i = 0; i < notebook()->count(); ++i) {
      QAccessibleInterface* tab = child(i);
      if (tab->rect().contains(x, y)) return tab;
    }
    QAccessibleInterface* shown = child(notebook()->currentIndex());
    return shown ? shown->childAt(x, y) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    return notebook()->hasFocus() ? child(notebook()->currentIndex()) : nullptr;
  }

 private:
  TabbedNotebook* notebook() const { return static_cast<TabbedNotebook*>(widget()); }

  // Mutable because the const child() fills it. An entry belongs to a position, not to a page:
  // when pages change, the same interface describes whatever now stands at that index.
  mutable QHash<int, QAccessible::Id> tabs_;
};

// A page: an ordinary widget whose parent, for a screen reader, is its tab.
class PageAccessible : public QAccessibleWidget {
 public:
  explicit PageAccessible(QWidget* page) : QAccessibleWidget(page, QAccessible::Pane) {}

  QAccessibleInterface* parent() const override {
    // The cast is unchecked because NewNotebookPageAccessible() makes this interface only for a
    // direct child of a TabbedNotebook.
    auto* notebook = static_cast<TabbedNotebook*>(widget()->parentWidget());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(notebook);
    return list ? list->child(notebook->indexOf(widget())) : nullptr;
  }
};

}  // namespace

QAccessibleInterface* NewNotebookAccessible(TabbedNotebook* notebook) {
  return new NotebookAccessible(notebook);
}

QAccessibleInterface* NewNotebookPageAccessible(QObject* object) {
  auto* page = qobject_cast<QWidget*>(object);
  // Null for a widget outside a notebook lets Qt go on to its own interfaces.
  if (!page || !qobject_cast<TabbedNotebook*>(page->parentWidget())) return nullptr;
  return new PageAccessible(page);
}
