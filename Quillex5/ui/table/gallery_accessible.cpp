// The gallery's items as screen readers read them.
#include "Quillex5/ui/table/gallery_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <map>

#include "Quillex5/ui/painted_item_accessible.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/gallery_view.hpp"

namespace quillex::app::gallery_accessible {
namespace {

// Presents the painted covers to QAccessible as children of a list, though no widget stands behind
// them. Once install has registered List for the gallery, List::child makes an Item on first
// request and keeps its id, and the Item reads the view afresh by index. When the items change,
// the view calls items_renewed, which drops the Items made so far, and then moved, which announces
// the one in the middle.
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
    // Registered interfaces stay in QAccessible's cache until deleted by id, so dropping the map
    // alone would leave them behind.
    for (const auto& [index, id] : items_) QAccessible::deleteAccessibleInterface(id);
    items_.clear();
  }
  GalleryView* view() const { return static_cast<GalleryView*>(widget()); }

 private:
  mutable std::map<int, QAccessible::Id> items_;
};

class Item final : public PaintedItemAccessible {
 public:
  Item(GalleryView* view, int index) : PaintedItemAccessible(view), index_(index) {}

  QAccessible::Role role() const override { return QAccessible::ListItem; }

 private:
  GalleryView* view() const { return static_cast<GalleryView*>(widget()); }
  // Tested against the present count: with 3 items, index 3 gives an empty name and rectangle.
  bool item_valid() const override { return index_ < static_cast<int>(view()->items().count); }
  QString name() const override {
    return item_valid() ? q(view()->item_title(static_cast<std::size_t>(index_))) : QString();
  }
  QRect box() const override { return item_valid() ? view()->item_rect(index_) : QRect(); }
  // Follows the ribbon's target, so during a glide the destination already reads as selected.
  bool selected() const override { return view()->ribbon().target() == index_; }
  bool focused() const override { return selected() && view()->hasFocus(); }
  void press() override { view()->move_to(index_); }

  int index_;
};

QAccessibleInterface* List::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  auto found = items_.find(index);
  if (found == items_.end()) {
    QAccessibleInterface* made = new Item(view(), index);
    // Registering hands the Item to QAccessible, so the map holds its id, not an owning pointer.
    found = items_.emplace(index, QAccessible::registerAccessibleInterface(made)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

int List::indexOfChild(const QAccessibleInterface* child) const {
  // Searches only the Items already made; any other interface gives -1.
  for (const auto& [index, id] : items_)
    if (QAccessible::accessibleInterface(id) == child) return index;
  return -1;
}

List* list_of(GalleryView& view) { return dynamic_cast<List*>(QAccessible::queryAccessibleInterface(&view)); }

}  // namespace

void install() { install_reading<GalleryView, List>(); }

void items_renewed(GalleryView& view) {
  if (!QAccessible::isActive()) return;
  // Forgets before announcing the reset, so a reader that responds by asking for children gets new
  // Items.
  if (List* list = list_of(view)) list->forget();
  QAccessibleTableModelChangeEvent reset(&view, QAccessibleTableModelChangeEvent::ModelReset);
  QAccessible::updateAccessibility(&reset);
}

void moved(GalleryView& view, int index) {
  if (!QAccessible::isActive() || index < 0 || index >= static_cast<int>(view.items().count)) return;
  QAccessibleEvent selection(&view, QAccessible::SelectionAdd);
  // The event names the gallery and a child index, which QAccessible resolves through List::child.
  selection.setChild(index);
  QAccessible::updateAccessibility(&selection);
  if (view.hasFocus()) {
    QAccessibleEvent focus(&view, QAccessible::Focus);
    focus.setChild(index);
    QAccessible::updateAccessibility(&focus);
  }
}

}  // namespace quillex::app::gallery_accessible
