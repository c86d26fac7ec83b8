#include "console/window/MessageBoxes.h"

#include <utility>

namespace {
// Built on first use, so a hook can be set even during static initialization.
MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The old hook is handed back so that the caller can restore it.
  return std::exchange(Hook(), std::move(hook));
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text) {
  if (Hook()) {
    Hook()(MessageBoxRequest{icon, title, text});
    return;
  }
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.exec();
}
