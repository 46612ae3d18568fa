// The list editor sheet and its condition rows.

#include "Quillex5/ui/browsing/list_editor.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Quillex5/model/browsing/icon_choices.hpp"
#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/ui/browsing/icon_picker.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

using model::lists::ListKind;
using model::lists::ListMatch;

}  // namespace

// Runs a dialog that edits list_, a working copy, while original_ keeps the list as it came, so
// that accept() can hand both to the model. The fixed part (icon, name, buttons) is made once
// here; the part below it comes from rebuild(), which makes it anew from list_. Controls there
// write into list_ and then call conditions_changed(), which recounts the cards and either
// rebuilds that part or updates the count's text. original_ is copied before the parameter is
// moved into list_, which relies on their order in the class.
ListEditor::ListEditor(ListEditing editing, CardList list, QWidget* parent)
    : QDialog(parent), editing_(std::move(editing)), original_(list), list_(std::move(list)) {
  setObjectName("listEditor");
  SheetFrame frame(*this, sheet_shapes::padded(14), sheet_sizes::list_editor);
  title_ = frame.title("");
  column_ = &frame.body();

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  icon_ = new QToolButton;
  icon_->setAutoRaise(true);
  icon_->setToolTip(q(phrases::text("list.iconHelp")));
  icon_->setAccessibleName(icon_->toolTip());
  connect(icon_, &QToolButton::clicked, this, [this] {
    // A new picker for each click, starting from the current choice. It deletes itself when
    // closed, and picker_, a QPointer, then becomes null by itself.
    picker_ = new IconPicker(
        list_.icon, list_.color, icon_choices::default_symbol(list_),
        [this](const std::optional<std::string>& icon, const std::optional<std::string>& color) {
          list_.icon = icon;
          list_.color = color;
          show_title_and_icon();
        },
        this);
    picker_->setAttribute(Qt::WA_DeleteOnClose);
    picker_->popup(icon_);
  });
  header->addWidget(icon_);
  name_ = new QLineEdit(q(list_.name));
  name_->setPlaceholderText(q(phrases::text("common.name")));
  name_->setAccessibleName(name_->placeholderText());
  // Connected after the field got its first text, so the handler, which needs save_, does not run
  // before that button exists.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    list_.name = text.toStdString();
    show_title_and_icon();
  });
  header->addWidget(name_, 1);
  column_->addLayout(header);

  frame.buttons().cancel();
  save_ = frame.buttons().main(phrases::text(editing_.is_new(list_) ? "common.create" : "common.save"));
  connect(save_, &QPushButton::clicked, this, [this] { accept(); });
  // Before the count below: rebuild() makes the count label with found_ still 0, and
  // conditions_changed(false) then puts the real number in it.
  rebuild();
  show_title_and_icon();
  if (list_.kind == ListKind::Smart) conditions_changed(false);
  // The keyboard starts in the name, its text chosen so that typing replaces it.
  name_->selectAll();
  name_->setFocus();
}

void ListEditor::accept() {
  // A name that is blank once trimmed keeps the sheet open and saves nothing. The disabled Save
  // button is one guard; this one covers other ways of accepting the dialog.
  if (list_editing::trimmed_name(list_.name).empty()) return;
  editing_.save(original_, list_);
  QDialog::accept();
}

void ListEditor::show_title_and_icon() {
  title_->setText(q(editing_.title(list_)));
  setWindowTitle(title_->text());
  const std::string symbol = list_icons::symbol_name(list_);
  const QColor tint = icons::color_of(list_.color);
  // A list without a valid colour of its own shows its icon in the palette's highlight colour.
  icon_->setIcon(icons::icon(symbol, tint.isValid() ? tint : palette().color(QPalette::Highlight), 22));
  icon_->setIconSize(QSize(22, 22));
  // Runs at each change of the name, so the button follows the text as it is typed.
  save_->setEnabled(!list_editing::trimmed_name(list_.name).empty());
}

// The part under the name, made anew after each change of its shape; the old one goes once its signals end.
void ListEditor::rebuild() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // Both point into the part being replaced, and a simple list's part has neither, so they are
  // cleared before the branch.
  add_ = nullptr;
  count_ = nullptr;
  if (list_.kind == ListKind::Simple) {
    column->addWidget(secondary_label(phrases::text("list.simpleHint")));
  } else {
    column->addWidget(families_block());
    auto* conditions = new QVBoxLayout;
    conditions->setSpacing(8);
    auto* match_row = new QHBoxLayout;
    auto* match_lead = new QLabel(q(phrases::text("list.matchLead")));
    match_row->addWidget(match_lead);
    auto* match = new QComboBox;
    match_lead->setBuddy(match);
    match->setObjectName("match");
    match->addItem(q(phrases::text("list.matchAll")));
    match->addItem(q(phrases::text("list.matchAny")));
    match->setCurrentIndex(list_.match == ListMatch::Any ? 1 : 0);
    // Connected after the items and the current index are set, since filling the box changes its
    // index and would count for nothing. Another match keeps the rows' shape, so a recount is
    // enough.
    connect(match, &QComboBox::currentIndexChanged, this, [this](int at) {
      list_.match = at == 1 ? ListMatch::Any : ListMatch::All;
      conditions_changed(false);
    });
    match_row->addWidget(match);
    match_row->addStretch();
    conditions->addLayout(match_row);
    if (list_.conditions.empty()) conditions->addWidget(secondary_label(phrases::text("list.noCondition")));
    // The handlers below take copies of these fields, since they run long after this call. The
    // copies stay current because a change of families rebuilds the rows.
    const auto fields = editing_.condition_fields(list_);
    for (std::size_t at = 0; at < list_.conditions.size(); ++at)
      conditions->addWidget(condition_row(at, fields));
    add_ = new QPushButton(icons::icon("plus"), q(phrases::text("list.addCondition")));
    add_->setEnabled(!fields.empty());
    // Push buttons in a dialog are auto-default, so Enter in a text field could otherwise add a
    // condition.
    add_->setAutoDefault(false);
    connect(add_, &QPushButton::clicked, this, [this, fields] {
      list_editing::add_condition(list_, fields);
      conditions_changed(true);
    });
    auto* add_row = new QHBoxLayout;
    add_row->addWidget(add_);
    add_row->addStretch();
    conditions->addLayout(add_row);
    column->addLayout(conditions);
    count_ = secondary_label(phrases::list_found(found_));
    count_->setObjectName("found");
    column->addWidget(count_);
  }
  // False in the constructor's call, where the part is simply inserted; later calls swap it for
  // the old one.
  const bool shown = body_ != nullptr;
  if (shown) {
    // The layout hands back the item that held the old part; it is ours to delete.
    delete column_->replaceWidget(body_, body);
    // Out of the sheet at once (its rows are found by name no more), gone once its signals end.
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
    // Made while the sheet shows, the new part must be shown.
    body->show();
  } else {
    column_->insertWidget(1, body);
  }
  body_ = body;
  // The sheet keeps its width unless a condition row needs more, as one on a number of several families does.
  setFixedWidth(std::max(sheet_sizes::list_editor.least.width(), layout()->minimumSize().width()));
  // The new part may be taller or shorter than the old one; before the first part is in place
  // there is nothing to fit again.
  if (shown) adjustSize();
}

// An empty list_.families means all families: the first box is ticked and no others are made.
// Otherwise a box follows for each family, ticked when its id is in the list. These changes
// redraw, as they decide which fields can be chosen and whether rows have a family box.
QWidget* ListEditor::families_block() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* all = new QCheckBox(q(phrases::text("list.allFamilies")));
  all->setObjectName("allFamilies");
  all->setChecked(!list_.families);
  connect(all, &QCheckBox::toggled, this, [this](bool on) {
    editing_.set_all_families(list_, on);
    conditions_changed(true);
  });
  column->addWidget(all);
  if (list_.families)
    for (const Family& family : editing_.families()) {
      auto* taken = new QCheckBox(q(family.name));
      taken->setObjectName(q("family:" + family.id));
      taken->setChecked(std::ranges::find(*list_.families, family.id) != list_.families->end());
      taken->setContentsMargins(18, 0, 0, 0);
      // The id is copied, as `family` refers to an element of the loop.
      connect(taken, &QCheckBox::toggled, this, [this, id = family.id](bool on) {
        list_editing::set_family(list_, id, on);
        conditions_changed(true);
      });
      column->addWidget(taken);
    }
  return block;
}

// One condition: its family (when the list takes several), its field, its operator, its values and its
// removal. Choices that change the row's shape redraw the sheet; typed values only recount.
QWidget* ListEditor::condition_row(std::size_t at, const std::vector<list_editing::ConditionField>& fields) {
  auto* row = new QWidget;
  // The position in list_.conditions names the row, and its handlers use the same number. Adding
  // or removing a condition rebuilds the rows, so the numbers stay true.
  row->setObjectName(q("condition:" + std::to_string(at)));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  // A reference for use while the row is built; the handlers index list_.conditions again, since
  // an added or erased condition can move the elements.
  const auto& condition = list_.conditions[at];
  const auto field = list_editing::field_of(condition, fields);
  // All families or two of them give a family box; a list of one family does not need it.
  const bool several = !list_.families || list_.families->size() > 1;
  if (several) {
    auto* family = new QComboBox;
    family->setObjectName("family");
    family->setFixedWidth(140);
    // The condition's field is not among those offered, so no family can be named. The dash, with
    // empty data, takes index 0, which is selected below.
    if (!field) family->addItem(QStringLiteral("—"), QString());
    std::vector<std::string> seen;
    // The fields come one by one with their family, so each family is added at its first field and
    // skipped afterwards.
    for (const auto& offered : fields)
      if (std::ranges::find(seen, offered.field.family_id) == seen.end()) {
        seen.push_back(offered.field.family_id);
        family->addItem(q(offered.family), q(offered.field.family_id));
      }
    family->setCurrentIndex(field ? family->findData(q(field->family_id)) : 0);
    // `activated` is sent for a choice by the user, not for the index set above.
    connect(family, &QComboBox::activated, this, [this, at, fields, family](int chosen) {
      const std::string id = family->itemData(chosen).toString().toStdString();
      // A field belongs to one family, so another family means another field: the first one
      // offered there. An item whose id has no field, such as the dash, changes nothing.
      const auto first = std::ranges::find_if(fields, [&](const auto& f) { return f.field.family_id == id; });
      if (first == fields.end()) return;
      list_editing::choose_field(list_.conditions[at], first->field.id, fields);
      conditions_changed(true);
    });
    line->addWidget(family);
  }
  auto* field_box = new QComboBox;
  field_box->setObjectName("field");
  field_box->setFixedWidth(170);
  // Keeps the missing field's id as data, so that the lookup below finds this item and the
  // condition stays as it is until another field is chosen.
  if (!field) field_box->addItem(q(phrases::text("list.fieldErased")), q(condition.field));
  // With several families the box holds the fields of the chosen family alone; with one it holds
  // them all.
  for (const auto& offered : fields)
    if (!several || (field && offered.field.family_id == field->family_id))
      field_box->addItem(q(offered.field.label), q(offered.field.id));
  field_box->setCurrentIndex(field_box->findData(q(condition.field)));
  connect(field_box, &QComboBox::activated, this, [this, at, fields, field_box](int chosen) {
    list_editing::choose_field(list_.conditions[at], field_box->itemData(chosen).toString().toStdString(),
                               fields);
    conditions_changed(true);
  });
  line->addWidget(field_box);
  auto* op_box = new QComboBox;
  op_box->setObjectName("operator");
  // As wide as its longest operator, never squeezed under it.
  op_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (const std::string& op : list_editing::operators(condition, fields))
    op_box->addItem(q(shared_texts::operator_name(op)), q(op));
  // An operator that is not offered gives -1, and the box then shows no choice.
  op_box->setCurrentIndex(op_box->findData(q(condition.op)));
  connect(op_box, &QComboBox::activated, this, [this, at, op_box](int chosen) {
    list_.conditions[at].op = op_box->itemData(chosen).toString().toStdString();
    // Redrawn because the operator decides how many value fields the row has: none, one, or two
    // for "between".
    conditions_changed(true);
  });
  line->addWidget(op_box);
  if (list_editing::takes_value(condition.op)) {
    // Makes the field for either value; the pointer to member says which one it shows and writes,
    // and gives the object name.
    const auto value_field = [&](std::optional<json::Value> model::lists::Condition::*member) {
      auto* edit = new QLineEdit(q(list_editing::shown_value(condition.*member)));
      edit->setObjectName(member == &model::lists::Condition::value ? "value" : "value2");
      edit->setMinimumWidth(120);
      edit->setPlaceholderText(q(phrases::text(list_editing::prompt_key(field))));
      // `textEdited` reports typing, not text set by the program. The recount leaves the row in
      // place, so the cursor stays in the field while typing.
      connect(edit, &QLineEdit::textEdited, this, [this, at, member, field](const QString& text) {
        list_.conditions[at].*member = list_editing::read_value(text.toStdString(), field);
        conditions_changed(false);
      });
      line->addWidget(edit);
    };
    value_field(&model::lists::Condition::value);
    if (condition.op == "between") {
      line->addWidget(new QLabel(q(phrases::text("list.and"))));
      value_field(&model::lists::Condition::value2);
    }
  }
  line->addStretch();
  auto* remove = new QToolButton;
  remove->setObjectName("remove");
  remove->setAutoRaise(true);
  remove->setIcon(icons::icon("minus.circle"));
  remove->setToolTip(q(phrases::text("list.removeCondition")));
  connect(remove, &QToolButton::clicked, this, [this, at] {
    // The conditions after this one move down by one, so the redraw must follow to renumber their
    // rows.
    list_.conditions.erase(list_.conditions.begin() + static_cast<std::ptrdiff_t>(at));
    conditions_changed(true);
  });
  line->addWidget(remove);
  return row;
}

void ListEditor::conditions_changed(bool redraw) {
  // Counted first, because rebuild() writes found_ into the new label.
  found_ = editing_.count(list_);
  if (redraw)
    rebuild();
  else if (count_)
    count_->setText(q(phrases::list_found(found_)));
}

}  // namespace quillex::app
