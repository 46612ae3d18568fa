// What a screen reader hears of a control, read through Qt's accessibility interface as the desktop's bridge
// reads it.
#pragma once

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QWidget>
#include <string>
#include <vector>

namespace quillex::app::testing {

// The name a screen reader speaks for `widget`, prefixed by "not a button: " when its role is another.
inline std::string spoken_button(QWidget* widget) {
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
  if (!read) return "no element";
  const std::string name = read->text(QAccessible::Name).toStdString();
  return read->role() == QAccessible::Button ? name : "not a button: " + name;
}

}  // namespace quillex::app::testing

namespace quillex::app::testing {

// The events a screen reader receives, in the order they are sent, while it lives: each with the object it is
// about. One at a time; the platform's accessibility, off without an assistive technology, is on while it
// listens.
class HeardEvents {
 public:
  struct Heard {
    QAccessible::Event type;
    QObject* object;
    // The child the event is about (a table's cell), or -1 for the object itself.
    int child = -1;
    // The object's accessible name, value and role when the event was sent.
    QString name;
    QString value;
    QAccessible::Role role = QAccessible::NoRole;
    // The states a state change is about.
    QAccessible::State changed = {};
  };

  HeardEvents() : platform_(QGuiApplicationPrivate::platformIntegration()->accessibility()) {
    platform_->setActive(true);
    listening_ = this;
    previous_ = QAccessible::installUpdateHandler(&HeardEvents::heard);
  }
  ~HeardEvents() {
    QAccessible::installUpdateHandler(previous_);
    listening_ = nullptr;
    platform_->setActive(false);
  }
  HeardEvents(const HeardEvents&) = delete;
  HeardEvents& operator=(const HeardEvents&) = delete;

  const std::vector<Heard>& events() const { return events_; }
  void clear() { events_.clear(); }
  // The events of that type, in order.
  std::vector<Heard> of(QAccessible::Event type) const {
    std::vector<Heard> found;
    for (const Heard& event : events_)
      if (event.type == type) found.push_back(event);
    return found;
  }
  // The messages spoken as they were announced: the names of the notifications that came into view.
  std::vector<std::string> announced() const {
    std::vector<std::string> said;
    for (const Heard& event : of(QAccessible::ObjectShow))
      if (event.role == QAccessible::Notification) said.push_back(event.name.toStdString());
    return said;
  }
  // The objects that took the focus, in order.
  std::vector<QObject*> focused() const {
    std::vector<QObject*> objects;
    for (const Heard& event : of(QAccessible::Focus)) objects.push_back(event.object);
    return objects;
  }

 private:
  static void heard(QAccessibleEvent* event) {
    if (!listening_) return;
    Heard kept{event->type(), event->object(), event->child(), {}, {}, QAccessible::NoRole, {}};
    if (event->type() == QAccessible::StateChanged)
      kept.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    if (QAccessibleInterface* about = event->accessibleInterface()) {
      kept.name = about->text(QAccessible::Name);
      kept.role = about->role();
      if (QAccessibleValueInterface* value = about->valueInterface())
        kept.value = value->currentValue().toString();
      else if (about->role() == QAccessible::ComboBox)
        kept.value = about->text(QAccessible::Value);
    }
    listening_->events_.push_back(std::move(kept));
  }

  inline static HeardEvents* listening_ = nullptr;
  QPlatformAccessibility* platform_;
  QAccessible::UpdateHandler previous_ = nullptr;
  std::vector<Heard> events_;
};

}  // namespace quillex::app::testing
