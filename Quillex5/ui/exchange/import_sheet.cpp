// The import sheet's three pages over the window's import choices.
#include "Quillex5/ui/exchange/import_sheet.hpp"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Quillex5/model/exchange/import_choices.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {
namespace {

// Passing the page to the layout's constructor installs the column on it, and the page then owns
// it. Margins are zero because the padding is given once, to the sheet's frame.
QVBoxLayout* page_column(QWidget* page) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  return column;
}

// A page's row of buttons, laid at the foot of its column.
QHBoxLayout* button_row(QVBoxLayout* column) {
  // The row starts without a parent; `addLayout` hands it to the column, so nothing here has to
  // delete it.
  auto* row = new QHBoxLayout;
  column->addLayout(row);
  return row;
}

// Gives back the same button, so a button can be made, named and stored in one expression. Names
// repeat between pages ("cancel" is on all three, "choose" on two), so a lookup by name must start
// from a page, not from the sheet.
QPushButton* named(QPushButton* button, const char* name) {
  button->setObjectName(name);
  return button;
}

std::string home_written(const std::string& path) {
  const QString home = QDir::homePath();
  QString shown = q(path);
  if (shown.startsWith(home)) shown = "~" + shown.mid(home.size());
  return shown.toStdString();
}

}  // namespace

// Builds all three pages at once and keeps them for the sheet's life; the stack only switches
// between them. User actions go to `choices_`, and what is shown is read back from it by
// `follow_formats` and `follow_page`. The pages must exist before either runs, since both use the
// widgets without a null check.
ImportSheet::ImportSheet(ImportChoices& choices, QWidget* window) : QDialog(window), choices_(choices) {
  setObjectName("importSheet");
  setWindowTitle(q(phrases::text("import.title")));
  SheetFrame frame(*this, sheet_shapes::padded(12), sheet_sizes::import);
  pages_ = new QStackedWidget(this);
  // The order of these three calls fixes the stack's indexes: 0 formats, 1 searching, 2 found.
  // `follow_page` switches by those numbers.
  pages_->addWidget(make_formats_page());
  pages_->addWidget(make_searching_page());
  pages_->addWidget(make_found_page());
  frame.body().addWidget(pages_);
  tokens_ = {choices_.observe([this](ImportChoicesChanges changed) {
    if (changed.has(ImportChoicesChange::Formats)) follow_formats();
    if (changed.has(ImportChoicesChange::Page)) follow_page();
  })};
  // The observer reports changes only, so both are called once by hand to show the state the model
  // already has.
  follow_formats();
  follow_page();
  query_->setFocus();
}

QWidget* ImportSheet::make_formats_page() {
  auto* page = new QWidget(this);
  auto* column = page_column(page);
  column->addWidget(title_label(phrases::text("import.title"), TitleSize::Headline, page));
  query_ = new QLineEdit(page);
  query_->setObjectName("query");
  query_->setPlaceholderText(q(phrases::text("import.search")));
  query_->setAccessibleName(query_->placeholderText());
  // `textEdited` fires for the user's typing and not for `setText`, so a text set from code would
  // not reach the model.
  connect(query_, &QLineEdit::textEdited, this,
          [this](const QString& text) { choices_.set_query(text.toStdString()); });
  column->addWidget(query_);
  formats_ = new QListWidget(page);
  formats_->setObjectName("formats");
  formats_->setAccessibleName(q(phrases::text("import.formats")));
  formats_->setWordWrap(true);
  formats_->setIconSize(QSize(32, 32));
  formats_->setSpacing(6);
  connect(formats_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // A null item means that no row is current; the model then keeps its selection. The id comes
    // from the row's user data, as the visible text is a translated name and perhaps a
    // description.
    if (item) choices_.select(item->data(Qt::UserRole).toString().toStdString());
  });
  // Activation, such as a double click or Return on a row, acts on that row's own id and does not
  // depend on the selection held by the model.
  connect(formats_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    choices_.open_format(item->data(Qt::UserRole).toString().toStdString());
  });
  column->addWidget(formats_, 1);
  no_match_ = new QLabel(page);
  no_match_->setAlignment(Qt::AlignCenter);
  no_match_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(no_match_);
  column->addWidget(secondary_label("\u2709 " + phrases::text("import.missingFormat"), page));
  SheetButtons row(*this, *button_row(column));
  named(row.cancel(), "cancel");
  choose_ = named(row.button(phrases::text("import.choose")), "choose");
  connect(choose_, &QPushButton::clicked, this, [this] {
    // The button is disabled without a selection, and the optional is still checked before it is
    // dereferenced.
    if (const auto format = choices_.selected_format()) choices_.choose_file(*format);
  });
  search_ = named(row.button(phrases::text("import.searchHere")), "searchHere");
  connect(search_, &QPushButton::clicked, this, [this] {
    if (const auto format = choices_.selected_format()) choices_.search(*format);
  });
  return page;
}

QWidget* ImportSheet::make_searching_page() {
  auto* page = new QWidget(this);
  auto* column = page_column(page);
  column->addWidget(title_label(phrases::text("import.searching"), TitleSize::Headline, page));
  auto* bar = new QProgressBar(page);
  // An equal minimum and maximum of 0 makes Qt draw a busy indicator, as there is no known amount
  // of work to measure.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  column->addWidget(bar);
  column->addStretch(1);
  add_back_and_cancel(column);
  return page;
}

QWidget* ImportSheet::make_found_page() {
  auto* page = new QWidget(this);
  auto* column = page_column(page);
  // Left empty here: the title names the format, which `follow_page` fills in when the page is
  // shown.
  found_title_ = title_label("", TitleSize::Headline, page);
  column->addWidget(found_title_);
  found_query_ = new QLineEdit(page);
  found_query_->setObjectName("foundQuery");
  found_query_->setPlaceholderText(q(phrases::text("import.foundSearch")));
  connect(found_query_, &QLineEdit::textEdited, this,
          [this](const QString& text) { choices_.set_found_query(text.toStdString()); });
  column->addWidget(found_query_);
  found_ = new QListWidget(page);
  found_->setObjectName("found");
  connect(found_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // Unlike the list of formats, a null item is passed on, as `nullopt`, so losing the current
    // row also clears the model's choice.
    choices_.choose_found_row(item ? std::optional(item->data(Qt::UserRole).toString().toStdString())
                                   : std::nullopt);
  });
  connect(found_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    choices_.import_found(item->data(Qt::UserRole).toString().toStdString());
  });
  column->addWidget(found_, 1);
  found_no_match_ = new QLabel(page);
  found_no_match_->setObjectName("foundNoMatch");
  found_no_match_->setAlignment(Qt::AlignCenter);
  found_no_match_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(found_no_match_);
  found_none_ = new QLabel(page);
  found_none_->setObjectName("foundNone");
  found_none_->setWordWrap(true);
  column->addWidget(found_none_);
  found_none_help_ = secondary_label(phrases::text("import.foundNoneHelp"), page);
  column->addWidget(found_none_help_);
  // With the list hidden, what the page says stands under its title and the space goes below it.
  column->addStretch(0);
  SheetButtons row = add_back_and_cancel(column);
  found_choose_ = named(row.button(phrases::text("import.choose")), "choose");
  // Takes the format this page belongs to, not the one selected in the list of formats.
  connect(found_choose_, &QPushButton::clicked, this, [this] {
    if (choices_.page_format()) choices_.choose_file(*choices_.page_format());
  });
  continue_ = named(row.button(phrases::text("import.continue")), "continue");
  connect(continue_, &QPushButton::clicked, this, [this] {
    if (choices_.chosen_found()) choices_.import_found(*choices_.chosen_found());
  });
  return page;
}

// Shared by the searching and found pages. The row is returned so that the caller can add further
// buttons; the searching page needs none and drops it.
SheetButtons ImportSheet::add_back_and_cancel(QVBoxLayout* column) {
  SheetButtons row(*this, *button_row(column));
  QPushButton* back = named(row.lead_button(phrases::text("import.back")), "back");
  connect(back, &QPushButton::clicked, this, [this] { choices_.back(); });
  named(row.cancel(), "cancel");
  return row;
}

// The matching formats, the chosen one current; the buttons follow what it offers.
void ImportSheet::follow_formats() {
  const ImportChoices& choices = choices_;
  const auto matching = choices.matching_formats();
  // Refilling the list moves its current item. Without the blocker, `setCurrentItem` below would
  // call `select` on the model from inside its own notification.
  const QSignalBlocker quiet(formats_);
  formats_->clear();
  for (const auto& format : matching) {
    std::string text = ImportChoices::format_name(format.id).value_or(format.id);
    if (const auto description = ImportChoices::format_text(format.id)) text += "\n" + *description;
    auto* item = new QListWidgetItem(q(text), formats_);
    item->setData(Qt::UserRole, q(format.id));
    // The generic icon covers two cases: a format that names no icon, and a name the desktop's
    // theme lacks.
    item->setIcon(QIcon::fromTheme(format.icon.empty() ? "text-x-generic" : q(format.icon),
                                   QIcon::fromTheme("text-x-generic")));
    // If the query filters out the selected format, no row matches and the list is left with no
    // current item.
    if (choices.selected() == format.id) formats_->setCurrentItem(item);
  }
  // Shown only when the query is the reason for the empty list: with 5 formats and 0 matches it
  // appears, with no formats at all it stays blank.
  no_match_->setText(matching.empty() && !choices.formats().empty()
                         ? q(phrases::filled("import.noMatch", {{"query", choices.query()}}))
                         : QString());
  const auto selected = choices.selected_format();
  const bool searchable = selected && ImportChoices::searchable(*selected);
  choose_->setEnabled(selected.has_value());
  search_->setVisible(searchable);
  // Default moves between the two buttons: a searchable format gives it to the search, and any
  // other format, or no selection, to choosing a file.
  search_->setDefault(searchable);
  choose_->setDefault(!searchable);
}

void ImportSheet::follow_page() {
  const ImportChoices& choices = choices_;
  switch (choices.page()) {
    case ImportChoices::Page::formats:
      pages_->setCurrentIndex(0);
      return;
    case ImportChoices::Page::searching:
      pages_->setCurrentIndex(1);
      return;
    case ImportChoices::Page::found:
      break;
  }
  pages_->setCurrentIndex(2);
  const std::string format =
      choices.page_format()
          ? ImportChoices::format_name(choices.page_format()->id).value_or(choices.page_format()->id)
          : "";
  found_title_->setText(q(phrases::filled("import.foundTitle", {{"format", format}})));
  // Counts everything found, before the query. With 3 collections and a query matching none, the
  // field stays visible so the query can be changed; with 0 found, the field, list and Continue
  // give way to the explanation.
  const bool any = !choices.found().empty();
  found_query_->setVisible(any);
  found_->setVisible(any);
  continue_->setVisible(any);
  continue_->setEnabled(choices.chosen_found().has_value());
  continue_->setDefault(any);
  found_none_->setText(q(phrases::filled("import.foundNone", {{"format", format}})));
  found_none_->setVisible(!any);
  found_none_help_->setVisible(!any);
  const std::vector<FoundCollection> matching = choices.matching_found();
  found_no_match_->setText(any && matching.empty()
                               ? q(phrases::filled("import.foundNoMatch", {{"query", choices.found_query()}}))
                               : QString());
  // Hidden when it has no text, so that the empty label takes no room in the column.
  found_no_match_->setVisible(!found_no_match_->text().isEmpty());
  // Needed before `clear`: the null current item it reports would reach `choose_found_row` as
  // `nullopt` and wipe the choice that the loop below compares with to restore the current row.
  const QSignalBlocker quiet(found_);
  found_->clear();
  for (const FoundCollection& found : matching) {
    std::string text = found.name;
    if (found.modified) {
      const std::string date = card_display::format_moment(*found.modified, card_display::DateStyle::full,
                                                           card_display::TimeStyle::shortened);
      text += "\n" + phrases::filled("import.foundModified", {{"date", date}});
    }
    // `absolutePath` drops the last part, so with the home /home/ann, /home/ann/Docs/words is
    // shown as ~/Docs.
    text += "\n" + home_written(QFileInfo(q(found.path)).absolutePath().toStdString());
    auto* item = new QListWidgetItem(q(text), found_);
    // The full path identifies the row, since two collections may share a name; the shortened
    // folder is for display only.
    item->setData(Qt::UserRole, q(found.path));
    if (choices.chosen_found() == found.path) found_->setCurrentItem(item);
  }
}

}  // namespace quillex::app
