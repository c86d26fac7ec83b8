// Every modal message box of the console goes through here, so that a test
// can record the boxes instead of waiting for an operator.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

struct MessageBoxRequest {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

using MessageBoxHook = std::function<void(const MessageBoxRequest&)>;

// With a hook set, boxes go to the hook and nothing is shown; an empty hook
// brings the real boxes back. Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// A modal box with a single OK button; returns once it is closed.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text);
