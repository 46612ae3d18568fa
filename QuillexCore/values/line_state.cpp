/*
 * Turns line states and patches into JSON trees and line states back from them, and compares the
 * marks that say which version of a line is later. A state is read by checking the shape of its
 * tables and tombstones, while the lines themselves are taken as they are. A patch is gathered key
 * by key, by hand or from the difference between two versions of a line. Failures of form while
 * reading are thrown as JSONReadError; a state that cannot be written gives nothing instead.
 */
#include "QuillexCore/values/line_state.hpp"

#include <set>

#include "json/json.hpp"
#include "platform_text/normalization.hpp"

namespace quillex::core_services {

namespace {

// Reserved among the table names: reading takes this member for the tombstones, so it cannot name
// a table of lines.
constexpr std::string_view tombstones_member = "tombstones";

JSONValue tombstone_value(const Tombstone& tombstone) {
  JSONValue::Object object;
  object.set("deletedAt", tombstone.deleted_at);
  object.set("deletedBy", tombstone.deleted_by);
  if (tombstone.final) object.set("final", true);
  return object;
}

Tombstone read_tombstone(const JSONValue& value) {
  const auto* at = value.find("deletedAt");
  const auto* by = value.find("deletedBy");
  const auto* final = value.find("final");
  // A missing "final" means false, but one that is present must be a boolean; even null is
  // refused.
  if (!at || !at->as_string() || !by || !by->as_string() || (final && !final->as_bool())) {
    throw JSONReadError("a tombstone needs the texts deletedAt and deletedBy");
  }
  return {*at->as_string(), *by->as_string(), final && *final->as_bool()};
}

}  // namespace

std::string LineState::key(std::string_view table, std::string_view id) {
  return model::lines::LineState::key(table, id);
}

std::optional<std::pair<std::string, std::string>> LineState::split(std::string_view key) {
  // For an empty key or one made only of slashes the search gives npos, and min caps it at the
  // size, since removing more than the view holds is undefined. "//cards/7" becomes "cards/7".
  key.remove_prefix(std::min(key.find_first_not_of('/'), key.size()));
  const auto parts = model::lines::LineState::split(key);
  if (!parts) return std::nullopt;
  return std::pair{std::string(parts->table), std::string(parts->id)};
}

// Tables without lines add nothing: two tables of 3 and 0 lines with one tombstone count 4.
std::size_t LineState::line_count() const {
  std::size_t count = tombstones.size();
  for (const auto& [name, lines] : tables) count += lines.size();
  return count;
}

JSONValue LineState::json() const {
  JSONValue::Object state;
  for (const auto& [name, lines] : tables) {
    // An empty table is dropped, so a state holding one does not compare equal to itself after
    // being written and read back.
    if (lines.empty()) continue;
    JSONValue::Object table;
    for (const auto& [id, line] : lines) table.set(id, line);
    state.set(name, std::move(table));
  }
  JSONValue::Object dead;
  for (const auto& [key, tombstone] : tombstones) dead.set(key, tombstone_value(tombstone));
  state.set(tombstones_member, std::move(dead));
  return state;
}

std::optional<std::string> LineState::written() const {
  auto core = json().to_core();
  if (!core) return std::nullopt;
  return json::canonical(*core);
}

LineState LineState::parse(std::string_view text) { return read(JSONValue::read(text)); }

LineState LineState::read(const JSONValue& value) {
  const auto* members = value.as_object();
  if (!members) throw JSONReadError("a line state is an object");
  LineState state;
  for (const auto& [form, member] : *members) {
    const auto* object = member.value.as_object();
    if (member.key == tombstones_member) {
      if (!object) throw JSONReadError("tombstones is not an object");
      for (const auto& [key_form, tombstone] : *object) {
        state.tombstones.emplace(tombstone.key, read_tombstone(tombstone.value));
      }
      continue;
    }
    if (!object) throw JSONReadError("table " + member.key + " is not an object");
    // Creates the table even when the object has no members, so {"cards":{}} reads as one empty
    // table. Ids are taken from the stored key text, not from its normalised form.
    auto& lines = state.tables[member.key];
    for (const auto& [id_form, line] : *object) lines.emplace(line.key, line.value);
  }
  return state;
}

namespace mark {

// A line that is not an object also gives nothing, because find then returns null for both
// members.
std::optional<Mark> of(const JSONValue& line) {
  const auto* at = line.find("updatedAt");
  const auto* by = line.find("updatedBy");
  if (!at || !at->as_string() || !by || !by->as_string()) return std::nullopt;
  return Mark{*at->as_string(), *by->as_string()};
}

bool is_newer(std::string_view at, std::string_view by, std::string_view other_at,
              std::string_view other_by) {
  const auto a = platform_text::nfc(at), b = platform_text::nfc(other_at);
  // The comparison is of text, not of time: "10" sorts before "9", so instants order rightly only
  // when written in one fixed-width form. Two identical marks are not newer than each other.
  if (a != b) return a > b;
  return platform_text::nfc(by) > platform_text::nfc(other_by);
}

}  // namespace mark

void LinePatch::set(std::string_view table, std::string_view id, std::string_view key,
                    std::optional<JSONValue> value) {
  // Creates the table and line levels as needed. An absent value is stored as a removal, and a
  // later call for the same key replaces the earlier one.
  lines[std::string(table)][std::string(id)][std::string(key)] = std::move(value);
}

// With old {a:1, b:2} and new {b:2, c:3}, a is recorded as removed, c is set to 3 and b is left
// out. A side that is not an object counts as having no members, so a null old line sets all the
// new keys, the mark aside. Equal versions add nothing, not even the table.
void LinePatch::set_from(std::string_view table, std::string_view id, const JSONValue& old_line,
                         const JSONValue& new_line) {
  static const JSONValue::Object none;
  const auto* before = old_line.as_object() ? old_line.as_object() : &none;
  const auto* after = new_line.as_object() ? new_line.as_object() : &none;
  std::set<std::string> keys;
  for (const auto& [form, member] : *before) keys.insert(member.key);
  for (const auto& [form, member] : *after) {
    // A key that only changed spelling is already listed under its old text; adding the new one
    // would patch the same member twice.
    if (!before->find(member.key)) keys.insert(member.key);
  }
  for (const auto& key : keys) {
    if (key == "updatedAt" || key == "updatedBy") continue;
    const auto* was = before->find(key);
    const auto* is = after->find(key);
    if (was && is && *was == *is) continue;
    set(table, id, key, is ? std::optional(*is) : std::nullopt);
  }
}

JSONValue LinePatch::json() const {
  JSONValue::Object patch;
  for (const auto& [table, ids] : lines) {
    JSONValue::Object of_table;
    for (const auto& [id, keys] : ids) {
      JSONValue::Object of_line;
      // A removal and a value that is itself null look the same once written; only the patch in
      // memory tells them apart.
      for (const auto& [key, value] : keys) of_line.set(key, value ? *value : JSONValue());
      of_table.set(id, std::move(of_line));
    }
    patch.set(table, std::move(of_table));
  }
  return patch;
}

}  // namespace quillex::core_services
