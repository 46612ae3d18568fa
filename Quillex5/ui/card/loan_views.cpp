// The late mark, the loan editor and the lend sheet.

#include "Quillex5/ui/card/loan_views.hpp"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "Quillex5/model/card/card_typed_text.hpp"
#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/window_work.hpp"
#include "Quillex5/ui/card/flow_layout.hpp"
#include "Quillex5/ui/card/limited_text.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/sheet_frame.hpp"

namespace quillex::app {

namespace {

// Provides the inputs for loans: an editor for one loan field inside a card, and a sheet that
// lends a set of cards at once. The editor holds the loan as stored and a draft; its inputs change
// the draft, and show_draft() puts the draft back into the widgets. Typing a borrower keeps a
// draft after a pause, while Return, losing focus, a day or a button commits to the card. The
// sheet writes nothing until its main button calls lend(), and it clears the lending state however
// it ends. Days pass between widgets and model as ISO text.
QDate qt_day(const std::string& text) { return QDate::fromString(q(text), Qt::ISODate); }
std::string day_of(const QDate& date) { return date.toString(Qt::ISODate).toStdString(); }

QDateEdit* day_picker(QWidget* parent) {
  auto* picker = new QDateEdit(parent);
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(whole_year_date_format(QLocale()));
  return picker;
}

// The day of a day text, or today when it names none.
QDate shown_day(const std::string& text, const std::string& today) {
  // A date edit ignores an invalid date and would go on showing its earlier one, hence the
  // fallback to today.
  return loan_days::day(text) ? qt_day(text) : qt_day(today);
}

}  // namespace

QString whole_year_date_format(const QLocale& locale) {
  // Matches exactly two y's, so "dd/MM/yy" becomes "dd/MM/yyyy" while a format that already has
  // "yyyy" is left alone.
  static const QRegularExpression two_digit_year(QStringLiteral("(?<!y)yy(?!y)"));
  return locale.dateFormat(QLocale::ShortFormat).replace(two_digit_year, QStringLiteral("yyyy"));
}

QWidget* late_label(QWidget* parent) {
  // The sign is a mark beside the word that says it, the word a text: each dark enough for what it is.
  const QColor orange(255, 149, 0);
  const QPalette palette = parent ? parent->palette() : QPalette();
  QWidget* label =
      icons::icon_label("exclamationmark.triangle.fill", signal_on_palette(palette, orange, kVisibleMark),
                        q(phrases::text("stats.late")), signal_on_palette(palette, orange), parent);
  label->setObjectName("late");
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  return label;
}

LoanEditor::LoanEditor(CardSource& source, Field field, QWidget* parent)
    : QWidget(parent), source_(source), field_(std::move(field)) {
  setObjectName(q("loan." + field_.id));
  // A name unique to this editor, under which its typed text is enrolled and forgotten; two
  // editors of the same field do not collide.
  kept_as_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  auto* flow = new FlowLayout(this, 14);
  auto* borrower_box = new QWidget(this);
  auto* borrower_column = new QVBoxLayout(borrower_box);
  borrower_column->setContentsMargins(0, 0, 0, 0);
  borrower_column->setSpacing(0);
  borrower_ = new QLineEdit(borrower_box);
  borrower_->setObjectName("borrower");
  borrower_->setPlaceholderText(q(phrases::text("windows.loanBorrower")));
  borrower_->setAccessibleName(borrower_->placeholderText());
  // Named by its field in a card; what it asks for stays said.
  borrower_->setAccessibleDescription(borrower_->placeholderText());
  borrower_->setMinimumWidth(180);
  borrower_->installEventFilter(this);
  borrower_column->addWidget(borrower_);
  borrower_column->addWidget(limit_text(borrower_));
  flow->addWidget(borrower_box);
  // textEdited fires for the user's typing but not for setText(), so show_draft() can fill the
  // input without coming back here.
  connect(borrower_, &QLineEdit::textEdited, this, [this](const QString& text) {
    draft_.borrower = text.toStdString();
    // A loan that has just gained its borrower starts today; a lent day already there is kept.
    if (draft_.is_lent() && draft_.lent_on.empty()) draft_.lent_on = today();
    keep();
    show_draft();
  });
  connect(borrower_, &QLineEdit::returnPressed, this, [this] { commit(); });

  lent_box_ = new QWidget(this);
  auto* lent_line = new QHBoxLayout(lent_box_);
  lent_line->setContentsMargins(0, 0, 0, 0);
  auto* lent_label = new QLabel(q(phrases::text("windows.loanLent")), lent_box_);
  lent_line->addWidget(lent_label);
  lent_ = day_picker(lent_box_);
  lent_label->setBuddy(lent_);
  lent_->setObjectName("lentOn");
  lent_line->addWidget(lent_);
  flow->addWidget(lent_box_);
  connect(lent_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
    // show_draft() sets the dates too, and that must not count as the user's choice and commit.
    if (updating_) return;
    draft_.lent_on = day_of(date);
    commit();
  });

  back_box_ = new QWidget(this);
  auto* back_line = new QHBoxLayout(back_box_);
  back_line->setContentsMargins(0, 0, 0, 0);
  back_line->setSpacing(4);
  auto* back_label = new QLabel(q(phrases::text("loan.backPlanned")), back_box_);
  back_line->addWidget(back_label);
  back_ = day_picker(back_box_);
  back_label->setBuddy(back_);
  back_->setObjectName("backOn");
  back_line->addWidget(back_);
  auto* remove = new QToolButton(back_box_);
  remove->setObjectName("removeBack");
  remove->setAutoRaise(true);
  remove->setIcon(icons::icon("xmark.circle.fill", palette().color(QPalette::PlaceholderText)));
  remove->setToolTip(q(phrases::text("loan.removeBack")));
  remove->setAccessibleName(remove->toolTip());
  back_line->addWidget(remove);
  flow->addWidget(back_box_);
  connect(back_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
    if (updating_) return;
    draft_.back_on = day_of(date);
    commit();
  });
  connect(remove, &QToolButton::clicked, this, [this] {
    // An empty return day makes show_draft() swap the day picker for the button that adds one.
    draft_.back_on.clear();
    commit();
  });

  add_back_ = new QPushButton(q(phrases::text("loan.addBack")), this);
  add_back_->setObjectName("addBack");
  add_back_->setFlat(true);
  flow->addWidget(add_back_);
  connect(add_back_, &QPushButton::clicked, this, [this] {
    const auto now = *loan_days::day(today());
    // The proposed return day is reckoned from the lent day, or from today when the lent day
    // cannot be read.
    draft_.back_on =
        loan_days::text(loan_days::default_back(loan_days::day(draft_.lent_on).value_or(now), now));
    commit();
  });
  returned_ = new QPushButton(q(phrases::text("loan.returned")), this);
  returned_->setObjectName("returned");
  flow->addWidget(returned_);
  connect(returned_, &QPushButton::clicked, this, [this] {
    // Ends the loan by emptying its own texts, while `others` is carried over and not lost in the
    // write.
    draft_ = Loan{"", "", "", draft_.others};
    commit();
  });

  keeping_.setSingleShot(true);
  // keep() restarts this second at each keystroke, so the draft is stored once typing pauses.
  keeping_.setInterval(1000);
  connect(&keeping_, &QTimer::timeout, this, [this] {
    if (!card_) return;
    // Typing that was taken back leaves no draft behind: the values are compared, not whether
    // anything was typed.
    if (draft_.value() == original_.value())
      CardWindow(source_).forget_draft(field_, *card_);
    else
      CardWindow(source_).keep_draft_value(draft_.value(), field_, *card_);
  });

  // Remembered for the editor's whole life: commits and drafts go to this card even after the
  // source has moved on to another.
  card_ = source_.shown_card();
  const auto& values = source_.card_values();
  const auto held = values.find(field_.id);
  original_ = Loan::of(held == values.end() ? std::nullopt : std::optional(held->second));
  draft_ = original_;
  if (source_.edit_focus() == field_.id) {
    borrower_->setFocus();
    // The request is used up here, so the next editor built does not take the keyboard again.
    source_.set_edit_focus(std::nullopt);
  }
  tokens_ = source_.observe([this](CardNotice) { follow_stored(); });
  show_draft();
}

// Typed text is committed when the editor goes away. The child widgets still exist at this point,
// which commit() needs because it ends in show_draft(); the source must still exist too.
LoanEditor::~LoanEditor() { commit(); }

std::string LoanEditor::today() const { return today_key(CardWindow(source_).scheduling().clock->now()); }

void LoanEditor::follow_stored() {
  // An unfinished draft is never overwritten by a stored value, and another card's loan is never
  // taken into this editor.
  if (draft_ != original_ || source_.shown_card() != card_) return;
  const auto& values = source_.card_values();
  const auto held = values.find(field_.id);
  const Loan stored = Loan::of(held == values.end() ? std::nullopt : std::optional(held->second));
  if (stored == original_) return;
  original_ = stored;
  draft_ = stored;
  show_draft();
}

void LoanEditor::keep() {
  keeping_.stop();
  // Enrolled at once with whether it differs and how to commit it; only the stored draft waits for
  // the timer.
  typed_text::Fields::shared().enrol(kept_as_, card_, draft_.value() != original_.value(),
                                     [this] { commit(); });
  keeping_.start();
}

void LoanEditor::commit() {
  // A pending timer would otherwise store a draft of what is being committed now.
  keeping_.stop();
  typed_text::Fields::shared().forget(kept_as_);
  if (!card_) return;
  const std::optional<JSONValue> value = draft_.value();
  // Passed through its stored value, the draft takes the form it would have when read back from
  // the card.
  draft_ = Loan::of(value);
  const bool differs = value != original_.value();
  // Set before the write, so a notice raised by it finds draft and original equal. It also makes a
  // second commit harmless: Return followed by losing focus writes once, as the second finds no
  // difference.
  original_ = draft_;
  CardWindow window(source_);
  if (differs)
    window.commit_value(value, field_, *card_);
  else
    window.forget_draft(field_, *card_);
  show_draft();
}

void LoanEditor::show_draft() {
  // Held while the dates are set, since setDate() raises dateChanged like a choice by the user.
  updating_ = true;
  // Setting the text moves the cursor to its end, so equal text is left alone while the user types
  // in the middle.
  if (borrower_->text().toStdString() != draft_.borrower) borrower_->setText(q(draft_.borrower));
  const bool lent = draft_.is_lent();
  lent_box_->setVisible(lent);
  returned_->setVisible(lent);
  // At most one of the two shows: a lent card with a return day has the picker, one without has
  // the button, and a card not lent has neither.
  back_box_->setVisible(lent && !draft_.back_on.empty());
  add_back_->setVisible(lent && draft_.back_on.empty());
  lent_->setDate(shown_day(draft_.lent_on, today()));
  back_->setDate(shown_day(draft_.back_on, today()));
  updating_ = false;
  // Showing or hiding boxes changes how the rows wrap, and so the height the editor needs.
  updateGeometry();
}

bool LoanEditor::eventFilter(QObject* watched, QEvent* event) {
  // The event is only watched and then passed on, so the input still handles losing the keyboard
  // itself.
  if (watched == borrower_ && event->type() == QEvent::FocusOut) commit();
  return QWidget::eventFilter(watched, event);
}

LendSheet::LendSheet(std::shared_ptr<CardCommands> commands, std::set<std::string> cards, QWidget* parent)
    : QDialog(parent), commands_(std::move(commands)), cards_(std::move(cards)) {
  setObjectName("lendSheet");
  // Blocks the collection window it belongs to and leaves the other windows usable.
  setWindowModality(Qt::WindowModal);
  const std::string title = cards_.size() == 1
                                ? phrases::text("loan.lendOne")
                                : phrases::loan_lend_many(static_cast<std::int64_t>(cards_.size()));
  setWindowTitle(q(title));
  SheetFrame frame(*this, sheet_shapes::padded(16), sheet_sizes::lend);
  frame.title(title, TitleSize::Headline);

  const std::string today = today_key(commands_->scheduling().clock->now());
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  auto* to_whom = new QLabel(q(phrases::text("loan.toWhom")), this);
  grid->addWidget(to_whom, 0, 0, Qt::AlignRight);
  borrower_ = new QLineEdit(this);
  borrower_->setObjectName("borrower");
  borrower_->setFixedWidth(220);
  borrower_->setAccessibleName(to_whom->text());
  grid->addWidget(borrower_, 0, 1, Qt::AlignLeft);
  grid->addWidget(limit_text(borrower_), 1, 1);
  grid->addWidget(new QLabel(q(phrases::text("windows.loanLent")), this), 2, 0, Qt::AlignRight);
  lent_ = day_picker(this);
  lent_->setObjectName("lentOn");
  lent_->setAccessibleName(q(phrases::text("windows.loanLent")));
  lent_->setDate(qt_day(today));
  grid->addWidget(lent_, 2, 1, Qt::AlignLeft);
  has_back_ = new QCheckBox(q(phrases::text("loan.backPlanned")), this);
  has_back_->setObjectName("hasBack");
  grid->addWidget(has_back_, 3, 0, Qt::AlignRight);
  back_ = day_picker(this);
  back_->setObjectName("backOn");
  back_->setAccessibleName(has_back_->text());
  const auto now = *loan_days::day(today);
  // A day is proposed in advance but stays disabled, and lend() ignores it until the box is
  // ticked.
  back_->setDate(qt_day(loan_days::text(loan_days::default_back(now, now))));
  back_->setEnabled(false);
  grid->addWidget(back_, 3, 1, Qt::AlignLeft);
  connect(has_back_, &QCheckBox::toggled, back_, &QDateEdit::setEnabled);
  frame.body().addLayout(grid);

  frame.buttons().cancel();
  lend_ = frame.buttons().main(phrases::text("loan.lendAction"));
  lend_->setObjectName("lend");
  lend_->setEnabled(false);
  connect(lend_, &QPushButton::clicked, this, [this] { lend(); });
  connect(borrower_, &QLineEdit::textChanged, this,
          [this](const QString& text) { lend_->setEnabled(!text.trimmed().isEmpty()); });
  borrower_->setFocus();
}

void LendSheet::lend() {
  const std::string name = borrower_->text().trimmed().toStdString();
  if (name.empty()) return;
  // An unticked box passes no return day at all, whatever the disabled picker shows.
  commands_->lend(cards_, name, day_of(lent_->date()),
                  has_back_->isChecked() ? std::optional(day_of(back_->date())) : std::nullopt);
  // Leads to done(), which clears the lending state.
  accept();
}

void LendSheet::done(int result) {
  // Accepting, cancelling, Escape and the close button all pass through done(), so clearing the
  // state here covers each of them. Left set, it would say that a sheet is still wanted after this
  // one had gone.
  commands_->chosen().set_lending(std::nullopt);
  QDialog::done(result);
}

}  // namespace quillex::app
