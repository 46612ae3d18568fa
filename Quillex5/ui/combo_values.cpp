// Choices heard by their label and their value.
#include "Quillex5/ui/combo_values.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

namespace quillex::app::combo_values {
namespace {

class ChoiceAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ChoiceAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
    addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
  }

  void* interface_cast(QAccessible::InterfaceType kind) override {
    if (kind == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(kind);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return value();
    if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
    // Its label: its own name, else the label whose buddy it is.
    if (!box()->accessibleName().isEmpty()) return box()->accessibleName();
    for (const auto& [label, relation] : relations(QAccessible::Label))
      if (label) return label->text(QAccessible::Name);
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) box()->showPopup();
  }

  // Its text is its value, read whole; nothing in it is selected or typed.
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int start, int end) const override { return value().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(value().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // No attributes, over the whole text: a reader speaks up to the run's end.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
  QString value() const { return box()->currentText(); }
};

QAccessibleInterface* choice_accessible(const QString& class_name, QObject* object) {
  auto* box = qobject_cast<QComboBox*>(object);
  // An editable choice is read through its line, as a field.
  if (!box || box->isEditable() || class_name != QLatin1String("QComboBox")) return nullptr;
  return new ChoiceAccessible(box);
}

}  // namespace

void install() { QAccessible::installFactory(choice_accessible); }

}  // namespace quillex::app::combo_values
