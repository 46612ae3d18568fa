// The field text limit on a line input and on a plain-text input.

#include "Quillex5/ui/card/limited_text.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QValidator>
#include <memory>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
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

QLabel* field_full_note(QWidget* parent) {
  auto* note =
      new QLabel(q(phrases::filled("card.fieldFull", {{"limit", shared_texts::text_limit()}})), parent);
  note->setObjectName("fieldFull");
  show_in_signal_colour(*note, Qt::red);
  note->setWordWrap(true);
  note->setContentsMargins(0, 4, 0, 0);
  note->hide();
  return note;
}

}  // namespace

QLabel* limit_text(QLineEdit* input) {
  auto* note = field_full_note(input->parentWidget());
  input->setValidator(new TextLimitValidator(note, input));
  QObject::connect(input, &QLineEdit::textEdited, note, &QLabel::hide);
  return note;
}

QLabel* limit_text(QPlainTextEdit* input, std::function<void(const QString&)> taken) {
  auto* note = field_full_note(input->parentWidget());
  // A plain-text input has no validator: a change past the limit is undone by putting back the last text
  // taken, the cursor where that text ended.
  struct Kept {
    QString text;
    bool restoring = false;
  };
  auto kept = std::make_shared<Kept>(Kept{input->toPlainText()});
  QObject::connect(input, &QPlainTextEdit::textChanged, note, [input, note, kept, taken = std::move(taken)] {
    if (kept->restoring) return;
    const QString text = input->toPlainText();
    if (text == kept->text) return;
    if (core_services::TextLimits::is_too_long(text.toStdString())) {
      kept->restoring = true;
      input->setPlainText(kept->text);
      input->moveCursor(QTextCursor::End);
      kept->restoring = false;
      note->show();
      return;
    }
    note->hide();
    kept->text = text;
    taken(text);
  });
  return note;
}

}  // namespace quillex::app
