// Keyed maps and sets.

#include "platform_text/keyed.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform_text/text_support.hpp"

namespace quillex::platform_text {
namespace {

using quillex::platform_text::text_testing::e_acute;
using quillex::platform_text::text_testing::e_decomposed;
using quillex::platform_text::text_testing::utf;

template <class Map>
std::vector<std::pair<std::string, typename Map::mapped_type>> walk(const Map& map) {
  std::vector<std::pair<std::string, typename Map::mapped_type>> out;
  for (const auto& [key, value] : map) out.emplace_back(std::string(key), value);
  return out;
}

using Walk = std::vector<std::pair<std::string, int>>;

}  // namespace

static_assert(KeyForm<Bytes>);
static_assert(KeyForm<Canonical>);

TEST(KeyForms, GiveTheKeyOrItsNfc) {
  const std::string ascii = "table.id";
  EXPECT_TRUE(Bytes::of(ascii).is_borrowed());
  EXPECT_TRUE(Canonical::of(ascii).is_borrowed());
  EXPECT_EQ(Canonical::of(ascii).view().data(), ascii.data());
  EXPECT_TRUE(Canonical::of(e_acute).is_borrowed());
  EXPECT_TRUE(Bytes::of(e_decomposed).is_borrowed());
  EXPECT_EQ(Bytes::of(e_decomposed).view(), e_decomposed);
  const auto form = Canonical::of(e_decomposed);
  EXPECT_FALSE(form.is_borrowed());
  EXPECT_EQ(form.view(), e_acute);
}

TEST(KeyedMap, CanonicalKeysMeetUnderEquivalence) {
  KeyedMap<int, Canonical> map;
  map.insert(e_acute, 1);
  map.insert(e_decomposed, 2);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(walk(map), (Walk{{e_acute, 2}}));  // the first key text, the second value
  ASSERT_NE(map.get(e_acute), nullptr);
  EXPECT_EQ(*map.get(e_acute), 2);
  ASSERT_NE(map.get(e_decomposed), nullptr);
  EXPECT_EQ(*map.get(e_decomposed), 2);
  EXPECT_EQ(map.get("e"), nullptr);
}

TEST(KeyedMap, BytesKeysStayApart) {
  KeyedMap<int, Bytes> map;
  map.insert(e_acute, 1);
  map.insert(e_decomposed, 2);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(walk(map), (Walk{{e_acute, 1}, {e_decomposed, 2}}));
}

TEST(KeyedMap, KeepsFirstArrivalOrder) {
  KeyedMap<int> map;
  map.insert("a", 1);
  map.insert("b", 2);
  map.insert("a", 3);
  EXPECT_EQ(walk(map), (Walk{{"a", 3}, {"b", 2}}));

  // Many keys, so that the index grows several times: the walk keeps the order of arrival.
  KeyedMap<int, Bytes> large;
  Walk expected;
  for (int i = 0; i < 5000; ++i) {
    const std::string key = "k" + std::to_string((i * 7919) % 5000);
    large.insert(key, i);
    expected.emplace_back(key, i);
  }
  EXPECT_EQ(walk(large), expected);
  for (int i = 0; i < 5000; i += 97) EXPECT_EQ(*large.get(expected[i].first), i);
}

TEST(KeyedMap, RoomMadeAheadKeepsKeysAndOrder) {
  // Room made on an empty map, on one that holds keys (the index is laid out anew), and for fewer keys
  // than it holds (nothing changes): every key is still found, a taken one stays out, the order holds.
  for (const std::size_t room : {std::size_t{0}, std::size_t{3}, std::size_t{700}, std::size_t{5000}}) {
    KeyedMap<int, Bytes> map;
    map.reserve(room);
    Walk expected;
    for (int i = 0; i < 300; ++i) {
      const std::string key = "k" + std::to_string((i * 7919) % 1000);
      map.insert(key, i);
      expected.emplace_back(key, i);
    }
    map.take(expected[5].first);
    expected.erase(expected.begin() + 5);
    map.reserve(room);
    for (int i = 300; i < 1000; ++i) {
      const std::string key = "k" + std::to_string((i * 7919) % 1000);
      map.insert(key, i);
      expected.emplace_back(key, i);
    }
    EXPECT_EQ(walk(map), expected) << room;
    for (const auto& [key, value] : expected) EXPECT_EQ(*map.get(key), value) << key;
    map.insert("k" + std::to_string((5 * 7919) % 1000), 1);
    EXPECT_EQ(map.size(), 999u);
  }
}

TEST(KeyedMap, KeepsAKeyTakenOutOutForGood) {
  KeyedMap<std::string> map;
  map.insert("a", "first");
  map.insert("b", "second");
  map.insert("c", "third");
  EXPECT_EQ(map.take("b"), std::optional<std::string>("second"));
  EXPECT_EQ(map.get("b"), nullptr);
  EXPECT_FALSE(map.contains("b"));
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(walk(map), (std::vector<std::pair<std::string, std::string>>{{"a", "first"}, {"c", "third"}}));
  // A later insert of the same key changes nothing.
  map.insert("b", "again");
  EXPECT_EQ(map.get("b"), nullptr);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(walk(map), (std::vector<std::pair<std::string, std::string>>{{"a", "first"}, {"c", "third"}}));
  // Taking again gives nothing.
  EXPECT_EQ(map.take("b"), std::nullopt);
  // Under the canonical form, an equivalent key is the same key.
  KeyedMap<int> canonical;
  canonical.insert(e_acute, 1);
  EXPECT_EQ(canonical.take(e_decomposed), std::optional<int>(1));
  canonical.insert(e_acute, 2);
  EXPECT_TRUE(canonical.empty());
}

TEST(KeyedMap, EmptyMapGivesNothing) {
  KeyedMap<int> map;
  EXPECT_EQ(map.get("x"), nullptr);
  EXPECT_EQ(map.take("x"), std::nullopt);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.size(), 0u);
  EXPECT_EQ(map.begin(), map.end());
  const KeyedMap<int>& view = map;
  EXPECT_EQ(view.get("x"), nullptr);
}

TEST(KeyedMap, IndexOrInsertAppendsTheEmptyValue) {
  KeyedMap<std::vector<std::string>> map;
  auto& list = map.index_or_insert(e_acute);
  EXPECT_TRUE(list.empty());
  list.push_back("one");
  auto& again = map.index_or_insert(e_decomposed);
  EXPECT_EQ(&again, map.get(e_acute));
  again.push_back("two");
  EXPECT_EQ(*map.get(e_acute), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(map.size(), 1u);

  KeyedMap<std::int64_t, Bytes> counts;
  ++counts.index_or_insert("x");
  ++counts.index_or_insert("x");
  ++counts.index_or_insert("y");
  EXPECT_EQ(walk(counts), (std::vector<std::pair<std::string, std::int64_t>>{{"x", 2}, {"y", 1}}));

  // Nested maps: the empty value is a map of its own.
  KeyedMap<KeyedMap<int>> nested;
  nested.index_or_insert("outer").insert("inner", 5);
  EXPECT_EQ(*nested.get("outer")->get("inner"), 5);
}

TEST(KeyedMapDeathTest, IndexOrInsertStopsOnATakenEntry) {
  KeyedMap<int> map;
  map.insert("gone", 1);
  map.take("gone");
  EXPECT_DEATH(map.index_or_insert("gone"), "an indexed entry");
}

TEST(KeyedMap, WalksWithMutableValues) {
  KeyedMap<int> map;
  map.insert("a", 1);
  map.insert("b", 2);
  for (auto [key, value] : map) value *= 10;
  for (auto entry : map) EXPECT_EQ(entry.value % 10, 0) << entry.key;
  EXPECT_EQ(walk(map), (Walk{{"a", 10}, {"b", 20}}));
}

TEST(KeyedMap, HoldsValuesThatOnlyMove) {
  KeyedMap<std::unique_ptr<int>, Bytes> map;
  map.insert("p", std::make_unique<int>(7));
  auto taken = map.take("p");
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(**taken, 7);
}

TEST(KeyedMap, CopiesAndMoves) {
  KeyedMap<int> map;
  map.insert("a", 1);
  map.insert(e_decomposed, 2);
  KeyedMap<int> copy = map;
  copy.insert("c", 3);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(*copy.get(e_acute), 2);
  KeyedMap<int> moved = std::move(copy);
  EXPECT_EQ(walk(moved), (Walk{{"a", 1}, {e_decomposed, 2}, {"c", 3}}));
}

namespace {

// One step of a script played on a map: put a key (by `insert`, or by `append` when the script plays
// appends, or appended to another map that `append_all` hands over before any other step), take it, or
// look it up; 'c' plays the rest on a copy of the map, 'm' on a moved one.
struct Step {
  char op;
  std::string key;
  int value = 0;
};

// What the map answers along the script and is at its end: every look-up, every value taken, the size,
// and the walk.
template <class Form>
std::vector<std::string> play(const std::vector<Step>& script, bool appends, bool through_other = false) {
  KeyedMap<int, Form> map;
  KeyedMap<int, Form> other;
  std::vector<std::string> seen;
  for (const Step& step : script) {
    if (step.op != 'p') map.append_all(std::move(other));
    switch (step.op) {
      case 'p':
        if (through_other) {
          other.append(step.key, step.value);
        } else if (appends) {
          map.append(step.key, step.value);
        } else {
          map.insert(step.key, step.value);
        }
        break;
      case 't': {
        const auto taken = map.take(step.key);
        seen.push_back("take " + step.key + " " + (taken ? std::to_string(*taken) : "-"));
        break;
      }
      case 'g': {
        const int* value = std::as_const(map).get(step.key);
        seen.push_back("get " + step.key + " " + (value ? std::to_string(*value) : "-"));
        seen.push_back("size " + std::to_string(map.size()));
        break;
      }
      case 'c':
        map = KeyedMap<int, Form>(map);
        break;
      case 'm': {
        KeyedMap<int, Form> moved(std::move(map));
        map = std::move(moved);
        break;
      }
    }
  }
  map.append_all(std::move(other));
  seen.push_back("size " + std::to_string(map.size()));
  for (const auto& [key, value] : std::as_const(map))
    seen.push_back(std::string(key) + "=" + std::to_string(value));
  return seen;
}

}  // namespace

TEST(KeyedMap, AppendedKeysEndAsInsertedOnes) {
  const std::string x = "x", y = "y", z = "z";
  const std::vector<std::vector<Step>> scripts = {
      {{'p', "a", 1}, {'p', "b", 2}, {'p', "c", 3}},
      // A key appended twice: the first keeps its place and key text, the last value stays.
      {{'p', "a", 1}, {'p', "b", 2}, {'p', "a", 3}, {'p', "c", 4}, {'p', "b", 5}},
      {{'p', e_acute, 1}, {'p', "b", 2}, {'p', e_decomposed, 3}},
      // Looked up between appends, copied, moved.
      {{'p', "a", 1},
       {'g', "a"},
       {'p', "a", 2},
       {'p', "b", 3},
       {'c', ""},
       {'g', "b"},
       {'p', "b", 4},
       {'m', ""},
       {'p', "c", 5},
       {'g', "a"}},
      // A key taken out stays out when it is appended again, before or after other appends.
      {{'p', "a", 1}, {'p', "b", 2}, {'t', "a"}, {'p', "a", 3}, {'p', "c", 4}, {'p', "a", 5}, {'g', "a"}},
      {{'p', "a", 1}, {'p', "b", 2}, {'t', "b"}, {'p', "c", 3}, {'t', "c"}, {'p', "b", 4}, {'p', "c", 5}},
      {{'p', "", 1}, {'p', "", 2}, {'p', x + y + z, 3}, {'p', std::string(40, 'k'), 4}, {'p', "xyz", 5}},
  };
  for (std::size_t n = 0; n < scripts.size(); ++n) {
    EXPECT_EQ(play<Bytes>(scripts[n], true), play<Bytes>(scripts[n], false)) << "script " << n;
    EXPECT_EQ(play<Canonical>(scripts[n], true), play<Canonical>(scripts[n], false)) << "script " << n;
    EXPECT_EQ(play<Bytes>(scripts[n], true, true), play<Bytes>(scripts[n], false)) << "script " << n;
    EXPECT_EQ(play<Canonical>(scripts[n], true, true), play<Canonical>(scripts[n], false)) << "script " << n;
  }
  // Enough keys, with repeats spread among them, that the index grows while it takes the appended ones.
  std::vector<Step> many;
  for (int i = 0; i < 5000; ++i) many.push_back({'p', "key" + std::to_string(i * 7 % 3001), i});
  many.push_back({'t', "key17"});
  for (int i = 0; i < 3000; ++i) many.push_back({'p', "key" + std::to_string(i * 11 % 4001), -i});
  EXPECT_EQ(play<Bytes>(many, true), play<Bytes>(many, false));
  EXPECT_EQ(play<Bytes>(many, true, true), play<Bytes>(many, false));
}

TEST(KeyedMap, SeedsEachMapAfresh) {
  // Two indexes hash the same text differently (with overwhelming likelihood), and no order depends on it.
  const auto seed_a = detail::fresh_seed();
  const auto seed_b = detail::fresh_seed();
  EXPECT_NE(seed_a, seed_b);
  EXPECT_NE(detail::hash_text("key", seed_a), detail::hash_text("key", seed_b));
  EXPECT_EQ(detail::hash_text("key", seed_a), detail::hash_text("key", seed_a));
  for (std::size_t n = 0; n < 70; ++n) {
    const std::string a(n, 'x');
    std::string b = a + "y";
    EXPECT_NE(detail::hash_text(a, seed_a), detail::hash_text(b, seed_a)) << n;
  }
}

TEST(KeyedSet, KeepsOneMemberPerForm) {
  KeyedSet<Canonical> set;
  EXPECT_TRUE(set.insert(e_acute));
  EXPECT_TRUE(set.contains(e_decomposed));
  EXPECT_FALSE(set.insert(e_decomposed));
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(set.members(), (std::vector<std::string>{e_acute}));

  KeyedSet<Bytes> bytes;
  bytes.insert(e_acute);
  EXPECT_FALSE(bytes.contains(e_decomposed));
  bytes.insert(e_decomposed);
  bytes.insert("z");
  bytes.insert(e_acute);
  EXPECT_EQ(std::vector<std::string>(bytes.begin(), bytes.end()),
            (std::vector<std::string>{e_acute, e_decomposed, "z"}));
  EXPECT_FALSE(KeyedSet<>().contains(""));
}

TEST(KeyedSet, KeepsTheFirstTextOfAForm) {
  KeyedSet<> set;
  set.insert(e_decomposed + "t" + e_decomposed);
  set.insert(e_acute + "t" + e_acute);
  set.insert("");
  EXPECT_TRUE(set.contains(""));
  EXPECT_EQ(set.members(), (std::vector<std::string>{e_decomposed + "t" + e_decomposed, ""}));

  // Taken out, the members leave nothing behind: their forms are new to the set again.
  EXPECT_EQ(std::move(set).take_members(), (std::vector<std::string>{e_decomposed + "t" + e_decomposed, ""}));
  EXPECT_TRUE(set.empty());
  EXPECT_TRUE(set.insert(e_acute + "t" + e_acute));
  EXPECT_EQ(set.members(), (std::vector<std::string>{e_acute + "t" + e_acute}));
}

}  // namespace quillex::platform_text
