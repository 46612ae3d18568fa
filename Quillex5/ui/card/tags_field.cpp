// The tags editor of a card.

#include "Quillex5/ui/card/tags_field.hpp"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include "Quillex5/model/card/card_window.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/ui/card/flow_layout.hpp"
#include "Quillex5/ui/card/limited_text.hpp"
#include "Quillex5/ui/icons.hpp"
#include "Quillex5/ui/qt_text.hpp"
#include "QuillexCore/values/field_limit_values.hpp"

namespace quillex::app {

namespace TextLimits = core_services::TextLimits;

// The card is fixed here for the editor's whole life: later additions and removals go to card_,
// even if the source shows another card by then. The source is held by reference and must outlive
// the field.
TagsField::TagsField(CardSource& source, Field field, QWidget* parent)
    : QWidget(parent), source_(source), field_(std::move(field)), card_(source.shown_card()) {
  setObjectName(q("tags." + field_.id));
  // A fresh key for each editor, under which its typed text is enrolled and forgotten, so two
  // editors of the same field do not share an entry.
  kept_as_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  chips_box_ = new QWidget(this);
  chips_ = new FlowLayout(chips_box_, 4);
  column->addWidget(chips_box_);
  input_ = new QLineEdit(this);
  input_->setObjectName(q("input." + field_.id));
  input_->setPlaceholderText(q(phrases::text("card.tagAdd")));
  column->addWidget(input_);
  column->addWidget(limit_text(input_));
  offered_ = new QStringListModel(this);
  completer_ = new QCompleter(offered_, this);
  // suggest has already picked the texts, so the completer must show its list as given and not
  // filter it again by prefix.
  completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  // Set through setWidget and not the input's setCompleter, so a chosen suggestion is not written
  // into the input but arrives at the handler below, which adds it as a tag.
  completer_->setWidget(input_);
  connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& chosen) {
    add(chosen.toStdString());
    input_->setFocus();
  });
  // textEdited reports only the user's edits, so the clear() in add does not come back through
  // typed.
  connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    // With the popup open, Return belongs to the suggestions; adding the typed text here as well
    // could make a second tag from the half-typed word.
    if (completer_->popup()->isVisible()) return;
    add(input_->text().toStdString());
    input_->setFocus();
  });
  keeping_.setSingleShot(true);
  keeping_.setInterval(1000);
  connect(&keeping_, &QTimer::timeout, this, [this] {
    if (card_) CardWindow(source_).keep_tag_draft(input_->text().toStdString(), field_, *card_);
  });
  // The request for focus is used up at once, so an editor built later for the same field does not
  // take the focus again.
  if (source_.edit_focus() == field_.id) {
    input_->setFocus();
    source_.set_edit_focus(std::nullopt);
  }
  // The texts the field holds across the collection, read off the main thread.
  CardWindow(source_).read_known_values(
      field_, [alive = QPointer<TagsField>(this)](std::vector<typed_text::Known> known) {
        // The reading may finish after the editor is gone, hence the guarded pointer.
        if (alive) alive->known_ = std::move(known);
      });
  tokens_ = source_.observe([this](CardNotice) { show_tags(); });
  show_tags();
}

TagsField::~TagsField() {
  // Going, the field draws no chips for the tags it adds now.
  tokens_.clear();
  // The input still exists here, as QWidget deletes its children only after this body. add also
  // withdraws the registration, whose callback holds this.
  add(input_->text().toStdString());
}

std::vector<std::string> TagsField::tags() const {
  // Once the source shows another card, its items are not those of card_, so none are returned.
  if (!card_ || source_.shown_card() != card_) return {};
  const auto found = source_.card_items().find(field_.id);
  return found == source_.card_items().end() ? std::vector<std::string>{} : found->second;
}

void TagsField::typed(const QString& text) {
  // A semicolon anywhere in the text, pasted ones included, hands the whole text over at once,
  // with no draft or suggestions.
  if (text.contains(';')) return add(text.toStdString());
  keeping_.stop();
  // Blank text is enrolled as nothing pending. The callback reads the input when it runs, so it
  // adds what stands there then.
  typed_text::Fields::shared().enrol(kept_as_, card_, !text.trimmed().isEmpty(),
                                     [this] { add(input_->text().toStdString()); });
  keeping_.start();
  suggest();
}

void TagsField::suggest() {
  suggested_ = typed_text::suggestions(known_, input_->text().toStdString(), tags());
  QStringList shown;
  for (const std::string& text : suggested_) shown << q(std::string(TextLimits::read(text)));
  offered_->setStringList(shown);
  if (shown.isEmpty())
    completer_->popup()->hide();
  else
    completer_->complete();
}

// The timer stops first so that no draft is kept for text that is now being added. If add_tags
// refuses, the text stays in the input; if it succeeds, the parts also join known_ and can be
// suggested without reading the collection again.
void TagsField::add(const std::string& text) {
  keeping_.stop();
  typed_text::Fields::shared().forget(kept_as_);
  if (!card_) return;
  const std::vector<std::string> parts = typed_text::tag_parts(text);
  CardWindow window(source_);
  if (!window.add_tags(parts, field_, *card_)) return;
  input_->clear();
  offered_->setStringList({});
  typed_text::add_known(known_, parts);
}

void TagsField::remove(const std::string& tag) {
  if (card_) CardWindow(source_).remove_tag(tag, field_, *card_);
}

void TagsField::show_tags() {
  chips_->clear();
  const std::vector<std::string> shown = tags();
  chips_box_->setVisible(!shown.empty());
  const QColor accent = palette().color(QPalette::Highlight);
  for (const std::string& tag : shown) {
    auto* chip = new QFrame(chips_box_);
    chip->setObjectName("chip");
    chip->setStyleSheet(QString("QFrame#chip { border-radius: 9px; background: rgba(%1,%2,%3,0.15); }")
                            .arg(accent.red())
                            .arg(accent.green())
                            .arg(accent.blue()));
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(7, 2, 7, 2);
    line->setSpacing(3);
    auto* label = new QLabel(q(std::string(TextLimits::read(tag))), chip);
    // A tag such as "<b>x</b>" must appear as it was typed and not be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    line->addWidget(label);
    auto* remove = new QToolButton(chip);
    remove->setObjectName("removeTag");
    remove->setAutoRaise(true);
    remove->setIcon(icons::icon("xmark", {}, 10));
    const QString help = q(phrases::filled("card.tagRemove", {{"tag", tag}}));
    remove->setToolTip(help);
    remove->setAccessibleName(help);
    // Removing a tag can lead to show_tags, which clears the chips, this button's among them; the
    // queued call lets the button finish its click first. The tag is captured by copy because the
    // list it comes from ends with this method.
    connect(
        remove, &QToolButton::clicked, this, [this, tag] { this->remove(tag); }, Qt::QueuedConnection);
    line->addWidget(remove);
    chips_->addWidget(chip);
    // A child created under a parent already on screen starts hidden.
    chip->show();
  }
}

}  // namespace quillex::app
