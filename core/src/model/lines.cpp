/*
 * Keeps the lines of a state by table and id, beside tombstones for deleted ones, and turns them
 * into JSON and back. `LineState` is the form that can be looked up and edited; `StateValue` and
 * `StateText` only gather entries as they arrive and settle repeated ids when taken, the last one
 * winning. Text output runs through `write_members` and `write_object`, and the latter needs its
 * pairs sorted beforehand. Marks, a time and a writer, decide which of two versions is newer.
 * Tombstones are keyed by table and id joined with a slash.
 */
#include "model/lines.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ranges>
#include <type_traits>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/lines_text.hpp"
#include "model/tables.hpp"

namespace quillex::model::lines {

// The place in `kOrder` is the rank: 0 for collections, 4 for cards, 10 for views. A table not
// listed gets 11 and so comes after those listed.
int table_rank(std::string_view table) {
  static constexpr std::array<std::string_view, 11> kOrder = {
      tables::collections, tables::families,     tables::fields, tables::layouts,
      tables::cards,       tables::values,       tables::items,  tables::folders,
      tables::lists,       tables::list_members, tables::views};
  for (std::size_t rank = 0; rank < kOrder.size(); ++rank) {
    if (kOrder[rank] == table) return static_cast<int>(rank);
  }
  return static_cast<int>(kOrder.size());
}

namespace {

// In the JSON form this member stands beside the tables, so a table of the same name would collide
// with it. The writers below leave such a table out.
constexpr std::string_view kTombstones = "tombstones";

// A member that is absent and one that is no text both give nullptr, so callers need a single
// check.
const std::string* text_member(const json::Object& members, std::string_view key) {
  const auto found = members.find(key);
  return found == members.end() ? nullptr : found->second.as_string();
}

bool canonically_before(std::string_view a, std::string_view b) { return json::canonical_order(a, b) < 0; }

// Writes a tombstone as `json::write` would write `Tombstone::to_value`: its members are in canonical
// order already.
void write_tombstone(const Tombstone& tombstone, std::string& out) {
  out += "{\"deletedAt\":";
  json::write_canonical_text(tombstone.deleted_at, out);
  out += ",\"deletedBy\":";
  json::write_canonical_text(tombstone.deleted_by, out);
  // Written only when true, as in `to_value`; otherwise the same tombstone would have two texts.
  if (tombstone.final) out += ",\"final\":true";
  out.push_back('}');
}

// Writes the JSON form of a state: a member per table of `names`, written by `write_table(i, out)`, and
// "tombstones", written by `write_tombstones(out)`, in canonical order of their names.
template <class WriteTable, class WriteTombstones>
void write_members(std::span<const std::string_view> names, const WriteTable& write_table,
                   const WriteTombstones& write_tombstones, std::string& out) {
  // Indices are sorted instead of names, with names.size() standing for the tombstones. For the
  // names values and cards the order becomes 1, 2, 0: cards, tombstones, values.
  std::vector<std::size_t> order(names.size() + 1);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto name_of = [&](std::size_t i) { return i == names.size() ? kTombstones : names[i]; };
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return canonically_before(name_of(a), name_of(b)); });
  out.push_back('{');
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0) out.push_back(',');
    json::write_canonical_text(name_of(order[k]), out);
    out.push_back(':');
    if (order[k] == names.size()) {
      write_tombstones(out);
    } else {
      write_table(order[k], out);
    }
  }
  out.push_back('}');
}

// Writes an object of the (name, entry) pairs, which are in canonical order of their names.
template <class Pairs, class WriteEntry>
void write_object(const Pairs& pairs, const WriteEntry& write_entry, std::string& out) {
  out.push_back('{');
  bool first = true;
  for (const auto& [name, entry] : pairs) {
    if (!first) out.push_back(',');
    first = false;
    json::write_canonical_text(name, out);
    out.push_back(':');
    write_entry(entry, out);
  }
  out.push_back('}');
}

// Reads the JSON form; `Members` is `json::Object` when the lines may be moved out, else const.
template <class Members>
std::optional<LineState> read_state(Members& members) {
  // Whether `Members` is const decides between moving and copying, so `from_value` leaves its
  // input whole while `from_owned` empties the lines it reads.
  constexpr bool kOwned = !std::is_const_v<Members>;
  LineState state;
  for (auto& [name, member] : members) {
    auto* entries = member.as_object();
    // One member that is no object, or one malformed tombstone, fails the whole read; no partial
    // state is returned. The lines themselves are taken as they are, whatever their kind.
    if (!entries) return std::nullopt;
    if (name == kTombstones) {
      for (const auto& [key, value] : *entries) {
        auto tombstone = Tombstone::from_value(value);
        if (!tombstone) return std::nullopt;
        state.tombstones.insert(key, std::move(*tombstone));
      }
      continue;
    }
    // The table is made even when it has no entries; an empty one is left out again on writing.
    LineState::Lines& lines = state.tables.index_or_insert(name);
    for (auto& [id, line] : *entries) {
      if constexpr (kOwned) {
        lines.insert(id, std::make_shared<const json::Value>(std::move(line)));
      } else {
        lines.insert(id, std::make_shared<const json::Value>(line));
      }
    }
  }
  return state;
}

// The tables of the JSON form: those with a live line, never one named "tombstones".
json::Object tables_object(const LineState::Tables& tables) {
  json::Object members;
  for (const auto& [name, lines] : tables) {
    // Leaving out empty tables makes a state whose last line was removed read the same as one that
    // never had the table.
    if (name == kTombstones || lines.empty()) continue;
    // Lines come in arrival order: sorted once, not one insert at a time.
    json::Object::Members table;
    table.reserve(lines.size());
    // The line is copied, since other holders may share it. It can be dereferenced unchecked
    // because `put_line` and `append_line` replace a null pointer.
    for (const auto& [id, line] : lines) table.emplace_back(id, *line);
    members.emplace(name, json::Object::from_members(std::move(table)));
  }
  return members;
}

}  // namespace

std::optional<Tombstone> Tombstone::from_value(const json::Value& value) {
  const json::Object* members = value.as_object();
  if (!members) return std::nullopt;
  const std::string* at = text_member(*members, "deletedAt");
  const std::string* by = text_member(*members, "deletedBy");
  if (!at || !by) return std::nullopt;
  bool final = false;
  // A missing or null "final" means false, but any other value that is no boolean rejects the
  // tombstone.
  if (const auto found = members->find("final"); found != members->end() && !found->second.is_null()) {
    const auto flag = found->second.as_bool();
    if (!flag) return std::nullopt;
    final = *flag;
  }
  return Tombstone{*at, *by, final};
}

json::Value Tombstone::to_value() const {
  json::Object members;
  members.emplace("deletedAt", deleted_at);
  members.emplace("deletedBy", deleted_by);
  if (final) members.emplace("final", true);
  return members;
}

// A final tombstone beats one that is not, however old its mark; the marks count only when both
// agree on `final`. Two equal tombstones do not win over each other.
bool Tombstone::wins_over(const Tombstone& other) const {
  if (final != other.final) return final;
  return is_newer(deleted_at, deleted_by, other.deleted_at, other.deleted_by);
}

// Both texts are needed, as a time without its writer is no mark. Their form is not checked here;
// `is_newer` deals with times that are not well formed.
std::optional<Mark> mark_of_fields(const json::Object& members) {
  const std::string* at = text_member(members, "updatedAt");
  const std::string* by = text_member(members, "updatedBy");
  if (!at || !by) return std::nullopt;
  return Mark{*at, *by};
}

std::optional<Mark> mark_of(const json::Value& value) {
  const json::Object* members = value.as_object();
  return members ? mark_of_fields(*members) : std::nullopt;
}

bool is_mark_instant(std::string_view text) {
  if (text.size() != 24) return false;
  const std::string_view year = text.substr(0, 4);
  // The bytes of "3000" less one: every four-digit year up to 2999 passes.
  if (year == "0000" || year > std::string_view("300/")) return false;
  const auto milliseconds = instant::milliseconds(text);
  // Converting to milliseconds and back must give the same bytes, so an instant in another
  // spelling is refused. Times that pass share one fixed form, which lets `is_newer` compare them
  // as bytes.
  return milliseconds && instant::text(*milliseconds) == text;
}

// A well-formed time beats a malformed one before any bytes are compared; otherwise a text such as
// zzz would win over every real date. With the same validity on both sides the later bytes win,
// then the greater writer. Equal marks give false both ways, so neither replaces the other.
bool is_newer(std::string_view a_at, std::string_view a_by, std::string_view b_at, std::string_view b_by) {
  const bool a_valid = is_mark_instant(a_at);
  if (a_valid != is_mark_instant(b_at)) return a_valid;
  if (const int order = a_at.compare(b_at); order != 0) return order > 0;
  return a_by > b_by;
}

namespace {

// A mark that is a text takes the new one in its own bytes: the lines of an import come already marked,
// most often with the same mark, and would otherwise each take a new text and free the one they held.
void put_mark(json::Object& members, std::string_view key, std::string_view text) {
  json::Value& mark = members[key];
  if (std::string* held = mark.as_string()) {
    held->assign(text);
  } else {
    // Reached when the member is new or holds something other than a text; the old value is
    // replaced.
    mark = json::Value(text);
  }
}

}  // namespace

// A value that is no object has no place for a mark and comes back unchanged.
json::Value restamped(json::Value value, std::string_view at, std::string_view by) {
  if (json::Object* members = value.as_object()) {
    put_mark(*members, "updatedAt", at);
    put_mark(*members, "updatedBy", by);
  }
  return value;
}

std::optional<LineState> LineState::from_owned(json::Value value) {
  json::Object* members = value.as_object();
  if (!members) return std::nullopt;
  return read_state(*members);
}

std::optional<LineState> LineState::from_value(const json::Value& value) {
  const json::Object* members = value.as_object();
  if (!members) return std::nullopt;
  return read_state(*members);
}

// The table comes first and `split` cuts at the first slash, so an id may contain slashes but a
// table name may not: cards and a/b join to cards/a/b and split back into the same two.
std::string LineState::key(std::string_view table, std::string_view id) {
  std::string key;
  key.reserve(table.size() + 1 + id.size());
  key.append(table).push_back('/');
  key.append(id);
  return key;
}

// A key without a slash, with an empty table or with an empty id gives nothing. The parts are
// views into the key, which has to outlive them.
std::optional<LineState::KeyParts> LineState::split(std::string_view key) {
  const std::size_t slash = key.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == key.size()) return std::nullopt;
  return KeyParts{key.substr(0, slash), key.substr(slash + 1)};
}

// Hands out a share of the line, which stays alive even if the state later drops or replaces it.
SharedLine LineState::line(std::string_view table, std::string_view id) const {
  const Lines* lines = tables.get(table);
  if (!lines) return nullptr;
  const SharedLine* line = lines->get(id);
  return line ? *line : nullptr;
}

// Hands out a bare pointer, which is good only while something still holds the line; use `line` to
// keep it longer.
const json::Value* LineState::get(std::string_view table, std::string_view id) const {
  const Lines* lines = tables.get(table);
  if (!lines) return nullptr;
  const SharedLine* line = lines->get(id);
  return line ? line->get() : nullptr;
}

void LineState::put(std::string_view table, std::string_view id, json::Value line) {
  put_line(table, id, std::make_shared<const json::Value>(std::move(line)));
}

namespace {

// The lines of the table, made when it is new; nullptr for a table taken out of `tables`, which stays out.
LineState::Lines* table_to_put(LineState::Tables& tables, std::string_view table) {
  LineState::Lines* lines = tables.get(table);
  if (lines) return lines;
  tables.insert(table, LineState::Lines());
  // Looked up again after the insert, because a table taken out does not come back; callers skip
  // their write on nullptr.
  return tables.get(table);
}

}  // namespace

void LineState::put_line(std::string_view table, std::string_view id, SharedLine line) {
  // No stored line is a null pointer: readers such as `tables_object` and `write_canonical`
  // dereference without a check.
  if (!line) line = std::make_shared<const json::Value>();
  if (Lines* lines = table_to_put(tables, table)) lines->insert(id, std::move(line));
}

void LineState::append_line(std::string_view table, std::string_view id, SharedLine line) {
  if (!line) line = std::make_shared<const json::Value>();
  if (Lines* lines = table_to_put(tables, table)) lines->append(id, std::move(line));
}

// Lines and tombstones are joined separately: an incoming tombstone does not take out a line held
// under the same key. The other state is reset at the end, so that nobody reads the entries moved
// out of it.
void LineState::append_state(LineState&& other) {
  for (auto [table, lines] : other.tables) {
    if (Lines* into = table_to_put(tables, table)) into->append_all(std::move(lines));
  }
  for (auto [key, tombstone] : other.tombstones) tombstones.insert(key, std::move(tombstone));
  other = LineState();
}

void LineState::settle() const {
  for (const auto& [name, lines] : tables) lines.settle();
  tombstones.settle();
}

// Gives the line back to the caller, or nullptr when there was none. No tombstone is left behind,
// and the table stays even when this was its last line.
SharedLine LineState::remove(std::string_view table, std::string_view id) {
  Lines* lines = tables.get(table);
  if (!lines) return nullptr;
  std::optional<SharedLine> taken = lines->take(id);
  return taken ? std::move(*taken) : nullptr;
}

// Tombstones count too, and a key with both a line and a tombstone counts twice. That makes it an
// upper bound for the keys that `ordered_keys` collects.
std::size_t LineState::line_count() const {
  std::size_t count = tombstones.size();
  for (const auto& [name, lines] : tables) count += lines.size();
  return count;
}

json::Value LineState::to_value() const {
  json::Object members = tables_object(tables);
  json::Object::Members dead;
  dead.reserve(tombstones.size());
  for (const auto& [key, tombstone] : tombstones) dead.emplace_back(key, tombstone.to_value());
  // The tombstones member is written even when it is empty, unlike a table.
  members.emplace(kTombstones, json::Object::from_members(std::move(dead)));
  return members;
}

// The tombstones are dropped, not returned, and the state is left empty.
json::Object LineState::into_tables() && {
  json::Object members = tables_object(tables);
  tables = Tables();
  tombstones = Tombstones();
  return members;
}

void StateValue::put(std::string_view table, std::string_view id, json::Value line) {
  if (table == kTombstones) return;
  auto found = std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t.first == table; });
  if (found == tables_.end())
    found = tables_.emplace(tables_.end(), std::string(table), json::Object::Members());
  // Repeated ids are simply appended here; `take` resolves them, so the order of the calls
  // matters.
  found->second.emplace_back(std::string(id), std::move(line));
}

void StateValue::put_tombstone(std::string_view table, std::string_view id, const Tombstone& tombstone) {
  tombstones_.emplace_back(LineState::key(table, id), tombstone.to_value());
}

// The entries of `later` go behind those already held, which is what makes them win in `take`: if
// both hold id a, the line from `later` is kept. Tables not yet known are moved over whole.
void StateValue::append(StateValue later) {
  for (auto& [name, lines] : later.tables_) {
    auto found = std::find_if(tables_.begin(), tables_.end(), [&](const auto& t) { return t.first == name; });
    if (found == tables_.end()) {
      tables_.emplace_back(std::move(name), std::move(lines));
      continue;
    }
    found->second.insert(found->second.end(), std::make_move_iterator(lines.begin()),
                         std::make_move_iterator(lines.end()));
  }
  tombstones_.insert(tombstones_.end(), std::make_move_iterator(later.tombstones_.begin()),
                     std::make_move_iterator(later.tombstones_.end()));
}

json::Value StateValue::take() && {
  json::Object::Members members;
  members.reserve(tables_.size() + 1);
  // `Keep::Last` turns the order of arrival into the rule for repeated ids. The tables need no
  // such rule, since `put` and `append` look a name up before adding it.
  for (auto& [name, lines] : tables_)
    members.emplace_back(std::move(name),
                         json::Object::from_members(std::move(lines), json::Object::Keep::Last));
  members.emplace_back(std::string(kTombstones),
                       json::Object::from_members(std::move(tombstones_), json::Object::Keep::Last));
  return json::Object::from_members(std::move(members));
}

StateText::Group& StateText::table(std::string_view name) {
  // Trying the last table first spares a run of lines for one table the scan through the others.
  if (!tables_.empty() && tables_.back().name == name) return tables_.back();
  for (Group& group : tables_) {
    if (group.name == name) return group;
  }
  return tables_.emplace_back(Group{std::string(name), {}});
}

// Hands out the next n bytes of the current chunk. Chunks are never resized or freed while entries
// are gathered, so views into them stay good; what is left of an old chunk is given up when a
// request does not fit.
char* StateText::room(std::size_t n) {
  if (n > left_) {
    // Chunks double from 64 KiB to 4 MiB, so that a small state takes little and a large one few chunks.
    constexpr std::size_t kFirst = std::size_t{64} << 10, kLargest = std::size_t{4} << 20;
    // The sizes run 64 KiB, 128 KiB, 256 KiB and so on up to 4 MiB. A request larger than that
    // step gets a chunk of its own size, and the doubling goes on from the step, not from the
    // large chunk.
    chunk_size_ = chunks_.empty() ? kFirst : std::min(kLargest, 2 * chunk_size_);
    const std::size_t size = std::max(n, chunk_size_);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = chunks_.back().get();
    left_ = size;
  }
  char* at = free_;
  free_ += n;
  left_ -= n;
  bytes_ += n;
  return at;
}

void StateText::add(Group& group, std::string_view id, std::string_view text) {
  char* at = room(id.size() + text.size());
  // With nothing to store and no chunk yet, `at` may be null, and memcpy must not be given a null
  // pointer even for zero bytes.
  if (!id.empty()) std::memcpy(at, id.data(), id.size());
  if (!text.empty()) std::memcpy(at + id.size(), text.data(), text.size());
  // Both views point into the chunk, not at the caller's texts, which may go away after the call.
  // The sort key stays 0 until `write_to` fills it.
  group.entries.push_back(
      Entry{std::string_view(at, id.size()), std::string_view(at + id.size(), text.size()), 0});
}

void StateText::put(std::string_view table_name, std::string_view id, const json::Value& line) {
  if (table_name == kTombstones) return;
  scratch_.clear();
  // The scratch text is reused from call to call; that works because `add` copies it into a chunk
  // at once.
  json::write(line, scratch_);
  add(table(table_name), id, scratch_);
}

// The text is copied unparsed and lands in the output byte for byte, so the caller must pass a
// complete JSON value, written the way `json::write` writes it if the result is to be canonical.
void StateText::put_text(std::string_view table_name, std::string_view id, std::string_view text) {
  if (table_name == kTombstones) return;
  add(table(table_name), id, text);
}

void StateText::put_tombstone(std::string_view table_name, std::string_view id, const Tombstone& tombstone) {
  scratch_.assign(table_name).push_back('/');
  scratch_ += id;
  // Key and JSON share the scratch text, and this size marks the cut: for table cards and id c1
  // the key is cards/c1, so the JSON starts at byte 8. The views are taken after the last write,
  // since growing the text may move it.
  const std::size_t key_size = scratch_.size();
  write_tombstone(tombstone, scratch_);
  const std::string_view written = scratch_;
  add(tombstones_, written.substr(0, key_size), written.substr(key_size));
}

std::string StateText::take() && {
  std::string out;
  std::move(*this).write_to(out);
  return out;
}

// Appends to `out` and keeps what it already holds. The entries are sorted and thinned in place,
// which is why the object is used up by the call.
void StateText::write_to(std::string& out) && {
  // Each group's entries by id, the last of the same id kept. The ids of a group often share a long
  // prefix (the card of a value): past it, eight bytes as a number decide most comparisons.
  const auto sorted = [](std::vector<Entry>& entries) {
    if (entries.empty()) return;
    // Shrinks to the longest prefix that all ids have in common. For c1.name and c1.note it ends
    // at 4, and the keys are made from what follows, ame and ote.
    std::size_t shared = entries.front().id.size();
    for (const Entry& entry : entries) {
      const std::string_view first = entries.front().id;
      std::size_t same = 0;
      const std::size_t most = std::min(shared, entry.id.size());
      while (same < most && first[same] == entry.id[same]) ++same;
      shared = same;
    }
    for (Entry& entry : entries) entry.key = json::canonical_prefix(entry.id.substr(shared));
    // The sort has to be stable: entries with the same id must stay in order of arrival for the
    // loop below to find the last one. Equal keys prove nothing yet, so the full ids decide then.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.key != b.key) return a.key < b.key;
      return canonically_before(a.id, b.id);
    });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An entry followed by one with the same id is skipped, so of a run only the last stays.
      // `kept` never passes i, so no entry is overwritten before it is read.
      if (i + 1 < entries.size() && entries[i + 1].id == entries[i].id) continue;
      entries[kept++] = entries[i];
    }
    entries.resize(kept);
  };
  // Quotes, colon and comma around each entry; an id that needs escapes grows the text once.
  std::size_t size = 64;
  std::vector<std::string_view> names;
  for (Group& group : tables_) {
    sorted(group.entries);
    names.push_back(group.name);
    size += group.name.size() + 8;
  }
  sorted(tombstones_.entries);
  const auto entry_bytes = [](const Group& group) {
    std::size_t n = 0;
    // The 4 bytes are two quotes, a colon and a comma. Too low a sum costs only another
    // allocation, never a wrong result.
    for (const Entry& entry : group.entries) n += entry.id.size() + entry.text.size() + 4;
    return n;
  };
  for (const Group& group : tables_) size += entry_bytes(group);
  size += entry_bytes(tombstones_);

  const auto pairs = [](const Group& group) {
    return group.entries |
           std::views::transform([](const Entry& entry) { return std::pair(entry.id, entry.text); });
  };
  // The entry is JSON already; writing it as a text would quote and escape it a second time.
  const auto write_text = [](std::string_view text, std::string& to) { to += text; };
  out.reserve(out.size() + size);
  write_members(
      names, [&](std::size_t i, std::string& into) { write_object(pairs(tables_[i]), write_text, into); },
      [&](std::string& into) { write_object(pairs(tombstones_), write_text, into); }, out);
}

std::string LineState::canonical() const {
  std::string out;
  write_canonical(std::nullopt, out);
  return out;
}

// Without keys the whole state is written, with keys only what they name. The groups hold views
// and pointers into the tables or the keys, so neither may change until the text is written.
void LineState::write_canonical(std::optional<std::span<const std::string>> keys, std::string& out) const {
  using LineEntry = std::pair<std::string_view, const json::Value*>;
  using TombstoneEntry = std::pair<std::string_view, const Tombstone*>;
  struct Group {
    std::string_view name;
    std::vector<LineEntry> lines;
  };
  std::vector<Group> groups;
  std::vector<TombstoneEntry> dead;

  if (!keys) {
    for (const auto& [name, lines] : tables) {
      if (name == kTombstones || lines.empty()) continue;
      Group& group = groups.emplace_back(Group{name, {}});
      group.lines.reserve(lines.size());
      for (const auto& [id, line] : lines) group.lines.emplace_back(id, line.get());
    }
    dead.reserve(tombstones.size());
    for (const auto& [key, tombstone] : tombstones) dead.emplace_back(key, &tombstone);
  } else {
    // Maps a table to an index, not a pointer, because `groups` grows and may move its elements.
    platform_text::KeyedMap<std::size_t, platform_text::Bytes> group_of;
    for (const std::string& key : *keys) {
      const auto parts = split(key);
      if (!parts) continue;
      // For a named key the tombstone goes before a line of the same key, which is then left out.
      // Writing the whole state keeps both.
      if (const Tombstone* tombstone = tombstones.get(key)) {
        dead.emplace_back(key, tombstone);
        continue;
      }
      if (parts->table == kTombstones) continue;
      const json::Value* line = get(parts->table, parts->id);
      // A key with neither a line nor a tombstone leaves no trace in the output, not even an empty
      // table.
      if (!line) continue;
      std::size_t index;
      if (const std::size_t* known = group_of.get(parts->table)) {
        index = *known;
      } else {
        index = groups.size();
        group_of.insert(parts->table, index);
        groups.push_back(Group{parts->table, {}});
      }
      groups[index].lines.emplace_back(parts->id, line);
    }
  }

  const auto by_name = [](const auto& a, const auto& b) { return canonically_before(a.first, b.first); };
  const auto same_name = [](const auto& a, const auto& b) { return a.first == b.first; };
  for (Group& group : groups) {
    std::sort(group.lines.begin(), group.lines.end(), by_name);
    // A key given twice would otherwise write its member twice. Which copy stays is no matter, as
    // both point to the same line; the sort before it puts them side by side.
    group.lines.erase(std::unique(group.lines.begin(), group.lines.end(), same_name), group.lines.end());
  }
  std::sort(dead.begin(), dead.end(), by_name);
  dead.erase(std::unique(dead.begin(), dead.end(), same_name), dead.end());

  std::vector<std::string_view> names;
  names.reserve(groups.size());
  // Names and groups share their indices, so the i that `write_members` passes back picks the
  // right group even though it writes them in sorted order.
  for (const Group& group : groups) names.push_back(group.name);
  write_members(
      names,
      [&](std::size_t i, std::string& into) {
        write_object(
            groups[i].lines, [](const json::Value* line, std::string& to) { json::write(*line, to); }, into);
      },
      [&](std::string& into) {
        write_object(
            dead, [](const Tombstone* tombstone, std::string& to) { write_tombstone(*tombstone, to); }, into);
      },
      out);
}

// Sorts by table rank, then table name, then id, the last two as plain bytes. A key fields/z comes
// before cards/b, since fields has rank 2 and cards rank 4; the names matter only between tables
// that are not listed.
std::vector<std::string> LineState::ordered_keys() const {
  struct Entry {
    int rank;
    // The position of the slash is stored instead of views, because sorting moves the strings and
    // a view into a short one would be left dangling.
    std::size_t slash;
    std::string key;
    std::string_view table() const { return std::string_view(key).substr(0, slash); }
    std::string_view id() const { return std::string_view(key).substr(slash + 1); }
  };
  std::vector<Entry> entries;
  entries.reserve(line_count());
  const auto add = [&](std::string key) {
    const auto parts = split(key);
    if (!parts) return;
    const std::size_t slash = parts->table.size();
    // Rank and slash are worked out before the key is moved, since the parts are views into it.
    // The braces evaluate their members from left to right.
    entries.push_back(Entry{table_rank(parts->table), slash, std::move(key)});
  };
  for (const auto& [key, tombstone] : tombstones) add(std::string(key));
  for (const auto& [name, lines] : tables) {
    for (const auto& [id, line] : lines) add(key(name, id));
  }
  // A key named twice (a line beside its tombstone) compares equal to itself only: sorting brings the
  // copies together and `unique` keeps one.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (const int order = a.table().compare(b.table()); order != 0) return order < 0;
    return a.id() < b.id();
  });
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (Entry& entry : entries) {
    if (keys.empty() || keys.back() != entry.key) keys.push_back(std::move(entry.key));
  }
  return keys;
}

// Collects card ids from three places: the ids of card lines, the "cardId" of lines in the tables
// that refer to a card, and the ids of deleted list members. The set names each card once.
platform_text::KeyedSet<platform_text::Bytes> LineState::touched_cards() const {
  platform_text::KeyedSet<platform_text::Bytes> cards;
  if (const Lines* lines = tables.get(model::tables::cards)) {
    for (const auto& [id, line] : *lines) cards.insert(id);
  }
  for (const std::string_view name :
       {model::tables::values, model::tables::items, model::tables::list_members}) {
    const Lines* lines = tables.get(name);
    if (!lines) continue;
    for (const auto& [id, line] : *lines) {
      const json::Object* members = line->as_object();
      if (!members) continue;
      // Lines that are no object or have no text here are passed over without failing.
      if (const std::string* card = text_member(*members, "cardId")) cards.insert(*card);
    }
  }
  for (const auto& [key, tombstone] : tombstones) {
    const auto parts = split(key);
    if (!parts || parts->table != model::tables::list_members) continue;
    // A tombstone has no line left to read the card from, but the id of a list member carries it
    // after the first dot: l1.c7 gives c7. Without a dot nothing is added.
    const std::size_t dot = parts->id.find('.');
    if (dot != std::string_view::npos) cards.insert(parts->id.substr(dot + 1));
  }
  return cards;
}

// The pairs own their texts and may outlive the state. Keys that `split` refuses are left out, so
// there can be fewer pairs than tombstones.
std::vector<std::pair<std::string, std::string>> LineState::tombstone_pairs() const {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(tombstones.size());
  for (const auto& [key, tombstone] : tombstones) {
    if (const auto parts = split(key)) pairs.emplace_back(parts->table, parts->id);
  }
  return pairs;
}

}  // namespace quillex::model::lines
