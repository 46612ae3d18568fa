#pragma once

// The collection bases the store's benchmarks read and write: made by the store, then filled with bare
// statements, since writing 100,000 cards through the store would take longer than the benchmarks.

#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "bare_sqlite.hpp"
#include "store/collection_store.hpp"

namespace quillex::bench {

constexpr std::int64_t marked_at = 1'714'557'600'000;  // 2024-05-01T10:00:00.000Z

// n in decimal, with leading zeros up to `width` digits.
inline std::string decimal(std::int64_t n, int width = 0) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  std::string text(digits, end);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

inline std::string card_id(int i) { return "00000000-0000-4000-8000-" + decimal(i, 12); }
inline std::string field_id(int f) { return "00000000-0000-4000-9000-" + decimal(f, 12); }
inline const std::string family_id = "00000000-0000-4000-a000-000000000000";

// The collection base at `path`, created by the store; then, in one transaction that does not wait for the
// disk, `device` is given number 1 and `fill(db)` writes the rows.
template <class Fill>
void write_base(const std::string& path, std::string_view device, Fill fill) {
  {
    auto store = store::CollectionStore::open(path, false);
    if (!store) std::abort();
  }
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
  {
    Statement device_row(db, "INSERT INTO device (n, id) VALUES (1, ?)");
    sqlite3_bind_text(device_row.s, 1, device.data(), static_cast<int>(device.size()), SQLITE_STATIC);
    device_row.step();
  }
  fill(db);
  check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// A collection base written by write_base in a folder of its own under the temporary folder, removed with it.
class Base {
 public:
  template <class Fill>
  Base(std::string_view name, std::string_view device, Fill fill) {
    make_folder(name);
    write_base(path_, device, fill);
  }
  // A copy of the base, for a benchmark that writes: each writer starts from the same rows and leaves the
  // others' untouched.
  Base(const Base& from, std::string_view name) {
    make_folder(name);
    for (const char* suffix : {"", "-wal"}) {
      std::error_code ec;
      std::filesystem::copy_file(from.path_ + suffix, path_ + suffix, ec);
    }
  }
  ~Base() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  const std::string& path() const { return path_; }

  store::CollectionStore open() const {
    auto store = store::CollectionStore::open(path_, false);
    if (!store) std::abort();
    return std::move(*store);
  }

 private:
  void make_folder(std::string_view name) {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + decimal(rd()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "b.quillex").string();
  }

  std::filesystem::path dir_;
  std::string path_;
};

// Writes the numbered identifiers and the rows of cards, values and elements, each marked at `at` by
// device 1.
class Rows {
 public:
  Rows(sqlite3* db, std::int64_t at)
      : at_(at),
        uuid_(db, "INSERT INTO uuid (n, uuid) VALUES (?, ?)"),
        card_(db, "INSERT INTO card (n, family, created, at, by) VALUES (?, ?, ?, ?, 1)"),
        val_(db, "INSERT INTO val (card, field, v, j, at, by) VALUES (?, ?, ?, ?, ?, 1)"),
        item_(db, "INSERT INTO item (card, field, fp, text, rank, at, by) VALUES (?, ?, ?, ?, ?, ?, 1)") {}

  void uuid(std::int64_t n, const std::string& id) {
    sqlite3_bind_int64(uuid_.s, 1, n);
    sqlite3_bind_text(uuid_.s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    uuid_.step();
  }
  // A card without a creation mark when `created` is empty.
  void card(std::int64_t n, std::int64_t family, const std::string& created = {}) {
    sqlite3_bind_int64(card_.s, 1, n);
    sqlite3_bind_int64(card_.s, 2, family);
    if (created.empty()) {
      sqlite3_bind_null(card_.s, 3);
    } else {
      sqlite3_bind_text(card_.s, 3, created.c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(card_.s, 4, at_);
    card_.step();
  }
  void text(std::int64_t card, std::int64_t field, const std::string& v, bool j = false) {
    sqlite3_bind_int64(val_.s, 1, card);
    sqlite3_bind_int64(val_.s, 2, field);
    sqlite3_bind_text(val_.s, 3, v.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(val_.s, 4, j ? 1 : 0);
    sqlite3_bind_int64(val_.s, 5, at_);
    val_.step();
  }
  void number(std::int64_t card, std::int64_t field, double v) {
    sqlite3_bind_int64(val_.s, 1, card);
    sqlite3_bind_int64(val_.s, 2, field);
    sqlite3_bind_double(val_.s, 3, v);
    sqlite3_bind_int(val_.s, 4, 0);
    sqlite3_bind_int64(val_.s, 5, at_);
    val_.step();
  }
  void element(std::int64_t card, std::int64_t field, const std::string& fp, const std::string& text,
               double rank) {
    sqlite3_bind_int64(item_.s, 1, card);
    sqlite3_bind_int64(item_.s, 2, field);
    sqlite3_bind_text(item_.s, 3, fp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(item_.s, 4, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(item_.s, 5, rank);
    sqlite3_bind_int64(item_.s, 6, at_);
    item_.step();
  }

 private:
  std::int64_t at_;
  Statement uuid_, card_, val_, item_;
};

}  // namespace quillex::bench
