#pragma once

// A Delicious Library 3 store, read from a private snapshot into plain records: its media with the values
// the mapping asks for, their cover, synopses and loan, and the user's shelves with their members. The
// store is a Core Data SQLite file: a table per entity ("ZABSTRACTMEDIUM", "ZSHELF"...), "Z_PK" keys,
// "Z_ENT" entity numbers named by "Z_PRIMARYKEY". Only "Z_PRIMARYKEY" and "ZABSTRACTMEDIUM" must be there;
// cells of another type than expected are passed over, and rows that point nowhere are kept as refusals.
//
//   auto library = read::Read::of(snapshot, mapping);   // DamagedStructure when it is no such store
//   for (const read::Medium& medium : library->media) ...

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/sqlite.hpp"
#include "library3/mapping.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import::delicious::read {

using sqlite::SqlValue;

struct Loan {
  std::string borrower;       // never empty
  std::optional<double> due;  // Core Data seconds

  bool operator==(const Loan&) const = default;
};

struct Medium {
  std::int64_t pk = 0;
  bool wishlist = false;
  std::optional<std::string> type;           // its ZTYPE
  std::optional<double> created;             // Core Data seconds
  std::optional<std::int64_t> cover;         // its row of ZCOVERIMAGEDATAHOLDER
  platform_text::KeyedMap<SqlValue> values;  // by the mapping's column names
  std::vector<std::string> synopses;         // HTML
  std::optional<std::string> user_synopsis;
  std::optional<Loan> loan;
};

struct Shelf {
  std::int64_t pk = 0;
  std::string name;
  std::vector<std::int64_t> members;  // media "Z_PK"s, in the order read

  bool operator==(const Shelf&) const = default;
};

struct Read {
  std::vector<Medium> media;  // by ascending "Z_PK"
  std::vector<Shelf> shelves;
  // The rows passed over because they point nowhere, with their place: "ZLOAN: item 7 not found".
  std::vector<std::string> refusals;

  // `DamagedStructure` for a snapshot that does not open, a store without the entity "PhysicalMedium", or a
  // query that fails.
  static std::expected<Read, ImportProblem> of(const std::filesystem::path& snapshot,
                                               const mapping::Mapping& mapping);
};

// The column names of a table as the store spells them, in column order; empty for a missing table;
// `Io` "SQLite: …" when SQLite fails.
std::expected<platform_text::KeyedSet<>, ImportProblem> columns(sqlite::Database& base,
                                                                std::string_view table);

// An integer as a double, a finite real; nothing for anything else.
std::optional<double> number(const SqlValue& value);

}  // namespace quillex::import::delicious::read
