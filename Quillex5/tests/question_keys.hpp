#pragma once

// Answers a question with the keyboard alone, each way a user may: Return, Escape, and Return while the
// destructive button has the focus.
//
//   answer_each_way([&] { return open_the_question(); }, [&] { return nothing_was_erased(); });
//   answer_next_question(Keys::Return);  // before a call that runs the question to its end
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
enum class Keys { Return, Escape, ReturnOnDestructive };
inline constexpr Keys every_way[] = {Keys::Return, Keys::Escape, Keys::ReturnOnDestructive};

inline const char* named(Keys keys) {
  switch (keys) {
    case Keys::Return:
      return "Return";
    case Keys::Escape:
      return "Escape";
    case Keys::ReturnOnDestructive:
      return "Return on the destructive button";
  }
  return "";
}

inline QPushButton* destructive_of(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::DestructiveRole) return qobject_cast<QPushButton*>(button);
  return nullptr;
}

inline void press(QMessageBox& box, Keys keys) {
  QApplication::setActiveWindow(&box);
  if (keys == Keys::ReturnOnDestructive) {
    QPushButton* destructive = destructive_of(box);
    ASSERT_TRUE(destructive);
    destructive->setFocus();
    QTest::keyClick(destructive, Qt::Key_Return);
  } else {
    QTest::keyClick(&box, keys == Keys::Return ? Qt::Key_Return : Qt::Key_Escape);
  }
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
