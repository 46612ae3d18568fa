#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "base/collection_base.hpp"
#include "store/fixture_base.hpp"
#include "support/temp_dir.hpp"

namespace quillex::base {

inline void PrintTo(const BaseProblem& problem, std::ostream* out) {
  static constexpr const char* kinds[] = {"Busy", "Full", "Refused", "Closed", "ReadOnly", "MaybeWritten"};
  *out << kinds[static_cast<int>(problem.kind)] << ": " << problem.display();
}

}  // namespace quillex::base

namespace quillex::base::testing {

using store::testing::fixture_at;
using store::testing::fixture_by;
using store::testing::FixtureBase;

// What the base answers to a text that is not a change, and to one that is not a patch.
inline const std::string kNotAChange = "not the lines of a change: an object of tables and its tombstones";
inline const std::string kNotAPatch = "not a patch: an object of tables, of ids, of the keys set";

// The value of an answer that must succeed; the test stops at a problem.
template <class T>
T ok(BaseResult<T> answer) {
  if (!answer) throw std::runtime_error("unexpected problem: " + answer.error().display());
  if constexpr (!std::is_void_v<T>) return std::move(*answer);
}

// The problem of an answer that must fail.
template <class T>
BaseProblem problem(const BaseResult<T>& answer) {
  EXPECT_FALSE(answer) << "expected a problem";
  return answer ? BaseProblem{BaseProblem::Kind::Refused, "(no problem)"} : answer.error();
}

// A collection base in a fresh folder, opened impatient.
class BaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CollectionBase::open(path(), false);
    ASSERT_TRUE(opened) << opened.error().display();
    base_ = std::move(*opened);
  }

  std::string path() const { return (dir_ / "b.quillex").string(); }
  CollectionBase& base() { return *base_; }

  // Writes the lines gathered so far through the base, marked (fixture_at, fixture_by).
  void seed(FixtureBase& lines) {
    auto written = base().write(lines.change().canonical(), fixture_at, fixture_by);
    ASSERT_TRUE(written) << written.error().display();
    lines = FixtureBase();
  }

  // A store of its own on the same file: another connection, as a second window or a pass has.
  store::CollectionStore other() {
    auto opened = store::CollectionStore::open(path(), false);
    if (!opened) throw std::runtime_error(opened.error().message);
    return std::move(*opened);
  }

  std::optional<std::string> line(std::string_view table, std::string_view id) {
    return ok(base().line(table, id));
  }

  quillex::testing::TempDir dir_;
  std::shared_ptr<CollectionBase> base_;
};

}  // namespace quillex::base::testing
