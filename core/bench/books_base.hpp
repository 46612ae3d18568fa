#pragma once

// The benchmarks' collection of one family of 7 fields (six values and a tags field of two elements per
// card) and 10 lists of 1,000 members, at 10,000 and 100,000 cards, made once per run.

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_base.hpp"
#include "instant/instant.hpp"
#include "model/table.hpp"
#include "store/schema_queries.hpp"

namespace quillex::bench::books {

inline constexpr int card_count = 100'000;
inline constexpr int small_card_count = 10'000;
inline constexpr int field_count = 7;
inline constexpr int tags_field = 4;
inline constexpr int list_count = 10;
inline constexpr int list_size = 1'000;
inline constexpr int group_size = 1'000;

inline std::string list_id(int l) { return "00000000-0000-4000-b000-" + decimal(l, 12); }

// The family has number 1, then come the fields and the lists; card i has number first_card + i.
inline constexpr std::int64_t family_number = 1;
inline std::int64_t field_number(int f) { return 2 + f; }
inline std::int64_t list_number(int l) { return 2 + field_count + l; }
inline constexpr std::int64_t first_card = 100;
inline std::int64_t card_number(int i) { return first_card + i; }

inline constexpr const char* types[field_count] = {"text", "number", "text", "date", "tags", "url", "choice"};

// A base of `cards` cards. Card i was created i minutes before the mark; its tags field holds two genres of
// 31, the other fields a text, a number, a day, a web address or a choice. The family and field lines are
// kept whole.
inline void fill(sqlite3* db, int cards) {
  Rows rows(db, marked_at);
  for (int i = 0; i < cards; ++i) rows.uuid(card_number(i), card_id(i));
  rows.uuid(family_number, family_id);
  for (int f = 0; f < field_count; ++f) rows.uuid(field_number(f), field_id(f));
  for (int l = 0; l < list_count; ++l) rows.uuid(list_number(l), list_id(l));

  Statement line(db, "INSERT INTO line (tbl, id, body, at, by) VALUES (?, ?, ?, ?, 'mac-1')");
  const std::string at = quillex::instant::text(marked_at);
  auto whole = [&](const char* table, const std::string& id, const std::string& body) {
    sqlite3_bind_text(line.s, 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(line.s, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(line.s, 3, body.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(line.s, 4, at.c_str(), -1, SQLITE_STATIC);
    line.step();
  };
  whole("families", family_id, R"({"name":"Books","rank":0})");
  for (int f = 0; f < field_count; ++f) {
    whole("fields", field_id(f),
          R"({"familyId":")" + family_id + R"(","label":"Field )" + decimal(f) + R"(","rank":)" + decimal(f) +
              R"(,"type":")" + types[f] + R"("})");
  }

  for (int i = 0; i < cards; ++i) {
    const auto n = card_number(i);
    rows.card(n, family_number, quillex::instant::text(marked_at - std::int64_t{i} * 60'000));
    for (int f = 0; f < field_count; ++f) {
      const auto field = field_number(f);
      switch (f) {
        case 1:
          rows.number(n, field, i * 1.5);
          break;
        case 3:
          rows.text(n, field, "2021-06-15");
          break;
        case tags_field:
          for (int k = 0; k < 2; ++k)
            rows.element(n, field, decimal(k), "genre " + decimal((i + k * 7) % 31), k + 1);
          break;
        case 5:
          rows.text(n, field, "https://www.example.com/books/" + decimal(i) + "/");
          break;
        case 6:
          rows.text(n, field, R"(["paper","new"])", true);
          break;
        default:
          rows.text(n, field, "Text " + decimal(f) + " of card " + decimal(i));
      }
    }
  }

  Statement member(db, "INSERT INTO member (list, card, rank, at, by) VALUES (?, ?, ?, ?, 1)");
  for (int l = 0; l < list_count; ++l) {
    for (int k = 0; k < list_size; ++k) {
      sqlite3_bind_int64(member.s, 1, list_number(l));
      sqlite3_bind_int64(member.s, 2, card_number((l * 7919 + k * 97) % cards));
      sqlite3_bind_double(member.s, 3, k);
      sqlite3_bind_int64(member.s, 4, marked_at);
      sqlite3_step(member.s);  // a card drawn twice for one list is one member
      sqlite3_reset(member.s);
    }
  }
}

inline constexpr std::string_view device = "mac-1";

// The base of `cards` cards: card_count or small_card_count.
inline const Base& base(int cards = card_count) {
  static const Base large("quillex-bench", device, [](sqlite3* db) { fill(db, card_count); });
  static const Base small("quillex-bench-small", device, [](sqlite3* db) { fill(db, small_card_count); });
  return cards == card_count ? large : small;
}

// The rows of the cards under the table's default columns, as a window shows them, read in C++ from the
// base of 100,000 cards.
inline std::vector<quillex::model::table::ListRow> window_rows() {
  auto store = base().open();
  auto fields = quillex::model::schema::fields(store, family_id, false);
  if (!fields) std::abort();
  const auto shown = quillex::model::table::default_columns(*fields);
  std::vector<const quillex::model::schema::Field*> columns;
  for (const auto& field : shown) columns.push_back(&field);
  auto rows = quillex::model::schema::rows_asked(store, family_id, columns, {});
  if (!rows || rows->size() != static_cast<std::size_t>(card_count)) std::abort();
  return std::move(*rows);
}

// A base of `cards` cards written at `path`, which stays: the application's benchmarks open it.
inline void write(const std::string& path, int cards) {
  write_base(path, device, [cards](sqlite3* db) { fill(db, cards); });
}

}  // namespace quillex::bench::books
