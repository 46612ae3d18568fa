// The new collection, new family and collections sheets.
#include "Quillex5/ui/window/new_items_sheets.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/sync_timing.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/illustrations/illustration_views.hpp"
#include "Quillex5/ui/name_dialog.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/questions.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "Quillex5/ui/shell_widgets.hpp"
#include "Quillex5/ui/window/model_card.hpp"

namespace quillex::app {
namespace {

// Builds three dialogs whose widgets mirror state held elsewhere. In the two creating sheets a
// form object holds the name and the choice: each signal writes to the form, the widgets are then
// brought in line with it, and Create hands the window model to the form before the dialog is
// accepted. The collections sheet keeps no choice at all and rebuilds its rows from the library's
// two lists whenever either reports a change. Redrawing must not come back as user input, which
// one sheet prevents by blocking signals and the other by a flag. The role here stores the tag of
// a family row.
constexpr int tag_role = Qt::UserRole + 1;

}  // namespace

NewCollectionSheet::NewCollectionSheet(std::shared_ptr<AppModel> model, const Library& library,
                                       QWidget* parent)
    : QDialog(parent), model_(std::move(model)), models_(library.resources().models()) {
  setObjectName("newCollectionSheet");
  setWindowTitle(q(phrases::text("collection.newTitle")));
  SheetFrame frame(*this, sheet_shapes::banded, sheet_sizes::new_collection);
  frame.title(phrases::text("collection.newTitle"));
  frame.secondary(phrases::text("collection.newIntro"));

  cards_ = new model_card::Grid(model_->context().scheduling);
  cards_->setObjectName("modelCards");
  cards_->setAccessibleName(q(phrases::text("collection.templates")));
  const Illustrations& illustrations = library.resources().illustrations();
  const auto add_card = [&](const std::string& title, const std::string& detail,
                            const std::optional<std::string>& illustration) {
    // A model without an illustration passes a null image, which the card draws as its
    // placeholder.
    const QImage image = illustration ? illustration_image(illustrations, *illustration) : QImage();
    model_card::add(*cards_, q(title), q(detail), image);
  };
  // A card's row must equal its model's index in models_, because choose() and show_form() convert
  // between the two. With three models the cards are rows 0 to 2 and the empty collection, added
  // last, is row 3.
  for (const AppLibrary::ModelEntry& entry : models_)
    add_card(entry.name, model_detail(entry), entry.illustration);
  add_card(phrases::text("collection.emptyModel"), phrases::text("collection.emptyModelDetail"),
           std::string(core_services::Illustration::generic));
  frame.body().addWidget(cards_, 1);

  name_ = new QLineEdit;
  name_->setPlaceholderText(q(phrases::text("collection.name")));
  name_->setAccessibleName(name_->placeholderText());
  name_->setMaximumWidth(260);
  samples_ = new QCheckBox(q(phrases::text("collection.withSamples")));
  frame.buttons().lead(name_, 1);
  frame.buttons().lead(samples_);
  frame.buttons().cancel();
  create_ = frame.buttons().main(shared_texts::create());

  // The card drawn chosen is the choice: a card that only holds the list's keyboard place (given as the
  // list takes the focus) chooses nothing.
  connect(cards_, &QListWidget::itemSelectionChanged, this, [this] {
    const auto selected = cards_->selectedItems();
    // A click beside the cards clears the selection but not the form's choice, so show_form()
    // selects the chosen card again.
    if (selected.isEmpty())
      show_form();
    else
      choose(cards_->row(selected.front()));
  });
  // The first press of a double click has usually chosen the card already; create_at() chooses
  // again, which then returns early, and goes on to create.
  connect(cards_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { create_at(cards_->row(item)); });
  // textEdited reports typing only. The setText() in show_form() does not emit it, so filling the
  // field from the form cannot loop back here.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.name = text.toStdString();
    show_form();
  });
  // clicked, unlike toggled, stays silent when show_form() calls setChecked(), so the form records
  // only what the user switched.
  connect(samples_, &QCheckBox::clicked, this, [this](bool on) {
    form_.with_samples = on;
    show_form();
  });
  connect(create_, &QPushButton::clicked, this, [this] { create(); });
  show_form();
}

// Turns a row into a model entry, or into no entry for the row just past the models. With three
// models, row 1 is the second model, row 3 is the empty collection, and -1 or 4 is ignored.
void NewCollectionSheet::choose(int row) {
  if (row < 0 || row > static_cast<int>(models_.size())) return;
  const auto entry = row < static_cast<int>(models_.size())
                         ? std::optional<AppLibrary::ModelEntry>(models_[static_cast<std::size_t>(row)])
                         : std::nullopt;
  // Both tests are needed: with nothing chosen yet, form_.chosen already equals the missing entry
  // of the empty card, and only form_.empty tells the two apart. Choosing the same card again
  // leaves the form untouched.
  if (form_.chosen == entry && form_.empty == !entry) return;
  form_.choose(entry);
  show_form();
}

void NewCollectionSheet::create_at(int row) {
  choose(row);
  // The empty collection's card only chooses: it has no name to create under yet.
  if (row < static_cast<int>(models_.size())) create();
}

// Accepts only when the form reports success; otherwise the sheet stays open with its input.
void NewCollectionSheet::create() {
  if (form_.create(*model_)) accept();
}

// Brings every widget in line with the form, and is the one place that does so after a change. It
// can run from inside the cards' own selection signal, so it must not set that signal off again.
void NewCollectionSheet::show_form() {
  // The reverse of the mapping in choose(): the chosen entry's index, the row after the last model
  // for the empty collection, or -1 for no choice.
  const int row = form_.chosen ? static_cast<int>(std::ranges::find(models_, *form_.chosen) - models_.begin())
                  : form_.empty ? static_cast<int>(models_.size())
                                : -1;
  {
    // Silences only the list widget's signals, so itemSelectionChanged does not re-enter this
    // method. The selection model is an object of its own and still tells the view to repaint. The
    // block ends with the inner scope.
    const QSignalBlocker quiet(cards_);
    // Clearing the selection leaves the current item alone, so the keyboard keeps its place in the
    // grid.
    if (row < 0)
      cards_->clearSelection();
    else if (!cards_->item(row)->isSelected())
      cards_->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  // While the user types, field and form already agree and the text is left alone; setText() would
  // move the cursor to the end and drop the undo history.
  if (name_->text().toStdString() != form_.name) name_->setText(q(form_.name));
  samples_->setChecked(form_.samples_wanted());
  samples_->setEnabled(form_.offers_samples());
  create_->setEnabled(form_.can_create());
}

// The form is built from model_, not from the parameter, which has been moved from by then. This
// relies on model_ being declared before form_ in the class, since members are initialised in
// declaration order.
NewFamilySheet::NewFamilySheet(std::shared_ptr<AppModel> model, const Library& library, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      form_(model_families(*model_->context().library, library.resources().models())) {
  setObjectName("newFamilySheet");
  setWindowTitle(q(shared_texts::new_family()));
  SheetFrame frame(*this, sheet_shapes::padded(12), sheet_sizes::new_family);
  frame.title(shared_texts::new_family());

  list_ = new QTreeWidget;
  list_->setObjectName("modelFamilies");
  list_->setAccessibleName(q(phrases::text("family.templates")));
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setMinimumHeight(320);
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  auto* empty = new QTreeWidgetItem(list_, {q(phrases::text("family.empty"))});
  empty->setIcon(0, icons::icon("square.dashed"));
  // The empty family's tag is a null string, which reads back as the same empty std::string the
  // selection handler passes when no row is selected, so both lead to this row.
  empty->setData(0, tag_role, QString());
  for (const ModelFamilies& source : form_.sources) {
    auto* section = new QTreeWidgetItem(list_, {q(source.model.name)});
    // Without the selectable flag a heading cannot be chosen, and select_chosen() skips it. That
    // matters because a heading has no tag: its data would read as empty and match the empty
    // family.
    section->setFlags(Qt::ItemIsEnabled);
    QFont bold = section->font(0);
    bold.setBold(true);
    section->setFont(0, bold);
    for (const ModelFamily& family : source.families) {
      auto* row = new QTreeWidgetItem(section, {q(family.name), q(phrases::family_fields(family.fields))});
      // The tag is made from both the model's and the family's id, as a family row has to say
      // which model it comes from.
      row->setData(0, tag_role, q(family_tag(source.model.id, family.id)));
      row->setForeground(1, palette().brush(QPalette::PlaceholderText));
    }
  }
  list_->expandAll();
  frame.body().addWidget(list_, 1);

  name_ = new QLineEdit(q(form_.name));
  name_->setPlaceholderText(q(shared_texts::name()));
  name_->setAccessibleName(name_->placeholderText());
  frame.body().addWidget(name_);
  frame.buttons().cancel();
  create_ = frame.buttons().main(shared_texts::create());

  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    // select_chosen() changes rows one at a time and each change can emit this signal. Without the
    // flag, a moment with no row selected would be taken for the user choosing the empty family.
    if (following_) return;
    const auto chosen = list_->selectedItems();
    // Nothing selected (a click where there is no row) chooses the empty family again.
    choose(chosen.isEmpty() ? std::string() : chosen.front()->data(0, tag_role).toString().toStdString());
  });
  // Typing affects no row, so only the button is refreshed and the selection is left as it is.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
    form_.name = text.toStdString();
    create_->setEnabled(form_.can_create());
  });
  connect(create_, &QPushButton::clicked, this, [this] { create(); });
  // Needs the rows and their tags in place, so it comes after the list is filled.
  select_chosen();
  create_->setEnabled(form_.can_create());
}

// The form takes the tag first, and the field then shows whatever name the form holds after that.
// setText() does not emit textEdited, so the name is not written back.
void NewFamilySheet::choose(const std::string& tag) {
  form_.choose(tag);
  name_->setText(q(form_.name));
  create_->setEnabled(form_.can_create());
  select_chosen();
}

void NewFamilySheet::select_chosen() {
  following_ = true;
  // Visits nested rows as well as top-level ones and sets each selectable row by comparing its tag
  // with the form's, so the old row is deselected in the same pass that selects the new one.
  for (QTreeWidgetItemIterator row(list_); *row; ++row)
    if ((*row)->flags() & Qt::ItemIsSelectable)
      (*row)->setSelected((*row)->data(0, tag_role).toString().toStdString() == form_.chosen);
  following_ = false;
}

void NewFamilySheet::create() {
  // The method is public and can be called while the button is disabled, so it checks for itself.
  if (!form_.can_create()) return;
  form_.create(*model_);
  accept();
}

// The library is held by reference and must outlive the sheet. The model is shared.
CollectionsSheet::CollectionsSheet(std::shared_ptr<AppModel> model, Library& library, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), library_(library) {
  setObjectName("collectionsSheet");
  setWindowTitle(q(phrases::without_access_key(shared_texts::collections())));
  SheetFrame frame(*this, sheet_shapes::padded(12), sheet_sizes::collections);
  frame.title(phrases::without_access_key(shared_texts::collections()));
  rows_ = new QListWidget;
  rows_->setObjectName("collectionRows");
  rows_->setAccessibleName(q(phrases::without_access_key(shared_texts::collections())));
  rows_->setMinimumHeight(280);
  // Rows are not chosen; each one is acted on through its own buttons.
  rows_->setSelectionMode(QAbstractItemView::NoSelection);
  frame.body().addWidget(rows_, 1);
  new_collection_ = frame.buttons().lead_button(phrases::without_access_key(shared_texts::new_collection()));
  QPushButton* done = frame.buttons().main(shared_texts::done());
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  connect(new_collection_, &QPushButton::clicked, this, [this] {
    // This sheet closes first; the window then presents the new collection sheet.
    accept();
    model_->sheets().show(Sheet::CreatingCollection, true);
  });
  // Rebuilt after the turn that changed the lists: a row's own button may be the one that changed them.
  const auto later = [this] {
    // With the sheet as context, a queued rebuild is dropped if the sheet is destroyed first. A
    // change to both lists queues two rebuilds, and each starts from an empty list.
    QMetaObject::invokeMethod(
        this, [this] { show_rows(); }, Qt::QueuedConnection);
  };
  tokens_ = {library_.collections.observe(later), library_.trashed_collections.observe(later),
             model_->sheets().observe([this](SheetsChanges changed) {
               if (changed.has(SheetsChange::Busy))
                 new_collection_->setEnabled(model_->can_create_collection());
             })};
  // Sets the starting state, since the observer above acts only on Busy changes.
  new_collection_->setEnabled(model_->can_create_collection());
  show_rows();
}

// The pointer is a QPointer, so it turns null by itself once the dialog is destroyed.
QDialog* CollectionsSheet::open_dialog() const { return dialog_; }

void CollectionsSheet::show_rows() {
  // Discards the old items together with the row widgets the list owns, including a button that
  // may just have been clicked. That is why the observers queue this method rather than call it
  // directly.
  rows_->clear();
  const auto add = [this](QWidget* row) {
    auto* item = new QListWidgetItem(rows_);
    // An item does not take its size from the widget set on it, so the hint is copied here. A row
    // must therefore be complete, margins included, before it is added.
    item->setSizeHint(row->sizeHint());
    rows_->setItemWidget(item, row);
  };
  for (const Library::CollectionEntry& entry : library_.collections()) add(listed_row(entry));
  // With nothing in the trash, its heading and explanation are left out too.
  if (library_.trashed_collections().empty()) return;
  QLabel* header = title_label(phrases::text("collection.trashTitle"), TitleSize::Headline);
  header->setContentsMargins(4, 10, 4, 2);
  add(header);
  for (const Library::CollectionEntry& entry : library_.trashed_collections()) add(trashed_row(entry));
  const std::string days = phrases::number(trash_days(sync_timing().collection_trash_seconds));
  auto* footer = secondary_label(phrases::filled("collection.trashExplanation", {{"days", days}}));
  footer->setContentsMargins(4, 2, 4, 6);
  footer->setMinimumWidth(520);
  add(footer);
}

namespace {

// The collection's illustration as a small picture; the collections' symbol for covers and none.
QPixmap collection_picture(const Library& library, const Library::CollectionEntry& entry) {
  const Illustrations& illustrations = library.resources().illustrations();
  // Covers are handled like a missing illustration and never looked up.
  const auto shown = entry.illustration == core_services::Illustration::covers
                         ? std::nullopt
                         : illustrations.shown(entry.illustration);
  const QImage image = shown ? illustration_image(illustrations, *shown) : QImage();
  if (image.isNull()) return icons::icon("books.vertical", QColor(64, 120, 220), 26).pixmap(34, 26);
  // Fitted into 68 by 52 pixels and shown at a ratio of 2, so it takes up at most 34 by 26 points
  // and stays sharp on dense screens. A 200 by 100 image becomes 68 by 34 pixels, shown as 34 by
  // 17.
  QPixmap picture = QPixmap::fromImage(image.scaled(68, 52, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  picture.setDevicePixelRatio(2);
  return picture;
}

// Lays out what listed and trashed rows share: picture, the caller's title widget, card count. The
// callers append their buttons to its layout, so that must remain a QHBoxLayout, to which they
// cast it.
QWidget* collection_row(const Library& library, const Library::CollectionEntry& entry, QWidget* title,
                        bool trashed) {
  auto* row = new QWidget;
  row->setObjectName(q(entry.id));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 2, 4, 2);
  auto* thumbnail = new QLabel;
  QPixmap picture = collection_picture(library, entry);
  if (trashed) {
    QPixmap faded(picture.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, picture);
    picture = faded;
  }
  thumbnail->setPixmap(picture);
  // A fixed size keeps the titles aligned whatever the picture's proportions.
  thumbnail->setFixedSize(34, 26);
  accessible_roles::decoration(*thumbnail);
  line->addWidget(thumbnail);
  line->addWidget(title, 1);
  // Tests whether a count is present, not its value: a collection with 0 cards still gets its
  // label.
  if (entry.cards) line->addWidget(secondary_label(phrases::common_cards(*entry.cards)));
  return row;
}

}  // namespace

QWidget* CollectionsSheet::listed_row(const Library::CollectionEntry& entry) {
  QWidget* row = collection_row(library_, entry, new QLabel(q(entry.name)), false);
  auto* line = static_cast<QHBoxLayout*>(row->layout());
  auto* appearance = new QPushButton(q(phrases::without_access_key(shared_texts::appearance())));
  appearance->setObjectName("appearance");
  // Captures a copy of the id, because entry is only a reference and the library's list may have
  // changed by the time of the click. The other row buttons copy the whole entry for the same
  // reason.
  connect(appearance, &QPushButton::clicked, this,
          [this, id = entry.id] { model_->sheets().edit_appearance(id); });
  auto* rename = new QPushButton(q(phrases::without_access_key(shared_texts::rename_ellipsis())));
  rename->setObjectName("rename");
  auto* erase = new QPushButton(q(phrases::without_access_key(shared_texts::delete_ellipsis())));
  erase->setObjectName("delete");
  for (QPushButton* button : {appearance, rename, erase}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one of these, even the deleting one.
    button->setAutoDefault(false);
    line->addWidget(button);
  }
  connect(rename, &QPushButton::clicked, this, [this, entry] { ask_rename(entry); });
  connect(erase, &QPushButton::clicked, this, [this, entry] { ask_deletion(entry); });
  return row;
}

QWidget* CollectionsSheet::trashed_row(const Library::CollectionEntry& entry) {
  auto* title = new QWidget;
  auto* lines = new QVBoxLayout(title);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  lines->addWidget(new QLabel(q(entry.name)));
  // The caption needs both a trashing time and a line made from it; without either, the row shows
  // the name alone.
  if (entry.trashed_at)
    if (const auto dates = trash_dates_line(*entry.trashed_at, sync_timing().collection_trash_seconds)) {
      QLabel* caption = secondary_label(*dates);
      QFont small = caption->font();
      // Relative to the label's own font: 10 points become 8.5.
      small.setPointSizeF(small.pointSizeF() * 0.85);
      caption->setFont(small);
      lines->addWidget(caption);
    }
  QWidget* row = collection_row(library_, entry, title, true);
  auto* put_back_button = new QPushButton(q(phrases::without_access_key(shared_texts::put_back())));
  put_back_button->setObjectName("putBack");
  put_back_button->setAutoDefault(false);
  static_cast<QHBoxLayout*>(row->layout())->addWidget(put_back_button);
  connect(put_back_button, &QPushButton::clicked, this, [this, entry] { put_back(entry); });
  return row;
}

void CollectionsSheet::ask_rename(const Library::CollectionEntry& entry) {
  const NameDialog asked = name_dialog(this, shared_texts::rename(), "", entry.name, shared_texts::rename());
  QLineEdit* field = asked.field;
  // open() returns at once, so the name is read only when the dialog is accepted. The field
  // pointer is copied because asked ends with this method.
  connect(asked.dialog, &QDialog::accepted, this,
          [this, entry, field] { commit_rename(entry, field->text().toStdString()); });
  dialog_ = asked.dialog;
  asked.dialog->open();
}

void CollectionsSheet::commit_rename(const Library::CollectionEntry& entry, const std::string& name) {
  const std::string trimmed = trimmed_name(name);
  // Compares with the name the row was built with: for a collection named Birds, typing Birds with
  // spaces around it writes nothing.
  if (trimmed.empty() || trimmed == entry.name) return;
  if (const auto renamed = library_.list().rename(entry.id, trimmed); !renamed)
    model_->writing().set_save_trouble(renamed.error());
}

void CollectionsSheet::ask_deletion(const Library::CollectionEntry& entry) {
  const std::string days = phrases::number(trash_days(sync_timing().collection_trash_seconds));
  QMessageBox* ask = open_destructive_question(
      {phrases::filled("collection.deleteQuestion", {{"collection", entry.name}}),
       phrases::filled("collection.trashNote", {{"days", days}}), phrases::text("collection.delete")},
      this, [this, id = entry.id](bool chosen) {
        // Dismissing the question changes nothing. After a deletion the rows follow through the
        // library's observers, not from here.
        if (chosen) trash_collection(*model_, id);
      });
  destructive_button(*ask)->setObjectName("deleteCollection");
  dialog_ = ask;
}

void CollectionsSheet::put_back(const Library::CollectionEntry& entry) {
  // Does not touch the rows; they are rebuilt when the library reports its changed lists.
  restore_collection(*model_, entry.id);
}

}  // namespace quillex::app
