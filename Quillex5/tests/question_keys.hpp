#pragma once

// Answers a question with the keyboard alone, each way a user may keep everything: Return, Escape, and Return
// after Tab went to the destructive button and on, back to the one that keeps; or goes on by Tab to the
// destructive button and Return or Space.
//
//   answer_each_way([&] { return open_the_question(); }, [&] { return nothing_was_erased(); });
//   answer_next_question(Keys::Return);  // before a call that runs the question to its end
//   confirm_by_focus(*box, Qt::Key_Return);
//   EXPECT_FALSE(ask_quit_while_saving(&window));

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "Quillex5/tests/wait_for.hpp"

namespace quillex::app::question_keys {

// The ways of answering a question from the keyboard alone.
enum class Keys { Return, Escape, ReturnAfterTabs };
inline constexpr Keys every_way[] = {Keys::Return, Keys::Escape, Keys::ReturnAfterTabs};

inline const char* named(Keys keys) {
  switch (keys) {
    case Keys::Return:
      return "Return";
    case Keys::Escape:
      return "Escape";
    case Keys::ReturnAfterTabs:
      return "Return after Tab past the destructive button";
  }
  return "";
}

inline QPushButton* destructive_of(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::DestructiveRole) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

// Tab in the question until `button` has the focus.
inline void tab_to(QMessageBox& box, QPushButton* button) {
  for (int presses = 0; presses < 6 && QApplication::focusWidget() != button; ++presses)
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), button);
}

inline void press(QMessageBox& box, Keys keys) {
  QApplication::setActiveWindow(&box);
  if (keys == Keys::ReturnAfterTabs) {
    ASSERT_NO_FATAL_FAILURE(tab_to(box, destructive_of(box)));
    ASSERT_NO_FATAL_FAILURE(tab_to(box, qobject_cast<QPushButton*>(box.button(QMessageBox::Cancel))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  } else {
    QTest::keyClick(&box, keys == Keys::Return ? Qt::Key_Return : Qt::Key_Escape);
  }
}

// Goes on with the question as a keyboard user does: Tab to its destructive button, then `key` (Return or
// Space) on it.
inline void confirm_by_focus(QMessageBox& box, Qt::Key key) {
  QApplication::setActiveWindow(&box);
  ASSERT_NO_FATAL_FAILURE(tab_to(box, destructive_of(box)));
  QTest::keyClick(QApplication::focusWidget(), key);
}

// Answers the question that `asks` opens, once for each way of the keyboard: the question closes every
// time, and `kept` still holds after it.
inline void answer_each_way(const std::function<QMessageBox*()>& asks, const std::function<bool()>& kept) {
  for (const Keys keys : every_way) {
    SCOPED_TRACE(named(keys));
    const QPointer<QMessageBox> box = asks();
    ASSERT_TRUE(box);
    WAIT_FOR(box->isVisible(), 5000);
    press(*box, keys);
    WAIT_FOR(!box || !box->isVisible(), 5000);
    QTest::qWait(50);
    EXPECT_TRUE(kept());
  }
}

// Answers with `keys` the question that opens modally within the next 10 seconds.
inline void answer_next_question(Keys keys) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, keys, tries = 0]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if ((!box || !box->isVisible()) && ++tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (box) press(*box, keys);
  });
  timer->start();
}

}  // namespace quillex::app::question_keys
