#pragma once

// An item a widget paints inside itself (a cover of the gallery, an element of the layout builder's canvas),
// heard by screen readers as one childless element of that widget: placed where it is drawn, selectable and
// focusable, hidden while it is not drawn, and chosen by its one action, the press. A subclass says which
// item it is; the widget's own interface lists the items as its children.
//
//   class Cover final : public PaintedItemAccessible {
//     QAccessible::Role role() const override { return QAccessible::ListItem; }
//     bool item_valid() const override;  QString name() const override;  QRect box() const override;
//     bool selected() const override;    bool focused() const override;   void press() override;
//   };

#include <QAccessible>
#include <QPointer>
#include <QWidget>

namespace quillex::app {

class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit PaintedItemAccessible(QWidget* widget) : widget_(widget) {}

  bool isValid() const override { return widget_ && item_valid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(widget_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QString text(QAccessible::Text kind) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::State state() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  // The painting widget, while it lives: the item's own readers below are asked only then.
  QWidget* widget() const { return widget_.data(); }
  // Whether the widget still shows this item.
  virtual bool item_valid() const = 0;
  virtual QString name() const = 0;
  virtual QString description() const { return {}; }
  // Where the item is drawn, in the widget; empty while it is not drawn.
  virtual QRect box() const = 0;
  virtual bool selected() const = 0;
  // Whether the keys act on this item now (the widget has the focus).
  virtual bool focused() const = 0;
  // What the press does, as a click on the item would.
  virtual void press() = 0;

 private:
  QPointer<QWidget> widget_;
};

// Installs, once in the process, the factory that reads each `Widget` as its `Reading` (made from the
// widget).
template <class Widget, class Reading>
void install_reading() {
  static const bool installed =
      (QAccessible::installFactory([](const QString&, QObject* object) {
         auto* widget = dynamic_cast<Widget*>(object);
         return widget ? static_cast<QAccessibleInterface*>(new Reading(widget)) : nullptr;
       }),
       true);
  (void)installed;
}

}  // namespace quillex::app
