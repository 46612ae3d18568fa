// Random states merged in every order. The rules make the result independent of the order, except for
// the deletions that a parent's deletion for good brings: they carry the mark of whichever version of
// the line the deletion met first, and may meet no line at all. Those are compared by key alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "line_texts.hpp"
#include "sync/dependencies.hpp"
#include "sync/merge.hpp"

namespace quillex::sync {
namespace {

using quillex::json::Object;
using quillex::json::Value;
using quillex::model::lines::LineState;
using quillex::model::lines::Tombstone;

struct Key {
  std::string table;
  std::string id;
};

// Two families, two fields, four cards and their values, and folders, which hang on nothing. Every id
// names the same parents in every version of its line, as real ids do.
std::vector<Key> universe() {
  std::vector<Key> keys = {{"families", "f0"}, {"families", "f1"}, {"fields", "d0"},
                           {"fields", "d1"},   {"folders", "o0"},  {"folders", "o1"}};
  for (int card = 0; card < 4; ++card) {
    keys.push_back({"cards", "c" + std::to_string(card)});
    for (int field = 0; field < 2; ++field) {
      keys.push_back({"values", "c" + std::to_string(card) + ".d" + std::to_string(field)});
    }
  }
  return keys;
}

Object parent_members(const Key& key) {
  Object members;
  if (key.table == "cards" || key.table == "fields") {
    members.emplace("familyId", "f" + std::string(1, static_cast<char>('0' + (key.id[1] - '0') % 2)));
  } else if (key.table == "values") {
    members.emplace("cardId", key.id.substr(0, 2));
    members.emplace("fieldId", key.id.substr(3));
  }
  return members;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  // A state of up to a dozen lines and tombstones. Without parent deletions, no table but values and
  // folders holds a tombstone.
  LineState state(bool parent_deletions) {
    static const std::vector<Key> keys = universe();
    LineState out;
    const int count = pick(13);
    for (int i = 0; i < count; ++i) {
      const Key& key = keys[pick(static_cast<int>(keys.size()))];
      const bool dead_allowed = parent_deletions || !dependencies::is_parent(key.table);
      if (dead_allowed && pick(3) == 0) {
        out.tombstones.insert(LineState::key(key.table, key.id),
                              Tombstone{instant(), device(), pick(3) == 0});
      } else {
        out.put(key.table, key.id, line(key));
      }
    }
    return out;
  }

 private:
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  // Few instants and devices, so that marks often tie; two that are not mark instants.
  std::string instant() {
    static const std::array<std::string, 5> instants = {
        quillex::testing::instant_at(1), quillex::testing::instant_at(2), quillex::testing::instant_at(3),
        "2090-01-01T00:00:00Z", "3000-01-01T00:00:00.000Z"};
    return instants[pick(5)];
  }
  std::string device() { return pick(2) == 0 ? "A" : "B"; }

  Value line(const Key& key) {
    Object members = parent_members(key);
    members.emplace("n", pick(3));
    const int shape = pick(12);
    if (shape != 0) members.emplace("updatedAt", instant());
    if (shape == 1) {
      members.emplace("updatedBy", 7);
    } else if (shape != 2) {
      members.emplace("updatedBy", device());
    }
    return members;
  }

  std::mt19937 random_;
};

LineState merge_all(const std::vector<LineState>& states) {
  std::vector<const LineState*> pointers;
  for (const LineState& s : states) pointers.push_back(&s);
  return merge::merge(pointers);
}

LineState merge_in_turn(const std::vector<LineState>& states, const std::vector<int>& order) {
  LineState result;
  for (const int i : order) result = merge::merge(result, states[i]);
  return result;
}

// The state with the tombstones of lines whose parent is deleted for good reduced to their key.
std::string masked(const LineState& state) {
  LineState out;
  for (const auto& [name, lines] : state.tables) {
    for (const auto& [id, line] : lines) out.put_line(name, id, line);
  }
  for (const auto& [key, tombstone] : state.tombstones) {
    const auto parts = LineState::split(key);
    const Key line_key{std::string(parts->table), std::string(parts->id)};
    bool orphan = false;
    for (const std::string& parent :
         dependencies::parents(line_key.table, line_key.id, parent_members(line_key))) {
      const Tombstone* parent_tombstone = state.tombstones.get(parent);
      orphan = orphan || (parent_tombstone && parent_tombstone->final);
    }
    out.tombstones.insert(key, orphan ? Tombstone{"", "", false} : tombstone);
  }
  return out.canonical();
}

void check_orders(bool parent_deletions) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    Generator generator(seed);
    std::vector<LineState> states;
    for (int i = 0; i < 4; ++i) states.push_back(generator.state(parent_deletions));
    const auto compared = [&](const LineState& s) { return parent_deletions ? masked(s) : s.canonical(); };

    std::vector<int> order = {0, 1, 2, 3};
    const LineState first = merge_in_turn(states, order);
    const std::string expected = compared(first);
    EXPECT_EQ(compared(merge_all(states)), expected) << "seed " << seed;
    while (std::next_permutation(order.begin(), order.end())) {
      ASSERT_EQ(compared(merge_in_turn(states, order)), expected)
          << "seed " << seed << " order " << order[0] << order[1] << order[2] << order[3];
    }

    // A merged state merged with itself, or with any batch it holds already, does not change.
    const std::string text = first.canonical();
    EXPECT_EQ(merge::merge(first, first).canonical(), text) << "seed " << seed;
    EXPECT_EQ(merge::merge(first, LineState()).canonical(), text) << "seed " << seed;
    for (const LineState& s : states) {
      EXPECT_EQ(merge::merge(first, s).canonical(), text) << "seed " << seed;
      EXPECT_EQ(merge::merge(s, s).canonical(), merge::merge(s, LineState()).canonical()) << "seed " << seed;
    }
  }
}

}  // namespace

TEST(MergeProperty, OrderDoesNotMatterWithoutParentDeletions) { check_orders(false); }

TEST(MergeProperty, OrderDoesNotMatterBeyondTheMarksOfOrphanedLines) { check_orders(true); }

}  // namespace quillex::sync
