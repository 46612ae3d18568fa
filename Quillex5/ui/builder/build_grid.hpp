#pragma once

// The layout builder's canvas: in one coordinate space, the tab strip, the numbered columns, a cell for
// every place of the current tab's grid with one spare row, the placed items over the cells with their two
// resize corners, and the chips of the fields not placed. It draws the layout as a drop would leave it, and
// hands every gesture to the builder: a click chooses, a press that moves 3 points drags (1 point from a
// corner), the "+" of the cell under the pointer adds a field there. It records the frames of the cells and
// of the tab chips in the builder's drag, in its own coordinates, and previews the chosen card's values.
// It is one Tab stop: the arrows go from chip to item to field, and the keys move, resize and send to
// another tab what the mouse drags (`key_hint()`); screen readers hear it as a list of its tab chips, items
// and fields (build_grid_accessible.hpp).

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/builder/build_keys.hpp"
#include "Quillex5/model/builder/builder.hpp"

class QKeyEvent;
class QMenu;
class QVariantAnimation;

namespace quillex::app {

class BuildGrid final : public QWidget {
 public:
  BuildGrid(Builder& builder, const OpenCollection& collection, const ChosenCards& chosen,
            QWidget* parent = nullptr);

  // What stands where, for tests and the screen: in widget coordinates.
  QRect cell_rect(std::int64_t x, std::int64_t y) const;
  QRect item_rect(std::size_t index) const;
  QRect corner_rect(std::size_t index, bool left) const;
  QRect tab_rect(std::size_t tab) const;
  QRect chip_rect(const std::string& field) const;
  QRect plus_rect(std::int64_t x, std::int64_t y) const;
  // The menu of field types the "+" of a cell opens; none while it is closed.
  QMenu* type_menu() const { return menu_; }

  // What the keys and screen readers reach on the canvas, in this order: the tab chips, the items of the
  // current tab in reading order, the fields not placed.
  struct Element {
    enum class Kind { Tab, Item, Field };
    Kind kind = Kind::Item;
    // A tab's or an item's index.
    std::size_t index = 0;
    // A field not placed.
    std::string field;
    bool operator==(const Element&) const = default;
  };
  std::vector<Element> elements() const;
  // What the keys act on: the current tab while it is chosen, the chosen item the keys or the pointer
  // reached last, the chosen field.
  std::optional<Element> focused_element() const;
  QRect element_rect(const Element& element) const;
  std::string element_name(const Element& element) const;
  std::string element_description(const Element& element) const;
  bool element_selected(const Element& element) const;
  // Chooses it, as a click does.
  void press(const Element& element);
  // What the keys do, for screen readers.
  static std::string key_hint();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Press {
    enum class On { Item, Corner, LeftCorner, Chip, Tab, Plus, Nothing };
    On on = On::Nothing;
    std::size_t index = 0;
    std::string field;
    CellKey cell;
    QPoint at;
    bool dragging = false;
  };
  struct Shape {
    std::int64_t columns = 12;
    std::int64_t rows = 1;
    int top = 0;
    double column_width = 0;
    double gap = 0;
    std::vector<int> row_tops;
    int grid_bottom = 0;
    std::vector<std::pair<std::string, QRect>> chips;
    std::vector<QRect> tabs;
    int height = 0;
  };
  // A key the canvas acts on, and on what.
  enum class KeyAct { Go, Move, Resize, First, Last, ShowTab, SendToTab };
  struct KeyAction {
    KeyAct act;
    BuildHeading heading = BuildHeading::Right;
  };
  static std::optional<KeyAction> key_action(const QKeyEvent& key);
  void act(const KeyAction& action);
  void go(BuildHeading heading);
  void choose_item(std::size_t index);
  void choose_field(const std::string& id);
  // The current tab's items and the fields not placed, in the order the keys go through them.
  std::vector<std::size_t> item_order() const;
  std::vector<std::string> field_order() const;
  Shape shape_for(int width) const;
  void relayout();
  Press hit(QPoint point) const;
  void follow_hover(QPoint point);
  void open_type_menu(CellKey cell);
  // The highlight of the item just created fades in, and out when the builder clears its mark.
  void follow_created();
  void paint_tabs(QPainter& painter, const CardLayout& layout);
  void paint_item(QPainter& painter, const LayoutItem& item, std::size_t index, const QRect& rect);
  void paint_ghost(QPainter& painter);
  Builder& builder() const { return builder_; }

  Builder& builder_;
  const OpenCollection& collection_;
  Shape shape_;
  CardLayout drawn_;
  std::optional<CellKey> hovered_;
  // Of several chosen items, the one the keys or the pointer reached last.
  std::optional<std::size_t> cursor_;
  std::optional<Press> press_;
  // Null once the menu is gone, even while this grid is being destroyed.
  QPointer<QMenu> menu_;
  std::optional<std::size_t> glowing_;
  double glow_ = 0;
  QVariantAnimation* glow_animation_ = nullptr;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
