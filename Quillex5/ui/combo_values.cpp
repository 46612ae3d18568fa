// Choices heard by their label and their value.
#include "Quillex5/ui/combo_values.hpp"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <map>

namespace quillex::app::combo_values {
namespace {

// An entry of a choice. A reader speaks neither the new value nor the new text of a closed choice that the
// arrows change: the entry chosen so takes the focus, which it speaks, each entry its own object.
class EntryAccessible final : public QAccessibleInterface {
 public:
  EntryAccessible(QComboBox* box, int row) : box_(box), row_(row) {}

  bool isValid() const override { return box_ && row_ < box_->count(); }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(box_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? box_->itemText(row_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    return box_ ? QRect(box_->mapToGlobal(QPoint(0, 0)), box_->size()) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  // Only the entry chosen is shown, in the choice's own place.
  QAccessible::State state() const override {
    QAccessible::State state;
    const bool chosen = isValid() && box_->currentIndex() == row_;
    state.invisible = !chosen;
    state.selectable = true;
    state.selected = chosen;
    state.focusable = chosen;
    state.focused = chosen && box_->hasFocus();
    return state;
  }
  int row() const { return row_; }

 private:
  QPointer<QComboBox> box_;
  int row_;
};

class ChoiceAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ChoiceAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
    addControllingSignal(QStringLiteral("currentIndexChanged(int)"));
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box](int row) {
      if (row < 0 || !box->hasFocus() || box->view()->isVisible() || !QAccessible::isActive()) return;
      QAccessibleInterface* choice = QAccessible::queryAccessibleInterface(box);
      QAccessibleEvent focus(box, QAccessible::Focus);
      focus.setChild(choice->childCount() - box->count() + row);
      QAccessible::updateAccessibility(&focus);
    });
  }
  ~ChoiceAccessible() override {
    for (const auto& [row, id] : entries_) QAccessible::deleteAccessibleInterface(id);
  }
  ChoiceAccessible(const ChoiceAccessible&) = delete;
  ChoiceAccessible& operator=(const ChoiceAccessible&) = delete;

  // Its own children, then its entries.
  int childCount() const override { return QAccessibleWidget::childCount() + box()->count(); }
  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const int row = index - own;
    if (row >= box()->count()) return nullptr;
    auto found = entries_.find(row);
    if (found == entries_.end())
      found = entries_.emplace(row, QAccessible::registerAccessibleInterface(new EntryAccessible(box(), row)))
                  .first;
    return QAccessible::accessibleInterface(found->second);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* entry = dynamic_cast<const EntryAccessible*>(child))
      return entry->parent() == this ? QAccessibleWidget::childCount() + entry->row() : -1;
    return QAccessibleWidget::indexOfChild(child);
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

  mutable std::map<int, QAccessible::Id> entries_;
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
