// Field editors and field reading views of a card page.
#include "Quillex5/ui/card/card_fields.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/card_display.hpp"
#include "Quillex5/ui/accessible_roles.hpp"
#include "Quillex5/ui/card/loan_views.hpp"
#include "Quillex5/ui/card/long_text_input.hpp"
#include "Quillex5/ui/card/star_row.hpp"
#include "Quillex5/ui/card/tags_field.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/images/image_wells.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "QuillexCore/values/display.hpp"
#include "QuillexCore/values/field_limit_values.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::app {
namespace {

using model::schema::FieldType;
namespace TextLimits = core_services::TextLimits;

// Used for the globe beside the input and for the one WebAddressLink paints, whose left margin is
// this plus 4, so 18 pixels.
constexpr int globe_size = 14;

// The globe before a web address being edited, from the icon set.
QLabel* globe_label(const QColor& tint, QWidget* parent) {
  auto* globe = new QLabel(parent);
  globe->setPixmap(icons::icon("globe", tint, globe_size).pixmap(globe_size, globe_size));
  globe->setAlignment(Qt::AlignTop);
  accessible_roles::decoration(*globe);
  return globe;
}

QLabel* caption(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(q(text), parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.92);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setWordWrap(true);
  return label;
}

// A copy of the field's value on the shown card, or nothing when the card has no entry for it. The
// editors read that absence as an empty text, an unchecked box or no choice.
std::optional<JSONValue> value_of(const CardSource& source, const Field& field) {
  const auto found = source.card_values().find(field.id);
  if (found == source.card_values().end()) return std::nullopt;
  return found->second;
}

constexpr int read_star_side = 16;

// The stars of a rating as read, one image for assistive technologies.
class ReadStarRow final : public QWidget {
 public:
  ReadStarRow(std::int64_t filled, std::int64_t total, QWidget* parent)
      : QWidget(parent), filled_(static_cast<int>(filled)), total_(static_cast<int>(total)) {
    // Each star takes its side plus a gap of 2, without a gap after the last: five stars are 5 *
    // 18 - 2 = 88 pixels wide and 16 high.
    setFixedSize(total_ * (read_star_side + 2) - 2, read_star_side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    icons::paint_stars(painter, {0, 0}, filled_, total_, icons::star_colour(palette()),
                       icons::hollow_star_colour(palette()), read_star_side);
  }

 private:
  int filled_;
  int total_;
};

}  // namespace

// A link must pass twice: the address rule has to produce one, and Qt's strict parser has to find
// http or https and a host in it. Other schemes stop here, so the desktop is not asked to open
// them. The rule's own text is returned, not Qt's rewriting of it.
std::optional<std::string> openable_link(const std::string& value) {
  const auto link = core_services::WebAddressRule::link(value);
  if (!link) return std::nullopt;
  const QUrl url(q(*link), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") || url.host().isEmpty())
    return std::nullopt;
  return link;
}

TextCutNote::TextCutNote(std::string text, bool reading, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
  setObjectName("textCutNote");
  // Taken from text_, since the parameter was moved from in the initialiser list. The note keeps
  // the whole text so that the copy button gives all of it while the view beside it shows only a
  // part.
  const std::string size = phrases::number(card_display::size_shown(text_.size()));
  const std::string& limit = reading ? shared_texts::read_limit() : shared_texts::text_limit();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* message = caption(
      "\u26a0 " + (reading ? phrases::card_text_cut_read(size, limit) : phrases::card_text_cut(size, limit)),
      this);
  message->setObjectName("cutMessage");
  column->addWidget(message);
  auto* copy = new QPushButton(q(phrases::text("card.copyWholeText")), this);
  copy->setFlat(true);
  copy->setCursor(Qt::PointingHandCursor);
  connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(q(text_)); });
  column->addWidget(copy, 0, Qt::AlignLeft);
}

// Builds the one input that suits the field's type and leaves it in input_, on which the
// accessible name, focus and holding depend. Text-like types go through a draft that is committed
// later; a check box and a choice write to the card at once. The source is held by reference and
// must outlive the editor, whose destructor still uses it.
FieldEditor::FieldEditor(CardSource& source, Field field, QWidget* parent)
    : QWidget(parent), source_(source), field_(std::move(field)), type_(field_.kind()) {
  setObjectName(q("editor." + field_.id));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  QLabel* label = type_ == FieldType::Checkbox ? nullptr : caption(field_.label, this);
  if (label) column->addWidget(label);
  // A type this code does not know is shown as plain text with no input, so its value cannot be
  // changed here. input_, line_ and lines_ stay unset, and the destructor then has nothing to
  // commit.
  if (!type_) {
    auto* shown =
        caption(core_services::Display::text(value_of(source_, field_).value_or(JSONValue())), this);
    column->addWidget(shown);
    return;
  }
  switch (*type_) {
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Number:
    case FieldType::Price:
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Url:
      build_text_editor(*type_);
      break;
    case FieldType::Tags: {
      auto* tags = new TagsField(source_, field_, this);
      input_ = tags->input();
      column->addWidget(tags);
      break;
    }
    case FieldType::Loan: {
      auto* loan = new LoanEditor(source_, field_, this);
      input_ = loan->borrower();
      column->addWidget(loan);
      break;
    }
    case FieldType::Choice:
      build_choice();
      break;
    case FieldType::Checkbox: {
      auto* box = new QCheckBox(q(field_.label), this);
      const auto refresh = [this, box] {
        const auto value = value_of(source_, field_);
        // Without the blocker, showing the stored value would emit toggled and write that value
        // back to the card.
        const QSignalBlocker quiet(box);
        box->setChecked(value && value->as_bool() && *value->as_bool());
      };
      refresh();
      connect(box, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking removes the value instead of storing false, so an unchecked box and a card
        // that never had the field look the same.
        CardWindow(source_).set_value(on ? std::optional(JSONValue(true)) : std::nullopt, field_,
                                      source_.shown_card());
      });
      tokens_ = source_.observe([refresh](CardNotice) { refresh(); });
      input_ = box;
      column->addWidget(box);
      break;
    }
    case FieldType::Stars:
      build_stars();
      break;
    case FieldType::Image:
    case FieldType::Gallery: {
      auto* well = make_image_field(source_, field_, true, this);
      input_ = well;
      column->addWidget(well);
      break;
    }
  }
  // Named by the field's label, as a sighted user reads it above the editor; a check box carries it itself.
  if (!label || !input_) return;
  input_->setAccessibleName(q(field_.label));
  // Only an input that is a direct child becomes the label's buddy. One nested inside a compound
  // widget still gets the accessible name.
  if (input_->parentWidget() == this) label->setBuddy(input_);
}

FieldEditor::~FieldEditor() {
  // Typing may still be waiting for the timer, so it is committed before the editor goes. This
  // comes before the refusal is withdrawn because commit_text is handed refusal_ too. It also
  // takes the editor out of the shared typed texts, whose callback holds this pointer.
  if (line_ || lines_) commit();
  // The edition over, a refusal of this field no longer stands.
  if (!source_.editing_card()) CardWindow(source_).withdraw_refusal(refusal_);
}

std::string FieldEditor::stored_text() const {
  const auto value = value_of(source_, field_);
  return value ? core_services::Display::text(*value) : "";
}

// Sets up the draft cycle for the types that are typed as text: take accepts an edit, keep
// postpones saving it, commit writes it to the card. The constructor must have installed the
// vertical layout already, as it is cast and extended here.
void FieldEditor::build_text_editor(FieldType type) {
  // A fresh key for each editor, under which the shared typed texts know it. Two editors of the
  // same field therefore do not replace each other's entry.
  kept_as_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  auto* column = static_cast<QVBoxLayout*>(layout());
  auto* row = new QHBoxLayout;
  row->setSpacing(6);
  if (type == FieldType::Url) row->addWidget(globe_label(palette().color(QPalette::PlaceholderText), this));
  if (type == FieldType::LongText) {
    lines_ = new LongTextInput(this);
    input_ = lines_;
    // textChanged also fires when the program sets the text, hence the updating_ check. The line
    // edit below needs none, because textEdited is not emitted by setText.
    connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
      if (!updating_) take(lines_->toPlainText());
    });
  } else {
    line_ = new QLineEdit(this);
    input_ = line_;
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) { take(text); });
    connect(line_, &QLineEdit::returnPressed, this, [this] { commit(); });
  }
  input_->setObjectName(q("input." + field_.id));
  input_->installEventFilter(this);
  row->addWidget(input_, 1);
  column->addLayout(row);

  full_ = new QLabel(this);
  show_in_signal_colour(*full_, Qt::red);
  full_->setWordWrap(true);
  full_->setText(q(phrases::filled("card.fieldFull", {{"limit", shared_texts::text_limit()}})));
  full_->hide();
  column->addWidget(full_);
  if (type == FieldType::Url) {
    unrecognized_ = caption(phrases::text("card.webAddressNotRecognized"), this);
    unrecognized_->hide();
    column->addWidget(unrecognized_);
  }
  // The input holds only the part within the limit, so a longer stored text gets a note from which
  // the whole can be copied.
  if (TextLimits::is_too_long(stored_text())) column->addWidget(new TextCutNote(stored_text(), false, this));

  keeping_.setSingleShot(true);
  // Each accepted edit restarts the second, so edits at 0, 0.4 and 0.8 seconds lead to one draft
  // kept at 1.8. If the text is back to what it was at the start, the draft is forgotten instead.
  keeping_.setInterval(1000);
  connect(&keeping_, &QTimer::timeout, this, [this] {
    if (!card_) return;
    if (draft_ != original_)
      CardWindow(source_).keep_draft(draft_, field_, *card_);
    else
      CardWindow(source_).forget_draft(field_, *card_);
  });
  // Last, because it fills the input and sets marks on the labels made above.
  appear();
}

void FieldEditor::appear() {
  // The card is fixed here, and drafts and commits go to it even if the source shows another card
  // by then.
  card_ = source_.shown_card();
  // The baseline is the text cut to the limit, the same text the input gets. An overlong value
  // that nobody touches therefore equals its draft, and commit does not overwrite the whole text
  // with the cut one.
  original_ = std::string(TextLimits::shown(stored_text()));
  draft_ = original_;
  typed_ = false;
  set_input_text(draft_);
  show_marks();
  if (source_.edit_focus() == field_.id) {
    // The request is cleared as it is taken, so an editor built later for this field does not grab
    // the focus again.
    source_.set_edit_focus(std::nullopt);
    // After the page has shown and laid itself out: a field low on the card is scrolled to.
    QTimer::singleShot(0, input_, [this] {
      input_->setFocus(Qt::OtherFocusReason);
      // A second turn of the event loop lets whatever the focus change sets off settle before
      // scrolling. Both timers are tied to input_, so they do nothing once it is destroyed.
      QTimer::singleShot(0, input_, [this] { bring_into_view(); });
    });
  }
}

void FieldEditor::bring_into_view() {
  // Carries out the pending layout requests now; otherwise the scroll would aim at positions that
  // are about to change.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  for (QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      // Scrolls the nearest scroll area to the whole editor, label and notes included, with 16
      // pixels to spare above or below.
      scroll->ensureWidgetVisible(this, 0, 16);
      return;
    }
}

QString FieldEditor::input_text() const { return line_ ? line_->text() : lines_->toPlainText(); }

void FieldEditor::set_input_text(const std::string& text) {
  // Marks the change as the program's own, so that the multi-line input does not pass it to take
  // as typing. Setting the text also clears the input's undo history.
  updating_ = true;
  if (line_)
    line_->setText(q(text));
  else
    lines_->setPlainText(q(text));
  updating_ = false;
}

// The one way typed text gets into the draft. A text over the limit leaves draft_, typed_ and the
// timer as they were, so draft_ stays within the limit; the next accepted edit hides the warning.
void FieldEditor::take(const QString& text) {
  const std::string taken = text.toStdString();
  if (TextLimits::is_too_long(taken)) {
    // The keystroke or paste that goes over the limit is dropped whole: the input shows the kept text.
    full_->show();
    set_input_text(draft_);
    return;
  }
  full_->hide();
  draft_ = taken;
  typed_ = true;
  show_marks();
  keep();
}

void FieldEditor::keep() {
  keeping_.stop();
  // Enrols the text with its card, whether it differs from the baseline, and a callback that
  // commits it. Whoever holds the shared list can thus have the typing written without waiting for
  // Return.
  typed_text::Fields::shared().enrol(kept_as_, card_, draft_ != original_, [this] { commit(); });
  keeping_.start();
}

// Writes the draft to the card if the user typed and the text differs from the baseline. Calling
// it again is harmless: with baseline 12 and 13 typed, the first call commits and makes the kept
// text the new baseline, and the second finds no difference. Timer and enrolment are dropped
// first, even when there is no card to write to.
void FieldEditor::commit() {
  keeping_.stop();
  typed_text::Fields::shared().forget(kept_as_);
  if (!card_) return;
  CardWindow window(source_);
  if (typed_ && draft_ != original_) {
    // Cleared before the write, so that a commit reached again from within it finds nothing typed.
    typed_ = false;
    // commit_text returns the text to go on with, which need not be the one typed, so it becomes
    // the draft, the baseline and the input's text.
    draft_ = window.commit_text(draft_, field_, *card_, refusal_);
    original_ = draft_;
    // The input shows what is kept, and what it could undo is now the window's step.
    set_input_text(draft_);
  } else {
    // The text is the stored one: a draft kept on the way has nothing to bring back.
    window.forget_draft(field_, *card_);
  }
  show_marks();
}

// Number and price inputs get a red border while their text is refused; an empty text is not
// counted as refused. Clearing the style sheet brings back the normal look.
void FieldEditor::show_marks() {
  if (type_ == FieldType::Number || type_ == FieldType::Price) {
    const bool refused =
        !draft_.empty() && typed_text::content_of(draft_, field_).kind == typed_text::Content::Kind::Refused;
    input_->setProperty("refused", refused);
    const QString border = signal_on_window(*input_, Qt::red, kVisibleMark).name();
    input_->setStyleSheet(
        refused ? QString("QLineEdit { border: 1px solid %1; border-radius: 6px; }").arg(border) : "");
  }
  if (unrecognized_)
    unrecognized_->setVisible(!input_->hasFocus() && typed_text::unrecognized_address(draft_, field_));
}

// Finds the nearest editor around the focused widget, and returns it only if the focus is in its
// input. The copy button of a cut note lies inside an editor too, but gives null, as does a null
// focus.
FieldEditor* FieldEditor::holding(QWidget* focus) {
  for (QWidget* up = focus; up; up = up->parentWidget())
    if (auto* editor = dynamic_cast<FieldEditor*>(up))
      return editor->input_ && (focus == editor->input_ || editor->input_->isAncestorOf(focus)) ? editor
                                                                                                : nullptr;
  return nullptr;
}

// Only the two text inputs have a typing history of their own. For the other types this is false,
// and undo is left to the window.
bool FieldEditor::can_undo_typing(bool redo) const {
  if (line_) return redo ? line_->isRedoAvailable() : line_->isUndoAvailable();
  if (lines_) return redo ? lines_->document()->isRedoAvailable() : lines_->document()->isUndoAvailable();
  return false;
}

void FieldEditor::undo_typing(bool redo) {
  if (!can_undo_typing(redo)) return;
  if (line_) redo ? line_->redo() : line_->undo();
  if (lines_) redo ? lines_->redo() : lines_->undo();
  // Brings the draft into line with the undone text. If the input's own signal has already done
  // so, the two are equal and nothing is taken twice.
  if (input_text().toStdString() != draft_) take(input_text());
}

bool FieldEditor::eventFilter(QObject* watched, QEvent* event) {
  // Undo and Redo with nothing typed to take back go to the window's command.
  if (watched == input_ && event->type() == QEvent::ShortcutOverride) {
    // Qt sends ShortcutOverride before it tries shortcuts, and a text input would accept it to
    // claim the key. Ignoring the event and stopping it here lets the window's shortcut run
    // instead.
    auto* key = static_cast<QKeyEvent*>(event);
    for (const bool redo : {false, true})
      if (key->matches(redo ? QKeySequence::Redo : QKeySequence::Undo) && !can_undo_typing(redo)) {
        event->ignore();
        return true;
      }
  }
  // Leaving a web address commits it, ahead of the marks below, which then judge the committed
  // text.
  if (watched == input_ && event->type() == QEvent::FocusOut && type_ == FieldType::Url) commit();
  if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    show_marks();
  return QWidget::eventFilter(watched, event);
}

void FieldEditor::build_choice() {
  auto* box = new QComboBox(this);
  input_ = box;
  box->setObjectName(q("choice." + field_.id));
  const auto refresh = [this, box] {
    const auto value = value_of(source_, field_);
    const std::string current = value ? core_services::Display::text(*value) : "";
    const QSignalBlocker quiet(box);
    box->clear();
    // The dash carries empty data and stands for no value; choosing it removes the value from the
    // card.
    box->addItem(QString::fromUtf8("\u2014"), QString());
    for (const std::string& choice : field_.choices) box->addItem(q(choice), q(choice));
    // A stored value that is no longer among the choices is added at the end, so it stays visible.
    // With choices A and B and C stored, the list is dash, A, B, C, and C at index 3 is current.
    if (!current.empty() && std::ranges::find(field_.choices, current) == field_.choices.end())
      box->addItem(q(current), q(current));
    box->setCurrentIndex(std::max(0, box->findData(q(current))));
  };
  refresh();
  // activated comes only from the user's choice, unlike a change of index, so filling the list
  // does not write to the card.
  connect(box, &QComboBox::activated, this, [this, box](int index) {
    const std::string chosen = box->itemData(index).toString().toStdString();
    CardWindow(source_).set_value(chosen.empty() ? std::nullopt : std::optional(JSONValue(chosen)), field_,
                                  source_.shown_card());
  });
  tokens_ = source_.observe([refresh](CardNotice) { refresh(); });
  layout()->addWidget(box);
}

void FieldEditor::build_stars() {
  auto* stars =
      new StarRow(field_.id, field_.stars,
                  {.click = [this](std::int64_t k) { card_changes::choose_stars(source_, field_, k); },
                   .set = [this](std::int64_t k) { card_changes::set_stars(source_, field_, k); }},
                  this);
  const auto refresh = [this, stars] { stars->show_rating(star_count(source_, field_)); };
  refresh();
  tokens_ = source_.observe([refresh](CardNotice) { refresh(); });
  input_ = stars;
  layout()->addWidget(stars);
}

FieldReader::FieldReader(CardSource& source, Field field, QWidget* parent)
    : QWidget(parent), source_(source), field_(std::move(field)) {
  setObjectName(q("reader." + field_.id));
  setToolTip(q(phrases::text("card.doubleClickToEdit")));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(caption(field_.label, this));
  column->addWidget(value_view());
}

// Picks the view by type, and whatever has no view of its own, an unknown type included, ends as
// text at the bottom. Texts, chips and stars are read once, when the reader is built; this class
// subscribes to no changes.
QWidget* FieldReader::value_view() {
  const auto type = field_.kind();
  const auto value = value_of(source_, field_);
  const auto& limits = TextLimits::limits();
  const auto plain = [this](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    // Fixed as plain text, because a label left to guess could render a value that looks like
    // HTML.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName("value");
    return label;
  };
  if (type == FieldType::Image || type == FieldType::Gallery)
    return make_image_field(source_, field_, false, this);
  if (type && type->holds_items()) {
    QString chips;
    // The chips are rich text, so each item is escaped after being cut to the reading limit; a tag
    // such as R&D then shows as typed.
    if (const auto items = source_.card_items().find(field_.id); items != source_.card_items().end())
      for (const std::string& item : items->second)
        chips += "<span style=\"background-color: rgba(40, 110, 230, 38); border-radius: 8px;\">&nbsp;" +
                 q(std::string(TextLimits::read(item))).toHtmlEscaped() + "&nbsp;</span> ";
    auto* label = new QLabel(chips, this);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setObjectName("value");
    return label;
  }
  if (type == FieldType::Checkbox) {
    const QColor accent = palette().color(QPalette::Highlight);
    QWidget* yes =
        icons::icon_label("checkmark.square.fill", accent, q(phrases::text("common.yes")), accent, this);
    yes->setObjectName("value");
    return yes;
  }
  if (type == FieldType::Stars) {
    const std::int64_t filled = star_count(source_, field_);
    auto* stars = new ReadStarRow(filled, field_.stars, this);
    stars->setObjectName("value");
    stars->setAccessibleName(
        q(phrases::card_stars_name(std::to_string(filled), std::to_string(field_.stars))));
    return stars;
  }
  if (type == FieldType::Url)
    return new WebAddressLink(source_, field_, value ? core_services::Display::text(*value) : "", this);
  const std::string text =
      card_display::display_text(value, type, field_.role, CardWindow(source_).currency());
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Measured on the whole text in bytes, while the label below gets only the part within the
  // reading limit.
  if (text.size() > limits.read_bytes) column->addWidget(new TextCutNote(text, true, box));
  column->addWidget(plain(q(std::string(TextLimits::read(text)))));
  if (type == FieldType::Loan && CardWindow(source_).is_late(value)) column->addWidget(late_label(box));
  return box;
}

void FieldReader::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  // Passing the field's id lets editing start at the field that was double-clicked.
  source_.start_editing(field_.id);
}

WebAddressLink::WebAddressLink(CardSource& source, Field field, std::string value, QWidget* parent)
    : QLabel(parent), source_(source), field_(std::move(field)), value_(std::move(value)) {
  setObjectName("value");
  setTextFormat(Qt::PlainText);
  const std::string shown = core_services::WebAddressRule::shown(value_);
  const bool linked = core_services::WebAddressRule::opens(value_);
  // The globe is drawn from the icon set in the margin (paintEvent): as a character it needs an emoji font.
  setContentsMargins(globe_size + 4, 0, 0, 0);
  setText(q(std::string(TextLimits::read(shown))));
  setWordWrap(!linked);
  // An address that does not open stays an ordinary wrapped label: no link colour, hand cursor or
  // tooltip, and the mouse handlers fall back to QLabel.
  if (!linked) return;
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colours.color(QPalette::Link));
  setPalette(colours);
  setCursor(Qt::PointingHandCursor);
  setToolTip(q(core_services::WebAddressRule::completed(value_)));
  single_click_.setSingleShot(true);
  // Opening waits for the system's double-click time, so that a double click can edit the field
  // without opening the page first.
  single_click_.setInterval(QApplication::doubleClickInterval());
  connect(&single_click_, &QTimer::timeout, this, [this] { open(); });
}

void WebAddressLink::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  const int line = fontMetrics().height();
  icons::icon("globe", palette().color(foregroundRole()), globe_size)
      .paint(&painter, QRect(0, (line - globe_size) / 2, globe_size, globe_size));
}

bool WebAddressLink::open() {
  const auto link = openable_link(value_);
  if (!link) return false;
  return QDesktopServices::openUrl(QUrl(q(*link), QUrl::StrictMode));
}

void WebAddressLink::copy() {
  // Copies the completed address, not the shown text, which may be shortened or cut.
  QGuiApplication::clipboard()->setText(q(core_services::WebAddressRule::completed(value_)));
}

void WebAddressLink::mousePressEvent(QMouseEvent* event) {
  if (!core_services::WebAddressRule::opens(value_)) return QLabel::mousePressEvent(event);
  // Only starts the wait. Qt reports the second press of a double click as a double-click event,
  // whose handler stops the timer before it opens anything.
  if (event->button() == Qt::LeftButton) single_click_.start();
  event->accept();
}

void WebAddressLink::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!core_services::WebAddressRule::opens(value_)) return QLabel::mouseDoubleClickEvent(event);
  single_click_.stop();
  event->accept();
  source_.start_editing(field_.id);
}

void WebAddressLink::contextMenuEvent(QContextMenuEvent* event) {
  if (!core_services::WebAddressRule::opens(value_)) return QLabel::contextMenuEvent(event);
  QMenu menu(this);
  menu.addAction(q(phrases::text("card.webAddressOpen")), this, [this] { open(); });
  menu.addAction(q(phrases::text("card.webAddressCopy")), this, [this] { copy(); });
  menu.exec(event->globalPos());
}

}  // namespace quillex::app
