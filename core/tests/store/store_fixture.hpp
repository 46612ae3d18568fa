#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store::testing {

// A JSON value from its text; the test fails on a text the reader refuses.
inline json::Value js(std::string_view text) {
  auto value = json::decode(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

// The text of a line of these members (written without their braces) and the mark (fixture_at, fixture_by).
inline std::string with_mark(std::string_view members) {
  std::string line = "{";
  line += members;
  if (!members.empty()) line += ",";
  line += R"("updatedAt":"2024-05-01T10:00:00.000Z","updatedBy":"mac-1")";
  line += "}";
  return line;
}

// The store at the path, opened impatient; the test fails when it does not open.
inline CollectionStore open_store(const std::string& path) {
  auto store = CollectionStore::open(path, false);
  EXPECT_TRUE(store) << store.error().message;
  return std::move(*store);
}

// A collection base in a fresh folder, with shorthands for writing and reading it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = CollectionStore::open(path(), false);
    ASSERT_TRUE(opened) << opened.error().message;
    store_.emplace(std::move(*opened));
  }

  std::string path() const { return (dir_ / "b.quillex").string(); }
  CollectionStore& store() { return *store_; }

  // Runs writers in one transaction.
  template <class Work>
  sqlite::Result<void> write(Work&& work) {
    return store().in_one_transaction([&](CollectionStore& s) -> sqlite::Result<void> { return work(s); });
  }
  sqlite::Result<void> put_line(std::string_view table, std::string_view id, std::string_view line) {
    auto value = js(line);
    return write([&](CollectionStore& s) { return s.put_line(table, id, value); });
  }

  std::optional<json::Value> line(std::string_view table, std::string_view id) {
    auto read = store().line(table, id);
    EXPECT_TRUE(read) << read.error().message;
    return read ? std::move(*read) : std::nullopt;
  }

  std::int64_t count(std::string_view sql, std::initializer_list<sqlite::Value> params = {}) {
    auto row = store().db().first(sql, params);
    EXPECT_TRUE(row && *row);
    return row && *row ? sqlite::as_integer((**row)[0]).value_or(-1) : -1;
  }

  std::optional<sqlite::Row> row(std::string_view sql, std::initializer_list<sqlite::Value> params = {}) {
    auto read = store().db().first(sql, params);
    EXPECT_TRUE(read) << read.error().message;
    return read ? std::move(*read) : std::nullopt;
  }

  // Reads of `column` fail at the rows of `table` that the condition `rows` picks, as on a damaged base: the
  // table is kept under another name, behind a view of its own name (its `columns` in order) whose `column`
  // is an integer overflow at those rows. The overflow depends on the row, so that SQLite never works it out
  // once for every row.
  void spoil_reads(std::string_view table, std::initializer_list<std::string_view> columns,
                   std::string_view column, std::string_view rows) {
    const std::string kept = "spoiled_" + std::string(table);
    std::string select;
    for (std::string_view name : columns) {
      const std::string quoted = "\"" + std::string(name) + "\"";
      if (!select.empty()) select += ", ";
      if (name != column) {
        select += quoted;
        continue;
      }
      select += "CASE WHEN " + std::string(rows) + " THEN abs(length(" + quoted + ") - length(" + quoted +
                ") - 9223372036854775807 - 1) ELSE " + quoted + " END AS " + quoted;
    }
    auto spoiled = store().db().execute("ALTER TABLE \"" + std::string(table) + "\" RENAME TO " + kept +
                                        "; CREATE VIEW \"" + std::string(table) + "\" AS SELECT " + select +
                                        " FROM " + kept);
    ASSERT_TRUE(spoiled) << spoiled.error().message;
  }

  quillex::testing::TempDir dir_;
  std::optional<CollectionStore> store_;
};

// Canonical texts compare lines whatever the kinds of their numbers.
inline std::string text(const std::optional<json::Value>& value) {
  return value ? json::canonical(*value) : std::string("(none)");
}

}  // namespace quillex::store::testing
