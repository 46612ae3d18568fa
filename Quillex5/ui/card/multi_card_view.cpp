// The view of several chosen cards and the sheet that edits them all at once.

#include "Quillex5/ui/card/multi_card_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <map>

#include "Quillex5/model/browsing/list_icons.hpp"
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/card/card_fields.hpp"
#include "Quillex5/ui/card/card_pane.hpp"
#include "Quillex5/ui/card/flow_layout.hpp"
#include "Quillex5/ui/card/limited_text.hpp"
#include "Quillex5/ui/card/long_text_input.hpp"
#include "Quillex5/ui/card/star_row.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/patchwork_view.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app {

namespace TextLimits = core_services::TextLimits;

namespace {

// Plain text keeps Qt from reading a label as markup: a tag such as "<b>" shows as those three
// characters. The secondary look is a palette role, not a fixed colour, so it follows a change of
// palette.
QLabel* multi_label(const std::string& text, QWidget* parent, bool secondary = false) {
  auto* label = new QLabel(q(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The button shows an icon and no words, so the help text serves twice: as the tooltip and as the
// name that assistive technologies read.
QToolButton* chip_button(const std::string& symbol, const std::string& help, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icons::icon(symbol, {}, 12));
  button->setAutoRaise(true);
  button->setToolTip(q(help));
  button->setAccessibleName(q(help));
  return button;
}

}  // namespace

// Builds the fixed widgets once, top to bottom between two stretches that keep the group
// vertically centred. Texts, visibility and the family rows are left blank here and filled by
// refresh(), which is why the constructor ends by calling it.
ChosenCardsView::ChosenCardsView(std::shared_ptr<CardCommands> commands, std::shared_ptr<StoredImages> images,
                                 QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
  setObjectName("chosenCards");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addStretch(1);
  symbol_ = new QLabel(this);
  symbol_->setPixmap(
      icons::icon("rectangle.stack", palette().color(QPalette::PlaceholderText), 64).pixmap(64));
  accessible_roles::decoration(*symbol_);
  symbol_->setAlignment(Qt::AlignCenter);
  column->addWidget(symbol_);
  pile_ = new PatchworkPicture(std::move(images), this);
  pile_->setFixedSize(180, 190);
  column->addWidget(pile_, 0, Qt::AlignCenter);
  count_ = title_label("", TitleSize::Third, this);
  count_->setAlignment(Qt::AlignCenter);
  column->addWidget(count_);
  families_ = new QVBoxLayout;
  families_->setSpacing(4);
  column->addLayout(families_);
  edit_ = new QPushButton(this);
  edit_->setObjectName("editChosen");
  connect(edit_, &QPushButton::clicked, this, [this] { commands_->start_multi_edit(); });
  column->addSpacing(6);
  column->addWidget(edit_, 0, Qt::AlignCenter);
  column->addStretch(1);
  // One generic handler suits three observers with different change types. It ignores what changed
  // and refreshes the whole view, as the count, the pictures, the families and the button's state
  // draw on several parts of the model.
  const auto changed = [this](auto) { refresh(); };
  tokens_ = {commands_->chosen().observe(changed), commands_->sheets().observe(changed),
             commands_->rows().observe(changed)};
  refresh();
}

// Brings the whole view in line with the model. It can run any number of times, since each run
// replaces the family rows instead of adding to them.
void ChosenCardsView::refresh() {
  const auto count = static_cast<std::int64_t>(commands_->chosen().selected().size());
  const auto& chosen = commands_->chosen().selected();
  auto pile = commands_->pile_images();
  // The symbol and the pile take turns: with no picture to show the symbol appears, otherwise the
  // pile does. Both visibilities must be set before show_images(), because the list is moved away
  // there.
  symbol_->setVisible(pile.empty());
  pile_->setVisible(!pile.empty());
  // The second argument is the first of the chosen ids, or an empty string when nothing is chosen,
  // so that begin() is never read on an empty selection.
  pile_->show_images(std::move(pile), chosen.empty() ? std::string() : *chosen.begin());
  count_->setText(q(phrases::multi_chosen(count)));
  edit_->setText(q(phrases::without_access_key(phrases::multi_edit_chosen(count))));
  edit_->setEnabled(commands_->can_start_multi_edit());
  // takeAt() hands over the layout item but not the widget it places, so both are deleted, the
  // widget first while the item can still name it. It returns null once the layout is empty, which
  // ends the loop.
  while (QLayoutItem* item = families_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const Family& family : commands_->named_families()) {
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // A family whose colour gives no valid tint gets its icon in the secondary colour, the same as
    // its name.
    const QColor tint = icons::color_of(family.color);
    families_->addWidget(
        icons::icon_label(list_icons::symbol_name(family),
                          tint.isValid() ? signal_on_window(*this, tint, kVisibleMark) : secondary,
                          q(family.name), secondary, this),
        0, Qt::AlignCenter);
  }
}

void ChosenCardsView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const auto count = static_cast<std::int64_t>(commands_->chosen().selected().size());
  QAction* edit =
      menu.addAction(q(phrases::multi_edit_chosen(count)), this, [this] { commands_->start_multi_edit(); });
  // Takes over the state that refresh() last gave the button, so the menu and the button agree.
  // The menu can live on the stack because exec() returns only once it has closed.
  edit->setEnabled(edit_->isEnabled());
  menu.exec(event->globalPos());
}

// One field of the sheet: its label, its marks and the input that suits its kind. The row keeps no
// staged value of its own; it reads and writes the window model's MultiEdit. Because editor_ is
// worked out from the member field_, the class must declare field_ before editor_: members are
// initialised in the order of their declaration.
MultiFieldRow::MultiFieldRow(std::shared_ptr<CardCommands> commands, Field field, QWidget* parent)
    : QWidget(parent),
      commands_(std::move(commands)),
      field_(std::move(field)),
      editor_(multi_field::editor_of(field_)) {
  setObjectName(q("multi." + field_.id));
  auto* column = new QVBoxLayout(this);
  // The 9 pixels on the left leave room for the bar that paintEvent() draws there, 3 pixels wide,
  // with 6 to spare.
  column->setContentsMargins(9, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  label_ = multi_label(field_.label, this);
  // A check box carries the label itself.
  if (editor_ != multi_field::Editor::Checkbox)
    header->addWidget(label_);
  else
    label_->hide();
  changed_ = new QLabel(this);
  changed_->setPixmap(icons::icon("pencil.circle.fill", palette().color(QPalette::Highlight), 12).pixmap(12));
  changed_->setToolTip(q(phrases::text("multi.changedHelp")));
  changed_->setAccessibleName(changed_->toolTip());
  header->addWidget(changed_);
  header->addStretch(1);
  clear_ = chip_button("xmark.circle", phrases::text("multi.clearHelp"), this);
  clear_->setObjectName("clear");
  // Clears the staged change, then empties the input to match. The line edit needs no guard, since
  // its textEdited signal stays silent on a clear() made in code. The long text reports its
  // changes through limit_text(), so emptying_ is raised around its clear(); without it the empty
  // text would be staged as if typed, right after the change had been cleared.
  connect(clear_, &QToolButton::clicked, this, [this] {
    change([this](MultiEdit& edit) { multi_field::clear(edit, row()); });
    if (text_) text_->clear();
    if (lines_) {
      emptying_ = true;
      lines_->clear();
      emptying_ = false;
    }
  });
  header->addWidget(clear_);
  column->addLayout(header);
  // Must come before the loop below, which names whichever inputs this call has created; those
  // that belong to other editors are still null and are skipped.
  column->addLayout(build_editor());
  // Each input named by the field's label, as it reads above it; what it says of the cards stays its prompt.
  for (QWidget* input : std::initializer_list<QWidget*>{text_, lines_, choice_, new_tag_})
    if (input) {
      input->setAccessibleName(q(field_.label));
      label_->setBuddy(input);
    }
  // A changed edit updates the row in place, so the input keeps its focus and cursor. A new
  // summary or new families need nothing here: MultiCardDetail answers those by building new rows.
  tokens_ = {commands_->chosen().observe([this](ChosenChanges changed) {
    if (changed.has(ChosenChange::MultiEdit)) refresh();
  })};
  refresh();
}

// Joins the field, the summary of the chosen cards and the staged edit afresh on each call, so
// callers should ask again after a change instead of holding on to an earlier result. While there
// is no summary yet, an empty one takes its place.
multi_field::Row MultiFieldRow::row() const {
  static const core_services::CardsSummary none;
  const auto& summary = commands_->chosen().summary();
  return {field_, summary ? *summary : none, commands_->chosen().multi_edit()};
}

// The way by which this row's inputs alter the edit. Nothing is redrawn here: the row waits for
// the model to report ChosenChange::MultiEdit, which leads to refresh().
void MultiFieldRow::change(const std::function<void(MultiEdit&)>& change) {
  commands_->chosen().change_multi_edit(change);
}

// Called once, from the constructor. It creates the widgets of one editor and leaves the pointers
// of the others null; refresh() and the clear button rely on that to tell which input the row has.
QLayout* MultiFieldRow::build_editor() {
  // The inputs stand beside the field's label, which names them for assistive technologies.
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  switch (editor_) {
    case multi_field::Editor::Text: {
      // Captures the row pointer alone and is copied into the connections below, so it may outlive
      // this function. The typed text is captured by value in turn for the change.
      const auto stage = [this](const QString& typed) {
        change([this, typed](MultiEdit& edit) { multi_field::stage(edit, row(), typed.toStdString()); });
      };
      if (field_.kind() == model::schema::FieldType::LongText) {
        lines_ = new LongTextInput(this);
        lines_->setObjectName("draft");
        // Starts from the staged draft, so that a row rebuilt after a search or a new summary
        // shows again what was typed. The text is set before limit_text() is attached, so this
        // first filling is not taken for typing.
        lines_->setPlainText(q(row().draft()));
        lines_->installEventFilter(this);
        column->addWidget(lines_);
        column->addWidget(limit_text(lines_, [this, stage](const QString& typed) {
          if (!emptying_) stage(typed);
        }));
      } else {
        text_ = new QLineEdit(this);
        text_->setObjectName("draft");
        text_->setText(q(row().draft()));
        // textEdited is sent for the user's typing and not for setText() or clear(), so filling
        // the input from the model never stages anything.
        connect(text_, &QLineEdit::textEdited, this, stage);
        column->addWidget(text_);
        column->addWidget(limit_text(text_));
      }
      if (const auto whole = row().common_whole_text(); whole && TextLimits::is_too_long(*whole))
        column->addWidget(new TextCutNote(*whole, false, this));
      break;
    }
    case multi_field::Editor::Choice: {
      choice_ = new QComboBox(this);
      // activated is sent when the user picks an entry, not when refresh() refills the box or sets
      // its index. What gets staged is the entry's data, not its text: the option itself, an empty
      // string for "—", or the marker for mixed values.
      connect(choice_, &QComboBox::activated, this, [this](int index) {
        const std::string chosen = choice_->itemData(index).toString().toStdString();
        change([this, chosen](MultiEdit& edit) { multi_field::choose(edit, row(), chosen); });
      });
      column->addWidget(choice_);
      break;
    }
    case multi_field::Editor::Checkbox: {
      // The word about differing values goes under the box, so that a narrow cell of the layout leaves the
      // box its whole label.
      auto* line = new QVBoxLayout;
      line->setSpacing(2);
      check_ = new QCheckBox(q(field_.label), this);
      check_->setToolTip(check_->text());
      // clicked, unlike toggled, stays silent when refresh() calls setChecked(), so showing the
      // model's value does not stage it.
      connect(check_, &QCheckBox::clicked, this, [this](bool on) {
        change([this, on](MultiEdit& edit) { multi_field::check(edit, row(), on); });
      });
      differs_ = multi_label(phrases::text("multi.differentValues"), this, true);
      line->addWidget(check_);
      line->addWidget(differs_);
      column->addLayout(line);
      break;
    }
    case multi_field::Editor::Stars: {
      auto* line = new QHBoxLayout;
      // Serves a click and a set value alike. A rating of 3 is staged with set_stars(); 0 goes to
      // clear(), so it takes the staged rating back and is not itself staged as a rating.
      const auto set = [this](std::int64_t n) {
        change([this, n](MultiEdit& edit) {
          n > 0 ? multi_field::set_stars(edit, row(), n) : multi_field::clear(edit, row());
        });
      };
      stars_ = new StarRow(field_.id, field_.stars, {.click = set, .set = set}, this);
      stars_->setAccessibleName(q(field_.label));
      label_->setBuddy(stars_);
      line->addWidget(stars_);
      differs_ = multi_label(phrases::text("multi.differentValues"), this, true);
      line->addWidget(differs_);
      line->addStretch(1);
      column->addLayout(line);
      break;
    }
    case multi_field::Editor::Tags: {
      tags_ = new QWidget(this);
      chips_ = new FlowLayout(tags_, 4);
      column->addWidget(tags_);
      more_ = new QPushButton(this);
      more_->setFlat(true);
      // Widens the list by 200 tags and redraws the chips alone, as the edit has not changed. The
      // step must match the 200 in refresh_tags(), which tells the user how many more will come.
      connect(more_, &QPushButton::clicked, this, [this] {
        shown_tags_ += 200;
        refresh_tags();
      });
      column->addWidget(more_, 0, Qt::AlignLeft);
      new_tag_ = new QLineEdit(this);
      new_tag_->setObjectName("newTag");
      new_tag_->setPlaceholderText(q(phrases::text("multi.addTag")));
      // Return has to be caught before the line edit passes it on, or it would reach the dialog
      // and press its default button; see eventFilter().
      new_tag_->installEventFilter(this);
      column->addWidget(new_tag_);
      column->addWidget(limit_text(new_tag_));
      break;
    }
    case multi_field::Editor::None: {
      auto* note = multi_label(phrases::text("multi.notEditable"), this, true);
      column->addWidget(note);
      break;
    }
  }
  return column;
}

// Shows the current edit in the widgets that exist. The text inputs get a new prompt but not a new
// text: this runs after each typed letter, and setting the text again would move the cursor.
void MultiFieldRow::refresh() {
  const multi_field::Row now = row();
  const bool changed = now.changed();
  QFont font = label_->font();
  font.setBold(changed);
  label_->setFont(font);
  label_->setForegroundRole(changed ? QPalette::Highlight : QPalette::PlaceholderText);
  changed_->setVisible(changed);
  clear_->setVisible(now.can_clear());
  if (text_) text_->setPlaceholderText(q(now.prompt()));
  if (lines_) lines_->setPlaceholderText(q(now.prompt()));
  if (choice_) {
    // Refilling the box moves its current index several times; the blocker keeps those passing
    // states from being signalled.
    const QSignalBlocker quiet(choice_);
    choice_->clear();
    if (now.mixed())
      choice_->addItem(q(phrases::text("multi.differentValues")), QString(multi_field::mixed_marker));
    choice_->addItem("—", QString());
    for (const std::string& option : field_.choices) choice_->addItem(q(option), q(option));
    // The data is looked up, not the text. For mixed cards and the options A and B, the entries
    // are mixed 0, "—" 1, A 2, B 3, so a choice of "B" gives 3. A value that is not in the list
    // gives -1, which max() turns into 0: the mixed entry when there is one, otherwise "—".
    choice_->setCurrentIndex(std::max(0, choice_->findData(q(now.choice()))));
  }
  if (check_) check_->setChecked(now.checked());
  // The note about differing values goes away once the field has a staged change, as that change
  // is then what the row is showing.
  if (differs_) differs_->setVisible(now.mixed() && !changed);
  if (stars_) stars_->show_rating(now.stars());
  if (chips_) refresh_tags();
  // The bar of a mixed field is painted, not a widget, so it needs a repaint of its own.
  update();
}

// Throws away the chips and builds them again from the model: first the tags found on the cards,
// up to shown_tags_, then those added in this edit. Chips must therefore hold no state of their
// own.
void MultiFieldRow::refresh_tags() {
  const multi_field::Row now = row();
  const multi_field::TagList list = multi_field::tags(now, shown_tags_);
  chips_->clear();
  // Makes the part that all chips share and returns its inner layout, so that the caller can
  // append buttons and reach the chip itself through parentWidget().
  const auto chip = [this](const std::string& text, bool strong, bool struck) {
    auto* box = new QFrame(tags_);
    box->setObjectName("chip");
    box->setAccessibleName(q(text));
    const QColor accent = palette().color(QPalette::Highlight);
    // The "#chip" selector confines the style to the chip's frame; without it the labels and
    // buttons inside would take on the background too. A strong chip has three times the tint of a
    // faint one, 0.18 against 0.06.
    box->setStyleSheet(QString("QFrame#chip { border-radius: 9px; background: rgba(%1,%2,%3,%4); }")
                           .arg(accent.red())
                           .arg(accent.green())
                           .arg(accent.blue())
                           .arg(strong ? 0.18 : 0.06));
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(6, 2, 6, 2);
    line->setSpacing(3);
    auto* label = multi_label(text, box, !strong);
    label->setWordWrap(false);
    QFont font = label->font();
    font.setStrikeOut(struck);
    label->setFont(font);
    line->addWidget(label);
    chips_->addWidget(box);
    return line;
  };
  for (const multi_field::TagChip& tag : list.listed) {
    // Three looks come from two flags. A tag on all cards and kept is strong; one marked for
    // removal is faint and struck through; one on some of the cards is faint and gets a count and
    // a plus button below.
    QHBoxLayout* line = chip(tag.text, tag.on_all && !tag.removed, tag.removed);
    QWidget* box = line->parentWidget();
    if (!tag.removed && !tag.on_all) {
      // A tag on 3 of 8 chosen cards reads "3/8".
      line->addWidget(
          multi_label(std::to_string(tag.cards) + "/" + std::to_string(now.summary.count), box, true));
      auto* put = chip_button("plus", phrases::filled("multi.putTag", {{"tag", tag.text}}), box);
      put->setObjectName("put");
      // Queued, so that the change runs after the click has been fully handled. The change can
      // come back through the observer to refresh_tags(), which clears the chips, and this button
      // with them, while it would still be sending its signal. The text is captured by value
      // because the list it comes from ends with this function.
      connect(
          put, &QToolButton::clicked, this,
          [this, text = tag.text] {
            change([this, text](MultiEdit& edit) { multi_field::put_tag(edit, field_, text); });
          },
          Qt::QueuedConnection);
      line->addWidget(put);
    }
    // One button serves both directions through toggle_removal(): a cross marks the tag for
    // removal, and an arrow takes that mark back.
    auto* toggle =
        tag.removed
            ? chip_button("arrow.uturn.backward", phrases::filled("multi.keepTag", {{"tag", tag.text}}), box)
            : chip_button("xmark", phrases::filled("multi.removeTag", {{"tag", tag.text}}), box);
    toggle->setObjectName("remove");
    connect(
        toggle, &QToolButton::clicked, this,
        [this, text = tag.text] {
          change([this, text](MultiEdit& edit) { multi_field::toggle_removal(edit, field_, text); });
        },
        Qt::QueuedConnection);
    line->addWidget(toggle);
    // A widget created under a parent that is already on screen starts out hidden, so chips made
    // by a later refresh are shown explicitly.
    box->show();
  }
  // Tags added in this edit are not on the cards yet, so their button drops them from the edit
  // instead of marking them for removal.
  for (const std::string& text : list.added) {
    QHBoxLayout* line = chip(text, true, false);
    QWidget* box = line->parentWidget();
    // Replaces the style set by chip(): an outline in place of the tint tells an added tag from
    // one the cards already have.
    box->setStyleSheet("QFrame#chip { border-radius: 9px; border: 1px solid palette(highlight); }");
    auto* drop = chip_button("xmark", "", box);
    connect(
        drop, &QToolButton::clicked, this,
        [this, text] {
          change([this, text](MultiEdit& edit) { multi_field::drop_added(edit, field_, text); });
        },
        Qt::QueuedConnection);
    line->addWidget(drop);
    box->show();
  }
  more_->setVisible(list.others > 0);
  // The button names the size of the next step and the whole rest: with 450 tags left it offers
  // 200, with 50 left it offers 50.
  const std::int64_t more = std::min<std::int64_t>(200, list.others);
  more_->setText(q(phrases::multi_show_more(std::to_string(more), phrases::number(list.others))));
  // The number of chips, and so the height they need, may have changed; this asks the layout
  // around them to measure again.
  tags_->updateGeometry();
}

// Handles Return and the keypad's Enter in the two inputs it is installed on. Returning false lets
// the input treat the key as usual; returning true ends it here. In the long text a plain Return
// thus starts a new line, and Ctrl+Return applies the sheet. In the tag input Return adds the tag
// and goes no further.
bool MultiFieldRow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched != new_tag_ && watched != lines_) || event->type() != QEvent::KeyPress)
    return QWidget::eventFilter(watched, event);
  const auto* press = static_cast<QKeyEvent*>(event);
  const int key = press->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (watched == lines_) {
    if (!(press->modifiers() & Qt::ControlModifier)) return false;
    // The sheet's own Return: its default button, Apply, when enabled.
    QKeyEvent apply(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent() delivers the key before it returns, so the event can live on the stack. It
    // carries no modifier, because the dialog is to see a plain Return.
    QCoreApplication::sendEvent(window(), &apply);
    return true;
  }
  // The text has to be read before the input is emptied. Emptying it at once lets the user type
  // the next tag straight away.
  const std::string typed = new_tag_->text().toStdString();
  new_tag_->clear();
  change([this, typed](MultiEdit& edit) { multi_field::add_tag(edit, field_, typed); });
  return true;
}

// Draws a bar down the left edge of a row whose cards differ, inside the margin that the
// constructor keeps free.
void MultiFieldRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!row().mixed()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::Highlight));
  painter.drawRoundedRect(QRectF(0, 0, 3, height()), 1.5, 1.5);
}

// The sheet that edits the chosen cards together. The constructor builds the frame, the header,
// the search and an empty scroll area; rebuild() fills that area with one MultiFieldRow per field,
// and refresh_header() keeps titles, buttons and the failure text current. Both need the widgets
// made before them, so they are called at the end.
MultiCardDetail::MultiCardDetail(std::shared_ptr<CardCommands> commands, QWidget* parent)
    : QDialog(parent), commands_(std::move(commands)) {
  setObjectName("multiCardDetail");
  setWindowModality(Qt::WindowModal);
  SheetFrame frame(*this, sheet_shapes::multi_card, sheet_sizes::multi_card);
  QVBoxLayout& column = frame.body();
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  frame.header().addLayout(header);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  title_ = title_label("", TitleSize::Headline, this);
  title_->setObjectName("multiTitle");
  families_ = multi_label("", this, true);
  changed_ = multi_label("", this);
  changed_->setObjectName("multiChanged");
  changed_->setForegroundRole(QPalette::Highlight);
  // The count of changed fields follows the title on its line, so that its "·" stands between two texts.
  auto* title_line = new QHBoxLayout;
  title_line->setSpacing(6);
  title_->setWordWrap(false);
  changed_->setWordWrap(false);
  title_line->addWidget(title_);
  title_line->addWidget(changed_, 0, Qt::AlignBaseline);
  title_line->addStretch(1);
  titles->addLayout(title_line);
  titles->addWidget(families_);
  header->addLayout(titles, 1);
  SheetButtons buttons(*this, *header);
  progress_ = new QProgressBar(this);
  // An empty range turns the bar into a moving busy mark, as the share of work done is not known
  // here.
  progress_->setRange(0, 0);
  progress_->setMaximumWidth(60);
  buttons.trail(progress_);
  cancel_ = buttons.cancel();
  apply_ = buttons.main("");
  apply_->setObjectName("apply");
  connect(apply_, &QPushButton::clicked, this, [this] { commands_->apply_multi_edit(); });
  failure_ = multi_label("", this);
  show_in_signal_colour(*failure_, Qt::red);
  failure_->setContentsMargins(16, 0, 16, 8);
  column.addWidget(failure_);
  search_ = new QLineEdit(this);
  search_->setObjectName("fieldSearch");
  search_->setPlaceholderText(q(phrases::text("multi.searchField")));
  search_->setAccessibleName(search_->placeholderText());
  accessible_roles::clear_button(*search_);
  search_->setFixedWidth(220);
  // Each keystroke builds the rows anew. What has been staged survives, because it lives in the
  // window model and the new rows read it from there.
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  auto* searching = new QHBoxLayout;
  searching->setContentsMargins(16, 0, 16, 10);
  searching->addWidget(search_);
  searching->addStretch(1);
  column.addLayout(searching);
  column.addWidget(sheet_divider());
  auto* scroll = new QScrollArea(this);
  // Tab goes to the controls inside, the scroll following it.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  // Given its parent, the layout installs itself on content_, which then owns it; rebuild()
  // fetches it again through layout().
  new QVBoxLayout(content_);
  scroll->setWidget(content_);
  column.addWidget(scroll, 1);
  // Rows are rebuilt only for a new summary or new families. A change of the edit itself must not
  // rebuild them, since that would delete the input being typed in; the rows refresh themselves,
  // and here just the header follows.
  tokens_ = {commands_->chosen().observe([this](ChosenChanges changed) {
               if (changed.any({ChosenChange::Summary, ChosenChange::Families})) rebuild();
               refresh_header();
             }),
             commands_->sheets().observe([this](SheetsChanges) { refresh_header(); })};
  rebuild();
  refresh_header();
  search_->setFocus();
}

// Everything in the header that depends on the selection, the edit or running work is set here, so
// that it can be called after any change without regard to which it was.
void MultiCardDetail::refresh_header() {
  const auto count = static_cast<std::int64_t>(commands_->chosen().selected().size());
  const MultiEdit& edit = commands_->chosen().multi_edit();
  const bool busy = commands_->sheets().busy();
  setWindowTitle(q(phrases::multi_edit_title(count)));
  title_->setText(q(phrases::multi_edit_title(count)));
  const auto& families = commands_->chosen().families();
  const auto several = families ? static_cast<std::int64_t>(families->size()) : 0;
  families_->setVisible(several > 1);
  families_->setText(q(phrases::multi_families(several)));
  changed_->setVisible(!edit.is_empty());
  changed_->setText(q(phrases::multi_fields_changed(static_cast<std::int64_t>(edit.fields().size()))));
  progress_->setVisible(busy);
  cancel_->setEnabled(!busy);
  apply_->setText(q(phrases::multi_apply(count)));
  // Apply needs at least one changed field and no work in progress. Because Return presses this
  // button as the default one, disabling it also stops the keyboard's way of applying.
  apply_->setEnabled(!edit.is_empty() && !busy);
  const auto& failure = commands_->chosen().multi_edit_failure();
  failure_->setVisible(failure.has_value());
  failure_->setText(q(failure.value_or("")));
}

// Empties the scroll area and fills it for the current search and summary: with a message, the
// family's layout or a plain list of rows. The layout object stays, and its contents are deleted.
void MultiCardDetail::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(content_->layout());
  while (QLayoutItem* item = column->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The rows were deleted with their layout items, directly or within a tab's block, so the
  // pointers kept here are stale and must go before new ones are added.
  rows_.clear();
  column->setContentsMargins(16, 16, 16, 16);
  // Set again on each run, because the layout case below raises the spacing to 20 and a list shown
  // after it needs 14 back.
  column->setSpacing(14);
  const auto count = static_cast<std::int64_t>(commands_->chosen().selected().size());
  // A message between two stretches, which centre it vertically. The cases that use it return at
  // once, so the closing stretch at the end of rebuild() is not added on top of these.
  const auto centred = [&](const std::string& title, const std::string& hint) {
    column->addStretch(1);
    QLabel* heading = title_label(title, TitleSize::Third, content_);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (!hint.empty()) {
      auto* more = multi_label(hint, content_, true);
      more->setAlignment(Qt::AlignCenter);
      column->addWidget(more);
    }
    column->addStretch(1);
  };
  const std::string search = search_->text().trimmed().toStdString();
  const auto& chosen = commands_->chosen();
  const std::vector<Field> fields =
      multi_field::listed_fields(chosen.common_fields(), commands_->collection().fields(), search);
  switch (multi_field::content_of(chosen.summary(), chosen.common_fields(), fields, search)) {
    case multi_field::Content::Reading:
      return centred(phrases::multi_reading(count), "");
    case multi_field::Content::NoCommonField:
      return centred(phrases::text("multi.noCommonField"), phrases::text("multi.noCommonFieldHint"));
    case multi_field::Content::NoResult:
      return centred(phrases::filled("search.noResults", {{"search", search}}), "");
    case multi_field::Content::Layout:
      column->setSpacing(20);
      add_layout(*column);
      break;
    case multi_field::Content::List:
      for (const Field& field : fields) add_row(field, *column, content_);
      break;
  }
  // Takes up the spare height, so that a few rows stay together at the top instead of spreading
  // over the sheet.
  column->addStretch(1);
}

// The row belongs to the given parent; rows_ merely refers to it. It is shown explicitly, as the
// sheet may already be on screen when rows are rebuilt.
MultiFieldRow* MultiCardDetail::add_row(const Field& field, QLayout& layout, QWidget* parent) {
  auto* row = new MultiFieldRow(commands_, field, parent);
  rows_.push_back(row);
  layout.addWidget(row);
  row->show();
  return row;
}

// The family's wide layout, tab under tab: a title over each when there are several, then its grid of rows.
void MultiCardDetail::add_layout(QVBoxLayout& column) {
  const CardLayout layout = commands_->collection().shown_layout(false);
  // Finds a layout item's field by its id without a search through the list for each cell. The
  // pointers are used within this call only.
  std::map<std::string, const Field*> by_id;
  for (const Field& field : commands_->collection().fields()) by_id.emplace(field.id, &field);
  for (const auto& tab : layout.tabs) {
    auto* block = new QWidget(content_);
    block->setObjectName("multiTab");
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    if (layout.tabs.size() > 1) {
      QLabel* title = title_label(card_display::tab_title(tab.title), TitleSize::Third, block);
      title->setObjectName("multiTabTitle");
      stack->addWidget(title);
      stack->addWidget(sheet_divider(Qt::Horizontal, block));
    }
    auto* sheet = new QWidget(block);
    auto* grid = new CardGridLayout(layout.columns, 12, sheet);
    for (const auto& item : tab.items) {
      const GridCell cell{item.x, item.y, item.w, item.h};
      if (const auto id = item.field()) {
        const auto found = by_id.find(std::string(*id));
        // The cell gets a widget even when no field has the item's id. It then stays empty but
        // keeps its place in the grid.
        QWidget* shown = new QWidget(sheet);
        if (found != by_id.end()) {
          auto* own = new QVBoxLayout(shown);
          own->setContentsMargins(0, 0, 0, 0);
          add_row(*found->second, *own, shown);
        }
        grid->add(shown, cell);
      } else {
        // An item without a field is a heading. It sits at the bottom of its cell, close to the
        // rows it stands over.
        QLabel* heading = title_label(item.content.text, TitleSize::Headline, sheet);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        grid->add(heading, cell);
      }
    }
    stack->addWidget(sheet);
    column.addWidget(block);
    block->show();
  }
}

// Cancelling the sheet drops the staged edit in the window model first and then closes the dialog,
// so the changes do not remain there after the sheet is gone.
void MultiCardDetail::reject() {
  commands_->cancel_multi_edit();
  QDialog::reject();
}

}  // namespace quillex::app
