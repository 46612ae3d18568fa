// The icon picker: symbols, the older edition's pictures and drawings, and the colours.

#include "Quillex5/ui/browsing/icon_picker.hpp"

#include <QButtonGroup>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/browsing/icon_choices.hpp"
#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {
namespace {

// Builds a popup in which an icon and a colour are chosen, from a scrolled page of icon cells
// above a fixed block of colour cells. A click on a cell goes through pick(), which stores the
// pair, hands it to the caller, then either rebuilds the page or just moves the check marks.
// build_page() makes the page of the current tab and ends in show_choice(), which finds the cells
// by object name, so the names given at creation and those compared there must be formed alike.
// icon_ and color_ hold the choice, an empty optional meaning the default.
constexpr int kPickerColumns = 8;
constexpr int kPickerColorColumns = 7;

// The name is the cell's identity, which show_choice() compares with the choice to set the check.
// The cell belongs to `parent` and goes with it.
QToolButton* picker_cell(const QString& name, const QIcon& icon, int size, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setIconSize(QSize(size, size));
  button->setFixedSize(30, 28);
  return button;
}

// An invalid colour stands for the default: a translucent grey disc crossed by a white stroke from
// lower left to upper right.
QIcon picker_color_dot(const QColor& colour) {
  QPixmap dot(18, 18);
  dot.fill(Qt::transparent);
  QPainter painter(&dot);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour.isValid() ? colour : QColor(128, 128, 128, 90));
  painter.drawEllipse(dot.rect());
  if (!colour.isValid()) {
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(4, 14, 14, 4);
  }
  return QIcon(dot);
}

}  // namespace

// pictures_ is worked out from the member icon_, not from the parameter, which has been moved from
// by then; this relies on icon_ being declared before pictures_ in the class.
IconPicker::IconPicker(std::optional<std::string> icon, std::optional<std::string> color,
                       std::string default_symbol, Choose choose, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      icon_(std::move(icon)),
      color_(std::move(color)),
      default_symbol_(std::move(default_symbol)),
      choose_(std::move(choose)),
      pictures_(list_icons::opens_on_pictures(icon_)) {
  setObjectName("iconPicker");
  // A window of its own over the sidebar, heard with its title.
  setWindowTitle(q(phrases::text("icons.pickerTitle")));
  accessible_roles::window(*this);
  setFrameShape(QFrame::StyledPanel);
  // 306 for the content and 12 of margin on each side. A row of eight cells takes 8 * 30 + 7 * 4 =
  // 268, and the page's right margin of 14 makes 282, which leaves 24 for the scroll bar.
  setFixedWidth(306 + 24);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* tabs = new QHBoxLayout;
  tabs->setSpacing(0);
  symbols_tab_ = new QPushButton(q(phrases::text("icons.tabSymbols")));
  pictures_tab_ = new QPushButton(q(phrases::text("icons.tabImages")));
  // A button group is exclusive by default, so one tab is checked at a time and a click on the
  // checked tab leaves it checked.
  auto* group = new QButtonGroup(this);
  for (QPushButton* tab : {symbols_tab_, pictures_tab_}) {
    tab->setCheckable(true);
    group->addButton(tab);
    tabs->addWidget(tab);
  }
  connect(symbols_tab_, &QPushButton::clicked, this, [this] { show_pictures(false); });
  connect(pictures_tab_, &QPushButton::clicked, this, [this] { show_pictures(true); });
  column->addLayout(tabs);
  scroll_ = new QScrollArea;
  scroll_->setFixedHeight(300);
  // Tab goes to the cells, the scroll following it.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll_);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);
  colors_ = build_colors();
  column->addWidget(colors_);
  // Must come last: it ends in show_choice(), which reads the tabs, the scroll area and colors_.
  build_page();
}

void IconPicker::popup(QWidget* anchor) {
  // A popup is a window of its own, so the anchor's lower left corner is turned into screen
  // coordinates.
  move(anchor->mapToGlobal(QPoint(0, anchor->height())));
  show();
}

void IconPicker::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  // The keyboard and a screen reader start on the tab of the page it opens on.
  (pictures_ ? pictures_tab_ : symbols_tab_)->setFocus(Qt::PopupFocusReason);
}

void IconPicker::show_pictures(bool pictures) {
  // The tab already shown keeps its page and scroll position, unless no page has been built yet.
  if (pictures_ == pictures && scroll_->widget()) return;
  pictures_ = pictures;
  build_page();
}

// One page: sections of a title over a grid of cells.
void IconPicker::build_page() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 14, 0);
  column->setSpacing(10);
  const QColor tint = icons::color_of(color_);
  const auto section = [&](const std::string& title, const std::vector<std::string>& names, bool numbered) {
    if (!title.empty()) {
      auto* label = new QLabel(q(title));
      label->setForegroundRole(QPalette::PlaceholderText);
      column->addWidget(label);
    }
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    grid->setAlignment(Qt::AlignLeft);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      // Names under "q4:" are pictures with colours of their own, drawn untinted at 22; those
      // under "q4:vector/" are drawings, tinted and sized at 15 like the symbols.
      const bool picture = name.starts_with("q4:") && !name.starts_with("q4:vector/");
      QToolButton* button = picker_cell(
          q("icon:" + name),
          icons::icon(name.empty() ? default_symbol_ : name, picture ? QColor() : tint, picture ? 22 : 15),
          picture ? 22 : 15, page);
      if (name.empty()) button->setToolTip(q(phrases::text("icons.defaultIcon")));
      // Numbered cells are heard by their place, counted from 1 and starting again in each
      // section.
      button->setAccessibleName(q(numbered
                                      ? phrases::filled("icons.number", {{"number", std::to_string(i + 1)}})
                                  : name.empty() ? phrases::text("icons.defaultIcon")
                                                 : icon_choices::symbol_label(name)));
      // The name is captured by value, as the list it comes from need not outlive this call. The
      // colour is passed on unchanged, so pick() does not rebuild the page and delete this cell
      // during its own click.
      connect(button, &QToolButton::clicked, this,
              [this, name] { pick(name.empty() ? std::nullopt : std::optional(name), color_); });
      // Fills row by row: cell 10 goes to row 1, column 2.
      grid->addWidget(button, static_cast<int>(i) / kPickerColumns, static_cast<int>(i) % kPickerColumns);
    }
    column->addLayout(grid);
  };
  if (pictures_) {
    for (const auto& theme : list_icons::themes()) section(theme.name, theme.icons, true);
  } else {
    // A section with no title and a single empty name, which gives the one cell of the default
    // icon.
    section("", {""}, false);
    for (const auto& theme : icon_choices::symbol_themes()) section(theme.name, theme.symbols, false);
    section(phrases::text("icons.themeQuillex4"), list_icons::drawn(), true);
  }
  column->addStretch();
  // The old page is deleted at once, with its cells; on the first build there is none and deleting
  // null does nothing.
  delete scroll_->takeWidget();
  scroll_->setWidget(page);
  show_choice();
}

QWidget* IconPicker::build_colors() {
  auto* row = new QWidget;
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  grid->setAlignment(Qt::AlignLeft);
  // The empty name comes first and becomes the cell of the default colour, handed on as an empty
  // optional.
  std::vector<std::string> names = {""};
  names.insert(names.end(), icon_choices::colors().begin(), icon_choices::colors().end());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    QToolButton* button = picker_cell(
        q("color:" + name), picker_color_dot(name.empty() ? QColor() : icons::color_of(name)), 18, row);
    button->setFixedSize(26, 26);
    if (name.empty()) button->setToolTip(q(phrases::text("icons.defaultColor")));
    button->setAccessibleName(
        q(name.empty() ? phrases::text("icons.defaultColor") : icon_choices::color_label(name)));
    connect(button, &QToolButton::clicked, this,
            [this, name] { pick(icon_, name.empty() ? std::nullopt : std::optional(name)); });
    grid->addWidget(button, static_cast<int>(i) / kPickerColorColumns,
                    static_cast<int>(i) % kPickerColorColumns);
  }
  return row;
}

void IconPicker::pick(const std::optional<std::string>& icon, const std::optional<std::string>& color) {
  // Compared before color_ is overwritten, or the change would go unseen.
  const bool recolour = color != color_;
  icon_ = icon;
  color_ = color;
  if (choose_) choose_(icon_, color_);
  // Symbols are drawn in the colour chosen.
  if (recolour)
    build_page();
  else
    show_choice();
}

// The cells of the icon and colour chosen are checked; the colours wait while a picture is chosen.
void IconPicker::show_choice() {
  symbols_tab_->setChecked(!pictures_);
  pictures_tab_->setChecked(pictures_);
  const QString icon = q("icon:" + icon_.value_or(""));
  // A click has already toggled the checkable cell, so a second click on the chosen one would
  // leave it unchecked without this pass. When the chosen icon is on the other page, no cell here
  // is checked.
  for (QToolButton* button : scroll_->widget()->findChildren<QToolButton*>())
    button->setChecked(button->objectName() == icon);
  const QString color = q("color:" + color_.value_or(""));
  for (QToolButton* button : colors_->findChildren<QToolButton*>())
    button->setChecked(button->objectName() == color);
  const bool takes = icon_choices::takes_color(icon_);
  colors_->setEnabled(takes);
  // A widget owns its graphics effect and deletes the former one when given another, so a new
  // effect is made each time.
  auto* dim = new QGraphicsOpacityEffect(colors_);
  dim->setOpacity(takes ? 1.0 : 0.35);
  colors_->setGraphicsEffect(dim);
}

}  // namespace quillex::app
