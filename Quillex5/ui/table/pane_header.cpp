// The pane header's controls over the panes' commands.

#include "Quillex5/ui/table/pane_header.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/table/sort_menu_view.hpp"

namespace quillex::app {
namespace {

using pane_header::PaneView;
using pane_header::Step;

// These three arrays run in step: one position gives a view's icon, its phrase key and its value,
// and the same number is the button's id in views_ and its place in view_buttons_. Another view
// needs an entry in each array, a larger view_buttons_ and a new bound in the loops that count to
// 3.
constexpr icons::ViewIcon header_view_icons[] = {icons::ViewIcon::table, icons::ViewIcon::thumbnails,
                                                 icons::ViewIcon::gallery};
constexpr const char* header_view_keys[] = {"view.table", "view.thumbnails", "view.gallery"};
constexpr PaneView header_views[] = {PaneView::Table, PaneView::Grid, PaneView::Gallery};

// The parent owns the button. An empty help leaves it without tool tip and accessible name, which
// the caller then sets, as for the grouping switch.
QToolButton* header_button(const QIcon& icon, const std::string& help, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon);
  button->setToolTip(q(help));
  // It shows its symbol alone: it is heard by its help.
  if (!help.empty()) button->setAccessibleName(q(help));
  button->setAutoRaise(true);
  return button;
}

QToolButton* header_button(const std::string& symbol, const std::string& help, QWidget* parent) {
  return header_button(icons::icon(symbol, {}, 16), help, parent);
}

QToolButton* view_icon_button(icons::ViewIcon icon, const std::string& help, QWidget* parent) {
  QToolButton* button = header_button(icons::view_icon(icon), help, parent);
  button->setIconSize(QSize(17, 13));
  return button;
}

QLabel* photo_symbol(int size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setPixmap(
      icons::icon("photo", parent->palette().color(QPalette::PlaceholderText), size).pixmap(size));
  accessible_roles::decoration(*label);
  return label;
}

}  // namespace

// Each control is made here once, whatever the pane shows at the time; refresh() then only shows,
// hides, enables and fills them. The order of the addWidget calls is the order on the bar.
PaneHeader::PaneHeader(const PaneViews& views, int index, QWidget* parent)
    : QWidget(parent), panes_(views.panes), columns_(views.columns), index_(index) {
  setObjectName(QStringLiteral("paneHeader%1").arg(index));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(10, 4, 10, 4);

  views_ = new QButtonGroup(this);
  views_->setExclusive(true);
  auto* picker = new QWidget(this);
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  for (int at = 0; at < 3; ++at) {
    auto* button = view_icon_button(header_view_icons[at], phrases::text(header_view_keys[at]), picker);
    button->setCheckable(true);
    button->setAccessibleName(q(phrases::text(header_view_keys[at])));
    // One view of three, heard as a choice among them rather than as a check box.
    accessible_roles::choice(*button);
    views_->addButton(button, at);
    segments->addWidget(button);
    view_buttons_[at] = button;
  }
  picker->setObjectName("viewPicker");
  picker->setAccessibleName(q(phrases::text("view.picker")));
  accessible_roles::group(*picker);
  picker->setToolTip(q(phrases::text(index_ == 0 ? "view.helpAll" : "view.helpTwo")));
  // idClicked comes from a user's click and not from setChecked, so refresh() can mark the shown
  // view without switching to it again. The id is the position in header_views.
  connect(views_, &QButtonGroup::idClicked, this,
          [this](int at) { panes_.set_view(header_views[at], static_cast<std::size_t>(index_)); });
  row_->addWidget(picker);

  statistics_ = view_icon_button(icons::ViewIcon::statistics, phrases::text("stats.title"), this);
  statistics_->setAccessibleName(q(phrases::text("stats.title")));
  statistics_->setCheckable(true);
  connect(statistics_, &QToolButton::clicked, this, [this](bool on) { panes_.show_statistics(on); });
  row_->addWidget(statistics_);

  // The help is left empty because it depends on the view: refresh() sets one text for thumbnails
  // and another for the table.
  group_ = view_icon_button(icons::ViewIcon::grouping, {}, this);
  group_->setCheckable(true);
  group_->setText(q(phrases::text("group.by")));
  connect(group_, &QToolButton::clicked, this,
          [this](bool on) { panes_.set_grouped(on, static_cast<std::size_t>(index_)); });
  row_->addWidget(group_);
  by_ = new QLabel(q(phrases::text("group.byWord")), this);
  row_->addWidget(by_);
  group_field_ = new QComboBox(this);
  group_field_->setAccessibleName(q(phrases::text("group.byField")));
  group_field_->setToolTip(q(phrases::text("group.byFieldHelp")));
  group_field_->setMinimumWidth(90);
  // The label is read from the item's data, not its text: the dash that stands for no chosen field
  // carries an empty string there, so picking it does nothing.
  connect(group_field_, &QComboBox::activated, this, [this](int at) {
    const std::string label = group_field_->itemData(at).toString().toStdString();
    if (!refreshing_ && !label.empty()) panes_.set_group_field(label, static_cast<std::size_t>(index_));
  });
  row_->addWidget(group_field_);

  sort_ = header_button("arrow.up.arrow.down", phrases::text("sort.help"), this);
  sort_->setAccessibleName(q(phrases::without_access_key(phrases::text("sort.by"))));
  sort_->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership, so the menu is made a child of the button to go with it.
  auto* sorting = new QMenu(sort_);
  sort_menu_view::follow(*sorting, columns_);
  sort_->setMenu(sorting);
  row_->addWidget(sort_);
  row_->addStretch(1);

  small_photo_ = photo_symbol(11, this);
  row_->addWidget(small_photo_);
  size_ = new QSlider(Qt::Horizontal, this);
  // The range is set before valueChanged is connected: it lifts the slider from its initial 0 to
  // 90, and that jump would otherwise reach set_size as if the user had made it.
  size_->setRange(90, 256);
  size_->setMinimumWidth(50);
  size_->setToolTip(q(phrases::text("view.thumbnailSize")));
  size_->setAccessibleName(size_->toolTip());
  // Live while dragged, saved once when let go; a step by the keyboard is saved at once.
  connect(size_, &QSlider::valueChanged, this, [this](int value) {
    if (!refreshing_) panes_.set_size(value, static_cast<std::size_t>(index_), !size_->isSliderDown());
  });
  connect(size_, &QSlider::sliderReleased, this,
          [this] { panes_.keep_size(static_cast<std::size_t>(index_)); });
  row_->addWidget(size_);
  large_photo_ = photo_symbol(17, this);
  row_->addWidget(large_photo_);

  close_ = header_button("xmark", phrases::text("split.closePart"), this);
  connect(close_, &QToolButton::clicked, this, [this] { panes_.split(); });
  row_->addWidget(close_);

  // Other changes of the rows, such as new cells or a search's result, do not lay the header out
  // again.
  tokens_ = {panes_.rows().observe([this](RowsChanges changed) {
               if (changed.has(RowsChange::Panes) || changed.has(RowsChange::Source) ||
                   changed.has(RowsChange::Columns) || changed.has(RowsChange::Sort))
                 refresh();
             }),
             panes_.sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Shown)) refresh();
             })};
  // The layout has not sized the header yet, so the step found here is provisional; the first
  // resizeEvent measures the real width.
  refresh();
}

// Gives null for a view that has no button in the picker.
QToolButton* PaneHeader::view_button(pane_header::PaneView view) const {
  for (int at = 0; at < 3; ++at)
    if (header_views[at] == view) return view_buttons_[at];
  return nullptr;
}

void PaneHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  measure();
}

// The step is stored, and the header laid out again, only when the width gives another one.
void PaneHeader::measure() {
  const Step step = pane_header::step_for(width(), panes_.header(static_cast<std::size_t>(index_)));
  if (step == step_) return;
  step_ = step;
  // refresh() ends by calling measure() again. That ends because step_ is stored first: once the
  // same width and header state give the same step, measure() returns at the comparison above.
  refresh();
}

void PaneHeader::refresh() {
  const auto pane = static_cast<std::size_t>(index_);
  const auto header = panes_.header(pane);
  // The controls are laid out by the step the header's state makes of the measured one; the sort
  // menu below is asked with the measured step_ itself.
  const Step step = header.layout_step(step_);
  // Setting the slider's value below emits valueChanged; the flag keeps it from being sent back to
  // the commands as a new size.
  refreshing_ = true;
  row_->setSpacing(pane_header::spacing(step));

  view_buttons_[2]->setVisible(header.offers_gallery());
  for (int at = 0; at < 3; ++at) view_buttons_[at]->setChecked(header_views[at] == header.view);
  // Disabling the picker's widget disables its three buttons together while the statistics are
  // shown.
  view_buttons_[0]->parentWidget()->setEnabled(!header.statistics);

  statistics_->setVisible(header.has_statistics_switch());
  statistics_->setChecked(header.statistics);

  group_->setVisible(header.has_group_switch());
  group_->setChecked(header.group_switch_on());
  group_->setEnabled(header.group_switch_enabled());
  group_->setToolTip(q(phrases::text(header.thumbnails() ? "group.byHelp" : "group.byTableHelp")));
  group_->setToolButtonStyle(pane_header::group_icon_only(step) ? Qt::ToolButtonIconOnly
                                                                : Qt::ToolButtonTextBesideIcon);
  by_->setVisible(header.has_group_menu() && pane_header::shows_by_word(step));
  group_field_->setVisible(header.has_group_menu());
  group_field_->setEnabled(!header.statistics);
  group_field_->setMaximumWidth(pane_header::group_menu_max_width(step));
  if (header.has_group_menu()) {
    // The fields are filled in anew each time, so renamed or removed ones do not linger.
    group_field_->clear();
    const auto chosen = panes_.group_label(pane);
    // The first item added to an empty combo box becomes the current one, so the dash shows
    // without being selected by hand.
    if (!chosen) group_field_->addItem(QStringLiteral("—"), QString());
    for (const std::string& label : panes_.group_labels()) {
      group_field_->addItem(q(label), q(label));
      // The item just added is the last. With the labels A, B, C and B chosen, the count is 2 when
      // B is reached, so index 1 is made current.
      if (label == chosen) group_field_->setCurrentIndex(group_field_->count() - 1);
    }
  }

  sort_->setVisible(header.has_sort_menu(step_));
  sort_->setEnabled(columns_.can_sort());
  sort_->setStyleSheet(
      pane_header::sort_arrow(step) ? QString() : QStringLiteral("QToolButton::menu-indicator{image:none;}"));

  const bool slider = header.has_size_slider();
  small_photo_->setVisible(slider && pane_header::photo_icons(step));
  large_photo_->setVisible(slider && pane_header::photo_icons(step));
  size_->setVisible(slider);
  size_->setMaximumWidth(pane_header::slider_width(step));
  // The slider clamps to 90–256. A stored size outside that range moves only the handle, since the
  // flag stops the clamped value from being written back.
  size_->setValue(static_cast<int>(panes_.size(pane)));

  close_->setVisible(header.has_close_button());
  refreshing_ = false;
  // The step depends on what the header offers as well as on its width, so a change of state is
  // measured too, even when no resize follows.
  measure();
}

}  // namespace quillex::app
