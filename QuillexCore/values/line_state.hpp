#pragma once

// The lines a change writes and the tombstones of the lines it deletes, on the application's side, and the
// patch of single keys that the core applies to a line as it finds it inside the writing transaction.
//
//   LineState change;
//   change.tables["values"][card + "." + field] = line;
//   LinePatch patch;
//   patch.set_from("cards", card, old_line, new_line);
//   store.write_gesture(change, patch, at, device, true);

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "QuillexCore/values/json_value.hpp"
#include "model/lines.hpp"

namespace quillex::core_services {

// "deletedAt", "deletedBy" and, only when true, "final"; the core's own reading and writing.
using Tombstone = model::lines::Tombstone;

struct LineState {
  // Table name → line id → line.
  std::map<std::string, std::map<std::string, JSONValue>> tables;
  // "table/id" → tombstone.
  std::map<std::string, Tombstone> tombstones;

  // table + "/" + id.
  static std::string key(std::string_view table, std::string_view id);
  // Leading "/" skipped, then cut at the next "/"; nothing when the table or the id would be empty.
  static std::optional<std::pair<std::string, std::string>> split(std::string_view key);

  // The lines of every table plus the tombstones.
  std::size_t line_count() const;
  bool is_empty() const { return line_count() == 0; }

  // The tables that hold lines and, always, "tombstones".
  JSONValue json() const;
  // The same form as the platform's JSON writer gives it: not canonical, and nothing when a number is not
  // finite.
  std::optional<std::string> written() const;

  // JSONReadError "table <name> is not an object" for a member other than "tombstones" that is no object,
  // or when the text, a tombstone or the whole value does not have the form.
  static LineState parse(std::string_view text);
  static LineState read(const JSONValue& value);

  friend bool operator==(const LineState&, const LineState&) = default;
};

namespace mark {

struct Mark {
  std::string at;
  std::string by;
  bool operator==(const Mark&) const = default;
};

// "updatedAt" and "updatedBy" of an object when both are texts.
std::optional<Mark> of(const JSONValue& line);
// The later instant wins; on the same instant, the greater device id. Texts compare in the platform's order,
// so a text that is not an instant is compared like any other.
bool is_newer(std::string_view at, std::string_view by, std::string_view other_at, std::string_view other_by);

}  // namespace mark

struct LinePatch {
  // Table → line id → key → the value to set, or nothing to remove the key.
  std::map<std::string, std::map<std::string, std::map<std::string, std::optional<JSONValue>>>> lines;

  void set(std::string_view table, std::string_view id, std::string_view key, std::optional<JSONValue> value);
  // Every key whose value differs between two versions of a line, the mark aside.
  void set_from(std::string_view table, std::string_view id, const JSONValue& old_line,
                const JSONValue& new_line);
  // No table at all; a table without lines still makes a patch.
  bool is_empty() const { return lines.empty(); }
  // A removed key is written null.
  JSONValue json() const;

  friend bool operator==(const LinePatch&, const LinePatch&) = default;
};

}  // namespace quillex::core_services
