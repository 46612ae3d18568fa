// The hint at the trailing edge of a text field.
#include "Quillex5/ui/field_hint.hpp"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>

#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// Keeps the hint over the field's trailing edge as the field is resized.
class HintLabel final : public QLabel {
 public:
  explicit HintLabel(QLineEdit& field) : QLabel(&field) {
    setObjectName("hint");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setForegroundRole(QPalette::PlaceholderText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field.installEventFilter(this);
  }
  void place() {
    const auto* field = static_cast<QLineEdit*>(parentWidget());
    const int margin = 6;
    setGeometry(margin, 0, field->width() - 2 * margin, field->height());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return false;
  }
};

}  // namespace

void show_hint(QLineEdit& field, const std::string& text, bool shown) {
  auto* hint = field.findChild<HintLabel*>("hint", Qt::FindDirectChildrenOnly);
  if (!hint) hint = new HintLabel(field);
  hint->setText(q(text));
  hint->place();
  hint->setVisible(shown);
}

}  // namespace quillex::app
