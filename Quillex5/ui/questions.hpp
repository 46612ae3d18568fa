#pragma once

// The one rule of a question before something that cannot be taken back lightly (an erasure, a trash, a
// pass that deletes, a quit that loses changes): the button that keeps everything as it was is the default
// and the Escape button, and has the focus when the question opens; a button the user moved the focus to
// takes Return and Space, as any focused button does, so that Tab to the destructive button and Return do
// what the user hears.
//
//   open_destructive_question({title, message, phrases::text("trash.put")}, window,
//                             [this](bool confirmed) { if (confirmed) trash(); });
//   if (ask_destructive_question({title, message, phrases::text("web.close")}, this)) reject();

#include <QMessageBox>
#include <functional>
#include <string>

class QPushButton;

namespace quillex::app {

struct DestructiveQuestion {
  std::string title;
  // The informative text under the title; none when empty.
  std::string message;
  // The destructive button's text.
  std::string act;
  // The text of the button that keeps everything; Cancel when empty.
  std::string keep;
  QMessageBox::Icon icon = QMessageBox::Warning;
};

// An alert's texts, set before it shows, are read with it and are not Tab stops between its buttons; its icon
// only repeats what they say. Every alert and question goes through it.
void read_texts_with_box(QMessageBox& box);

// The question over `parent`, not yet shown; its destructive button has the destructive role.
QMessageBox* destructive_question(const DestructiveQuestion& question, QWidget* parent);
// The destructive button of a question made above.
QPushButton* destructive_button(const QMessageBox& box);
// The button that keeps everything.
QPushButton* keeping_button(const QMessageBox& box);
// Whether the question ended on its destructive button.
bool confirmed(const QMessageBox& box);

// Opens the question window-modal over `parent`; it deletes itself once closed, after `answered` had
// whether it ended on the destructive button (false for any other ending).
QMessageBox* open_destructive_question(const DestructiveQuestion& question, QWidget* parent,
                                       std::function<void(bool confirmed)> answered);
// Asks the question and waits for its end: true when it ended on the destructive button.
bool ask_destructive_question(const DestructiveQuestion& question, QWidget* parent);

}  // namespace quillex::app
