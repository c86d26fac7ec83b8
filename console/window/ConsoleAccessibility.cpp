/*
 * Picks the accessible interface for a widget by its class name. Qt calls the installed factory
 * with the object's own class name and then, while it gets null, with those of its base classes. A
 * name that matches therefore proves the type, which is what the static casts rest on.
 */
#include "console/window/ConsoleAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "console/window/LiveLabel.h"
#include "console/window/NotebookAccessible.h"
#include "console/window/Panel.h"
#include "console/window/TabbedNotebook.h"

namespace {

class PanelAccessible : public QAccessibleWidget {
 public:
  // A panel whose "statusBar" property is true is the window's status bar, where a screen
  // reader looks for the last result.
  explicit PanelAccessible(Panel* panel)
      : QAccessibleWidget(panel, panel->property("statusBar").toBool() ? QAccessible::StatusBar
                                                                       : QAccessible::Grouping) {}

  QString text(QAccessible::Text t) const override {
    // A name set on the widget wins; the caption serves only when there is none.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      // The caption's runs of spaces only place its words.
      return static_cast<const Panel*>(widget())->caption().simplified();
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* ConsoleFactory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (className == QLatin1String("TfrmPrinc")) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  if (className == QLatin1String("TabbedNotebook")) {
    return NewNotebookAccessible(static_cast<TabbedNotebook*>(widget));
  }
  if (className == QLatin1String("Panel")) return new PanelAccessible(static_cast<Panel*>(widget));
  if (className == QLatin1String("LiveLabel")) {
    return NewLiveLabelAccessible(static_cast<LiveLabel*>(widget));
  }
  // Other widgets arrive here too, once Qt has climbed to their QWidget base, so the called
  // function checks the parent and returns null for whatever is not a notebook page.
  if (className == QLatin1String("QWidget")) return NewNotebookPageAccessible(widget);
  return nullptr;
}

}  // namespace

void InstallConsoleAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(ConsoleFactory);
    return true;
  }();
  (void)installed;
}
