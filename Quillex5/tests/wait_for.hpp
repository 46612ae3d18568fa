#pragma once

// Waits for a window's condition while Qt's events run, and fails the test when it is still false after
// `ms` milliseconds. Qt's own QTRY_ checks report to QtTest, which a gtest program never reads: a timed-out
// QTRY_ would let the test pass.
//
//   WAIT_FOR(window.table()->model()->rowCount() == 30, 5000);        // in a test or a void helper
//   EXPECT_WAIT_FOR(pane.findChild<QLineEdit*>(name) != nullptr, 5000); // where the helper returns a value

#include <gtest/gtest.h>

#include <QTest>

#define WAIT_FOR(condition, ms) \
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition
#define EXPECT_WAIT_FOR(condition, ms) \
  EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms)) << #condition
