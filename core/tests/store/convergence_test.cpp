// Devices that receive the same lines in different orders end with the same collection. The one thing
// the merge leaves to the order is the mark of a deletion that a parent's deletion for good brings to a
// line (it is the mark of whichever version of the line met it); those deletions are compared by key.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>

#include "store/copy_fixture.hpp"
#include "sync/dependencies.hpp"

namespace quillex::store {
namespace {

using json::Object;
using json::Value;
using testing::apply_in_transaction;
using testing::LineState;
using testing::Tombstone;

struct Key {
  std::string table;
  std::string id;
  Object parents;
};

// Two families with a field each, four cards with their values, elements and memberships, a list, and a
// folder that hangs on nothing. Every version of a line names the same parents, as real lines do.
const std::vector<Key>& universe() {
  static const std::vector<Key> keys = [] {
    std::vector<Key> all = {{"families", "f0", {}},
                            {"families", "f1", {}},
                            {"lists", "l0", {}},
                            {"folders", "o0", {}},
                            {"fields", "d0", {{"familyId", "f0"}}},
                            {"fields", "d1", {{"familyId", "f1"}}}};
    for (int i = 0; i < 4; ++i) {
      const std::string card = "c" + std::to_string(i);
      const std::string field = "d" + std::to_string(i % 2);
      all.push_back({"cards", card, {{"familyId", "f" + std::to_string(i % 2)}}});
      all.push_back({"values", card + "." + field, {{"cardId", card}, {"fieldId", field}}});
      all.push_back({"items", card + "." + field + ".p", {{"cardId", card}, {"fieldId", field}}});
      all.push_back({"listMembers", "l0." + card, {{"listId", "l0"}, {"cardId", card}}});
    }
    return all;
  }();
  return keys;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  LineState batch() {
    LineState out;
    const int count = 1 + pick(10);
    for (int i = 0; i < count; ++i) {
      const Key& key = universe()[pick(static_cast<int>(universe().size()))];
      if (pick(4) == 0) {
        out.tombstones.insert(LineState::key(key.table, key.id),
                              Tombstone{instant(), device(), pick(3) == 0});
      } else {
        out.put(key.table, key.id, line(key));
      }
    }
    return out;
  }

  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  std::mt19937& random() { return random_; }

 private:
  // Few instants and devices, so that marks often tie; one instant that is not a mark instant, whose lines
  // the base keeps whole.
  std::string instant() {
    static const std::array<std::string, 4> instants = {
        quillex::testing::instant_at(1), quillex::testing::instant_at(2), quillex::testing::instant_at(3),
        "2090-01-01T00:00:00Z"};
    return instants[pick(4)];
  }
  std::string device() { return pick(2) == 0 ? "A" : "B"; }

  Value line(const Key& key) {
    Object members = key.parents;
    if (key.table == "values") members.emplace("value", pick(3));
    if (key.table == "items") {
      members.emplace("text", "t" + std::to_string(pick(2)));
      members.emplace("rank", pick(2));
    }
    if (pick(2) == 0) members.emplace("n", pick(3));
    members.emplace("updatedAt", instant());
    if (pick(10) != 0) members.emplace("updatedBy", device());
    return members;
  }

  std::mt19937 random_;
};

// The state with the tombstones of lines whose parent is deleted for good reduced to their key.
std::string masked(const LineState& state) {
  LineState out;
  for (const auto& [name, lines] : state.tables) {
    for (const auto& [id, line] : lines) out.put_line(name, id, line);
  }
  for (const auto& [key, tombstone] : state.tombstones) {
    const auto parts = LineState::split(key);
    bool orphan = false;
    for (const Key& line_key : universe()) {
      if (line_key.table != parts->table || line_key.id != parts->id) continue;
      for (const auto& parent : sync::dependencies::parents(line_key.table, line_key.id, line_key.parents)) {
        const Tombstone* parent_tombstone = state.tombstones.get(parent);
        orphan = orphan || (parent_tombstone && parent_tombstone->final);
      }
    }
    out.tombstones.insert(key, orphan ? Tombstone{"", "", false} : tombstone);
  }
  return out.canonical();
}

// A device: a base, and how it applies what it receives.
struct Device {
  CollectionStore store;
  bool with_copy;
};

TEST(Convergence, DevicesReceivingInAnyOrderHoldTheSameLines) {
  // Every device starts from a copy of one new base.
  quillex::testing::TempDir dir;
  const auto empty = dir / "empty.quillex";
  ASSERT_TRUE(CollectionStore::open(empty.string(), false));
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Generator generator(seed);
    std::vector<LineState> batches;
    for (int i = 0; i < 4; ++i) batches.push_back(generator.batch());
    const LineState local =
        quillex::testing::state(R"({"folders":{"o9":{"updatedAt":"@1","updatedBy":"L"}}})");

    // Detached and keeping no copy, detached and maintaining an empty copy, attached with an unsent line of
    // its own. Each holds the same local line first.
    std::vector<Device> devices;
    for (int d = 0; d < 3; ++d) {
      const auto path = dir / ("d" + std::to_string(d) + ".quillex");
      std::filesystem::copy_file(empty, path, std::filesystem::copy_options::overwrite_existing);
      auto opened = CollectionStore::open(path.string(), false);
      ASSERT_TRUE(opened);
      // These bases need not outlive a crash.
      ASSERT_TRUE(opened->db().execute("PRAGMA synchronous = OFF"));
      ASSERT_TRUE(testing::write_locally(*opened, local));
      if (d == 2) {
        ASSERT_TRUE(opened->attach_journal("j", "a"));
      }
      devices.push_back(Device{std::move(*opened), d != 0});
    }
    std::string expected;
    std::vector<int> order = {0, 1, 2, 3};
    for (auto& device : devices) {
      for (std::size_t step = 0; step < order.size(); ++step) {
        auto applied = apply_in_transaction(device.store, batches[order[step]], device.with_copy);
        ASSERT_TRUE(applied) << applied.error().message;
      }
      auto lines = device.store.all_lines();
      ASSERT_TRUE(lines);
      const std::string text = masked(*lines);
      if (expected.empty()) {
        expected = text;
      } else {
        EXPECT_EQ(text, expected) << "seed " << seed << " order " << order[0] << order[1] << order[2]
                                  << order[3];
      }

      // The same batches again change nothing.
      const std::string whole = lines->canonical();
      for (const auto& batch : batches) {
        auto again = apply_in_transaction(device.store, batch, device.with_copy);
        ASSERT_TRUE(again) << again.error().message;
        EXPECT_FALSE(*again) << "seed " << seed;
      }
      auto after = device.store.all_lines();
      ASSERT_TRUE(after);
      EXPECT_EQ(after->canonical(), whole) << "seed " << seed;

      std::shuffle(order.begin(), order.end(), generator.random());
    }
  }
}

}  // namespace
}  // namespace quillex::store
