// A single-line edit field whose typing limit stops the operator's typing
// and pasting, but not a text set from code: such a text is shown in full.
// (QLineEdit::setMaxLength would cut it.)
#pragma once

#include <QLineEdit>
#include <QString>

class LimitedEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int typingLimit READ typingLimit WRITE setTypingLimit)

 public:
  explicit LimitedEdit(QWidget* parent = nullptr);

  // 0: no limit.
  int typingLimit() const { return typingLimit_; }
  void setTypingLimit(int limit) { typingLimit_ = limit; }

 private:
  void LimitEdit();

  int typingLimit_ = 0;
  QString before_;  // the text before the operator's latest edit
};
