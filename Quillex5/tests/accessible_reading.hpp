// What a screen reader hears of a control, read through Qt's accessibility interface as the desktop's bridge
// reads it.
#pragma once

#include <QAccessible>
#include <QWidget>
#include <string>

namespace quillex::app::testing {

// The name a screen reader speaks for `widget`, prefixed by "not a button: " when its role is another.
inline std::string spoken_button(QWidget* widget) {
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
  if (!read) return "no element";
  const std::string name = read->text(QAccessible::Name).toStdString();
  return read->role() == QAccessible::Button ? name : "not a button: " + name;
}

}  // namespace quillex::app::testing
