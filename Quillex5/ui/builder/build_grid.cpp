/*
 * Draws a card's layout as an editable grid, with tab chips, numbered columns, item boxes and the
 * fields not yet placed, and turns mouse and keys into calls on the builder. Changes in the
 * builder, its parts or the collection lead to relayout, which refreshes the layout drawn and its
 * geometry and hands the cell and tab frames to the dragging part. Painting, hit testing and the
 * accessible elements then read that same geometry, so they agree on where things are. Mouse input
 * goes from hit through press_ to a drag or a click; keys go through key_action and act. The
 * selection lives in the builder, and focus among elements is worked out from it.
 */
#include "Quillex5/ui/builder/build_grid.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/builder/build_grid_accessible.hpp"
#include "Quillex5/ui/colours.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

namespace {

// Sizes in widget pixels. shape_for, cell_rect and the painting code share them, so a size changed
// in one place moves the drawing, the click areas and the drop frames together.
constexpr int grid_margin = 16;
constexpr int grid_spacing = 12;
constexpr int cell_height = 44;
constexpr int chip_height = 26;
constexpr int corner_size = 16;
constexpr int numbers_height = 18;

using colours::with_opacity;

// Counts the rows to show: one past the lowest item edge, so an empty row stays below the items to
// drop into or grow into. An item at y 2 with height 1 ends at 3 and gives 4 rows; an empty or
// missing tab gives 1.
std::int64_t tab_rows(const CardLayout& layout, std::size_t tab) {
  std::int64_t bottom = 0;
  if (tab < layout.tabs.size())
    for (const LayoutItem& item : layout.tabs[tab].items) bottom = std::max(bottom, item.y + item.h);
  return bottom + 1;
}

}  // namespace

// The animation is made before the observers are registered because follow_created uses it. The
// closing relayout fills shape_ and drawn_ from the builder's present state, since the observers
// only report later changes.
BuildGrid::BuildGrid(Builder& builder, const OpenCollection& collection, const ChosenCards& chosen,
                     QWidget* parent)
    : QWidget(parent), builder_(builder), collection_(collection) {
  setObjectName("buildGrid");
  build_grid_accessible::install();
  setAccessibleName(q(phrases::text("build.layout")));
  setAccessibleDescription(q(key_hint()));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The height depends on the width because the chips of unplaced fields wrap, so the policy must
  // announce it for layouts to ask heightForWidth.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  glow_animation_ = new QVariantAnimation(this);
  glow_animation_->setDuration(600);
  glow_animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(glow_animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    glow_ = value.toDouble();
    update();
  });
  // The exact comparison with 0 works because a fade out ends on the end value 0.0 itself. Until
  // then glowing_ must keep its item, or the fading mark would have nothing to be drawn on. A fade
  // in ends on 1 and keeps it too.
  connect(glow_animation_, &QVariantAnimation::finished, this, [this] {
    if (glow_ == 0) glowing_.reset();
  });
  // Whatever can alter the layout, the labels or the drop preview goes through relayout. A change
  // of the chosen cards only repaints, since nothing measured in shape_for reads them.
  tokens_ = {builder_.observe([this](BuilderChanges changed) {
               relayout();
               if (changed.has(BuilderChange::Created)) follow_created();
             }),
             builder_.dragging().observe([this](Changes<BuildDragChange>) { relayout(); }),
             builder_.steps().observe([this](Changes<BuildStepsChange>) { relayout(); }),
             builder_.fields().observe([this](Changes<BuildFieldsChange>) { relayout(); }),
             collection_.observe([this](CollectionChanges) { relayout(); }),
             chosen.observe([this](ChosenChanges) { update(); })};
  relayout();
}

// Works out the whole geometry for a given width without touching shape_, because heightForWidth
// also asks about widths the widget does not have. It measures dropped_layout(), so the grid can
// gain or lose rows while a drag is under way.
BuildGrid::Shape BuildGrid::shape_for(int width) const {
  const CardLayout layout = builder().dragging().dropped_layout();
  const QFontMetrics metrics(font());
  Shape shape;
  const std::size_t tab = builder().current_tab();
  shape.columns = std::max<std::int64_t>(1, layout.columns);
  shape.rows = tab_rows(layout, tab);
  int x = grid_margin;
  for (const auto& each : layout.tabs) {
    const QString title = q(each.title.empty() ? phrases::text("build.defaultTab") : each.title);
    const int chip = metrics.horizontalAdvance(title) + 24;
    shape.tabs.emplace_back(x, grid_margin, chip, chip_height);
    x += chip + 2;
  }
  // Leaves a band for the column numbers between the tabs and the cells: 16 + 26 + 12 + 18 + 6
  // puts the first row at 78. paintEvent counts back from this value to place the numbers, so the
  // two must change together.
  shape.top = grid_margin + chip_height + 12 + numbers_height + 6;
  const double inner = std::max(40, width - 2 * grid_margin);
  // A damaged line may ask for many more columns than the builder's 12: the gaps narrow so that every
  // column stays inside the width.
  const double columns = static_cast<double>(shape.columns);
  // At width 640 the inner width is 608. With 12 columns a third of a column's share is about
  // 16.9, so the gap stays 12 and a column is (608 - 132) / 12, about 39.7 wide. With 100 columns
  // the gap falls to about 2 and a column to about 4.
  shape.gap = std::min<double>(grid_spacing, inner / columns / 3);
  shape.column_width = std::max(1.0, (inner - shape.gap * (columns - 1)) / columns);
  // Rows keep their full spacing however narrow the columns get: tops fall at 78, 134, 190 and so
  // on, 56 apart. row_tops also serves cell_rect as the bound for valid rows.
  int y = shape.top;
  for (std::int64_t row = 0; row < shape.rows; ++row) {
    shape.row_tops.push_back(y);
    y += cell_height + grid_spacing;
  }
  // Takes back the spacing added after the last row. There is at least one row, so this is the
  // bottom edge of a real cell.
  shape.grid_bottom = y - grid_spacing;
  y = shape.grid_bottom + 16;
  const auto unplaced = builder().unplaced_fields();
  if (!unplaced.empty()) {
    // Room for the caption over the chips. paintEvent draws it one text height and 6 pixels above
    // the first chip, so this step must match that offset.
    y += metrics.height() + 6;
    int cx = grid_margin;
    for (const Field& field : unplaced) {
      const int chip = std::max(140, metrics.horizontalAdvance(q(field.label)) + 40);
      // The first test keeps a chip that is wider than the whole line from wrapping when it
      // already stands at the margin, which would only leave an empty line above it.
      if (cx > grid_margin && cx + chip > width - grid_margin) {
        cx = grid_margin;
        y += chip_height + 6;
      }
      shape.chips.emplace_back(field.id, QRect(cx, y, chip, chip_height));
      cx += chip + 6;
    }
    y += chip_height;
  }
  shape.height = y + grid_margin;
  return shape;
}

// The 640 is just a starting width; the height that goes with it comes from the real geometry at
// that width.
QSize BuildGrid::sizeHint() const { return {640, heightForWidth(640)}; }

int BuildGrid::heightForWidth(int width) const { return shape_for(width).height; }

// The one place that replaces drawn_ and shape_. They must be renewed together, since item_rect
// looks up an item in the first and its cells in the second. Anything that changes the layout, the
// labels or the width has to end up here before the next paint or click.
void BuildGrid::relayout() {
  drawn_ = builder().dragging().dropped_layout();
  shape_ = shape_for(width());
  // Frames are keyed by column, then row, in widget coordinates. mouseMoveEvent reports pointer
  // positions in the same coordinates, so the dragging part can compare the two directly.
  std::map<CellKey, BuildRect> frames;
  for (std::int64_t y = 0; y < shape_.rows; ++y)
    for (std::int64_t x = 0; x < shape_.columns; ++x) {
      const QRect rect = cell_rect(x, y);
      frames[{x, y}] =
          BuildRect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
    }
  std::map<std::size_t, BuildRect> tabs;
  for (std::size_t tab = 0; tab < shape_.tabs.size(); ++tab) {
    const QRect& rect = shape_.tabs[tab];
    tabs[tab] = BuildRect{double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
  }
  builder().dragging().set_cells(std::move(frames));
  builder().dragging().set_tabs(std::move(tabs));
  // A new minimum height can resize the widget and bring resizeEvent back here. Once the height
  // agrees, nothing more is set and the exchange settles.
  if (minimumHeight() != shape_.height) setMinimumHeight(shape_.height);
  updateGeometry();
  update();
  // Comes last because the accessible side reads the elements and their rectangles from the new
  // drawn_ and shape_.
  build_grid_accessible::follow(*this);
}

void BuildGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

// Gives a null rectangle for a row outside the grid, which callers use as their test for a missing
// cell. The column is not checked, so callers keep to the layout's columns.
QRect BuildGrid::cell_rect(std::int64_t x, std::int64_t y) const {
  if (y < 0 || static_cast<std::size_t>(y) >= shape_.row_tops.size()) return {};
  // Each left edge is computed from the margin and rounded on its own, so rounding errors do not
  // add up across the columns. At width 640 with 12 columns, column 3 starts at 16 + 3 × 51.67 =
  // 171.
  const double left = grid_margin + static_cast<double>(x) * (shape_.column_width + shape_.gap);
  return QRect(static_cast<int>(std::lround(left)), shape_.row_tops[static_cast<std::size_t>(y)],
               static_cast<int>(std::lround(shape_.column_width)), cell_height);
}

// Unites the item's first and last cells, so the gaps between them belong to the item. At width
// 640 with 12 columns, an item two columns wide from column 0 spans 16 to 107. The index refers to
// drawn_, so during a drag the rectangle follows the preview; a bad index gives a null one.
QRect BuildGrid::item_rect(std::size_t index) const {
  const std::size_t tab = builder().current_tab();
  if (tab >= drawn_.tabs.size() || index >= drawn_.tabs[tab].items.size()) return {};
  const LayoutItem& item = drawn_.tabs[tab].items[index];
  const QRect first = cell_rect(item.x, item.y);
  const QRect last = cell_rect(item.x + item.w - 1, item.y + item.h - 1);
  if (first.isNull() || last.isNull()) return {};
  return first.united(last);
}

// The square is 18 pixels a side and lies wholly inside the item. QRect's right() and bottom() are
// the last pixels within, so starting 17 before them ends exactly on the item's edge.
QRect BuildGrid::corner_rect(std::size_t index, bool left) const {
  const QRect item = item_rect(index);
  if (item.isNull()) return {};
  return QRect(left ? item.left() : item.right() - corner_size - 1, item.bottom() - corner_size - 1,
               corner_size + 2, corner_size + 2);
}

QRect BuildGrid::tab_rect(std::size_t tab) const {
  return tab < shape_.tabs.size() ? shape_.tabs[tab] : QRect();
}

// Null for a field that has no chip, be it placed already or unknown. focused_element relies on
// this to drop a selected field that is not shown among the chips.
QRect BuildGrid::chip_rect(const std::string& field) const {
  for (const auto& [id, rect] : shape_.chips)
    if (id == field) return rect;
  return {};
}

QRect BuildGrid::plus_rect(std::int64_t x, std::int64_t y) const {
  const QRect cell = cell_rect(x, y);
  return cell.isNull() ? QRect() : QRect(cell.center().x() - 10, cell.center().y() - 10, 20, 20);
}

// Tests the targets in order of precedence: items, chips, tabs, then the "+" of the hovered cell.
// The item loop writes index as it goes, so index has meaning only when `on` names an item, one of
// its corners or a tab.
BuildGrid::Press BuildGrid::hit(QPoint point) const {
  Press press;
  press.at = point;
  const std::size_t tab = builder().current_tab();
  if (tab < drawn_.tabs.size()) {
    const auto& items = drawn_.tabs[tab].items;
    const auto selection = builder().selection();
    // Chosen items stand above the others.
    std::vector<std::size_t> order(items.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
    // Chosen items come first here and last in paintEvent. The orders are opposite because the
    // item painted last is on top and so must be the first to catch the pointer.
    std::ranges::stable_partition(order, [&](std::size_t n) {
      return selection && selection->item_set() && selection->item_set()->contains(n);
    });
    for (const std::size_t index : order) {
      press.index = index;
      // Corners are tested before the body because they lie inside the item's rectangle and would
      // otherwise never be hit. The comma expression sets `on` and then returns press.
      if (corner_rect(index, false).contains(point)) return press.on = Press::On::Corner, press;
      if (corner_rect(index, true).contains(point)) return press.on = Press::On::LeftCorner, press;
      if (item_rect(index).contains(point)) return press.on = Press::On::Item, press;
    }
  }
  for (const auto& [id, rect] : shape_.chips)
    if (rect.contains(point)) {
      press.field = id;
      return press.on = Press::On::Chip, press;
    }
  for (std::size_t n = 0; n < shape_.tabs.size(); ++n)
    if (shape_.tabs[n].contains(point)) {
      press.index = n;
      return press.on = Press::On::Tab, press;
    }
  if (hovered_ && plus_rect(hovered_->x, hovered_->y).contains(point)) {
    press.cell = *hovered_;
    return press.on = Press::On::Plus, press;
  }
  return press;
}

// Runs for moves without a left-button press to follow. It keeps hovered_ up to date, then sets
// the tooltip and the pointer's shape for what lies beneath.
void BuildGrid::follow_hover(QPoint point) {
  std::optional<CellKey> cell;
  // Finding a cell ends both loops, the inner by the break and the outer by its condition. A point
  // in the gap between cells matches none and leaves the cell unset.
  for (std::int64_t y = 0; y < shape_.rows && !cell; ++y)
    for (std::int64_t x = 0; x < shape_.columns; ++x)
      if (cell_rect(x, y).contains(point)) {
        cell = CellKey{x, y};
        break;
      }
  const Press over = hit(point);
  // The "+" of a cell shows only where no item covers it.
  if (over.on == Press::On::Item || over.on == Press::On::Corner || over.on == Press::On::LeftCorner)
    cell.reset();
  if (cell != hovered_) {
    hovered_ = cell;
    update();
  }
  // While a drag is under way, the shape of the pointer belongs to it, so neither that nor the
  // tooltip is changed.
  if (builder().dragging().drag()) return;
  const bool corner = over.on == Press::On::Corner || over.on == Press::On::LeftCorner;
  setToolTip(corner                       ? q(phrases::text("build.pullCorner"))
             : over.on == Press::On::Plus ? q(phrases::text("build.addFieldHere"))
                                          : QString());
  switch (over.on) {
    case Press::On::Item:
    case Press::On::Chip:
      setCursor(Qt::OpenHandCursor);
      break;
    // The diagonal shapes follow the way each corner pulls: down and right for the right one, down
    // and left for the left one.
    case Press::On::Corner:
      setCursor(Qt::SizeFDiagCursor);
      break;
    case Press::On::LeftCorner:
      setCursor(Qt::SizeBDiagCursor);
      break;
    default:
      setCursor(Qt::ArrowCursor);
  }
}

// Only records what was pressed. Whether it is a click or a drag is settled by later moves, so
// pressing an item to drag it does not change the selection.
void BuildGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  press_ = hit(event->position().toPoint());
  event->accept();
}

void BuildGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (!press_ || !(event->buttons() & Qt::LeftButton)) return follow_hover(point);
  const bool corner = press_->on == Press::On::Corner || press_->on == Press::On::LeftCorner;
  const bool movable = corner || press_->on == Press::On::Item || press_->on == Press::On::Chip;
  // A press on a tab, a "+" or empty ground never turns into a drag. press_ stays, so the release
  // still counts as a click on the target first pressed, wherever the pointer has gone.
  if (!movable) return;
  // An item or chip must travel 3 pixels before it moves, so a slightly shaky click still selects
  // it; a corner needs just 1. Once dragging is set the distance no longer counts, so the pointer
  // can come back to its start without freezing the drag.
  const int reach = corner ? 1 : 3;
  if (!press_->dragging && QLineF(point, press_->at).length() < reach) return;
  press_->dragging = true;
  BuildDrag::Source source;
  switch (press_->on) {
    case Press::On::Corner:
      source = {BuildDrag::Kind::Corner, press_->index, {}};
      break;
    case Press::On::LeftCorner:
      source = {BuildDrag::Kind::LeftCorner, press_->index, {}};
      break;
    case Press::On::Chip:
      source = {BuildDrag::Kind::Field, 0, press_->field};
      break;
    // Only an item's body can arrive here, since movable has ruled out tabs, "+" and empty ground.
    // Items and corners are named by index, an unplaced field by its id.
    default:
      source = {BuildDrag::Kind::Item, press_->index, {}};
  }
  if (!corner) setCursor(Qt::ClosedHandCursor);
  // Sends the point of the press every time, not the last position, so the drag is measured as a
  // whole offset from where it began.
  builder().dragging().drag_changed(source, {double(press_->at.x()), double(press_->at.y())},
                                    {double(point.x()), double(point.y())});
}

void BuildGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (!press_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The press is copied and cleared before anything is called, so whatever those calls set off
  // finds no press still under way.
  const Press press = *press_;
  press_.reset();
  if (press.dragging) {
    // The release position is not passed on: the drop uses what the last drag_changed reported.
    builder().dragging().drag_ended();
    setCursor(Qt::ArrowCursor);
    return;
  }
  const bool extending = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
  switch (press.on) {
    case Press::On::Item:
    case Press::On::Corner:
    case Press::On::LeftCorner:
      // Remembers which item was clicked before the selection changes. When several are chosen,
      // focused_element prefers this one, so the keys act on the item last clicked.
      cursor_ = press.index;
      builder().select_item(press.index, extending);
      setFocus();
      break;
    case Press::On::Chip:
      builder().select(BuildSelection::field(press.field));
      break;
    case Press::On::Tab:
      builder().choose_tab(press.index);
      break;
    case Press::On::Plus:
      open_type_menu(press.cell);
      break;
    case Press::On::Nothing:
      break;
  }
}

void BuildGrid::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (hovered_) {
    hovered_.reset();
    update();
  }
}

void BuildGrid::follow_created() {
  const auto created = builder().created();
  // Another item's mark starts dark; the same item's goes on from where its fade stands.
  const bool another = created && glowing_ != created;
  // When the created mark goes away, glowing_ keeps the old item so that its fade out can still be
  // painted; the finished handler clears it. A mark that had reached 0.4 then fades from 0.4 to 0
  // without a jump.
  if (created) glowing_ = created;
  glow_animation_->stop();
  glow_animation_->setStartValue(another ? 0.0 : glow_);
  glow_animation_->setEndValue(created ? 1.0 : 0.0);
  glow_animation_->start();
}

// The menu is shown with popup, which returns at once, so each action copies its type and cell
// instead of relying on locals. Closing the menu deletes it.
void BuildGrid::open_type_menu(CellKey cell) {
  auto* menu = new QMenu(this);
  menu->setObjectName("cellTypes");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const FieldType type : type_choices()) {
    menu->addAction(q(type_menu_item(type)), this,
                    [this, type, cell] { builder().fields().new_field(type, cell.x, cell.y); });
  }
  menu_ = menu;
  menu->popup(mapToGlobal(plus_rect(cell.x, cell.y).bottomLeft()));
}

void BuildGrid::paint_tabs(QPainter& painter, const CardLayout& layout) {
  const QColor accent = palette().color(QPalette::Highlight);
  const std::size_t current = builder().current_tab();
  const auto& drag = builder().dragging().drag();
  // Only items and unplaced fields can be sent to another tab, so pulling a corner does not mark
  // the other tabs as places to drop.
  const bool moving =
      drag && (drag->source.kind == BuildDrag::Kind::Item || drag->source.kind == BuildDrag::Kind::Field);
  // Bounded by both lists, so a chip is drawn only where it has a rectangle and a title.
  for (std::size_t n = 0; n < shape_.tabs.size() && n < layout.tabs.size(); ++n) {
    const QRect rect = shape_.tabs[n];
    QPainterPath path;
    path.addRoundedRect(rect, 6, 6);
    painter.fillPath(path, n == current ? accent : with_opacity(palette().color(QPalette::Text), 0.12));
    if (drag && drag->target_tab == n) {
      painter.setPen(QPen(accent, 2));
      painter.drawPath(path);
    } else if (moving && n != current) {
      QPen dashes(with_opacity(accent, 0.6), 1, Qt::CustomDashLine);
      dashes.setDashPattern({3, 2});
      painter.setPen(dashes);
      QPainterPath inside;
      // The half-pixel inset puts a line one pixel wide on pixel centres, where antialiasing keeps
      // it sharp instead of spreading it over two pixels.
      inside.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      painter.drawPath(inside);
    }
    QFont font = painter.font();
    font.setBold(n == current);
    painter.setFont(font);
    painter.setPen(n == current ? QColor(Qt::white) : palette().color(QPalette::Text));
    const auto& title = layout.tabs[n].title;
    painter.drawText(rect, Qt::AlignCenter, q(title.empty() ? phrases::text("build.defaultTab") : title));
    // The painter is shared by the whole of paintEvent, so bold must be taken off again or it
    // would spread to the column numbers and labels drawn later.
    font.setBold(false);
    painter.setFont(font);
  }
  if (moving && layout.tabs.size() >= 2 && !shape_.tabs.empty()) {
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QRect after(shape_.tabs.back().right() + 10, grid_margin, width(), chip_height);
    painter.drawText(after, Qt::AlignVCenter | Qt::AlignLeft, q(phrases::text("build.dropOnTab")));
  }
}

// Draws one item from the bottom up: ground and tint, border, content, corner arrows, then the
// size badge if it is being dragged. It changes the painter's font and opacity on the way and must
// put both back for the next item.
void BuildGrid::paint_item(QPainter& painter, const LayoutItem& item, std::size_t index, const QRect& rect) {
  const QColor accent = palette().color(QPalette::Highlight);
  const auto selection = builder().selection();
  const bool selected = selection && selection->item_set() && selection->item_set()->contains(index);
  const bool dragged = builder().dragging().dragged_item() == index;
  const double glow = glowing_ == index ? glow_ : 0;
  QPainterPath path;
  path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter.fillPath(path, palette().color(QPalette::Base));
  // Takes the stronger of the two tints, not their sum. A dragged item whose glow stands at 0.5
  // gets 0.18 rather than 0.15; at full glow it gets 0.30.
  if (const double tint = std::max(dragged ? 0.18 : 0.0, 0.30 * glow); tint > 0)
    painter.fillPath(path, with_opacity(accent, tint));
  painter.setPen(dragged || selected ? QPen(accent, 2)
                                     : QPen(with_opacity(palette().color(QPalette::Text), 0.4), 1));
  painter.drawPath(path);
  const QRect inside = rect.adjusted(6, 6, -6, -6);
  if (item.content.kind == LayoutItem::Content::Case::Section) {
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, q(item.content.text));
    font.setBold(false);
    painter.setFont(font);
  } else {
    const auto& fields = collection_.fields();
    // For an item that is not a section, content.text holds a field id. When no field has that id,
    // the box and its corners are still drawn, only without a label.
    const auto field = std::ranges::find(fields, item.content.text, &Field::id);
    if (field != fields.end()) {
      const QFontMetrics metrics = painter.fontMetrics();
      icons::icon(type_symbol(field->type_name), palette().color(QPalette::PlaceholderText), 14)
          .paint(&painter, inside.left(), inside.top() + 1, 14, 14);
      painter.setPen(palette().color(QPalette::PlaceholderText));
      const QString label = q(field->label);
      const QString type = q(type_label(field->type_name));
      QFont small = painter.font();
      small.setPointSizeF(small.pointSizeF() * 0.8);
      const QFontMetrics small_metrics(small, this);
      // The badge keeps its room before the label's: a narrow cell elides the label, not the type. Its
      // height leaves room for a capital's accent ("Étiquettes"), which the font's height alone cuts.
      const int badge_width = small_metrics.horizontalAdvance(type) + 8;
      // The 20 pixels hold the 14-pixel icon and a gap of 6. With 108 left and a badge of 50, the
      // label may take 52; the badge is dropped if that is less than two ellipses wide, and the
      // label then gets all 108.
      const int room = std::max(0, inside.width() - 20);
      const bool badge_fits = room - badge_width - 6 >= metrics.horizontalAdvance(QStringLiteral("…")) * 2;
      const int label_room = badge_fits ? room - badge_width - 6 : room;
      const int label_width = std::min(metrics.horizontalAdvance(label) + 2, label_room);
      painter.drawText(QRect(inside.left() + 20, inside.top(), label_width, metrics.height()),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(label, Qt::ElideRight, label_width));
      if (badge_fits) {
        // The offset of 26 is the icon's 20 plus a gap of 6. As label_width never exceeds
        // label_room, the badge ends at the latest on the inner right edge.
        const QRect badge(inside.left() + 26 + label_width, inside.top(), badge_width,
                          std::max(small_metrics.height() + 2, metrics.height()));
        QPainterPath tag;
        tag.addRoundedRect(badge, 3, 3);
        painter.fillPath(tag, with_opacity(accent, 0.15));
        const QFont before = painter.font();
        painter.setFont(small);
        painter.drawText(badge, Qt::AlignCenter | Qt::TextDontClip, type);
        painter.setFont(before);
      }
      // In an item one row high the preview line sits level with the resize corners: it starts after the
      // left one, so that the two do not overlap.
      const int indent = item.h == 1 ? corner_size - 4 : 0;
      const QRect below(inside.left() + indent, inside.top() + metrics.height() + 4, inside.width() - indent,
                        std::max(0, inside.height() - metrics.height() - 4));
      // A type name that is not recognised gives no kind and falls through to the text preview, so
      // only images and galleries get the grey block.
      const auto kind = FieldType::from_raw(field->type_name);
      if (kind && (*kind == FieldType::Image || *kind == FieldType::Gallery)) {
        QPainterPath placeholder;
        placeholder.addRoundedRect(below, 4, 4);
        painter.fillPath(placeholder, with_opacity(palette().color(QPalette::Text), 0.08));
      } else {
        const QString text = q(builder().fields().preview(*field));
        painter.setPen(text.isEmpty() ? palette().color(QPalette::PlaceholderText)
                                      : palette().color(QPalette::Text));
        painter.drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         text.isEmpty() ? QString::fromUtf8("—") : text);
      }
    }
  }
  const double opacity = dragged || selected ? 1.0 : 0.35;
  painter.setOpacity(opacity);
  for (const bool left : {false, true}) {
    const QRect corner = corner_rect(index, left);
    icons::icon(left ? "arrow.down.left" : "arrow.down.right", accent, 12)
        .paint(&painter, corner.adjusted(3, 3, -3, -3));
  }
  // The faint opacity of the corners must end here, before the size badge and the items painted
  // next.
  painter.setOpacity(1);
  if (dragged) {
    // The item comes from drawn_, which holds the drop preview, so the numbers change as a corner
    // is pulled.
    const QString size = QString::number(item.w) + QString::fromUtf8(" × ") + QString::number(item.h);
    const QFontMetrics metrics = painter.fontMetrics();
    QRect badge(0, 0, metrics.horizontalAdvance(size) + 8, metrics.height() + 8);
    badge.moveCenter(rect.center());
    QPainterPath back;
    back.addRoundedRect(badge, 4, 4);
    painter.fillPath(back, with_opacity(palette().color(QPalette::Window), 0.85));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(badge, Qt::AlignCenter, size);
  }
}

// Draws the capsule that follows the pointer, for a dragged item or unplaced field; a corner being
// pulled shows none. Item content is read from build_layout() rather than drawn_, because drawn_
// changes with the drop preview.
void BuildGrid::paint_ghost(QPainter& painter) {
  const auto& drag = builder().dragging().drag();
  const auto& pointer = builder().dragging().pointer();
  if (!drag || !pointer) return;
  const CardLayout layout = builder().build_layout();
  const std::size_t tab = builder().current_tab();
  std::string symbol;
  std::string text;
  const auto of_field = [&](const std::string& id) {
    const auto& fields = collection_.fields();
    const auto found = std::ranges::find(fields, id, &Field::id);
    symbol = type_symbol(found == fields.end() ? "" : found->type_name);
    text = found == fields.end() ? "" : found->label;
  };
  if (drag->source.kind == BuildDrag::Kind::Item) {
    if (tab >= layout.tabs.size() || drag->source.index >= layout.tabs[tab].items.size()) return;
    const LayoutItem& item = layout.tabs[tab].items[drag->source.index];
    if (item.content.kind == LayoutItem::Content::Case::Section) {
      symbol = "textformat.size";
      text = item.content.text;
    } else {
      of_field(item.content.text);
    }
  } else if (drag->source.kind == BuildDrag::Kind::Field) {
    of_field(drag->source.field);
  } else {
    return;
  }
  // Over a tab the symbol and text are replaced by the move to that tab. This must follow the
  // lookup above, since the phrase includes the name found there.
  if (drag->target_tab && *drag->target_tab < layout.tabs.size()) {
    const auto& title = layout.tabs[*drag->target_tab].title;
    symbol = "arrow.right.square";
    text = phrases::build_drag_to_tab(text, title.empty() ? phrases::text("build.defaultTab") : title);
  }
  const QFontMetrics metrics = painter.fontMetrics();
  const QString shown = q(text);
  // Set off from the pointer so that it does not cover the text. The 42 extra pixels hold 30
  // before the text for the icon, 8 after it and 4 to spare.
  const QRect capsule(static_cast<int>(pointer->first) + 14, static_cast<int>(pointer->second) + 12,
                      metrics.horizontalAdvance(shown) + 42, metrics.height() + 10);
  // The capsule is faint while the pointer is over neither a cell nor a tab that would take the
  // drop.
  painter.setOpacity(drag->target || drag->target_tab ? 1.0 : 0.45);
  QPainterPath path;
  path.addRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
  painter.fillPath(path.translated(0, 2), QColor(0, 0, 0, 50));
  painter.fillPath(path, palette().color(QPalette::Window));
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
  painter.drawPath(path);
  icons::icon(symbol, palette().color(QPalette::Text), 14)
      .paint(&painter, capsule.left() + 10, capsule.top() + 5, 14, 14);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(capsule.adjusted(30, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
  painter.setOpacity(1);
}

// Paints back to front from drawn_ and shape_: tabs, column numbers, empty cells, items, column
// tint, "+", unplaced chips, then the dragged capsule. Later steps cover earlier ones, so their
// order is part of the look.
void BuildGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const CardLayout& layout = drawn_;
  paint_tabs(painter, layout);
  const QColor accent = palette().color(QPalette::Highlight);
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  // Column numbers, each over its column with a bar under it.
  for (std::int64_t x = 0; x < shape_.columns; ++x) {
    const QRect cell = cell_rect(x, 0);
    const QRect number(cell.left(), shape_.top - numbers_height - 6, cell.width(), numbers_height);
    painter.setPen(secondary);
    painter.drawText(number, Qt::AlignCenter, QString::number(x + 1));
    painter.fillRect(QRect(number.left(), number.bottom() + 3, number.width(), 2), with_opacity(accent, 0.3));
  }
  QPen dashed(with_opacity(secondary, 0.5), 1, Qt::CustomDashLine);
  dashed.setDashPattern({4, 3});
  for (std::int64_t y = 0; y < shape_.rows; ++y)
    for (std::int64_t x = 0; x < shape_.columns; ++x) {
      QPainterPath outline;
      outline.addRoundedRect(QRectF(cell_rect(x, y)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      painter.setPen(dashed);
      painter.drawPath(outline);
    }
  const std::size_t tab = builder().current_tab();
  if (tab < layout.tabs.size()) {
    const auto selection = builder().selection();
    std::vector<std::size_t> order;
    for (std::size_t n = 0; n < layout.tabs[tab].items.size(); ++n) order.push_back(n);
    // Chosen items are drawn above the others.
    std::ranges::stable_partition(order, [&](std::size_t n) {
      return !(selection && selection->item_set() && selection->item_set()->contains(n));
    });
    for (const std::size_t n : order) paint_item(painter, layout.tabs[tab].items[n], n, item_rect(n));
  }
  // Drawn after the items on purpose of order: the light tint passes over them as well as the
  // empty cells, so the columns stay visible through wide items.
  for (std::int64_t x = 0; x < shape_.columns; ++x) {
    const QRect cell = cell_rect(x, 0);
    painter.fillRect(QRect(cell.left(), shape_.top, cell.width(), shape_.grid_bottom - shape_.top),
                     with_opacity(accent, 0.06));
  }
  if (hovered_ && !builder().dragging().drag())
    icons::icon("plus.circle.fill", accent, 20).paint(&painter, plus_rect(hovered_->x, hovered_->y));
  if (!shape_.chips.empty()) {
    painter.setPen(secondary);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(QRect(grid_margin, shape_.chips.front().second.top() - metrics.height() - 6, width(),
                           metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, q(phrases::text("build.unplacedFields")));
    const auto selection = builder().selection();
    const auto& fields = collection_.fields();
    for (const auto& [id, rect] : shape_.chips) {
      const auto field = std::ranges::find(fields, id, &Field::id);
      if (field == fields.end()) continue;
      QPainterPath path;
      path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      painter.fillPath(path, palette().color(QPalette::Window));
      const bool chosen = selection && selection->field_id() && *selection->field_id() == id;
      painter.setPen(chosen ? QPen(accent, 1) : QPen(with_opacity(secondary, 0.4), 1));
      painter.drawPath(path);
      icons::icon(type_symbol(field->type_name), palette().color(QPalette::Text), 14)
          .paint(&painter, rect.left() + 8, rect.top() + 6, 14, 14);
      painter.setPen(palette().color(QPalette::Text));
      painter.drawText(rect.adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, q(field->label));
    }
  }
  // Last, so that the capsule lies over the grid and the chips alike.
  paint_ghost(painter);
}

// Keys and accessible elements use this reading order instead of the stored order, so the indices
// returned need not ascend. They still index the current tab's items.
std::vector<std::size_t> BuildGrid::item_order() const {
  const std::size_t tab = builder().current_tab();
  if (tab >= drawn_.tabs.size()) return {};
  return CardLayout::reading_order(drawn_.tabs[tab].items);
}

std::vector<std::string> BuildGrid::field_order() const {
  std::vector<std::string> ids;
  for (const auto& [id, rect] : shape_.chips) ids.push_back(id);
  return ids;
}

// Lists what can take focus, from top to bottom as drawn: all tabs, the current tab's items, then
// the unplaced fields. Tabs and items carry an index, fields only an id.
std::vector<BuildGrid::Element> BuildGrid::elements() const {
  std::vector<Element> all;
  for (std::size_t tab = 0; tab < shape_.tabs.size(); ++tab) all.push_back({Element::Kind::Tab, tab, {}});
  for (const std::size_t item : item_order()) all.push_back({Element::Kind::Item, item, {}});
  for (std::string& id : field_order()) all.push_back({Element::Kind::Field, 0, std::move(id)});
  return all;
}

// Focus has no state of its own: it is worked out from the builder's selection, so clicks, keys
// and changes made elsewhere cannot leave it behind. A selected item or field with no rectangle in
// the present geometry gives none.
std::optional<BuildGrid::Element> BuildGrid::focused_element() const {
  const auto& selection = builder().selection();
  if (!selection) return std::nullopt;
  if (selection->is_tab()) return Element{Element::Kind::Tab, builder().current_tab(), {}};
  if (const std::string* id = selection->field_id()) {
    if (chip_rect(*id).isNull()) return std::nullopt;
    return Element{Element::Kind::Field, 0, *id};
  }
  const auto* items = selection->item_set();
  if (!items || items->empty()) return std::nullopt;
  // With several items chosen, cursor_ decides which has the focus. A cursor_ left on an item no
  // longer chosen is passed over for the first in the set.
  const std::size_t item = cursor_ && items->contains(*cursor_) ? *cursor_ : *items->begin();
  if (item_rect(item).isNull()) return std::nullopt;
  return Element{Element::Kind::Item, item, {}};
}

QRect BuildGrid::element_rect(const Element& element) const {
  switch (element.kind) {
    case Element::Kind::Tab:
      return tab_rect(element.index);
    case Element::Kind::Item:
      return item_rect(element.index);
    case Element::Kind::Field:
      return chip_rect(element.field);
  }
  return {};
}

std::string BuildGrid::element_name(const Element& element) const {
  const auto& fields = collection_.fields();
  switch (element.kind) {
    case Element::Kind::Tab: {
      if (element.index >= drawn_.tabs.size()) return {};
      const std::string& title = drawn_.tabs[element.index].title;
      return title.empty() ? phrases::text("build.defaultTab") : title;
    }
    case Element::Kind::Item: {
      const std::size_t tab = builder().current_tab();
      if (tab >= drawn_.tabs.size() || element.index >= drawn_.tabs[tab].items.size()) return {};
      return build_item_name(drawn_.tabs[tab].items[element.index], fields);
    }
    case Element::Kind::Field: {
      const auto field = std::ranges::find(fields, element.field, &Field::id);
      return field == fields.end() ? std::string() : build_field_name(*field);
    }
  }
  return {};
}

std::string BuildGrid::element_description(const Element& element) const {
  const std::size_t tab = builder().current_tab();
  switch (element.kind) {
    case Element::Kind::Tab:
      return {};
    case Element::Kind::Item:
      if (tab >= drawn_.tabs.size() || element.index >= drawn_.tabs[tab].items.size()) return {};
      return build_item_place(drawn_.tabs[tab].items[element.index]);
    case Element::Kind::Field:
      return phrases::text("build.notPlaced");
  }
  return {};
}

// A tab counts as selected when it is the one shown, even if the selection itself is an item or a
// field; the other two kinds follow the selection.
bool BuildGrid::element_selected(const Element& element) const {
  const auto& selection = builder().selection();
  switch (element.kind) {
    case Element::Kind::Tab:
      return element.index == builder().current_tab();
    case Element::Kind::Item:
      return selection && selection->item_set() && selection->item_set()->contains(element.index);
    case Element::Kind::Field:
      return selection && selection->field_id() && *selection->field_id() == element.field;
  }
  return false;
}

// Does what a plain click on the element does to the selection: it replaces it, with no extending.
// Unlike a click on an item, it does not take the keyboard focus.
void BuildGrid::press(const Element& element) {
  switch (element.kind) {
    case Element::Kind::Tab:
      builder().choose_tab(element.index);
      break;
    case Element::Kind::Item:
      choose_item(element.index);
      break;
    case Element::Kind::Field:
      choose_field(element.field);
      break;
  }
}

std::string BuildGrid::key_hint() { return phrases::text("build.gridKeys"); }

void BuildGrid::choose_item(std::size_t index) {
  cursor_ = index;
  builder().select_item(index, false);
}

void BuildGrid::choose_field(const std::string& id) { builder().select(BuildSelection::field(id)); }

// Translates a key without acting on it, so event and keyPressEvent agree on which keys belong to
// the grid. Modifiers must match exactly: Ctrl+Shift+Right resizes, while Shift+Right or
// Ctrl+Alt+Right gives nothing and is left to others.
std::optional<BuildGrid::KeyAction> BuildGrid::key_action(const QKeyEvent& key) {
  // Some platforms mark arrow keys as keypad keys. Without removing that flag, a plain arrow would
  // seem to carry a modifier and match nothing.
  const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
  const bool control = modifiers == Qt::ControlModifier;
  const bool control_shift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  const auto arrow = [&](BuildHeading heading) -> std::optional<KeyAction> {
    if (!modifiers) return KeyAction{KeyAct::Go, heading};
    if (control) return KeyAction{KeyAct::Move, heading};
    if (control_shift) return KeyAction{KeyAct::Resize, heading};
    return std::nullopt;
  };
  // Left for the tab before, right for the one after.
  const auto page = [&](BuildHeading heading) -> std::optional<KeyAction> {
    if (control) return KeyAction{KeyAct::ShowTab, heading};
    if (control_shift) return KeyAction{KeyAct::SendToTab, heading};
    return std::nullopt;
  };
  switch (key.key()) {
    case Qt::Key_Left:
      return arrow(BuildHeading::Left);
    case Qt::Key_Right:
      return arrow(BuildHeading::Right);
    case Qt::Key_Up:
      return arrow(BuildHeading::Up);
    case Qt::Key_Down:
      return arrow(BuildHeading::Down);
    case Qt::Key_Home:
      return modifiers ? std::nullopt : std::optional(KeyAction{KeyAct::First});
    case Qt::Key_End:
      return modifiers ? std::nullopt : std::optional(KeyAction{KeyAct::Last});
    case Qt::Key_PageUp:
      return page(BuildHeading::Left);
    case Qt::Key_PageDown:
      return page(BuildHeading::Right);
    default:
      return std::nullopt;
  }
}

bool BuildGrid::event(QEvent* event) {
  // The canvas's keys come before any shortcut of the window that would take the same keys.
  if (event->type() == QEvent::ShortcutOverride && key_action(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void BuildGrid::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  build_grid_accessible::focused(*this);
}

void BuildGrid::keyPressEvent(QKeyEvent* event) {
  const auto action = key_action(*event);
  if (!action) return QWidget::keyPressEvent(event);
  // A drag under way holds the canvas.
  if (!builder().dragging().drag()) act(*action);
  event->accept();
}

// Carries out a key action on the element focused when it starts. Moving and resizing go through
// the dragging part's step with one-cell offsets, where y grows downwards.
void BuildGrid::act(const KeyAction& action) {
  const auto focused = focused_element();
  const std::size_t current = builder().current_tab();
  const auto step = [](BuildHeading heading) {
    switch (heading) {
      case BuildHeading::Left:
        return std::pair<std::int64_t, std::int64_t>(-1, 0);
      case BuildHeading::Right:
        return std::pair<std::int64_t, std::int64_t>(1, 0);
      case BuildHeading::Up:
        return std::pair<std::int64_t, std::int64_t>(0, -1);
      case BuildHeading::Down:
        return std::pair<std::int64_t, std::int64_t>(0, 1);
    }
    return std::pair<std::int64_t, std::int64_t>(0, 0);
  };
  // Tabs do not wrap around: before the first and after the last there is none, and the callers
  // then do nothing.
  const auto other_tab = [&]() -> std::optional<std::size_t> {
    if (action.heading == BuildHeading::Left) return current == 0 ? std::nullopt : std::optional(current - 1);
    return current + 1 < shape_.tabs.size() ? std::optional(current + 1) : std::nullopt;
  };
  const bool on_item = focused && focused->kind == Element::Kind::Item;
  const bool on_field = focused && focused->kind == Element::Kind::Field;
  switch (action.act) {
    case KeyAct::Go:
      return go(action.heading);
    case KeyAct::First:
    case KeyAct::Last:
      if (const auto order = item_order(); !order.empty())
        choose_item(action.act == KeyAct::First ? order.front() : order.back());
      return;
    case KeyAct::Move: {
      const auto [dx, dy] = step(action.heading);
      if (on_item) builder().dragging().step({BuildDrag::Kind::Item, focused->index, {}}, dx, dy);
      // The fields not placed stand under the grid: up puts one in it.
      if (on_field && action.heading == BuildHeading::Up) builder().dragging().place_field(focused->field);
      return;
    }
    case KeyAct::Resize: {
      const auto [dx, dy] = step(action.heading);
      // Resizing works on the bottom right corner, so right and down ask it to grow and left and
      // up to shrink.
      if (on_item) builder().dragging().step({BuildDrag::Kind::Corner, focused->index, {}}, dx, dy);
      return;
    }
    case KeyAct::ShowTab:
      if (const auto tab = other_tab()) builder().choose_tab(*tab);
      return;
    case KeyAct::SendToTab:
      if (const auto tab = other_tab(); tab && (on_item || on_field))
        builder().dragging().drop_on_tab(on_item
                                             ? BuildDrag::Source{BuildDrag::Kind::Item, focused->index, {}}
                                             : BuildDrag::Source{BuildDrag::Kind::Field, 0, focused->field},
                                         *tab);
      return;
  }
}

// Moves the focus through three bands: the tabs, the items and the unplaced fields. With nothing
// focused, any arrow goes to the first item, or to the first field if the tab is empty.
void BuildGrid::go(BuildHeading heading) {
  const auto focused = focused_element();
  const std::vector<std::size_t> items = item_order();
  const std::vector<std::string> fields = field_order();
  const std::size_t current = builder().current_tab();
  const auto first_below_tabs = [&] {
    if (!items.empty()) return choose_item(items.front());
    if (!fields.empty()) choose_field(fields.front());
  };
  const auto last_above_fields = [&] {
    if (!items.empty()) return choose_item(items.back());
    // With no items between them, going up from the fields lands on the current tab's chip.
    builder().choose_tab(current);
  };
  if (!focused) return first_below_tabs();
  switch (focused->kind) {
    case Element::Kind::Tab:
      if (heading == BuildHeading::Left && current > 0) builder().choose_tab(current - 1);
      if (heading == BuildHeading::Right && current + 1 < shape_.tabs.size())
        builder().choose_tab(current + 1);
      if (heading == BuildHeading::Down) first_below_tabs();
      return;
    case Element::Kind::Item: {
      const std::size_t tab = builder().current_tab();
      // The tab needs no bounds check here: focused_element names an item only after item_rect has
      // found it in this same tab of drawn_.
      if (const auto next = item_toward(drawn_.tabs[tab].items, focused->index, heading))
        return choose_item(*next);
      // Past the first item, the tab chips; past the last one, the fields not placed.
      const bool before = heading == BuildHeading::Left || heading == BuildHeading::Up;
      if (before) return builder().choose_tab(current);
      if (!fields.empty()) choose_field(fields.front());
      return;
    }
    case Element::Kind::Field: {
      const auto at = std::ranges::find(fields, focused->field);
      // Left from the first field leaves the band just as Up does. That also keeps the step back
      // below from going before the start of the list. Down does nothing, as the fields are the
      // lowest band.
      if (heading == BuildHeading::Up || (heading == BuildHeading::Left && at == fields.begin()))
        return last_above_fields();
      if (heading == BuildHeading::Left) return choose_field(*(at - 1));
      if (heading == BuildHeading::Right && at != fields.end() && at + 1 != fields.end())
        choose_field(*(at + 1));
      return;
    }
  }
}

}  // namespace quillex::app
