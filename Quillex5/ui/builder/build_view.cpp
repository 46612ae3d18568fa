#include "Quillex5/ui/builder/build_view.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/builder/build_inspector.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"

namespace quillex::app {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QToolButton* kind_choice(const std::string& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(q(text));
  button->setCheckable(true);
  button->setAutoExclusive(true);
  return button;
}

}  // namespace

BuildView::BuildView(std::shared_ptr<AppModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName("buildView");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* screen = new QWidget(this);
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(screen);
  header->setObjectName("buildHeader");
  header->setAutoFillBackground(true);
  QPalette tinted = header->palette();
  tinted.setColor(QPalette::Window, QColor(255, 214, 0, 38));
  header->setPalette(tinted);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(12, 8, 12, 8);
  banner_ = new QLabel(header);
  banner_->setObjectName("buildBanner");
  banner_->setWordWrap(true);
  cancel_ = new QPushButton(q(phrases::text("build.cancelChanges")), header);
  cancel_->setObjectName("cancelChanges");
  done_ = new QPushButton(q(phrases::text("common.done")), header);
  done_->setObjectName("buildDone");
  done_->setDefault(true);
  header_row->addWidget(banner_, 1);
  header_row->addWidget(cancel_);
  header_row->addWidget(done_);
  column->addWidget(header);
  column->addWidget(divider(screen));

  auto* tools = new QWidget(screen);
  auto* tools_row = new QHBoxLayout(tools);
  tools_row->setContentsMargins(12, 6, 12, 6);
  families_ = new QComboBox(tools);
  families_->setObjectName("buildFamily");
  families_->setToolTip(q(phrases::text("build.family")));
  rename_ = new QPushButton(q(phrases::text("common.renameEllipsis")), tools);
  rename_->setObjectName("renameFamily");
  wide_ = kind_choice(phrases::filled("build.wideColumns", {{"columns", "12"}}), tools);
  wide_->setObjectName("buildWide");
  compact_ = kind_choice(phrases::filled("build.compactColumns", {{"columns", "4"}}), tools);
  compact_->setObjectName("buildCompact");
  vertical_ = new QPushButton(q(phrases::text("build.backToVertical")), tools);
  vertical_->setObjectName("backToVertical");
  field_ = new QToolButton(tools);
  field_->setObjectName("newField");
  field_->setText(q(phrases::text("build.fieldButton")));
  field_->setIcon(icons::icon("plus"));
  field_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  field_->setPopupMode(QToolButton::InstantPopup);
  auto* types = new QMenu(field_);
  for (const FieldType type : type_choices()) {
    const std::string name(type.name());
    types->addAction(icons::icon(type_symbol(name)), q(type_label(name)), this,
                     [this, type] { builder().new_field_at_end(type); });
  }
  field_->setMenu(types);
  tab_ = new QPushButton(icons::icon("plus"), q(phrases::text("build.tabLabel")), tools);
  tab_->setObjectName("newTab");
  section_ = new QPushButton(icons::icon("plus"), q(phrases::text("build.sectionTitle")), tools);
  section_->setObjectName("newSection");
  for (QWidget* tool : std::initializer_list<QWidget*>{families_, rename_, wide_, compact_, vertical_})
    tools_row->addWidget(tool);
  tools_row->addStretch(1);
  for (QWidget* tool : std::initializer_list<QWidget*>{field_, tab_, section_}) tools_row->addWidget(tool);
  column->addWidget(tools);
  column->addWidget(divider(screen));

  scroll_ = new QScrollArea(screen);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 12, 0, 0);
  stack->setSpacing(0);
  caption_ = new QLabel(content);
  caption_->setObjectName("buildCaption");
  caption_->setWordWrap(true);
  caption_->setForegroundRole(QPalette::PlaceholderText);
  caption_->setContentsMargins(16, 0, 16, 0);
  grid_ = new BuildGrid(model_, content);
  stack->addWidget(caption_);
  stack->addWidget(grid_);
  stack->addStretch(1);
  scroll_->setWidget(content);
  column->addWidget(scroll_, 1);
  outer->addWidget(screen, 1);
  auto* edge = new QFrame(this);
  edge->setFrameShape(QFrame::VLine);
  edge->setFrameShadow(QFrame::Sunken);
  outer->addWidget(edge);
  inspector_ = new BuildInspector(model_, this);
  inspector_->setFixedWidth(300);
  outer->addWidget(inspector_);

  connect(cancel_, &QPushButton::clicked, this, [this] { builder().cancel_changes(); });
  connect(done_, &QPushButton::clicked, this, [this] { builder().reset_building(); });
  connect(families_, &QComboBox::activated, this,
          [this](int row) { builder().change_family(families_->itemData(row).toString().toStdString()); });
  connect(rename_, &QPushButton::clicked, this, [this] {
    if (const auto& family = model_->collection().family()) model_->part<FamilyRenaming>().ask(*family);
  });
  connect(wide_, &QToolButton::clicked, this, [this] { builder().set_kind(LayoutKind::Wide); });
  connect(compact_, &QToolButton::clicked, this, [this] { builder().set_kind(LayoutKind::Compact); });
  connect(vertical_, &QPushButton::clicked, this, [this] { builder().back_to_vertical(); });
  connect(tab_, &QPushButton::clicked, this, [this] {
    const auto held = model_->hold_parts();
    if (const auto added = builder().add_tab()) builder().set_tab(*added);
    builder().select(BuildSelection::tab());
  });
  connect(section_, &QPushButton::clicked, this, [this] {
    const auto held = model_->hold_parts();
    if (const auto added = builder().add_section(builder().current_tab())) {
      builder().select(BuildSelection::items({*added}));
      builder().mark_created(*added);
    }
  });
  tokens_ = {builder().observe([this](BuilderChanges changed) {
               refresh();
               if (changed.has(BuilderChange::Erasing)) follow_erasing();
               if (changed.has(BuilderChange::Created)) scroll_to_created();
             }),
             model_->collection().observe([this](CollectionChanges) { refresh(); })};
  refresh();
}

void BuildView::refresh() {
  Builder& builder = this->builder();
  const auto& collection = model_->collection();
  const auto& family = collection.family();
  std::int64_t cards = 0;
  if (family && collection.store())
    if (const auto count = attempt([&] { return collection.store()->card_count(family->id); }))
      cards = *count;
  const std::string name = family ? family->name : "";
  const bool wide = builder.kind() == LayoutKind::Wide;
  banner_->setText(
      q(wide ? phrases::build_banner_wide(cards, name) : phrases::build_banner_compact(cards, name)));
  cancel_->setEnabled(builder.has_changes());
  const bool dragging = builder.drag().has_value();
  families_->setVisible(family && collection.families().size() >= 2);
  rename_->setVisible(family.has_value());
  families_->setEnabled(!dragging);
  rename_->setEnabled(!dragging);
  {
    const QSignalBlocker quiet(families_);
    families_->clear();
    for (const Family& each : collection.families()) families_->addItem(q(each.name), q(each.id));
    if (family) families_->setCurrentIndex(families_->findData(q(family->id)));
  }
  wide_->setChecked(wide);
  compact_->setChecked(!wide);
  vertical_->setVisible(!wide && collection.compact_layout().has_value());
  caption_->setText(q(
      wide ? phrases::build_wide_caption("12", "600")
           : phrases::build_compact_caption(
                 "4", "600",
                 phrases::text(collection.compact_layout() ? "build.compactSet" : "build.compactDefault"))));
  const int width_limit = wide ? QWIDGETSIZE_MAX : 390;
  if (grid_->maximumWidth() != width_limit) grid_->setMaximumWidth(width_limit);
}

void BuildView::follow_erasing() {
  const auto& erasing = builder().erasing();
  if (!erasing) {
    if (question_) question_->close();
    return;
  }
  if (question_) return;
  question_ = new QMessageBox(QMessageBox::Warning, q(builder().erase_title()), q(builder().erase_title()),
                              QMessageBox::NoButton, this);
  question_->setObjectName("eraseQuestion");
  question_->setAttribute(Qt::WA_DeleteOnClose);
  question_->setInformativeText(q(builder().erase_message()));
  QPushButton* erase =
      question_->addButton(q(phrases::text(erasing->size() > 1 ? "build.eraseFields" : "build.eraseField")),
                           QMessageBox::DestructiveRole);
  erase->setObjectName("eraseConfirm");
  QPushButton* cancel = question_->addButton(q(phrases::text("common.cancel")), QMessageBox::RejectRole);
  cancel->setObjectName("eraseCancel");
  question_->setDefaultButton(cancel);
  question_->setEscapeButton(cancel);
  // However the question goes, the builder holds no fields to erase after it; the erase runs only from
  // its own button.
  connect(question_, &QMessageBox::finished, this, [this, erase] {
    const bool confirmed = question_ && question_->clickedButton() == erase;
    question_ = nullptr;
    if (confirmed)
      if (const auto ids = builder().erasing()) builder().erase_fields(*ids);
    builder().set_erasing(std::nullopt);
  });
  question_->open();
}

void BuildView::scroll_to_created() {
  const auto created = builder().created();
  if (!created) return;
  const QRect item = grid_->item_rect(*created);
  if (item.isNull()) return;
  const QPoint centre = grid_->mapTo(scroll_->widget(), item.center());
  scroll_->ensureVisible(centre.x(), centre.y(), item.width() / 2, scroll_->viewport()->height() / 2);
}

void BuildView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
      builder().ask_erase_selection();
    else
      builder().remove_selected_items();
    return event->accept();
  }
  if (key == Qt::Key_Escape) {
    builder().select(std::nullopt);
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quillex::app
