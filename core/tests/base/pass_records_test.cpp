/*
 * Checks two conversions done by the records of a pass: a journal failure turned into the problem
 * that is shown, and the account's `collections` table joined with the instants of change into a
 * list of collections. Each expected value is written out in full, so a field that is lost or
 * swapped fails the comparison.
 */
#include "base/pass_records.hpp"

#include <gtest/gtest.h>

#include "sync/line_texts.hpp"

namespace quillex::base::pass {
namespace {

TEST(PassRecordsTest, ProblemsOfACollectionsFailure) {
  const std::vector<std::pair<journal::PassError, std::string>> cases = {
      {journal::CloudError{"storage_full", 507, 30, "full"}, "storage_full (507): full"},
      {journal::CloudError::of("network", 0), "network (0)"},
      {store::sqlite::StoreError{"database is locked", 5}, "database is locked"},
      {journal::Disk{"no room"}, "no room"},
      {journal::Cancelled{}, "cancelled"},
  };
  // The code and the text after it are shown only when present: `network` with 0 and no message
  // gives "network (0)".
  for (const auto& [error, text] : cases) EXPECT_EQ(SyncProblem::of(error).display(), text);
  EXPECT_EQ(SyncProblem::of(journal::CloudError{"storage_full", 507, 30, "full"}).variant(),
            SyncProblem::Variant(CloudProblem{"storage_full", 507, 30, "full"}));
}

TEST(PassRecordsTest, CollectionsOfTheAccountsList) {
  const auto state = quillex::testing::state(R"({"collections":{
      "c2":{"name":"Films","illustration":3,"frame":"gold","trashedAt":"2026-01-01T00:00:00.000Z"},
      "c1":{"name":7},
      "c3":{"illustration":"x"},
      "c0":{"name":"Books"}}})");
  ChangedAt changed;
  changed.insert("c0", "2026-02-02T00:00:00.000Z");
  // Lines come in the order of the keyed map (here the text's, by id).
  const auto collections = account_collections(*state.table("collections"), changed);
  // Four lines give two collections: `c1` has a number for name and `c3` has none, so both are
  // left out.
  ASSERT_EQ(collections.size(), 2u);
  // A wrong type in an optional field costs only that field: the illustration 3 becomes empty
  // while `c2` stays.
  EXPECT_EQ(collections[1], (AccountCollection{"c2", "Films", std::nullopt, "gold",
                                               "2026-01-01T00:00:00.000Z", std::nullopt}));
  EXPECT_EQ(collections[0], (AccountCollection{"c0", "Books", std::nullopt, std::nullopt, std::nullopt,
                                               "2026-02-02T00:00:00.000Z"}));
}

}  // namespace
}  // namespace quillex::base::pass
