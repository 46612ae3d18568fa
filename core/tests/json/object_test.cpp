#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::json {
namespace {

// The members as (key, number) pairs, in iteration order.
std::vector<std::pair<std::string, std::int64_t>> listed(const Object& object) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (const auto& [key, value] : object) out.emplace_back(key, value.as_i64().value_or(-1));
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> listed(const std::map<std::string, std::int64_t>& map) {
  return {map.begin(), map.end()};
}

}  // namespace

// Every change answers as a byte-ordered std::map of the same members would: same order, same results.
TEST(Object, ChangesAnswerAsAByteOrderedMap) {
  // Keys that order differently as signed chars, prefixes of each other, the empty key and a NUL byte.
  const std::vector<std::string> keys = {"",
                                         "a",
                                         "ab",
                                         "b",
                                         "B",
                                         "\xc3\xa9",
                                         "\xf0\x9f\x98\x80",
                                         "\xee\x80\x80",
                                         std::string("a\0b", 3),
                                         "~",
                                         "updatedAt",
                                         "updatedBy"};
  std::mt19937 random(17);
  Object object;
  std::map<std::string, std::int64_t> expected;
  for (int step = 0; step < 4000; ++step) {
    const std::string& key = keys[random() % keys.size()];
    const std::int64_t number = step;
    switch (random() % 6) {
      case 0: {
        const bool added = object.try_emplace(key, number).second;
        EXPECT_EQ(added, expected.try_emplace(key, number).second);
        break;
      }
      case 1: {
        const bool added = object.emplace(key, Value(number)).second;
        EXPECT_EQ(added, expected.emplace(key, number).second);
        break;
      }
      case 2: {
        const bool added = object.insert_or_assign(key, number).second;
        EXPECT_EQ(added, expected.insert_or_assign(key, number).second);
        break;
      }
      case 3:
        object[key] = number;
        expected[key] = number;
        break;
      case 4:
        EXPECT_EQ(object.erase(key), expected.erase(key));
        break;
      case 5: {
        const auto found = object.find(key);
        const auto wanted = expected.find(key);
        ASSERT_EQ(found == object.end(), wanted == expected.end()) << step;
        if (found != object.end()) {
          EXPECT_EQ(found->second, Value(wanted->second));
        }
        EXPECT_EQ(object.contains(key), expected.contains(key));
        break;
      }
    }
    ASSERT_EQ(listed(object), listed(expected)) << "after step " << step;
  }
  // Erasing through an iterator and looking up absent keys, including ones between and beyond the members.
  while (!object.empty()) object.erase(object.begin());
  EXPECT_EQ(object.find("a"), object.end());
  EXPECT_EQ(object.erase("a"), 0u);
  Object few{{"b", 1}, {"d", 2}};
  for (const char* absent : {"", "a", "c", "e", "bb"}) {
    EXPECT_EQ(few.find(absent), few.end()) << absent;
    EXPECT_FALSE(few.contains(absent)) << absent;
  }
}

// Built in one go, out of key order and with repeated keys, an object equals the one built one member at
// a time: the first or the last of equal keys stays as asked, and the canonical text is the same.
TEST(Object, BuiltInOneGoEqualsBuiltOneAtATime) {
  struct Case {
    std::vector<std::pair<std::string, std::int64_t>> members;
  };
  const std::vector<Case> cases = {
      {{}},
      {{{"a", 1}}},
      {{{"a", 1}, {"b", 2}, {"c", 3}}},
      {{{"c", 1}, {"a", 2}, {"b", 3}}},
      {{{"a", 1}, {"a", 2}, {"a", 3}}},
      {{{"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"\xc3\xa9", 5}, {"z", 6}, {"\xc3\xa9", 7}}},
  };
  for (const Case& c : cases) {
    Object first_kept;
    Object last_kept;
    Object::Members members;
    for (const auto& [key, number] : c.members) {
      first_kept.emplace(key, number);
      last_kept.insert_or_assign(key, number);
      members.emplace_back(key, number);
    }
    EXPECT_EQ(Object::from_members(members), first_kept);
    EXPECT_EQ(Object::from_members(members, Object::Keep::Last), last_kept);
    EXPECT_EQ(canonical(Value(Object::from_members(members))), canonical(Value(first_kept)));
    if (c.members.size() == 7) {
      // The list form keeps the first of equal keys, as reading a JSON text does.
      const Object listed_form{{"b", 1},        {"a", 2}, {"b", 3},       {"a", 4},
                               {"\xc3\xa9", 5}, {"z", 6}, {"\xc3\xa9", 7}};
      EXPECT_EQ(listed_form, first_kept);
      const auto read = decode(R"({"b":1,"a":2,"b":3,"a":4,"é":5,"z":6,"é":7})");
      ASSERT_TRUE(read && read->as_object());
      EXPECT_EQ(*read->as_object(), first_kept);
    }
  }
}

// A large object built out of order in one go holds every member once, in key order.
TEST(Object, LargeOutOfOrderBuildIsSortedOnce) {
  constexpr int count = 200000;
  Object::Members members;
  members.reserve(count + 1);
  for (int i = 0; i < count; ++i) members.emplace_back(std::to_string(i), i);
  std::shuffle(members.begin(), members.end(), std::mt19937(24));
  members.emplace_back("7", -7);  // A repeat: the first "7" stays.
  const Object object = Object::from_members(std::move(members));
  ASSERT_EQ(object.size(), static_cast<std::size_t>(count));
  EXPECT_TRUE(std::is_sorted(object.begin(), object.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
  EXPECT_EQ(object.find("7")->second, Value(7));
  EXPECT_EQ(object.find("199999")->second, Value(199999));
}

}  // namespace quillex::json
