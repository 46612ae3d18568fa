/*
 * Checks how choose fills a connection's temp.chosen table with the numbers of the given ids,
 * replacing the choice before. Setup numbers a, b and c in one transaction, since an id without a
 * number is dropped from a choice; the chosen helper then reads the table back and turns the
 * numbers into ids again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using quillex::testing::TempDir;
using sqlite::Result;

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CollectionStore::open((dir_ / "b.quillex").string(), false);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
    auto numbered = store().in_one_transaction([](CollectionStore& s) -> Result<void> {
      // chosen() sorts by number, so numbering the ids in this order lets the expected lists be
      // written alphabetically.
      for (const char* id : {"a", "b", "c"}) {
        if (auto n = s.number(id); !n) return std::unexpected(n.error());
      }
      return {};
    });
    ASSERT_TRUE(numbered) << numbered.error().message;
  }

  CollectionStore& store() { return *store_; }

  std::vector<std::string> chosen() {
    std::vector<std::string> ids;
    auto read = store().db().each_row("SELECT n FROM temp.chosen ORDER BY n", {}, [&](sqlite::Row& row) {
      ids.emplace_back(store().uuid(*sqlite::as_integer(row[0])).value_or("?"));
      return Result<void>();
    });
    EXPECT_TRUE(read) << read.error().message;
    return ids;
  }

  Result<void> choose(std::vector<std::string> ids) { return store().choose(ids); }

  TempDir dir_;
  std::optional<CollectionStore> store_;
};

TEST_F(Selection, HoldsTheNumberedCardsOfTheLastChoiceEachOnce) {
  ASSERT_TRUE(choose({"a", "b", "a", "unknown"}));
  EXPECT_EQ(chosen(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(store().db().in_transaction());

  ASSERT_TRUE(choose({"c"}));
  EXPECT_EQ(chosen(), (std::vector<std::string>{"c"}));

  ASSERT_TRUE(choose({"nobody", "none"}));
  EXPECT_TRUE(chosen().empty());

  ASSERT_TRUE(choose({"a"}));
  ASSERT_TRUE(choose({}));
  EXPECT_TRUE(chosen().empty());
}

TEST_F(Selection, AChoiceInsideATransactionThatRollsBackLeavesThePreviousOne) {
  ASSERT_TRUE(choose({"a", "b"}));
  auto failed = store().in_one_transaction([](CollectionStore& s) -> Result<void> {
    // The inner choice succeeds and replaces a and b; the error returned after it undoes that
    // change, as temporary tables take part in the transaction.
    if (auto chose = s.choose(std::vector<std::string>{"c"}); !chose) return chose;
    return std::unexpected(sqlite::StoreError{"the work failed", std::nullopt});
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(chosen(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Selection, IsTheConnectionsOwn) {
  ASSERT_TRUE(choose({"a"}));
  auto other = CollectionStore::open((dir_ / "b.quillex").string(), false);
  ASSERT_TRUE(other);
  // Temporary tables belong to one connection, so this query fails for want of the table until the
  // second store makes a choice of its own.
  EXPECT_FALSE(other->db().first("SELECT n FROM temp.chosen"));
  ASSERT_TRUE(other->read_numbers());
  ASSERT_TRUE(other->choose(std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(chosen(), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace quillex::store
