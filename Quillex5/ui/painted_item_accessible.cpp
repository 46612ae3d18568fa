/*
 * Answers screen readers from the subclass's readers while the painting widget lives, and with
 * empty or invalid values afterwards.
 */
#include "Quillex5/ui/painted_item_accessible.hpp"

namespace quillex::app {

QWindow* PaintedItemAccessible::window() const {
  return widget_ ? widget_->window()->windowHandle() : nullptr;
}

QString PaintedItemAccessible::text(QAccessible::Text kind) const {
  if (!widget_) return {};
  if (kind == QAccessible::Name) return name();
  if (kind == QAccessible::Description) return description();
  return {};
}

QRect PaintedItemAccessible::rect() const {
  if (!widget_) return {};
  const QRect drawn = box();
  // The box is in widget coordinates, while screen readers expect the screen's.
  return drawn.isEmpty() ? QRect() : QRect(widget_->mapToGlobal(drawn.topLeft()), drawn.size());
}

QAccessible::State PaintedItemAccessible::state() const {
  QAccessible::State state;
  if (!isValid()) return state.invalid = true, state;
  state.focusable = state.selectable = true;
  state.selected = selected();
  state.focused = focused();
  state.invisible = state.offscreen = box().isEmpty();
  return state;
}

void* PaintedItemAccessible::interface_cast(QAccessible::InterfaceType type) {
  // With two base classes, the cast picks the address of the action part before it becomes a void
  // pointer.
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

void PaintedItemAccessible::doAction(const QString& name) {
  // The item may have gone since the reader last asked, so validity is checked again before
  // pressing.
  if (name == pressAction() && isValid()) press();
}

}  // namespace quillex::app
