// The wheel of value controls, held to their focus.
#include "Quillex5/ui/value_wheel.hpp"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QTabBar>

namespace quillex::app {
namespace {

bool holds_focus(const QWidget& widget) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == &widget || widget.isAncestorOf(focus));
}

class WheelToFocus final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::Wheel) || !watched->isWidgetType()) return false;
    auto& widget = static_cast<QWidget&>(*watched);
    if (!takes_wheel_only_focused(widget)) return false;
    if (type == QEvent::Polish) {
      // A wheel would otherwise give the control the focus, and with it the wheel; Tab and a click still do.
      if ((widget.focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) widget.setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (holds_focus(widget)) return false;
    // Left unaccepted, the application offers the wheel to the control's parents, up to the scroll area.
    event->ignore();
    return true;
  }
};

}  // namespace

bool takes_wheel_only_focused(const QWidget& widget) {
  if (qobject_cast<const QAbstractSpinBox*>(&widget) || qobject_cast<const QComboBox*>(&widget) ||
      qobject_cast<const QTabBar*>(&widget))
    return true;
  return qobject_cast<const QAbstractSlider*>(&widget) && !qobject_cast<const QScrollBar*>(&widget);
}

void hold_wheel_to_focus(QApplication& application) {
  static constexpr const char* name = "wheelToFocus";
  if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* filter = new WheelToFocus(&application);
  filter->setObjectName(name);
  application.installEventFilter(filter);
}

}  // namespace quillex::app
