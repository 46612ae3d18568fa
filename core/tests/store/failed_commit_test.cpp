/*
 * Makes the commit of a change fail at one WAL write or flush after another and checks that the
 * store still answers what its base holds. For each mode of numbers and each kind of change, a run
 * without a fault gives the expected text; each fault is then tried at place 0, 1, 2 and so on
 * until it no longer strikes. A run has a base file of its own, seeds it, lets the caller step in,
 * then writes the change and a further card. The answers of the writing store and of a second
 * connection are compared as text. All runs share one FailingFlush, so it has to be disarmed
 * before a run goes on.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "QuillexCore/testing/failing_flush.hpp"
#include "store/fixture_base.hpp"
#include "store/lists_queries.hpp"
#include "store/store_fixture.hpp"

namespace quillex::store {
namespace {

using core_services::testing::FailingFlush;
using testing::FixtureBase;

// What the window reads of a base: every line and tombstone, the counts, the lists and the cards each
// shows, the cards in and out of the trash.
std::string answers(CollectionStore& store) {
  // Counts and lists are asked for beside the lines themselves, so a store whose numbers no longer
  // fit its lines gives a different text.
  std::string out;
  auto all = store.all_lines();
  out += all ? all->canonical() : "(failed: " + all.error().message + ")";
  if (auto counts = store.line_counts()) {
    for (const auto& [table, count] : *counts) out += "\n" + std::string(table) + " " + std::to_string(count);
  }
  if (auto lists = model::lists::lists(store)) {
    for (const auto& list : *lists) {
      out += "\nlist " + list.id + ":";
      // The date is fixed, so the text does not depend on the day the test runs.
      if (auto cards = model::lists::cards_of(store, list, "2024-06-01")) {
        for (const auto& card : *cards) out += " " + card;
      }
    }
  }
  auto live = model::lists::card_count(store);
  // A count that could not be read shows as -1, which no real count can be.
  out += "\nlive " + std::to_string(live ? *live : -1);
  if (auto trashed = model::lists::trashed_cards(store)) {
    for (const auto& card : *trashed) out += " trashed " + card;
  }
  return out;
}

// Opening the same path a second time gives a store that took no part in the first one's writes,
// so its answers have to come from the base.
CollectionStore opened(const std::string& path, CollectionStore::Numbers numbers) {
  auto db = sqlite::Database::open(path);
  EXPECT_TRUE(db) << db.error().message;
  auto store = CollectionStore::open_at(std::move(*db), false, numbers);
  EXPECT_TRUE(store) << store.error().message;
  return std::move(*store);
}

// Only c2 starts as a member of L, which leaves c1 free to be added by one kind of change and c2
// to be taken out or erased by others.
void seed(FixtureBase& lines) {
  lines.family("F", "Books")
      .field("t", "F", "Title", "text")
      .field("a", "F", "Authors", "list")
      .card("c1", "F")
      .card("c2", "F")
      .line("lists", "L", {{"name", json::Value("L")}})
      .member("L", "c2", 1);
}

// A write after the change: a new card added to the list, which takes the next free numbers.
void after(FixtureBase& lines) { lines.card("c3", "F").member("L", "c3", 3); }

// The test applies `change` both to the seeded FixtureBase and to an empty one, so it must not
// rely on lines added before it.
struct Kind {
  const char* name;
  std::function<void(FixtureBase&)> change;
};

struct Fault {
  const char* name;
  // Arms the layer at the `at`-th place of the commit where this fault can strike.
  std::function<void(FailingFlush&, int at)> arm;
};

// After a commit that failed or may have landed, the store answers as a connection opened afresh does, and
// the change written again and a write after it leave the lines a base without the failure holds.
TEST(FailedCommit, TheStoreAnswersWhatTheBaseHolds) {
  const std::vector<Kind> kinds = {
      {"value", [](FixtureBase& f) { f.value("c1", "t", R"("Dune")"); }},
      {"item", [](FixtureBase& f) { f.item("c1", "a", "fp", "Herbert"); }},
      {"list and member",
       [](FixtureBase& f) {
         f.line("lists", "M", {{"name", json::Value("M")}}).member("M", "c1");
       }},
      {"member", [](FixtureBase& f) { f.member("L", "c1", 2); }},
      {"family", [](FixtureBase& f) { f.family("G", "Films", 1); }},
      {"layout",
       [](FixtureBase& f) {
         f.line("layouts", "F.wide", {{"familyId", json::Value("F")}});
       }},
      {"trash", [](FixtureBase& f) { f.card("c1", "F", std::nullopt, "2024-05-02T10:00:00.000Z"); }},
      {"member taken out", [](FixtureBase& f) { f.tombstone("listMembers", "L.c2"); }},
      {"card erased", [](FixtureBase& f) { f.tombstone("cards", "c2", true); }},
  };
  // The two write faults can strike at many places. The flush fault is armed for place 0 alone; at
  // place 1 it arms nothing, which ends its loop.
  const std::vector<Fault> faults = {
      {"a full disk", [](FailingFlush& layer, int at) { layer.fail_wal_write(at, SQLITE_FULL); }},
      {"a write error", [](FailingFlush& layer, int at) { layer.fail_wal_write(at, SQLITE_IOERR_WRITE); }},
      {"a failed flush", [](FailingFlush& layer, int at) { layer.fail_wal_flushes(at == 0 ? 1 : 0); }}};
  quillex::testing::TempDir dir;
  FailingFlush layer;
  int runs = 0;
  for (const auto numbers : {CollectionStore::Numbers::whole, CollectionStore::Numbers::on_demand}) {
    for (const Kind& kind : kinds) {
      // The step `between` runs after the seed is committed and before the change is written, so
      // whatever it leaves behind in the store meets the two writes that follow.
      const auto through = [&](const std::function<void(CollectionStore&)>& between) {
        const std::string path = (dir / (std::to_string(++runs) + ".quillex")).string();
        auto store = opened(path, numbers);
        FixtureBase lines;
        seed(lines);
        EXPECT_TRUE(lines.write(store));
        between(store);
        kind.change(lines);
        after(lines);
        EXPECT_TRUE(lines.write(store));
        auto other = opened(path, numbers);
        return std::pair(answers(store), answers(other));
      };
      const auto [unfailed, unfailed_afresh] = through([](CollectionStore&) {});
      // Without a fault both connections must agree already; otherwise there is no text to measure
      // the failed runs against, and the test stops.
      ASSERT_EQ(unfailed, unfailed_afresh) << kind.name;
      for (const Fault& fault : faults) {
        // The number of places is not known beforehand. If a commit can be struck at three places,
        // 0, 1 and 2 fail, 3 passes untouched and the loop ends.
        for (int at = 0;; ++at) {
          SCOPED_TRACE(std::string(kind.name) + ", " + fault.name + " at " + std::to_string(at) +
                       (numbers == CollectionStore::Numbers::whole ? ", numbers whole" : ", on demand"));
          bool struck = false;
          const auto [written, afresh] = through([&](CollectionStore& store) {
            const std::string before = answers(store);
            // A fresh FixtureBase keeps the seed out of the write that is to fail.
            FixtureBase change;
            kind.change(change);
            // The layer's count runs on across runs, so only its growth tells whether this fault
            // struck.
            const int failed = layer.failed();
            fault.arm(layer, at);
            auto undoable = store.write_undoable(change.change(), testing::fixture_at, testing::fixture_by);
            // Disarmed before anything else is written: a place the commit did not reach would
            // otherwise strike in the later write of the same run.
            layer.fail_wal_write(-1, SQLITE_OK);
            layer.fail_wal_flushes(0);
            struck = layer.failed() > failed;
            // The write went through here, so the expectations of a failure below do not apply.
            if (!struck) return;
            EXPECT_FALSE(undoable);
            EXPECT_FALSE(store.db().in_transaction());
            // The failed write must leave neither an open transaction nor traces in what the store
            // answers, numbers included.
            EXPECT_EQ(answers(store), before);
          });
          if (!struck) break;
          // Once the change is written again, neither connection may differ from the run without a
          // fault.
          EXPECT_EQ(written, unfailed);
          EXPECT_EQ(afresh, unfailed);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quillex::store
