#pragma once

// A collection base with the account copy at hand: local writes made as the write point makes them,
// received changes applied in a transaction, and the rows of `copy` read back as text.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "model/lines.hpp"
#include "store/collection_store.hpp"
#include "store/store_fixture.hpp"
#include "sync/line_texts.hpp"

namespace quillex::store::testing {

using model::lines::LineState;
using model::lines::Tombstone;
using quillex::testing::state;

// A budget of bytes that no page reaches.
inline constexpr std::uint64_t no_limit = std::numeric_limits<std::uint64_t>::max();

// A local write as the write point makes it, without settling: the copy flag refreshed, then the lines and
// tombstones put, confirming when the change holds a final tombstone.
inline sqlite::Result<void> write_locally(CollectionStore& store, const LineState& change) {
  return store.in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> {
    if (auto read = s.read_keeps_copy(); !read) return read;
    if (auto read = s.read_numbers(); !read) return read;
    bool confirming = false;
    for (const auto& [key, tombstone] : change.tombstones) confirming = confirming || tombstone.final;
    return s.put(change, confirming ? copy::Put::confirming : copy::Put::local);
  });
}

inline sqlite::Result<bool> apply_in_transaction(CollectionStore& store, const LineState& change,
                                                 bool with_copy) {
  return store.in_one_transaction([&](CollectionStore& s) { return s.apply(change, with_copy); });
}

// The rows of `copy` by key: "-" for a row without version, the body's canonical text, or
// "deleted <at> <by>" with " final" when final; " confirmed" when confirmed.
inline std::map<std::string, std::string> copy_rows(CollectionStore& store) {
  std::map<std::string, std::string> rows;
  auto read = store.db().each_row("SELECT tbl, id, body, deletedAt, deletedBy, final, confirmed FROM copy",
                                  {}, [&](sqlite::Row& row) -> sqlite::Result<void> {
                                    std::string text = "-";
                                    auto version =
                                        copy::LineVersion::of_copy_row(row[2], row[3], row[4], row[5]);
                                    if (const auto* line = version.as_line()) text = json::canonical(**line);
                                    if (const auto* deleted = version.as_deleted()) {
                                      text = "deleted " + deleted->deleted_at + " " + deleted->deleted_by +
                                             (deleted->final ? " final" : "");
                                    }
                                    if (sqlite::as_integer(row[6]) == 1) text += " confirmed";
                                    rows[*sqlite::as_text(row[0]) + "/" + *sqlite::as_text(row[1])] = text;
                                    return {};
                                  });
  EXPECT_TRUE(read) << read.error().message;
  return rows;
}

// The keys of a state in the order met: lines table by table, then tombstones marked " deleted".
inline std::vector<std::string> keys_of(const LineState& state) {
  std::vector<std::string> keys;
  for (const auto& [table, lines] : state.tables) {
    for (const auto& [id, line] : lines) keys.push_back(LineState::key(table, id));
  }
  for (const auto& [key, tombstone] : state.tombstones) keys.push_back(std::string(key) + " deleted");
  return keys;
}

class CopyTest : public StoreTest {
 protected:
  void local(std::string_view change) {
    auto written = write_locally(store(), state(change));
    ASSERT_TRUE(written) << written.error().message;
  }
  bool receive(std::string_view change, bool with_copy = true) {
    auto applied = apply_in_transaction(store(), state(change), with_copy);
    EXPECT_TRUE(applied) << applied.error().message;
    return applied && *applied;
  }
  void attach() {
    auto attached = store().attach_journal("j", "account");
    ASSERT_TRUE(attached) << attached.error().message;
  }
  std::string all() {
    auto lines = store().all_lines();
    EXPECT_TRUE(lines) << lines.error().message;
    return lines ? lines->canonical() : std::string();
  }
  copy::LineVersion present(std::string_view table, std::string_view id) {
    auto read = store().version(table, id);
    EXPECT_TRUE(read) << read.error().message;
    return read ? std::move(*read) : copy::LineVersion();
  }
};

// The text of a version as `copy_rows` writes it, without the confirmed flag.
inline std::string text_of(const copy::LineVersion& version) {
  if (const auto* line = version.as_line()) return json::canonical(**line);
  if (const auto* deleted = version.as_deleted())
    return "deleted " + deleted->deleted_at + " " + deleted->deleted_by + (deleted->final ? " final" : "");
  return "-";
}

}  // namespace quillex::store::testing
