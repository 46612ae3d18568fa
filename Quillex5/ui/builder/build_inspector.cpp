/*
 * Fills the builder's side column with one page that fits the selection: nothing chosen, a tab, a
 * field, a section or several items. Each change told by the builder, its steps, its fields or the
 * collection runs BuildInspector::follow(), which compares identity() with that of the page shown
 * and either refreshes the page or replaces it. Pages write through the builder's edits and
 * fields, and read the model again in refresh(). Typed text stays in the page, marked by a flag,
 * until Return, the window's typed texts or the end of the page commits it. A page must therefore
 * be destroyed while the model is still alive.
 */
#include "Quillex5/ui/builder/build_inspector.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/roles/role_review.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/limited_text.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app {

namespace {

QLabel* heading_label(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* caption_label(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  // A long caption wraps to the column instead of widening it.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// The column of a page or a group of rows, without margins.
QVBoxLayout* page_column(QWidget* page, int spacing) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// The text of a check box, wrapped to the column; a click on it toggles the box.
class CheckText final : public QLabel {
 public:
  CheckText(const std::string& text, QCheckBox* box, QWidget* parent) : QLabel(q(text), parent), box_(box) {
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

 protected:
  // Only a left button released over the text counts, so dragging off it cancels. click() makes
  // the box emit clicked, so the handlers run exactly as for a click on the box itself.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        box_->isEnabled())
      box_->click();
  }

 private:
  QCheckBox* box_;
};

// A check box whose text wraps in the column instead of widening it, on a row of its own (the box's parent).
QCheckBox* wrapped_check(QVBoxLayout* column, const std::string& text, const char* name, QWidget* page) {
  // The holder carries both box and text, so hiding the returned box's parentWidget() hides the
  // whole row, as MultiPage does.
  auto* holder = new QWidget(page);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto* box = new QCheckBox(holder);
  box->setObjectName(name);
  // The box has no text of its own, so a screen reader takes its name from here.
  box->setAccessibleName(q(text));
  auto* label = new CheckText(text, box, holder);
  // The text's first line stands level with the box.
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setContentsMargins(0, std::max(0, (box->sizeHint().height() - label->fontMetrics().height()) / 2), 0,
                            0);
  row->addWidget(box, 0, Qt::AlignTop);
  row->addWidget(label, 1);
  column->addWidget(holder);
  return box;
}

// A push button whose text wraps to the column, as tall as its lines need.
class WrappedButton final : public QPushButton {
 public:
  WrappedButton(const std::string& text, QWidget* parent) : QPushButton(parent) {
    setAccessibleName(q(text));
    auto* label = new QLabel(q(text), this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The label covers the button's face, so mouse events have to pass through it for the button
    // to be pressed.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 5);
    row->addWidget(label);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // BuildInspector::follow() gives buttons a fixed height unless their policy has this flag.
    // Without it the button would not grow with its wrapped lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  QSize sizeHint() const override { return layout()->sizeHint(); }
  // A minimum width of 0 lets the column shrink below the length of the text, which then wraps.
  QSize minimumSizeHint() const override { return {0, layout()->minimumSize().height()}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

// A text field of an inspector: `typed` runs at each keystroke, `submit` on Return.
QLineEdit* typed_line(QWidget* page, const std::string& text, const char* name,
                      const std::string& placeholder, const std::function<void()>& typed,
                      const std::function<void()>& submit) {
  auto* line = new QLineEdit(q(text), page);
  line->setObjectName(name);
  line->setPlaceholderText(q(placeholder));
  // textEdited comes from the user's edits and not from setText(), so a refresh that sets the text
  // does not mark it as typed.
  QObject::connect(line, &QLineEdit::textEdited, page, typed);
  QObject::connect(line, &QLineEdit::returnPressed, page, submit);
  return line;
}

std::string tab_name(const CardLayout& layout, std::size_t tab) {
  // A tab past the end counts as untitled and so gets the default name. The conditional yields a
  // temporary string, which the const reference keeps alive until the function returns.
  const std::string& title = tab < layout.tabs.size() ? layout.tabs[tab].title : std::string();
  return title.empty() ? phrases::text("build.defaultTab") : title;
}

// A label "Width: 3" between a minus and a plus button.
struct Stepper {
  QLabel* label = nullptr;
  QToolButton* less = nullptr;
  QToolButton* more = nullptr;
};

// The width and height steppers call `resize` with the change of width and height they ask for.
void wire_steppers(const Stepper& width, const Stepper& height, QWidget* owner,
                   const std::function<void(std::int64_t, std::int64_t)>& resize) {
  // Each handler holds its own copy of `resize`, as the caller's lambda is a local that ends with
  // its constructor. With `owner` as context, the connections end when the page does.
  QObject::connect(width.less, &QToolButton::clicked, owner, [resize] { resize(-1, 0); });
  QObject::connect(width.more, &QToolButton::clicked, owner, [resize] { resize(1, 0); });
  QObject::connect(height.less, &QToolButton::clicked, owner, [resize] { resize(0, -1); });
  QObject::connect(height.more, &QToolButton::clicked, owner, [resize] { resize(0, 1); });
}

// The object names are built from `name`: "width" gives "widthLess" and "widthMore". The label
// stays empty until the owner's refresh writes it.
Stepper add_stepper(QVBoxLayout* column, const QString& name, QWidget* parent) {
  auto* row = new QHBoxLayout;
  Stepper stepper{new QLabel(parent), new QToolButton(parent), new QToolButton(parent)};
  stepper.less->setText("−");
  stepper.more->setText("+");
  stepper.less->setObjectName(name + "Less");
  stepper.more->setObjectName(name + "More");
  row->addWidget(stepper.label, 1);
  row->addWidget(stepper.less);
  row->addWidget(stepper.more);
  column->addLayout(row);
  return stepper;
}

// What a page shows and acts on.
struct PageParts {
  Builder& builder;
  const OpenCollection& collection;
  RoleReview& roles;
};

// The tab that holds the chosen items, under its caption; choosing another moves them there.
class TabPicker final : public QWidget {
 public:
  TabPicker(Builder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
    auto* column = page_column(this, 4);
    column->addWidget(caption_label(phrases::text("build.tabLabel"), this));
    tabs_ = new QComboBox(this);
    tabs_->setObjectName("tabPicker");
    tabs_->setAccessibleName(q(phrases::text("build.tabLabel")));
    column->addWidget(tabs_);
    // `activated` reports the user's choice only, so refresh() setting the current row moves
    // nothing. The row number is the tab's index, because refresh() adds the tabs in layout order.
    connect(tabs_, &QComboBox::activated, this,
            [this](int index) { builder_.edits().move_selection(static_cast<std::size_t>(index)); });
  }
  // Hidden with fewer than two tabs.
  void refresh() {
    const CardLayout layout = builder_.build_layout();
    setVisible(layout.tabs.size() >= 2);
    const QSignalBlocker quiet(tabs_);
    tabs_->clear();
    for (std::size_t n = 0; n < layout.tabs.size(); ++n) tabs_->addItem(q(tab_name(layout, n)));
    // The chosen items stand on the current tab, so its row is the one shown.
    tabs_->setCurrentIndex(static_cast<int>(builder_.current_tab()));
  }

 private:
  Builder& builder_;
  QComboBox* tabs_ = nullptr;
};

// The width and height of one placed item.
class SizeStepper final : public QWidget {
 public:
  SizeStepper(Builder& builder, std::size_t index, QWidget* parent)
      : QWidget(parent), builder_(builder), index_(index) {
    auto* column = page_column(this, 4);
    caption_ = caption_label("", this);
    column->addWidget(caption_);
    width_ = add_stepper(column, "width", this);
    height_ = add_stepper(column, "height", this);
    const auto resize = [this](std::int64_t dw, std::int64_t dh) {
      // The size is read at the click, not kept from the last refresh: an item 3 wide asks for 4
      // on plus and 2 on minus, with its height unchanged. If the item is gone, nothing happens.
      const auto item = this->item();
      if (item) builder_.edits().resize_item(builder_.current_tab(), index_, item->w + dw, item->h + dh);
    };
    wire_steppers(width_, height_, this, resize);
  }
  // The page keeps only an index, which an undo or a removal can leave pointing past the end. Both
  // the tab and the index are checked, and nullopt tells callers to do nothing.
  std::optional<LayoutItem> item() const {
    const CardLayout layout = builder_.build_layout();
    const std::size_t tab = builder_.current_tab();
    if (tab >= layout.tabs.size() || index_ >= layout.tabs[tab].items.size()) return std::nullopt;
    return layout.tabs[tab].items[index_];
  }
  void refresh() {
    const auto shown = item();
    if (!shown) return;
    const std::int64_t columns = builder_.build_layout().columns;
    caption_->setText(q(phrases::filled("build.cellsOccupied", {{"columns", std::to_string(columns)}})));
    width_.label->setText(q(phrases::filled("build.width", {{"value", std::to_string(shown->w)}})));
    height_.label->setText(q(phrases::filled("build.height", {{"value", std::to_string(shown->h)}})));
    const BuildEdits& edits = builder_.edits();
    // Each button is enabled only while the edits answer that its single step can be made, so a
    // limit is seen before the click.
    width_.less->setEnabled(edits.resizes(index_, -1, 0));
    width_.more->setEnabled(edits.resizes(index_, 1, 0));
    height_.less->setEnabled(edits.resizes(index_, 0, -1));
    height_.more->setEnabled(edits.resizes(index_, 0, 1));
  }

 private:
  Builder& builder_;
  std::size_t index_;
  QLabel* caption_ = nullptr;
  Stepper width_;
  Stepper height_;
};

// A text typed into an inspector, registered with the window's typed texts from the first keystroke until
// it is written.
class TypedEntry {
 public:
  // A fresh UUID is the key under which the text is registered, so entries of different pages do
  // not replace each other.
  explicit TypedEntry(std::function<void()> commit)
      : kept_as_(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()),
        commit_(std::move(commit)) {}
  // The commit callback refers to the page that owns this entry, so the registration must not
  // outlive it.
  ~TypedEntry() { typed_text::Fields::shared().forget(kept_as_); }
  // Called at each keystroke with the same key, so one entry stands for the page however much is
  // typed.
  void typed() { typed_text::Fields::shared().enrol(kept_as_, std::nullopt, true, commit_); }
  void forget() { typed_text::Fields::shared().forget(kept_as_); }

 private:
  std::string kept_as_;
  std::function<void()> commit_;
};

// The heading, the hint and, with a family being built, what the family holds.
class EmptyPage final : public InspectorPage {
 public:
  EmptyPage(const PageParts& parts, QWidget* parent)
      : InspectorPage(parent), fields_(parts.builder.fields()) {
    auto* column = page_column(this, 12);
    column->addWidget(heading_label(phrases::text("build.inspector"), this));
    column->addWidget(caption_label(shared_texts::inspector_hint(), this));
    const auto& family = parts.collection.family();
    // Without a family the page ends here and category_ stays null, which refresh() checks for.
    if (!family) return;
    family_ = family->id;
    column->addSpacing(8);
    QLabel* caption = caption_label(phrases::text("build.category"), this);
    column->addWidget(caption);
    category_ = new QComboBox(this);
    caption->setBuddy(category_);
    category_->setObjectName("familyCategory");
    // The choice of no category carries an empty string as its data, the same value refresh()
    // looks for when the family has none.
    category_->addItem(q(phrases::text("web.category.none")), QString());
    // The row shows the category's display name and keeps the category itself as data. Lookups and
    // writes use the data, so they do not depend on the language shown.
    for (const std::string& category : web_categories())
      category_->addItem(q(web_category_name(category)), q(category));
    column->addWidget(category_);
    connect(category_, &QComboBox::activated, this, [this](int row) {
      fields_.set_category(family_, category_->itemData(row).toString().toStdString());
    });
    refresh();
  }
  // The category is read again at each change of the window, an undo or a sync pass among them.
  void refresh() override {
    if (!category_) return;
    const QSignalBlocker quiet(category_);
    const std::string category = fields_.category(family_).value_or("");
    int row = category_->findData(q(category));
    if (row < 0) {
      // A category this version does not offer is shown by its own name, so that it is not lost by a look.
      category_->addItem(q(web_category_name(category)), q(category));
      // addItem() appends, so the added category is in the last row. It stays in the list, and
      // later refreshes find it there.
      row = category_->count() - 1;
    }
    category_->setCurrentIndex(row);
  }

 private:
  BuildFields& fields_;
  std::string family_;
  QComboBox* category_ = nullptr;
};

// The page of one field, placed on the grid or not. `index_` is set only for a placed one, and
// only then are there controls for size, tab and removal from the layout. Other controls depend on
// the field's type; their pointers stay null when they are not made, so refresh() and the commits
// test them first.
class FieldPage final : public InspectorPage {
 public:
  FieldPage(const PageParts& parts, const Field& field, std::optional<std::size_t> index, QWidget* parent)
      : InspectorPage(parent),
        parts_(parts),
        fields_(parts.builder.fields()),
        field_id_(field.id),
        index_(index),
        entry_([this] { commit_typed(); }) {
    setObjectName("fieldInspector");
    Builder& builder = parts_.builder;
    auto* column = page_column(this, 12);
    column->addWidget(heading_label(phrases::text("build.field"), this));
    column->addWidget(caption_label(phrases::text("build.fieldLabel"), this));
    label_ = typed_line(
        this, field.label, "fieldLabel", phrases::text("build.fieldLabel"),
        [this] {
          // The flag keeps refresh() from overwriting the line and tells commit_label() that there
          // is something to write; the entry lets the window commit it too.
          label_typed_ = true;
          entry_.typed();
        },
        [this] { commit_label(); });
    column->addWidget(label_);
    type_ = new QLabel(this);
    column->addWidget(type_);
    filled_ = caption_label("", this);
    column->addWidget(filled_);
    QLabel* role_caption = caption_label(phrases::text("build.role"), this);
    column->addWidget(role_caption);
    role_ = new QComboBox(this);
    role_caption->setBuddy(role_);
    role_->setObjectName("fieldRole");
    role_->setToolTip(q(phrases::text("build.roleHelp")));
    column->addWidget(role_);
    connect(role_, &QComboBox::activated, this, [this](int row) {
      fields_.set_fields_role({field_id_}, role_->itemData(row).toString().toStdString());
    });
    role_definition_ = caption_label("", this);
    role_definition_->setObjectName("roleDefinition");
    column->addWidget(role_definition_);
    auto* review = new QLabel(q("<a href=\"roles\">" + phrases::text("build.fieldRoles") + "</a>"), this);
    review->setObjectName("fieldRoles");
    review->setToolTip(q(phrases::text("build.fieldRolesHelp")));
    review->setFont(role_definition_->font());
    column->addWidget(review);
    // The family's id is copied into the handler, because `field` is a reference that need not
    // outlive the constructor.
    connect(review, &QLabel::linkActivated, this,
            [this, family = field.family_id] { parts_.roles.propose({family}); });
    // The type may be one that from_raw() does not know. The empty optional equals none of the
    // types compared below, so such a field gets only the common controls.
    const auto kind = FieldType::from_raw(field.type_name);
    if (kind == FieldType::Choice) {
      QLabel* choices_caption = caption_label(phrases::text("build.choices"), this);
      column->addWidget(choices_caption);
      choices_ = new QPlainTextEdit(this);
      choices_caption->setBuddy(choices_);
      choices_->setObjectName("fieldChoices");
      choices_->setMinimumHeight(80);
      // Set before textChanged is connected. That handler calls refresh(), which uses mandatory_,
      // and the check box does not exist yet at this point.
      choices_->setPlainText(q(BuildFields::choices_text(field)));
      column->addWidget(choices_);
      save_choices_ = new QPushButton(q(phrases::text("build.saveChoices")), this);
      save_choices_->setObjectName("saveChoices");
      column->addWidget(save_choices_);
      connect(choices_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
      connect(save_choices_, &QPushButton::clicked, this, [this] { save_choices(); });
    }
    mandatory_ = wrapped_check(column, phrases::text("build.mandatory"), "fieldMandatory", this);
    // `clicked` does not fire on setChecked(), so a refresh that shows the stored state does not
    // write it back.
    connect(mandatory_, &QCheckBox::clicked, this,
            [this](bool on) { fields_.set_fields_mandatory({field_id_}, on); });
    // `kind` is tested first, as takes_default() needs a known type.
    if (kind && BuildFields::takes_default(*kind)) {
      column->addWidget(caption_label(phrases::text("build.defaultValue"), this));
      // A stored default past the text limit shows its beginning, with the note that holds it whole.
      const std::string stored = field.default_text.value_or("");
      default_ = typed_line(
          this, std::string(core_services::TextLimits::shown(stored)), "fieldDefault",
          phrases::text(*kind == FieldType::Date ? "build.defaultDatePrompt" : "build.defaultNone"),
          [this] {
            default_typed_ = true;
            entry_.typed();
          },
          [this] { commit_default(); });
      column->addWidget(default_);
      column->addWidget(limit_text(default_));
      if (core_services::TextLimits::is_too_long(stored))
        column->addWidget(new TextCutNote(stored, false, this));
    }
    if (kind == FieldType::Stars) {
      stars_ = new QSpinBox(this);
      stars_->setObjectName("fieldStars");
      stars_->setRange(1, 10);
      // A number typed in writes once, when it is complete, not at each digit.
      stars_->setKeyboardTracking(false);
      // The phrase is split around its placeholder into prefix and suffix: "Up to {value} stars"
      // would give "Up to " and " stars", the 7 being the length of "{value}". Without the
      // placeholder, substr() up to npos makes the whole phrase the prefix.
      const std::string label = phrases::text("build.stars");
      const auto value = label.find("{value}");
      stars_->setPrefix(q(label.substr(0, value)));
      if (value != std::string::npos) stars_->setSuffix(q(label.substr(value + 7)));
      column->addWidget(stars_);
      // Connected after setRange(), which lifts the box's initial 0 to 1. Connected earlier,
      // opening the page would write that 1 as the field's number of stars.
      connect(stars_, &QSpinBox::valueChanged, this,
              [this](int stars) { fields_.set_fields_stars({field_id_}, stars); });
    }
    if (kind == FieldType::Text || kind == FieldType::Tags) {
      complete_ = wrapped_check(column, phrases::text("build.autoComplete"), "fieldAutoComplete", this);
      connect(complete_, &QCheckBox::clicked, this,
              [this](bool on) { fields_.set_fields_auto_complete({field_id_}, on); });
    }
    if (index_) {
      size_ = new SizeStepper(builder, *index_, this);
      column->addWidget(size_);
      tabs_ = new TabPicker(builder, this);
      column->addWidget(tabs_);
      auto* remove = new QPushButton(q(phrases::text("build.removeFromLayout")), this);
      remove->setObjectName("removeFromLayout");
      column->addWidget(remove);
      connect(remove, &QPushButton::clicked, this, [this] { parts_.builder.edits().remove_item(*index_); });
    }
    auto* erase = new QPushButton(q(phrases::text("build.eraseFieldEllipsis")), this);
    erase->setObjectName("eraseField");
    column->addWidget(erase);
    connect(erase, &QPushButton::clicked, this, [this] { fields_.ask_erase({field_id_}); });
    refresh();
    // A field just created on the grid gets the focus in its label, so that it can be named at
    // once. Without `index_` this is skipped, so two empty optionals do not count as a match.
    if (index_ && builder.created() == index_) label_->setFocus();
  }
  // Text not yet submitted is written when the page ends. The line edits can still be read here,
  // because Qt deletes child widgets in the base class's destructor, after this body.
  ~FieldPage() override { commit_typed(); }

  // Runs after each change told by the model and at each edit of the choices, so it must not
  // trigger writes or disturb typing. If the field no longer exists, the controls keep what they
  // show.
  void refresh() override {
    const auto* field = this->field();
    if (!field) return;
    // A label being typed is left alone. Comparing first also spares an unchanged line a
    // setText(), which would move the cursor.
    if (!label_typed_ && label_->text() != q(field->label)) label_->setText(q(field->label));
    type_->setText(q(phrases::filled("common.labelValue", {{"label", phrases::text("build.fieldType")},
                                                           {"value", type_label(field->type_name)}})));
    const std::int64_t filled = fields_.filled_count(field->id);
    filled_->setVisible(filled > 0);
    filled_->setText(q(phrases::build_filled_in(filled)));
    // The list is rebuilt each time, since the roles offered depend on the field as it is now.
    // Signals are held back while it is cleared and refilled.
    const QSignalBlocker quiet_role(role_);
    role_->clear();
    role_->addItem(q(phrases::text("build.roleNone")), QString());
    for (const auto& role : fields_.roles_offered(*field)) role_->addItem(q(role.label), q(role.id));
    // findData() gives -1 for a role that is not in the list, and max() turns that into row 0, the
    // entry for no role.
    role_->setCurrentIndex(std::max(0, role_->findData(q(field->role.value_or("")))));
    const std::optional<std::string> definition = fields_.role_definition(*field);
    role_definition_->setVisible(definition.has_value());
    role_definition_->setText(definition ? q(*definition) : QString());
    const QSignalBlocker quiet_mandatory(mandatory_);
    mandatory_->setChecked(field->mandatory);
    if (stars_) {
      // The box writes on valueChanged, which setValue() emits too. Without the blocker, showing a
      // value would write it to the model again.
      const QSignalBlocker quiet(stars_);
      stars_->setValue(static_cast<int>(field->stars));
    }
    if (complete_) complete_->setChecked(field->auto_complete);
    // Saving is offered only while the text differs from the stored choices in their own text
    // form. Once the stored choices match, the next refresh disables the button.
    if (save_choices_)
      save_choices_->setEnabled(choices_->toPlainText() != q(BuildFields::choices_text(*field)));
    if (size_) size_->refresh();
    if (tabs_) tabs_->refresh();
  }

 private:
  // Looked up by id each time instead of keeping a pointer, since the collection's fields can
  // change while the page stands. Null means that the field is gone.
  const Field* field() const {
    const auto& fields = parts_.collection.fields();
    const auto found = std::ranges::find(fields, field_id_, &Field::id);
    return found == fields.end() ? nullptr : &*found;
  }
  void commit_label() {
    if (!label_typed_) return;
    const auto label = fields_.typed_label(field_id_, label_->text().toStdString());
    // When typed_label() returns nothing, nothing is written and the flag stays set, so refresh()
    // does not replace what the user is typing.
    if (!label) return;
    // Cleared before the write: the refresh that the write sets off can then show the label as
    // stored.
    label_typed_ = false;
    fields_.set_fields_label({field_id_}, *label);
  }
  void commit_default() {
    // default_ is null for types that take no default. The flag matters for a stored default shown
    // cut to the limit: unless the user edits the line, its shortened text is not written over the
    // whole one.
    if (!default_ || !default_typed_) return;
    const auto text = fields_.typed_default(field_id_, default_->text().toStdString());
    if (!text) return;
    default_typed_ = false;
    fields_.set_fields_default({field_id_}, *text);
  }
  // One entry serves both the label and the default, so both are committed here. The registration
  // goes first, and each commit returns at once if its line was not typed in.
  void commit_typed() {
    entry_.forget();
    commit_label();
    commit_default();
  }
  void save_choices() {
    fields_.set_fields_choices({field_id_},
                               BuildFields::typed_choices(choices_->toPlainText().toStdString()));
  }

  PageParts parts_;
  BuildFields& fields_;
  std::string field_id_;
  std::optional<std::size_t> index_;
  TypedEntry entry_;
  bool label_typed_ = false;
  bool default_typed_ = false;
  QLineEdit* label_ = nullptr;
  QLabel* type_ = nullptr;
  QLabel* filled_ = nullptr;
  QComboBox* role_ = nullptr;
  QLabel* role_definition_ = nullptr;
  QPlainTextEdit* choices_ = nullptr;
  QPushButton* save_choices_ = nullptr;
  QCheckBox* mandatory_ = nullptr;
  QLineEdit* default_ = nullptr;
  QSpinBox* stars_ = nullptr;
  QCheckBox* complete_ = nullptr;
  SizeStepper* size_ = nullptr;
  TabPicker* tabs_ = nullptr;
};

// The page of one section on the grid. original_ is the title last read from the layout; it shows
// refresh() whether the title was changed elsewhere, and goes along with the new title in
// retitle_section().
class SectionPage final : public InspectorPage {
 public:
  SectionPage(Builder& builder, std::size_t index, std::string original, QWidget* parent)
      : InspectorPage(parent),
        builder_(builder),
        index_(index),
        original_(std::move(original)),
        entry_([this] { commit(); }) {
    setObjectName("sectionInspector");
    auto* column = page_column(this, 12);
    column->addWidget(heading_label(phrases::text("build.sectionHeading"), this));
    title_ = typed_line(
        this, original_, "sectionTitle", phrases::text("build.sectionTitle"),
        [this] {
          typed_ = true;
          entry_.typed();
        },
        [this] { commit(); });
    column->addWidget(title_);
    size_ = new SizeStepper(builder, index_, this);
    column->addWidget(size_);
    tabs_ = new TabPicker(builder, this);
    column->addWidget(tabs_);
    auto* remove = new QPushButton(q(phrases::text("build.deleteSection")), this);
    remove->setObjectName("deleteSection");
    column->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] { builder_.edits().remove_item(index_); });
    refresh();
    if (builder.created() == index_) title_->setFocus();
  }
  ~SectionPage() override { commit(); }
  void refresh() override {
    // A title changed elsewhere, by an undo for instance, is taken over only while nothing is
    // typed. original_ moves with it, so that a later commit compares with the title now stored.
    if (const auto item = size_->item(); item && item->content.text != original_ && !typed_) {
      original_ = item->content.text;
      title_->setText(q(original_));
    }
    size_->refresh();
    tabs_->refresh();
  }

 private:
  void commit() {
    entry_.forget();
    const std::string title = title_->text().toStdString();
    // An empty title is not written and the section keeps the one it has. A title typed back to
    // the original makes no edit either.
    if (!typed_ || title.empty() || title == original_) return;
    // With the flag cleared first, a refresh after the write can adopt the result. From "A" to
    // "B", retitle_section() gets "B" and "A", and the refresh then finds "B" in the layout and
    // makes it original_.
    typed_ = false;
    builder_.edits().retitle_section(index_, title, original_);
  }

  Builder& builder_;
  std::size_t index_;
  std::string original_;
  TypedEntry entry_;
  bool typed_ = false;
  QLineEdit* title_ = nullptr;
  SizeStepper* size_ = nullptr;
  TabPicker* tabs_ = nullptr;
};

// The page of the current tab. tab_ is fixed when the page is made; choosing another tab changes
// identity(), which ends this page and makes a new one.
class TabPage final : public InspectorPage {
 public:
  TabPage(Builder& builder, QWidget* parent)
      : InspectorPage(parent), builder_(builder), tab_(builder.current_tab()), entry_([this] { commit(); }) {
    setObjectName("tabInspector");
    auto* column = page_column(this, 12);
    column->addWidget(heading_label(phrases::text("build.tabLabel"), this));
    const CardLayout layout = builder_.build_layout();
    title_ = typed_line(
        this, tab_ < layout.tabs.size() ? layout.tabs[tab_].title : "", "tabTitle",
        phrases::text("build.defaultTab"),
        [this] {
          typed_ = true;
          entry_.typed();
        },
        [this] { commit(); });
    column->addWidget(title_);
    delete_ = new WrappedButton(phrases::text("build.deleteTab"), this);
    delete_->setObjectName("deleteTab");
    column->addWidget(delete_);
    connect(delete_, &QPushButton::clicked, this, [this] { builder_.edits().delete_tab(); });
    refresh();
  }
  ~TabPage() override { commit(); }
  // Deleting is offered only from two tabs on, so the last one cannot be deleted from here.
  void refresh() override { delete_->setVisible(builder_.build_layout().tabs.size() >= 2); }

 private:
  void commit() {
    entry_.forget();
    // retitle_tab() is given the builder's current tab, not tab_. This check keeps a title typed
    // for one tab from being written to another.
    if (!typed_ || builder_.current_tab() != tab_) return;
    typed_ = false;
    const CardLayout layout = builder_.build_layout();
    const std::string title = title_->text().toStdString();
    // Unlike a section's, an empty title is written; tab_name() then shows the default name for
    // it. An unchanged title makes no edit.
    if (tab_ >= layout.tabs.size() || layout.tabs[tab_].title == title) return;
    builder_.edits().retitle_tab(builder_.tab(), title);
  }

  Builder& builder_;
  std::size_t tab_;
  TypedEntry entry_;
  bool typed_ = false;
  QLineEdit* title_ = nullptr;
  QPushButton* delete_ = nullptr;
};

// The page of two or more chosen items. Its identity is the same for any such set, so adding a
// third item to two refreshes this page instead of replacing it; hence the handlers ask the
// builder for the chosen items at each click.
class MultiPage final : public InspectorPage {
 public:
  MultiPage(Builder& builder, QWidget* parent) : InspectorPage(parent), builder_(builder) {
    setObjectName("multiInspector");
    auto* column = page_column(this, 12);
    count_ = heading_label("", this);
    names_ = caption_label("", this);
    column->addWidget(count_);
    column->addWidget(names_);
    cells_ = caption_label("", this);
    column->addWidget(cells_);
    width_ = add_stepper(column, "width", this);
    height_ = add_stepper(column, "height", this);
    const auto resize = [this](std::int64_t dw, std::int64_t dh) {
      // Passes the change, not a final size as SizeStepper does, so items of different sizes can
      // each step from their own.
      builder_.edits().resize_items(builder_.selected_items(), builder_.current_tab(), dw, dh);
    };
    wire_steppers(width_, height_, this, resize);
    tabs_ = new TabPicker(builder_, this);
    column->addWidget(tabs_);
    mandatory_ = wrapped_check(column, phrases::text("build.mandatoryMany"), "fieldsMandatory", this);
    connect(mandatory_, &QCheckBox::clicked, this,
            [this](bool on) { builder_.fields().set_fields_mandatory(builder_.selected_fields(), on); });
    auto* remove = new QPushButton(q(phrases::text("build.removeFromLayout")), this);
    remove->setObjectName("removeFromLayout");
    column->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, [this] { builder_.edits().remove_selected_items(); });
    erase_ = new QPushButton(this);
    erase_->setObjectName("eraseFields");
    column->addWidget(erase_);
    connect(erase_, &QPushButton::clicked, this, [this] { builder_.fields().ask_erase_selection(); });
    column->addWidget(caption_label(shared_texts::selection_hint(), this));
    refresh();
  }
  void refresh() override {
    const CardLayout layout = builder_.build_layout();
    const auto& items = layout.tabs[builder_.current_tab()].items;
    const std::set<std::size_t> chosen = builder_.selected_items();
    // Sets keep each size once: widths 3, 3 and 3 leave one value, shown as "3", while 3, 3 and 4
    // leave two, shown as mixed.
    std::set<std::int64_t> widths, heights;
    for (const std::size_t index : chosen) {
      widths.insert(items[index].w);
      heights.insert(items[index].h);
    }
    count_->setText(q(phrases::build_elements(static_cast<std::int64_t>(chosen.size()))));
    names_->setText(q(builder_.selected_names()));
    cells_->setText(
        q(phrases::filled("build.cellsOccupiedEach", {{"columns", std::to_string(layout.columns)}})));
    const auto shared = [](const std::set<std::int64_t>& values) {
      return values.size() == 1 ? std::to_string(*values.begin()) : phrases::text("build.mixed");
    };
    width_.label->setText(q(phrases::filled("build.width", {{"value", shared(widths)}})));
    height_.label->setText(q(phrases::filled("build.height", {{"value", shared(heights)}})));
    tabs_->refresh();
    const auto fields = builder_.selected_fields();
    // The holder is hidden rather than the box, as otherwise the text beside it would stay. This
    // happens when no fields are among the chosen items.
    mandatory_->parentWidget()->setVisible(!fields.empty());
    erase_->setVisible(!fields.empty());
    // The box is checked only when the fields are all mandatory, so a click on a mixed selection
    // checks it and makes them all mandatory.
    mandatory_->setChecked(builder_.fields().all_mandatory(fields));
    erase_->setText(q(phrases::build_erase_many_ellipsis(static_cast<std::int64_t>(fields.size()))));
  }

 private:
  Builder& builder_;
  QLabel* count_ = nullptr;
  QLabel* names_ = nullptr;
  QLabel* cells_ = nullptr;
  Stepper width_;
  Stepper height_;
  TabPicker* tabs_ = nullptr;
  QCheckBox* mandatory_ = nullptr;
  QPushButton* erase_ = nullptr;
};

}  // namespace

BuildInspector::BuildInspector(Builder& builder, const OpenCollection& collection, RoleReview& roles,
                               QWidget* parent)
    : QWidget(parent), builder_(builder), collection_(collection), roles_(roles) {
  setObjectName("buildInspector");
  setMinimumWidth(narrowest_width);
  setMaximumWidth(widest_width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  // Tab goes to the controls inside, the scroll following it.
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(scroll_);
  // A drag's steps change nothing the column shows; its first step chooses what is dragged.
  tokens_ = {builder_.observe([this](BuilderChanges) { follow(); }),
             builder_.steps().observe([this](Changes<BuildStepsChange>) { follow(); }),
             builder_.fields().observe([this](Changes<BuildFieldsChange>) { follow(); }),
             collection_.observe([this](CollectionChanges) { follow(); })};
  // No page exists yet, so this first call makes one for the present selection.
  follow();
}

BuildInspector::~BuildInspector() {
  // The page commits what was typed while the model still stands.
  tokens_.clear();
  // takeWidget() hands the holder to the caller, and deleting it ends the page, whose destructor
  // writes to the model. With the observers already cleared, that write cannot call follow() on an
  // inspector being destroyed.
  delete scroll_->takeWidget();
}

// Names the page that suits the selection, as "tab:1", "field:x", "multi" or "item:2:x". follow()
// keeps the page while this string stays the same, so it must contain whatever a page fixes when
// it is made, and its cases must match those of make_page().
std::string BuildInspector::identity() const {
  const Builder& builder = builder_;
  const auto& selection = builder.selection();
  if (!selection) {
    const auto& family = collection_.family();
    // The family's id is part of the name because EmptyPage fixes its family at construction.
    return "none:" + (family ? family->id : std::string());
  }
  if (selection->is_tab()) return "tab:" + std::to_string(builder.current_tab());
  if (const auto* field = selection->field_id()) return "field:" + *field;
  const auto& items = *selection->item_set();
  if (items.size() >= 2) return "multi";
  if (items.empty()) return "";
  const CardLayout layout = builder.build_layout();
  const auto& tab = layout.tabs[builder.current_tab()].items;
  const std::size_t index = *items.begin();
  // The selection can name an item that the layout no longer holds. The empty name goes with the
  // null page that make_page() returns then.
  if (index >= tab.size()) return "";
  if (tab[index].content.kind == LayoutItem::Content::Case::Section)
    return "section:" + std::to_string(index);
  // The field's id stands beside the index, so another field arriving at the same index gets a
  // page of its own. A section's name leaves out its title, so retitling refreshes the page and
  // keeps the focus in it.
  return "item:" + std::to_string(index) + ":" + tab[index].content.text;
}

// Returns null when the chosen field or item can no longer be found, and follow() then shows an
// empty column. Pages are made without a parent; the holder's layout adopts them.
InspectorPage* BuildInspector::make_page() {
  Builder& builder = builder_;
  const PageParts parts{builder_, collection_, roles_};
  const auto& selection = builder.selection();
  const auto& fields = collection_.fields();
  if (!selection) return new EmptyPage(parts, nullptr);
  if (selection->is_tab()) return new TabPage(builder, nullptr);
  if (const auto* id = selection->field_id()) {
    const auto field = std::ranges::find(fields, *id, &Field::id);
    return field == fields.end() ? nullptr : new FieldPage(parts, *field, std::nullopt, nullptr);
  }
  const auto& items = *selection->item_set();
  if (items.size() >= 2) return new MultiPage(builder, nullptr);
  const CardLayout layout = builder.build_layout();
  const auto& tab = layout.tabs[builder.current_tab()].items;
  // The emptiness test comes first, as begin() of an empty set must not be read.
  if (items.empty() || *items.begin() >= tab.size()) return nullptr;
  const std::size_t index = *items.begin();
  const LayoutItem& item = tab[index];
  if (item.content.kind == LayoutItem::Content::Case::Section)
    return new SectionPage(builder, index, item.content.text, nullptr);
  const auto field = std::ranges::find(fields, item.content.text, &Field::id);
  return field == fields.end() ? nullptr : new FieldPage(parts, *field, index, nullptr);
}

void BuildInspector::follow() {
  // Deleting the old page can write to the model, whose observers call back here. The guard
  // ignores those calls while the page is half gone; the outer call goes on with the new state.
  if (changing_) return;
  // Refreshing in place keeps the focus, the cursor and typed text. If no page could be made last
  // time, the same identity tries again, for instance once the field has appeared in the
  // collection.
  if (identity() == shown_ && page_) return page_->refresh();
  // The page that ends writes what was typed in it, which the model then tells: the new page is made after.
  changing_ = true;
  // Cleared before the deletion, so that page_ does not point to a page being destroyed.
  page_ = nullptr;
  delete scroll_->takeWidget();
  changing_ = false;
  // Read again instead of reusing the value compared above, because the old page's last write may
  // have changed the layout.
  shown_ = identity();
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(12, 12, 12, 12);
  page_ = make_page();
  if (page_) {
    // The column's controls take its width, whatever their texts ask for.
    for (QWidget* control : page_->findChildren<QWidget*>())
      if ((qobject_cast<QPushButton*>(control) || qobject_cast<QComboBox*>(control) ||
           qobject_cast<QLineEdit*>(control)) &&
          !control->sizePolicy().hasHeightForWidth())
        control->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The layout gives the page to the holder as its parent, so deleting the holder at the next
    // change ends the page with it.
    column->addWidget(page_);
  }
  // The stretch takes the spare height, keeping a short page at the top.
  column->addStretch(1);
  // The scroll area owns the holder from here until takeWidget() gives it back.
  scroll_->setWidget(holder);
}

}  // namespace quillex::app
