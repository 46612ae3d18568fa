/*
 * Builds the layout builder's screen as a header band, a toolbar and a scrolled grid, with the
 * inspector column beside them, and keeps them in step with the builder. Control goes one way
 * round: a button or key calls an operation of the builder or its parts, their observers call
 * back, and refresh draws this screen's own controls again from the model. No click handler
 * updates a widget itself. The question before erasing fields follows the same path, opened and
 * closed by what the builder holds rather than by the key that led to it. The constructor makes
 * the widgets first, since refresh reads nearly all of them, then connects, observes and refreshes
 * once.
 */
#include "Quillex5/ui/builder/build_view.hpp"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "Quillex5/model/browsing/family_renaming.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/builder/build_grid.hpp"
#include "Quillex5/ui/builder/build_inspector.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Auto-exclusive buttons exclude one another only among siblings of one parent, so the choices of
// one picker must be given the same parent.
QToolButton* kind_choice(const std::string& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(q(text));
  button->setCheckable(true);
  button->setAutoExclusive(true);
  return button;
}

// Two parts side by side when both fit the width at their ideal sizes; else the first above the second, both
// on the leading edge. The second takes the rest of its row, so its flexible space pushes its buttons right.
class RowOrTwoRows final : public QLayout {
 public:
  // Passing the parent to QLayout installs this as that widget's layout. The sizing methods index
  // items 0 and 1 without a check, so they need both parts to be in the layout.
  RowOrTwoRows(QWidget* first, QWidget* second, QWidget* parent) : QLayout(parent) {
    // Plain items, which ask their widget each time: a part's size follows the controls it shows or hides,
    // even those changed while the screen was hidden.
    for (QWidget* part : {first, second}) {
      // A layout's own addItem only records the item; this call makes the part a child of the
      // widget the layout manages.
      addChildWidget(part);
      addItem(new QWidgetItem(part));
    }
  }
  // Deletes the items alone. A QWidgetItem does not own its widget, so the two parts live on with
  // their parent widget.
  ~RowOrTwoRows() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // An index out of range gives null, which Qt relies on when it walks a layout's items until none
  // is left.
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  // The null for a bad index also ends the destructor's loop, once the list is empty.
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // For example, take parts of 300 by 30 and 250 by 28, spacing 6, side margins 12, and top and
  // bottom margins 6. A width of 600 leaves 576 inside, and the 556 needed fits, so the height is
  // 12 + 30 = 42. A width of 500 leaves 476, so the parts stack and the height is 12 + 30 + 6 + 28
  // = 76.
  int heightForWidth(int width) const override {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const int first = items_[0]->sizeHint().height();
    const int second = items_[1]->sizeHint().height();
    return margins.top() + margins.bottom() +
           (one_row(inner) ? std::max(first, second) : first + spacing() + second);
  }
  QSize sizeHint() const override {
    const QMargins margins = contentsMargins();
    const QSize first = items_[0]->sizeHint();
    const QSize second = items_[1]->sizeHint();
    return {first.width() + spacing() + second.width() + margins.left() + margins.right(),
            std::max(first.height(), second.height()) + margins.top() + margins.bottom()};
  }
  // The parts can be stacked, so the narrowest width is that of the wider part alone, not the sum.
  // The height is the one this width needs.
  QSize minimumSize() const override {
    const QMargins margins = contentsMargins();
    const int width = std::max(items_[0]->minimumSize().width(), items_[1]->minimumSize().width());
    return {width + margins.left() + margins.right(),
            heightForWidth(width + margins.left() + margins.right())};
  }
  // Decides between one row and two with the same test as heightForWidth, so the height asked for
  // matches the arrangement made.
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QSize first = items_[0]->sizeHint();
    if (one_row(inner.width())) {
      const int height = std::max(first.height(), items_[1]->sizeHint().height());
      items_[0]->setGeometry(QRect(inner.left(), inner.top(), first.width(), height));
      // QRect::right() is the last column inside, one less than left plus width, hence the + 1
      // below. With inner left 12 and width 576, right is 587; a first part of 300 and spacing 6
      // put the second at 318 with 588 - 318 = 270 columns.
      const int left = inner.left() + first.width() + spacing();
      items_[1]->setGeometry(QRect(left, inner.top(), inner.right() + 1 - left, height));
      return;
    }
    // On its own row the first part keeps its ideal width, cut to the inner width when that is
    // smaller.
    items_[0]->setGeometry(
        QRect(inner.topLeft(), QSize(std::min(first.width(), inner.width()), first.height())));
    const int top = inner.top() + first.height() + spacing();
    items_[1]->setGeometry(QRect(inner.left(), top, inner.width(), items_[1]->sizeHint().height()));
  }
  // Whether both parts fit side by side in the width.
  bool one_row(int width) const {
    // Measures the ideal sizes afresh at each call, so showing or hiding a control can change the
    // answer. An exact fit counts as one row.
    return items_[0]->sizeHint().width() + spacing() + items_[1]->sizeHint().width() <= width;
  }

 private:
  QList<QLayoutItem*> items_;
};

// A band painted in a tint over the window's background. Its buttons keep the window's palette: a tinted,
// translucent window colour would fade the outlines the style draws from it.
class TintedBand final : public QWidget {
 public:
  TintedBand(QColor tint, QWidget* parent) : QWidget(parent), tint_(tint) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tint_); }

 private:
  QColor tint_;
};

// A row of controls without margins.
QHBoxLayout* bare_row(QWidget* holder) {
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  return row;
}

}  // namespace

BuildView::BuildView(BuildViewParts parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setObjectName("buildView");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* screen = new QWidget(this);
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The alpha of 38 out of 255 is about 15 percent, so the window's background shows through the
  // band.
  auto* header = new TintedBand(QColor(255, 214, 0, 38), screen);
  header->setObjectName("buildHeader");
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(12, 8, 12, 8);
  banner_ = new QLabel(header);
  banner_->setObjectName("buildBanner");
  banner_->setWordWrap(true);
  // A long family name wraps the banner to four lines at most.
  banner_->setMaximumHeight(4 * banner_->fontMetrics().lineSpacing());
  cancel_ = new QPushButton(q(phrases::text("build.cancelChanges")), header);
  cancel_->setObjectName("cancelChanges");
  done_ = new QPushButton(q(phrases::text("common.done")), header);
  done_->setObjectName("buildDone");
  // Being the default makes a button answer Return only within a QDialog; keyPressEvent gives this
  // view the same behaviour by itself.
  done_->setDefault(true);
  header_row->addWidget(banner_, 1);
  header_row->addWidget(cancel_);
  header_row->addWidget(done_);
  column->addWidget(header);
  column->addWidget(divider(screen));

  auto* tools = new QWidget(screen);
  toolbar_ = tools;
  auto* lead = new QWidget(tools);
  auto* buttons = new QWidget(tools);
  auto* arrangement = new RowOrTwoRows(lead, buttons, tools);
  arrangement->setContentsMargins(12, 6, 12, 6);
  arrangement->setSpacing(6);
  families_ = new QComboBox(lead);
  families_->setObjectName("buildFamily");
  families_->setToolTip(q(phrases::text("build.family")));
  families_->setAccessibleName(families_->toolTip());
  rename_ = new QPushButton(q(phrases::without_access_key(phrases::text("common.renameEllipsis"))), lead);
  rename_->setObjectName("renameFamily");
  wide_ = kind_choice(phrases::filled("build.wideColumns", {{"columns", "12"}}), lead);
  wide_->setObjectName("buildWide");
  compact_ = kind_choice(phrases::filled("build.compactColumns", {{"columns", "4"}}), lead);
  compact_->setObjectName("buildCompact");
  vertical_ = new QPushButton(q(phrases::text("build.backToVertical")), buttons);
  vertical_->setObjectName("backToVertical");
  field_ = new QToolButton(buttons);
  field_->setObjectName("newField");
  field_->setText(q(phrases::text("build.fieldButton")));
  field_->setIcon(icons::icon("plus"));
  field_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A press opens the menu at once. The button has no click handler, so its menu is its whole
  // action.
  field_->setPopupMode(QToolButton::InstantPopup);
  // setMenu does not take ownership; the menu is freed because the button is its parent.
  auto* types = new QMenu(field_);
  for (const FieldType type : type_choices()) {
    const std::string name(type.name());
    // The type is captured by value, as the loop variable is gone by the time the action is
    // triggered.
    types->addAction(icons::icon(type_symbol(name)), q(type_menu_item(type)), this,
                     [this, type] { builder().fields().new_field_at_end(type); });
  }
  field_->setMenu(types);
  tab_ = new QPushButton(icons::icon("plus"), q(phrases::text("build.tabLabel")), buttons);
  tab_->setObjectName("newTab");
  section_ = new QPushButton(icons::icon("plus"), q(phrases::text("build.sectionTitle")), buttons);
  section_->setObjectName("newSection");
  QHBoxLayout* lead_row = bare_row(lead);
  lead_row->setSpacing(4);
  for (QWidget* tool : std::initializer_list<QWidget*>{families_, rename_}) lead_row->addWidget(tool);
  lead_row->addSpacing(8);
  // The two kinds sit together, as one picker.
  auto* kinds = new QHBoxLayout;
  kinds->setSpacing(0);
  kinds->addWidget(wide_);
  kinds->addWidget(compact_);
  lead_row->addLayout(kinds);
  QHBoxLayout* buttons_row = bare_row(buttons);
  buttons_row->addWidget(vertical_);
  buttons_row->addStretch(1);
  for (QWidget* tool : std::initializer_list<QWidget*>{field_, tab_, section_}) buttons_row->addWidget(tool);
  column->addWidget(tools);
  column->addWidget(divider(screen));

  scroll_ = new QScrollArea(screen);
  // Tab goes to the controls inside, the scroll following it.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The content follows the viewport's width, which lets the stack below fill it or be centred in
  // it.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  centring_ = new QVBoxLayout(content);
  centring_->setContentsMargins(0, 0, 0, 0);
  // The caption and the grid, as wide as the scroll area for the wide kind, centred and narrower for the
  // compact kind.
  stack_ = new QWidget(content);
  auto* stack = new QVBoxLayout(stack_);
  stack->setContentsMargins(0, 12, 0, 0);
  stack->setSpacing(0);
  caption_ = new QLabel(stack_);
  caption_->setObjectName("buildCaption");
  caption_->setWordWrap(true);
  caption_->setForegroundRole(QPalette::PlaceholderText);
  caption_->setContentsMargins(16, 0, 16, 0);
  grid_ = new BuildGrid(builder(), parts_.collection, parts_.chosen, stack_);
  stack->addWidget(caption_);
  stack->addWidget(grid_);
  centring_->addWidget(stack_);
  // The stretch takes up spare height below the stack, so a short layout stays at the top.
  centring_->addStretch(1);
  scroll_->setWidget(content);
  column->addWidget(scroll_, 1);
  // The inspector column is always shown; its edge moves it between its narrowest and widest widths.
  sides_ = new QSplitter(Qt::Horizontal, this);
  // Otherwise dragging the edge past the inspector's minimum width would collapse the column to
  // nothing.
  sides_->setChildrenCollapsible(false);
  sides_->addWidget(screen);
  inspector_ = new BuildInspector(builder(), parts_.collection, parts_.roles, sides_);
  sides_->addWidget(inspector_);
  // Extra window width goes to the screen, while the inspector keeps the width it was given.
  sides_->setStretchFactor(0, 1);
  sides_->setStretchFactor(1, 0);
  outer->addWidget(sides_);

  connect(cancel_, &QPushButton::clicked, this, [this] { builder().steps().cancel_changes(); });
  connect(done_, &QPushButton::clicked, this, [this] { builder().reset_building(); });
  // `activated` is sent only for a choice made by the user, so filling the list in refresh does
  // not change the family. The family's id travels as the row's data, because names are only what
  // is shown.
  connect(families_, &QComboBox::activated, this,
          [this](int row) { builder().change_family(families_->itemData(row).toString().toStdString()); });
  connect(rename_, &QPushButton::clicked, this, [this] {
    if (const auto& family = parts_.collection.family()) parts_.renaming.ask(*family);
  });
  // Uses `clicked` rather than `toggled`: refresh sets the checked state from the model, and
  // `toggled` would send that back as a new choice of kind.
  connect(wide_, &QToolButton::clicked, this, [this] { builder().set_kind(LayoutKind::Wide); });
  connect(compact_, &QToolButton::clicked, this, [this] { builder().set_kind(LayoutKind::Compact); });
  connect(vertical_, &QPushButton::clicked, this, [this] { builder().edits().back_to_vertical(); });
  connect(tab_, &QPushButton::clicked, this, [this] { builder().edits().new_tab(); });
  connect(section_, &QPushButton::clicked, this, [this] { builder().edits().new_section(); });
  // The builder's observer records the drag state before it refreshes, so a drag notice that
  // follows with the same state does not draw the screen a second time.
  tokens_ = {builder().observe([this](BuilderChanges changed) {
               dragging_shown_ = builder().dragging().drag().has_value();
               refresh();
               if (changed.has(BuilderChange::Created)) scroll_to_created();
             }),
             // Of a drag's steps, the screen shows only that one is under way.
             builder().dragging().observe([this](Changes<BuildDragChange>) {
               // Compares with the state last drawn: through this observer a drag of fifty steps
               // refreshes twice, at its start and at its end.
               const bool dragging = builder().dragging().drag().has_value();
               if (dragging == dragging_shown_) return;
               dragging_shown_ = dragging;
               refresh();
             }),
             builder().steps().observe([this](Changes<BuildStepsChange>) { refresh(); }),
             builder().fields().observe([this](Changes<BuildFieldsChange> changed) {
               refresh();
               if (changed.has(BuildFieldsChange::Erasing)) follow_erasing();
             }),
             parts_.collection.observe([this](CollectionChanges) { refresh(); })};
  // Draws the first state. The view is normally not visible yet, so the banner is only marked
  // stale and showEvent fills it in.
  refresh();
}

// Sets each control from the model whatever has changed, so it can be called for any notice and
// any number of times. It does not touch the grid or the inspector.
void BuildView::refresh() {
  Builder& builder = this->builder();
  const auto& collection = parts_.collection;
  const auto& family = collection.family();
  const bool wide = builder.kind() == LayoutKind::Wide;
  // The banner's text is worked out only while the view can be seen. A hidden view keeps a flag
  // instead, so many changes made meanwhile cost one update when it is shown.
  if (isVisible())
    refresh_banner();
  else
    banner_stale_ = true;
  cancel_->setEnabled(builder.steps().has_changes());
  const bool dragging = builder.dragging().drag().has_value();
  // The picker needs at least two families to offer a choice; with one, only the rename button is
  // shown.
  families_->setVisible(family && collection.families().size() >= 2);
  rename_->setVisible(family.has_value());
  families_->setEnabled(!dragging);
  rename_->setEnabled(!dragging);
  {
    // Clearing and refilling moves the current row by itself, as the first item added becomes
    // current, so signals are held until the model's family is set again. An id that is not in the
    // list gives -1, which leaves no row chosen.
    const QSignalBlocker quiet(families_);
    families_->clear();
    for (const Family& each : collection.families()) families_->addItem(q(each.name), q(each.id));
    if (family) families_->setCurrentIndex(families_->findData(q(family->id)));
  }
  // An exclusive button that is checked refuses to be unchecked directly. Going from wide to
  // compact, the first line therefore does nothing and the second, by checking the compact button,
  // unchecks the wide one. Both lines are needed for the two directions.
  wide_->setChecked(wide);
  compact_->setChecked(!wide);
  vertical_->setVisible(builder.offers_vertical());
  caption_->setText(q(builder.caption()));
  // The question counts the cards that fill its fields again, as a sync pass may have changed them.
  if (question_) {
    question_->setText(q(builder.fields().erase_title()));
    question_->setInformativeText(q(builder.fields().erase_message()));
  }
  // The limit also tells which kind is laid out now, so the layout is touched only when the kind
  // changes. The wide kind has no alignment because an aligned widget gets no more than its size
  // hint's width, not the whole row.
  const int width_limit = wide ? QWIDGETSIZE_MAX : 390;
  if (stack_->maximumWidth() != width_limit) {
    stack_->setMaximumWidth(width_limit);
    centring_->setAlignment(stack_, wide ? Qt::Alignment() : Qt::AlignHCenter);
  }
}

void BuildView::refresh_banner() {
  banner_stale_ = false;
  banner_->setText(q(builder().banner()));
}

void BuildView::showEvent(QShowEvent* event) {
  // Runs before the base class handles the event. When nothing changed while the view was hidden,
  // the flag is clear and the text stays as it is.
  if (banner_stale_) refresh_banner();
  QWidget::showEvent(event);
}

// Brings the question in line with the fields the builder holds for erasing. None held closes an
// open question; some held opens one, unless it is already open, in which case refresh has renewed
// its text. The confirming button is worded by count: one field takes the singular phrase, three
// the plural.
void BuildView::follow_erasing() {
  BuildFields& fields = builder().fields();
  const auto& erasing = fields.erasing();
  if (!erasing) {
    if (question_) question_->close();
    return;
  }
  if (question_) return;
  // However the question goes, the builder holds no fields to erase after it; the erase runs only from
  // its own button.
  question_ = open_destructive_question(
      {fields.erase_title(), fields.erase_message(),
       phrases::text(erasing->size() > 1 ? "build.eraseFields" : "build.eraseField")},
      this, [this](bool chosen) {
        // Forgotten before the builder is told, so that a follow_erasing set off by the calls
        // below finds no question to close a second time.
        question_ = nullptr;
        BuildFields& fields = builder().fields();
        // `ids` is a copy, so the list passed on stays whole even if the builder's own is changed
        // during the erase.
        if (chosen)
          if (const auto ids = fields.erasing()) fields.erase_fields(*ids);
        fields.set_erasing(std::nullopt);
      });
  // The lines from here dereference question_, so the question must still be open when the call
  // that opened it returns.
  question_->setObjectName("eraseQuestion");
  destructive_button(*question_)->setObjectName("eraseConfirm");
  keeping_button(*question_)->setObjectName("eraseCancel");
}

void BuildView::scroll_to_created() {
  const auto created = builder().created();
  if (!created) return;
  const QRect item = grid_->item_rect(*created);
  // A null rectangle means there is no place to scroll to, and the view stays where it is.
  if (item.isNull()) return;
  const QPoint centre = grid_->mapTo(scroll_->widget(), item.center());
  // A vertical margin of half the viewport brings the item's centre to mid-height, as far as the
  // scroll range allows. With a viewport 600 high, scrolled to 0, and a centre at 1000, the bar
  // moves to 1000 - 600 + 300 = 700, which puts the centre 300 below the top.
  scroll_->ensureVisible(centre.x(), centre.y(), item.width() / 2, scroll_->viewport()->height() / 2);
}

// Gets the keys that the focused control did not accept, so Delete or Backspace typed in a text
// field edits the text and does not reach the layout's items.
void BuildView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
      builder().fields().ask_erase_selection();
    else
      builder().edits().remove_selected_items();
    return event->accept();
  }
  // Return is Done's, as a sheet's default button, except where a text or a number is typed.
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->modifiers()) {
    // A line edit passes Return on to its parent even after acting on it, so the focused control
    // has to be checked here, or finishing a title would also press Done.
    QWidget* focus = focusWidget();
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QAbstractSpinBox*>(focus) &&
        !qobject_cast<QComboBox*>(focus)) {
      done_->click();
      return event->accept();
    }
  }
  if (key == Qt::Key_Escape) {
    // Accepting the key after clearing the selection keeps Escape from travelling on to a parent,
    // where a dialog would close.
    builder().select(std::nullopt);
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quillex::app
