// The gallery's items as screen readers read them.
#include "Quillex5/ui/table/gallery_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>

#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"

namespace quillex::app::gallery_accessible {
namespace {

class Item;

// The gallery itself, a list whose children are its items; each item's reading is kept while the list lasts.
class List final : public QAccessibleWidget {
 public:
  explicit List(GalleryView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~List() override { forget(); }

  int childCount() const override { return static_cast<int>(view()->items().count); }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override {
    return view()->hasFocus() ? child(view()->ribbon().target()) : nullptr;
  }
  void forget() {
    for (const auto& [index, id] : items_) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
  }
  GalleryView* view() const { return static_cast<GalleryView*>(widget()); }

 private:
  mutable std::map<int, QAccessible::Id> items_;
};

class Item final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  Item(GalleryView* view, int index) : view_(view), index_(index) {}

  bool isValid() const override { return view_ && index_ < static_cast<int>(view_->items().count); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name && isValid() ? q(view_->item_title(static_cast<std::size_t>(index_)))
                                                  : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect box = view_->item_rect(index_);
    return box.isEmpty() ? QRect() : QRect(view_->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state.invalid = true, state;
    const bool middle = view_->ribbon().target() == index_;
    state.selectable = state.focusable = true;
    state.selected = middle;
    state.focused = middle && view_->hasFocus();
    state.invisible = state.offscreen = view_->item_rect(index_).isEmpty();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) view_->move_to(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<GalleryView> view_;
  int index_;
};

QAccessibleInterface* List::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  auto found = items_.find(index);
  if (found == items_.end()) {
    QAccessibleInterface* made = new Item(view(), index);
    found = items_.emplace(index, QAccessible::registerAccessibleInterface(made)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

int List::indexOfChild(const QAccessibleInterface* child) const {
  for (const auto& [index, id] : items_)
    if (QAccessible::accessibleInterface(id) == child) return index;
  return -1;
}

List* list_of(GalleryView& view) { return dynamic_cast<List*>(QAccessible::queryAccessibleInterface(&view)); }

QAccessibleInterface* made_for(const QString&, QObject* object) {
  auto* view = dynamic_cast<GalleryView*>(object);
  return view ? new List(view) : nullptr;
}

}  // namespace

void install() {
  static const bool installed = (QAccessible::installFactory(made_for), true);
  (void)installed;
}

void items_renewed(GalleryView& view) {
  if (!QAccessible::isActive()) return;
  if (List* list = list_of(view)) list->forget();
  QAccessibleTableModelChangeEvent reset(&view, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&reset);
}

void moved(GalleryView& view, int index) {
  if (!QAccessible::isActive() || index < 0 || index >= static_cast<int>(view.items().count)) return;
  QAccessibleEvent selection(&view, QAccessible::SelectionAdd);
  selection.setChild(index);
  QAccessible::updateAccessibility(&selection);
  if (view.hasFocus()) {
    QAccessibleEvent focus(&view, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
  }
}

}  // namespace quillex::app::gallery_accessible
