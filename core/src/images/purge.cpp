#include "images/purge.hpp"

#include <sys/stat.h>

#include <array>
#include <set>
#include <string>

#include "images/names.hpp"
#include "store/sqlite.hpp"

namespace quillex::images::purge {

namespace {

using store::sqlite::Database;

// Statements 1 and 3 skip inside SQLite the texts too short to hold a name.
constexpr std::array<std::string_view, 8> texts_that_name = {
    "SELECT v FROM val WHERE typeof(v) = 'text' AND length(v) >= 64",
    "SELECT extra FROM val WHERE extra IS NOT NULL",
    "SELECT text FROM item WHERE length(text) >= 64",
    "SELECT extra FROM item WHERE extra IS NOT NULL",
    "SELECT extra FROM card WHERE extra IS NOT NULL",
    "SELECT extra FROM member WHERE extra IS NOT NULL",
    "SELECT body FROM line",
    "SELECT body FROM copy WHERE body IS NOT NULL",
};

constexpr std::array<std::string_view, 5> tables_that_hold = {
    "SELECT 1 FROM card LIMIT 1", "SELECT 1 FROM val LIMIT 1",       "SELECT 1 FROM item LIMIT 1",
    "SELECT 1 FROM line LIMIT 1", "SELECT 1 FROM tombstone LIMIT 1",
};

// Whether the base holds any line or tombstone; nothing when a table cannot be read.
std::optional<bool> holds_anything(Database& db) {
  for (std::string_view test : tables_that_hold) {
    auto row = db.first(test);
    if (!row) return std::nullopt;
    if (*row) return true;
  }
  return false;
}

}  // namespace

std::optional<folder::ImagesPurged> run(std::string_view base, const folder::ImageFolder& folder) {
  struct stat status {};
  if (::stat(std::string(base).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  auto db = Database::open(base, Database::Opening::read_only);
  if (!db) return std::nullopt;
  auto holds = holds_anything(*db);
  if (!holds || !*holds) return std::nullopt;

  std::set<std::string> names;
  for (std::string_view statement : texts_that_name) {
    auto read = db->each_row(statement, {}, [&](store::sqlite::Row& row) -> store::sqlite::Result<void> {
      // A damaged text still keeps the images it names.
      if (const std::string* text = store::sqlite::stored_text(row[0])) names_in(*text, names);
      return {};
    });
    if (!read) return std::nullopt;
  }
  return folder.purge(names);
}

}  // namespace quillex::images::purge
