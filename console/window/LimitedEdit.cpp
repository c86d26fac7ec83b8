#include "console/window/LimitedEdit.h"

#include <algorithm>

LimitedEdit::LimitedEdit(QWidget* parent) : QLineEdit(parent) {
  // textEdited comes only from the operator (typing, pasting, dropping),
  // before textChanged, which every change brings.
  connect(this, &QLineEdit::textEdited, this, &LimitedEdit::LimitEdit);
  connect(this, &QLineEdit::textChanged, this, [this] { before_ = text(); });
}

// An edit may make the text longer only up to the limit; what was inserted
// beyond it is dropped, as typing into a full field drops the keystroke. A
// text that is already longer (set from code) may still be shortened.
void LimitedEdit::LimitEdit() {
  const QString edited = text();
  const int allowed = std::max<int>(typingLimit_, before_.size());
  if (typingLimit_ <= 0 || edited.size() <= allowed) return;
  const int excess = edited.size() - allowed;
  const int cursor = std::max(cursorPosition(), excess);
  QString limited = edited;
  limited.remove(cursor - excess, excess);
  setText(limited);
  setCursorPosition(cursor - excess);
}
