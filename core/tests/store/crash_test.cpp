#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "store/collection_store.hpp"
#include "support/killed_child.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store {
namespace {

using quillex::testing::kill_when_ready;
using quillex::testing::TempDir;
using sqlite::Result;

Result<void> add_line(CollectionStore& store, const std::string& table, std::int64_t i,
                      const std::string& body) {
  return store.db().run(
      "INSERT INTO line (tbl, id, body, at, by) VALUES (?, ?, ?, ?, ?)",
      {table, std::to_string(i), body, std::string("2024-01-01T00:00:00.000Z"), std::string("mac-test")});
}

std::int64_t count_of(CollectionStore& store, const std::string& table) {
  auto row = store.db().first("SELECT count(*) FROM line WHERE tbl = ?", {table});
  EXPECT_TRUE(row && *row);
  return sqlite::as_integer((**row)[0]).value_or(-1);
}

// A writer killed in the middle of a large change leaves its earlier change whole and nothing of this one.
TEST(CrashSafety, KilledWriterLeavesWholeChangesOnly) {
  TempDir dir;
  auto path = (dir / "crash.quillex").string();
  ASSERT_TRUE(CollectionStore::open(path, false));
  constexpr std::int64_t committed_rows = 500;
  // Twice as many bytes of rows as a write transaction's page cache holds.
  constexpr std::int64_t rows_before_signal = 2 * sqlite::Database::writing_cache_kib * 1024 / 2000;

  ASSERT_NO_FATAL_FAILURE(kill_when_ready(
      [&](const std::function<void()>& ready) {
        auto store = CollectionStore::open(path, true);
        if (!store) _exit(2);
        std::string body(2000, 'x');
        auto first = store->in_one_transaction([&](CollectionStore& s) -> Result<void> {
          for (std::int64_t i = 0; i < committed_rows; ++i) {
            if (auto added = add_line(s, "first", i, body); !added) return added;
          }
          return {};
        });
        if (!first) _exit(3);
        (void)store->in_one_transaction([&](CollectionStore& s) -> Result<void> {
          for (std::int64_t i = 0; i < 100'000'000; ++i) {
            if (!add_line(s, "second", i, body)) _exit(4);
            // Far beyond the page cache: many of the change's pages are already in the WAL file.
            if (i == rows_before_signal) ready();
          }
          return {};
        });
      },
      "the writer ended before the middle of its change"));
  EXPECT_GT(std::filesystem::file_size(path + "-wal"), std::uintmax_t{4'000'000});

  auto store = CollectionStore::open(path, false);
  ASSERT_TRUE(store) << store.error().message;
  auto check = store->db().first("PRAGMA integrity_check");
  ASSERT_TRUE(check && *check);
  EXPECT_EQ((**check)[0], sqlite::Value(std::string("ok")));
  EXPECT_EQ(count_of(*store, "first"), committed_rows);
  EXPECT_EQ(count_of(*store, "second"), 0);
}

}  // namespace
}  // namespace quillex::store
