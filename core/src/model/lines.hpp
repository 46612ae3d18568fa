#pragma once

// Lines and tombstones: the one unit in which the core moves the content of a collection.
//
//   LineState change;
//   change.put("cards", id, json::object({{"familyId", family}, {"updatedAt", at}, {"updatedBy", by}}));
//   change.tombstones.insert(LineState::key("lists", list), Tombstone{at, by, true});
//   std::string text = change.canonical();
//
// Lines are shared: a line put into a state is never changed in place, so copying a state or moving
// its lines into another copies no JSON.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::model::lines {

// A line held by reference count; the value behind it never changes.
using SharedLine = std::shared_ptr<const json::Value>;

// The deletion of a line; a final one means that no line may come back under its key.
struct Tombstone {
  std::string deleted_at;
  std::string deleted_by;
  bool final = false;

  // Nothing unless an object with "deletedAt" and "deletedBy" texts and a "final" that is absent, null
  // or a boolean. Other members are ignored.
  static std::optional<Tombstone> from_value(const json::Value& value);
  // {"deletedAt", "deletedBy"} plus "final": true only when final.
  json::Value to_value() const;
  // A final tombstone beats one that is not; otherwise the newer mark wins.
  bool wins_over(const Tombstone& other) const;

  bool operator==(const Tombstone&) const = default;
};

// The mark of a line: "updatedAt" and "updatedBy".
struct Mark {
  std::string at;
  std::string by;
  bool operator==(const Mark&) const = default;
};

// "updatedAt" and "updatedBy" when both are texts; the instant is not checked.
std::optional<Mark> mark_of_fields(const json::Object& members);
// `mark_of_fields` of an object; nothing for any other value.
std::optional<Mark> mark_of(const json::Value& value);

// Whether the text is an instant as marks write it: 24 bytes, a year from 0001 to 2999, the same text
// once read as milliseconds and written back.
bool is_mark_instant(std::string_view text);

// Whether mark A is newer than mark B: a mark instant beats a text that is not one, then the greater
// instant text byte for byte, then at equal instants the greater device id. Equal marks: not newer.
bool is_newer(std::string_view a_at, std::string_view a_by, std::string_view b_at, std::string_view b_by);
inline bool is_newer(const Mark& a, const Mark& b) { return is_newer(a.at, a.by, b.at, b.by); }

// An object with its mark set to (at, by); any other value unchanged.
json::Value restamped(json::Value value, std::string_view at, std::string_view by);

// The rank of a table in sending order: parents before the lines that name them.
// "collections" 0, "families" 1, "fields" 2, "layouts" 3, "cards" 4, "values" 5, "items" 6,
// "folders" 7, "lists" 8, "listMembers" 9, "views" 10, any other table 11.
int table_rank(std::string_view table);

class LineState {
 public:
  using Lines = platform_text::KeyedMap<SharedLine, platform_text::Bytes>;
  using Tables = platform_text::KeyedMap<Lines, platform_text::Bytes>;
  using Tombstones = platform_text::KeyedMap<Tombstone, platform_text::Bytes>;

  // The two parts of a key that splits; they borrow the key's bytes.
  struct KeyParts {
    std::string_view table;
    std::string_view id;
    bool operator==(const KeyParts&) const = default;
  };

  // Tables in first-arrival order, each a map from line id to line.
  Tables tables;
  // Tombstones by key ("table/id"); a key need not split.
  Tombstones tombstones;

  LineState() = default;

  // The state that the JSON form describes: an object of tables (each an object of lines) plus
  // "tombstones". Nothing when the value is not of that form; nothing is partly read.
  static std::optional<LineState> from_owned(json::Value value);
  static std::optional<LineState> from_value(const json::Value& value);

  // table + "/" + id.
  static std::string key(std::string_view table, std::string_view id);
  // The key split at its first "/"; nothing when either part would be empty.
  static std::optional<KeyParts> split(std::string_view key);

  const Lines* table(std::string_view table) const { return tables.get(table); }
  // The shared line under (table, id), or nullptr.
  SharedLine line(std::string_view table, std::string_view id) const;
  const json::Value* get(std::string_view table, std::string_view id) const;

  // Sets the line under (table, id): a new table comes last, a line already there is replaced in place.
  // An id that was removed stays out: putting it again changes nothing.
  void put(std::string_view table, std::string_view id, json::Value line);
  // As `put`, sharing the given line; a null pointer is taken as JSON null.
  void put_line(std::string_view table, std::string_view id, SharedLine line);
  // As `put_line`, for many lines whose ids the caller takes to be new (a state filled from a file or a
  // base): the id is appended without a look-up, and the ids appended to a table are indexed together when
  // the table is next asked, walked or changed. An id that was there after all, or was removed, ends as
  // `put_line` would have left it.
  void append_line(std::string_view table, std::string_view id, SharedLine line);
  // As `append_line` of every line of the other state, table after table in its order, and `insert` of its
  // tombstones; the ids' texts are taken over without a copy and the other state is left empty.
  void append_state(LineState&& other);
  // Indexes the appended ids now, as a state handed to another thread must be first.
  void settle() const;
  // The line taken out, or nullptr; its id stays indexed. Tombstones are not touched.
  SharedLine remove(std::string_view table, std::string_view id);

  // Live lines of every table plus tombstones.
  std::size_t line_count() const;
  bool is_empty() const { return line_count() == 0; }

  // The JSON form: every table with a live line, plus "tombstones" (always there).
  json::Value to_value() const;
  // The tables of the JSON form alone; the tombstones are dropped.
  json::Object into_tables() &&;

  // Canonical JSON of the whole state.
  std::string canonical() const;
  // Appends the canonical JSON of the whole state, or, given keys, of the lines and tombstones they name
  // (a tombstone before a line of the same key; keys that name nothing are passed over).
  void write_canonical(std::optional<std::span<const std::string>> keys, std::string& out) const;

  // The keys of the lines and tombstones, once each, in sending order: by table rank, table, then id.
  std::vector<std::string> ordered_keys() const;
  // The cards that the lines and tombstones concern: "cards" ids, the "cardId" of "values", "items"
  // and "listMembers" lines, and the card part of "listMembers" tombstones.
  platform_text::KeyedSet<platform_text::Bytes> touched_cards() const;
  // (table, id) of every tombstone whose key splits, in tombstone order.
  std::vector<std::pair<std::string, std::string>> tombstone_pairs() const;
};

// The JSON form of a state (`LineState::to_value`) built one line at a time, without a state between: for
// a walk over many lines that only hands them on.
class StateValue {
 public:
  // As `LineState::put`: a later line of the same key replaces an earlier one.
  void put(std::string_view table, std::string_view id, json::Value line);
  void put_tombstone(std::string_view table, std::string_view id, const Tombstone& tombstone);
  // Every line and tombstone of `later`, as if put here after those put before.
  void append(StateValue later);
  json::Value take() &&;

 private:
  // Members as they come, sorted once by `take`.
  std::vector<std::pair<std::string, json::Object::Members>> tables_;
  json::Object::Members tombstones_;
};

}  // namespace quillex::model::lines
