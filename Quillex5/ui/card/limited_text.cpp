// The field text limit on a line input.

#include "Quillex5/ui/card/limited_text.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app {

namespace {

// Refuses a text past the limit; the line input then keeps its text as it was, for a keystroke as for a
// paste.
class TextLimitValidator final : public QValidator {
 public:
  TextLimitValidator(QLabel* note, QObject* parent) : QValidator(parent), note_(note) {}
  State validate(QString& input, int&) const override {
    if (!core_services::TextLimits::is_too_long(input.toStdString())) return Acceptable;
    if (note_) note_->show();
    return Invalid;
  }

 private:
  QPointer<QLabel> note_;
};

}  // namespace

QLabel* limit_text(QLineEdit* input) {
  auto* note = new QLabel(q(phrases::filled("card.fieldFull", {{"limit", shared_texts::text_limit()}})),
                          input->parentWidget());
  note->setObjectName("fieldFull");
  note->setStyleSheet("color: red");
  note->setWordWrap(true);
  note->setContentsMargins(0, 4, 0, 0);
  note->hide();
  input->setValidator(new TextLimitValidator(note, input));
  QObject::connect(input, &QLineEdit::textEdited, note, &QLabel::hide);
  return note;
}

}  // namespace quillex::app
