#pragma once

// Every row of every table of a base file, each as one text, sorted: two bases that hold the same lines,
// values, elements, members and numbers give the same rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store/sqlite.hpp"

namespace quillex::testing {

inline std::vector<std::string> file_rows(const std::string& path) {
  using store::sqlite::Row;
  auto db = store::sqlite::Database::open_read_only(path);
  EXPECT_TRUE(db);
  if (!db) return {};
  std::vector<std::string> tables;
  EXPECT_TRUE(db->each_row("SELECT name FROM sqlite_schema WHERE type = 'table'", {}, [&](Row& row) {
    tables.push_back(*store::sqlite::as_text(row[0]));
    return store::sqlite::Result<void>();
  }));
  std::vector<std::string> rows;
  for (const std::string& table : tables) {
    EXPECT_TRUE(db->each_row("SELECT * FROM " + table, {}, [&](Row& row) {
      std::string text = table;
      for (const auto& cell : row) {
        text += " | ";
        if (const auto n = store::sqlite::as_integer(cell)) text += std::to_string(*n);
        if (const auto* string = store::sqlite::as_text(cell)) text += *string;
      }
      rows.push_back(std::move(text));
      return store::sqlite::Result<void>();
    }));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace quillex::testing
