#pragma once

// The cells of a card page: the editor of one field while the card is edited, its reading view while it is
// read, the link of a web address, and the note shown with a text cut to a limit.
//
// An editor of typed text keeps what is typed as a draft one second after the last keystroke, registers in
// the typed-text registry, and writes the text when the user presses Return, when the editor goes away, when
// a web address loses the focus, or when the registry commits it; the text always goes to the card it was
// typed for. Choices, check boxes and stars write at once.

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_source.hpp"
#include "Quillex5/model/card/card_typed_text.hpp"

class QLineEdit;
class QPlainTextEdit;

namespace quillex::app {

// The note under a text cut to a limit, with a button that copies the whole text.
class TextCutNote final : public QWidget {
 public:
  TextCutNote(std::string text, bool reading, QWidget* parent = nullptr);

 private:
  std::string text_;
};

// The editor of one field of the shown card.
class FieldEditor final : public QWidget {
 public:
  FieldEditor(CardSource& source, Field field, QWidget* parent = nullptr);
  ~FieldEditor() override;

  const Field& field() const { return field_; }
  // The text input of a text-like field; nothing for the other types.
  QWidget* input() const { return input_; }
  // Writes the typed text when it changed since it appeared or was last written.
  void commit();
  // The editor whose input holds the focus widget, if any.
  static FieldEditor* holding(QWidget* focus);
  // Whether the input holds typing of its own to undo (or redo): what it took since it appeared or was last
  // written. Past that, the window's steps undo.
  bool can_undo_typing(bool redo) const;
  void undo_typing(bool redo);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_text_editor(model::schema::FieldType type);
  void build_choice();
  void build_stars();
  void appear();
  // Scrolls the card page so that this editor shows whole.
  void bring_into_view();
  // A change typed into the input: refused whole when it would go over the editor's limit.
  void take(const QString& text);
  void keep();
  QString input_text() const;
  void set_input_text(const std::string& text);
  std::string stored_text() const;
  void show_marks();

  CardSource& source_;
  Field field_;
  std::optional<model::schema::FieldType> type_;
  QWidget* input_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  QLabel* full_ = nullptr;
  QLabel* unrecognized_ = nullptr;
  std::string draft_;
  std::optional<std::string> card_;
  std::string original_;
  bool typed_ = false;
  bool updating_ = false;
  QTimer keeping_;
  std::string kept_as_;
  std::optional<typed_text::Refusal> refusal_;
  std::vector<Observers::Token> tokens_;
};

// The reading view of one field; a double click edits the card with the focus on it.
class FieldReader final : public QWidget {
 public:
  FieldReader(CardSource& source, Field field, QWidget* parent = nullptr);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QWidget* value_view();

  CardSource& source_;
  Field field_;
};

// A web address as read: a link that opens in the browser when the core recognises an http or https
// address, plain text otherwise.
class WebAddressLink final : public QLabel {
 public:
  WebAddressLink(CardSource& source, Field field, std::string value, QWidget* parent = nullptr);

  // Opens the address in the user's browser, only when it is an http or https address.
  bool open();
  void copy();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  CardSource& source_;
  Field field_;
  std::string value_;
  QTimer single_click_;
};

// The link the core makes of a web address value when the browser may open it: http and https only.
std::optional<std::string> openable_link(const std::string& value);

}  // namespace quillex::app
