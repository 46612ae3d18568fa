// The layout builder's canvas as screen readers read it.
#include "Quillex5/ui/builder/build_grid_accessible.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <map>
#include <tuple>

#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/painted_item_accessible.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app::build_grid_accessible {
namespace {

using Element = BuildGrid::Element;
using ElementKey = std::tuple<int, std::size_t, std::string>;

// Two elements that differ only in kind get different keys: with an empty field, tab 2 gives {0,
// 2, ""} and item 2 gives {1, 2, ""}. A tuple is used because the map of readings needs an
// ordering, which Element does not define.
ElementKey key_of(const Element& element) {
  return {static_cast<int>(element.kind), element.index, element.field};
}

// The canvas, a list whose children are its elements; each element's reading is kept while the canvas
// shows that element.
class List final : public QAccessibleWidget {
 public:
  explicit List(BuildGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
  // The list answers for the readings it registered, so they are all deleted with it.
  ~List() override { forget(); }

  int childCount() const override { return static_cast<int>(grid()->elements().size()); }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override {
    const int at = focused_index();
    return at < 0 ? nullptr : child(at);
  }
  BuildGrid* grid() const { return static_cast<BuildGrid*>(widget()); }

  // Tells what changed since the last call: other elements, another choice, another focused element.
  void follow();
  // Tells the focused element again, as the canvas has just taken the focus.
  void refocus() {
    // -1 stands for "nothing told", so follow() announces the focused element even when its index
    // is the one told last; otherwise its comparison would end early.
    told_focus_ = -1;
    follow();
  }

 private:
  int focused_index() const {
    // Without keyboard focus there is no focused child, so follow() announces none while the keys
    // go to another widget.
    if (!grid()->hasFocus()) return -1;
    const auto focused = grid()->focused_element();
    const auto elements = grid()->elements();
    const auto at = focused ? std::ranges::find(elements, *focused) : elements.end();
    return at == elements.end() ? -1 : static_cast<int>(at - elements.begin());
  }
  // Forgets the readings of the elements the canvas no longer shows; of all, without any.
  void forget(const std::vector<Element>& kept = {}) {
    // The predicate also deletes the registered interface, so a reading leaves QAccessible and the
    // map together. With an empty `kept`, none_of() is true for each entry and the map is emptied.
    std::erase_if(items_, [&](const auto& entry) {
      const bool gone =
          std::ranges::none_of(kept, [&](const Element& e) { return key_of(e) == entry.first; });
      if (gone) QAccessible::deleteAccessibleInterface(entry.second);
      return gone;
    });
  }

  // Filled lazily by child(), which is const, hence mutable. It holds ids instead of pointers,
  // because QAccessible owns the interfaces once they are registered.
  mutable std::map<ElementKey, QAccessible::Id> items_;
  std::vector<Element> known_;
  // Runs parallel to known_: both are replaced together, so equal elements mean equal lengths in
  // follow().
  std::vector<bool> selected_;
  int told_focus_ = -1;
};

// One element of the canvas. It keeps a copy of the element and asks the grid again at each
// question, so names, places and states are not cached here.
class Item final : public PaintedItemAccessible {
 public:
  Item(BuildGrid* grid, Element element) : PaintedItemAccessible(grid), element_(std::move(element)) {}

  QAccessible::Role role() const override {
    return element_.kind == Element::Kind::Tab ? QAccessible::Button : QAccessible::ListItem;
  }
  const Element& element() const { return element_; }

 private:
  BuildGrid* grid() const { return static_cast<BuildGrid*>(widget()); }
  bool item_valid() const override {
    const auto elements = grid()->elements();
    return std::ranges::find(elements, element_) != elements.end();
  }
  QString name() const override { return q(grid()->element_name(element_)); }
  QString description() const override { return q(grid()->element_description(element_)); }
  QRect box() const override { return grid()->element_rect(element_); }
  bool selected() const override { return grid()->element_selected(element_); }
  bool focused() const override { return grid()->hasFocus() && grid()->focused_element() == element_; }
  // The focus is taken first, because focused() holds only while the canvas has it.
  void press() override {
    grid()->setFocus();
    grid()->press(element_);
  }

  Element element_;
};

// Makes the reading at the first request and returns the same one for an equal element afterwards.
// An index outside the present elements gives null.
QAccessibleInterface* List::child(int index) const {
  const auto elements = grid()->elements();
  if (index < 0 || index >= static_cast<int>(elements.size())) return nullptr;
  const Element& element = elements[static_cast<std::size_t>(index)];
  auto found = items_.find(key_of(element));
  if (found == items_.end()) {
    QAccessibleInterface* made = new Item(grid(), element);
    found = items_.emplace(key_of(element), QAccessible::registerAccessibleInterface(made)).first;
  }
  return QAccessible::accessibleInterface(found->second);
}

// An interface that is not one of these items, or whose element is no longer shown, gives -1.
int List::indexOfChild(const QAccessibleInterface* child) const {
  const auto* item = dynamic_cast<const Item*>(child);
  if (!item) return -1;
  const auto elements = grid()->elements();
  const auto at = std::ranges::find(elements, item->element());
  return at == elements.end() ? -1 : static_cast<int>(at - elements.begin());
}

// Readers ask in screen coordinates while element_rect() answers in the widget's, hence the
// mapping. Where frames overlap, the element that comes first in elements() wins.
QAccessibleInterface* List::childAt(int x, int y) const {
  const QPoint point = grid()->mapFromGlobal(QPoint(x, y));
  const auto elements = grid()->elements();
  for (std::size_t n = 0; n < elements.size(); ++n)
    if (grid()->element_rect(elements[n]).contains(point)) return child(static_cast<int>(n));
  return nullptr;
}

// Compares the canvas with the last call. Changed elements are told as one reset, since the old
// child indexes no longer hold; otherwise each changed selection is told alone. The focus comes
// last, so that its index refers to the list already told.
void List::follow() {
  const auto elements = grid()->elements();
  std::vector<bool> selected;
  for (const Element& element : elements) selected.push_back(grid()->element_selected(element));
  if (elements != known_) {
    forget(elements);
    known_ = elements;
    selected_ = selected;
    told_focus_ = -1;
    QAccessibleTableModelChangeEvent reset(grid(), QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&reset);
  } else {
    for (std::size_t n = 0; n < selected.size(); ++n) {
      if (selected[n] == selected_[n]) continue;
      // The state in the event marks which flag changed, not its new value, so it is set for
      // deselection too.
      QAccessible::State changed;
      changed.selected = true;
      QAccessibleStateChangeEvent event(grid(), changed);
      event.setChild(static_cast<int>(n));
      QAccessible::updateAccessibility(&event);
    }
    selected_ = selected;
  }
  const int focus = focused_index();
  if (focus == told_focus_) return;
  // Stored before the return for -1 as well, so that focus coming back to the same index is told
  // again.
  told_focus_ = focus;
  if (focus < 0) return;
  QAccessibleEvent event(grid(), QAccessible::Focus);
  event.setChild(focus);
  QAccessible::updateAccessibility(&event);
}

List* list_of(BuildGrid& grid) { return dynamic_cast<List*>(QAccessible::queryAccessibleInterface(&grid)); }

}  // namespace

void install() { install_reading<BuildGrid, List>(); }

// Returns early while no assistive client is active, because looking up the interface would create
// it.
void follow(BuildGrid& grid) {
  if (!QAccessible::isActive()) return;
  if (List* list = list_of(grid)) list->follow();
}

void focused(BuildGrid& grid) {
  if (!QAccessible::isActive()) return;
  if (List* list = list_of(grid)) list->refocus();
}

}  // namespace quillex::app::build_grid_accessible
