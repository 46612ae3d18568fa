/*
 * Raises the marks of a local change above what is stored for the same keys. settle rebuilds the
 * change and passes its entries through settled_line or settled_tombstone, which leave other marks
 * and unchanged entries alone. Both ask settled_at whether the mark must move, and it takes the
 * new instant from millisecond_after. An empty answer means the entry keeps its mark, whether the
 * write was newer already or no later instant can be written.
 */
#include "sync/local_write.hpp"

#include <memory>
#include <utility>

#include "instant/instant.hpp"
#include "json/reader.hpp"

namespace quillex::sync::local_write {

namespace {

using model::lines::LineState;
using model::lines::Mark;
using model::lines::SharedLine;
using model::lines::Tombstone;

bool marked(const Mark& mark, std::string_view at, std::string_view by) {
  return mark.at == at && mark.by == by;
}

// The line as settled: itself, or a copy re-marked past what is stored.
SharedLine settled_line(const SharedLine& line, std::string_view table, std::string_view id,
                        const LineState& stored, std::string_view at, std::string_view by) {
  const auto mark = line ? model::lines::mark_of(*line) : std::nullopt;
  if (!mark || !marked(*mark, at, by)) return line;
  const json::Value* stored_line = stored.get(table, id);
  // The mark is part of the compared value, so only a line equal in content and mark stops here;
  // an edit made under the same mark goes on to be moved.
  if (stored_line && json::same(*stored_line, *line)) return line;
  const auto stored_mark = stored_line ? model::lines::mark_of(*stored_line) : std::nullopt;
  const Tombstone* stored_tombstone = stored.tombstones.get(LineState::key(table, id));
  const auto instant = settled_at(at, by, stored_mark ? &*stored_mark : nullptr, stored_tombstone);
  if (!instant) return line;
  // The line is shared with the change, so the new mark goes on a copy; the other paths hand back
  // the same pointer.
  return std::make_shared<const json::Value>(model::lines::restamped(*line, *instant, by));
}

Tombstone settled_tombstone(const Tombstone& tombstone, std::string_view key, const LineState& stored,
                            std::string_view at, std::string_view by) {
  if (tombstone.deleted_at != at || tombstone.deleted_by != by) return tombstone;
  const Tombstone* stored_tombstone = stored.tombstones.get(key);
  if (stored_tombstone && *stored_tombstone == tombstone) return tombstone;
  // A key that does not split gives no table and id to look a line up by, so its tombstone stays
  // as it is.
  const auto parts = LineState::split(key);
  if (!parts) return tombstone;
  const json::Value* stored_line = stored.get(parts->table, parts->id);
  const auto stored_mark = stored_line ? model::lines::mark_of(*stored_line) : std::nullopt;
  const auto instant = settled_at(at, by, stored_mark ? &*stored_mark : nullptr, stored_tombstone);
  if (!instant) return tombstone;
  return Tombstone{*instant, std::string(by), tombstone.final};
}

}  // namespace

model::lines::LineState settle(const model::lines::LineState& change, const model::lines::LineState& stored,
                               std::string_view at, std::string_view by) {
  // Built afresh rather than copied, so that the result holds no key taken out of the change.
  LineState result;
  for (const auto& [name, lines] : change.tables) {
    // Made before the lines are walked, so a table without lines is kept in the result too.
    LineState::Lines& into = result.tables.index_or_insert(name);
    for (const auto& [id, line] : lines) {
      into.insert(id, settled_line(line, name, id, stored, at, by));
    }
  }
  for (const auto& [key, tombstone] : change.tombstones) {
    result.tombstones.insert(key, settled_tombstone(tombstone, key, stored, at, by));
  }
  return result;
}

std::optional<std::string> settled_at(std::string_view at, std::string_view by,
                                      const model::lines::Mark* stored_line,
                                      const model::lines::Tombstone* stored_tombstone) {
  if (!stored_line && !stored_tombstone) return std::nullopt;
  std::string_view newest_at;
  std::string_view newest_by;
  if (stored_line) {
    newest_at = stored_line->at;
    newest_by = stored_line->by;
  }
  // The line's mark sets the floor on a tie.
  if (stored_tombstone &&
      (!stored_line || model::lines::is_newer(stored_tombstone->deleted_at, stored_tombstone->deleted_by,
                                              newest_at, newest_by))) {
    newest_at = stored_tombstone->deleted_at;
    newest_by = stored_tombstone->deleted_by;
  }
  // With a stored mark at millisecond 500, a write at 400 gets 501 and a write at 600 keeps its
  // own. A write with the very mark that is stored also moves to 501.
  if (model::lines::is_newer(at, by, newest_at, newest_by)) return std::nullopt;
  return millisecond_after(newest_at);
}

std::optional<std::string> millisecond_after(std::string_view instant) {
  if (!model::lines::is_mark_instant(instant)) return std::nullopt;
  const auto milliseconds = instant::milliseconds(instant);
  if (!milliseconds) return std::nullopt;
  std::string next = instant::text(*milliseconds + 1);
  // The next millisecond can fall outside what a mark may hold, so the new text is tested as well;
  // on failure the write keeps its instant.
  if (!model::lines::is_mark_instant(next)) return std::nullopt;
  return next;
}

}  // namespace quillex::sync::local_write
