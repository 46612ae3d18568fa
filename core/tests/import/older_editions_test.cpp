/*
 * Checks two helpers: one puts placed form items in reading order, the other resolves attached
 * card files from their paths. Placed carries the position, name and objects that the templates
 * are given here. The path checks touch no disk, since the entry is built in the test.
 */
#include "import/older_editions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillex::import::older_editions {
namespace {

struct Placed {
  std::int64_t x, w;
  std::string name;
  std::vector<quillex::json::Object> objects;
};

quillex::json::Object with_k(int k) { return *quillex::json::object({{"k", k}}).as_object(); }

std::vector<std::string> names_of(const std::vector<Placed>& items) {
  std::vector<std::string> names;
  for (const Placed& item : items) names.push_back(item.name);
  return names;
}

TEST(OlderEditions, ReadsPlacedItemsRowByRowByTheirMiddleColumn) {
  const std::vector<std::vector<Placed>> rows{
      {{4, 2, "right", {}}, {0, 3, "wide", {}}, {1, 1, "narrow", {}}},
      {{-1, 2, "left", {}}, {0, 1, "zero", {}}},
  };
  // "wide" and "narrow" share the middle column 1 and keep their order; -1 + 2 gives 0, truncated.
  EXPECT_EQ(names_of(reading_order(rows)),
            (std::vector<std::string>{"wide", "narrow", "right", "left", "zero"}));

  // Objects are joined in item order and an item without any adds nothing: a gives 1 and 2, c
  // gives 3, so index 2 holds 3.
  const std::vector<Placed> items{
      {0, 1, "a", {with_k(1), with_k(2)}}, {0, 1, "b", {}}, {0, 1, "c", {with_k(3)}}};
  const auto objects = objects_of(items);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[2].find("k")->second, quillex::json::Value(3));
}

TEST(OlderEditions, ReadsTheCardFilesOfAFolderByTheirPath) {
  const auto attached = [](std::string name) {
    return attached_file({std::move(name), 3, 0}, "datas_files");
  };
  const auto found = attached("datas_files/p/12/a.jpg");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->part, "p");
  EXPECT_EQ(found->card, 12u);
  EXPECT_EQ(found->name, "a.jpg");
  EXPECT_EQ(found->file.size, 3u);
  // Each path breaks one rule: card not all digits, name of two dots, empty part, extra level,
  // other top folder, number past 64 bits, backslash.
  for (const char* name :
       {"datas_files/p/1x/a.jpg", "datas_files/p/12/..", "datas_files//12/a.jpg", "datas_files/p/12/a/b.jpg",
        "datas/p/12/a.jpg", "datas_files/p/99999999999999999999/a", "datas_files/p/12/a\\b.jpg"}) {
    EXPECT_FALSE(attached(name)) << name;
  }
}

}  // namespace
}  // namespace quillex::import::older_editions
