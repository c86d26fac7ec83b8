#include "app/LimitedEdit.h"

#include <QValidator>

namespace {

// The validator sees every edit the operator makes and none that code makes
// with setText(). An edit may make the text longer only up to the limit; a
// text that is already longer may still be shortened.
class TypingLimitValidator : public QValidator {
 public:
  explicit TypingLimitValidator(LimitedEdit* edit) : QValidator(edit), edit_(edit) {}

  State validate(QString& input, int& /*pos*/) const override {
    const int limit = edit_->typingLimit();
    if (limit <= 0 || input.size() <= limit || input.size() < edit_->text().size()) {
      return Acceptable;
    }
    return Invalid;
  }

 private:
  LimitedEdit* edit_;
};

}  // namespace

LimitedEdit::LimitedEdit(QWidget* parent) : QLineEdit(parent) {
  setValidator(new TypingLimitValidator(this));
}
