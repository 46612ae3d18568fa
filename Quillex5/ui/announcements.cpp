// The notifications a screen reader speaks.
#include "Quillex5/ui/announcements.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

namespace quillex::app {
namespace {

// The window's bearer of its messages, never drawn: the text on screen is the view's own.
class Announcement final : public QWidget {
 public:
  explicit Announcement(QWidget* window) : QWidget(window) {
    setObjectName("announcement");
    setAttribute(Qt::WA_DontShowOnScreen);
    setFocusPolicy(Qt::NoFocus);
    hide();
  }
};

// Over AT-SPI a notification that comes into view is spoken by its name; an alert or a label is not.
class AnnouncementAccessible final : public QAccessibleWidget {
 public:
  explicit AnnouncementAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
};

QAccessibleInterface* announcement_accessible(const QString&, QObject* object) {
  auto* announcement = dynamic_cast<Announcement*>(object);
  return announcement ? new AnnouncementAccessible(announcement) : nullptr;
}

}  // namespace

void announce(QWidget& within, const QString& message) {
  static const bool accessible = (QAccessible::installFactory(announcement_accessible), true);
  (void)accessible;
  QWidget* window = within.window();
  Announcement* announcement = nullptr;
  for (QObject* child : window->children())
    if ((announcement = dynamic_cast<Announcement*>(child))) break;
  if (!announcement) announcement = new Announcement(window);
  announcement->setAccessibleName(message);
  QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace quillex::app
