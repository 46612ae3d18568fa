// The write point of CollectionStore: transact's settling step, the undo step and its restoring change.

#include <algorithm>
#include <utility>
#include <vector>

#include "model/put_back.hpp"
#include "model/tables.hpp"
#include "store/collection_store.hpp"
#include "store/lines.hpp"
#include "sync/local_write.hpp"

namespace quillex::store {

namespace {

using copy::LineVersion;
using model::lines::LineState;
using model::lines::Tombstone;

// What the change replaces, from what the base held for its keys: `stored`, or a final tombstone in
// `forbidding` that dropped what the change brought.
UndoStep replaced(const LineState& change, const LineState& stored, const LineState& forbidding) {
  platform_text::KeyedSet<platform_text::Bytes> keys;
  for (const auto& [key, deletion] : change.tombstones) keys.insert(key);
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) keys.insert(LineState::key(table, id));
  }

  UndoStep step;
  for (const std::string& key : keys) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    LineVersion held = LineVersion::of(stored, parts->table, parts->id);
    if (held.is_absent()) held = LineVersion::of(forbidding, parts->table, parts->id);
    if (held.is_absent()) {
      step.absent.insert(key);
    } else {
      held.put_in(step.before, parts->table, parts->id);
    }
  }
  return step;
}

// The change without what `kept_lines` and `kept_tombstones` (in the change's order) leave out. Built
// anew: a key taken out of a state could never be put back into it.
LineState kept_of(const LineState& change, const std::vector<bool>& kept_lines,
                  const std::vector<bool>& kept_tombstones) {
  LineState kept;
  std::size_t i = 0;
  for (const auto& [table, lines] : change.tables) {
    auto& into = kept.tables.index_or_insert(table);
    for (const auto& [id, line] : lines) {
      if (kept_lines[i++]) into.insert(id, line);
    }
  }
  i = 0;
  for (const auto& [key, deletion] : change.tombstones) {
    if (kept_tombstones[i++]) kept.tombstones.insert(key, deletion);
  }
  return kept;
}

// What the base holds for each key of the change (its tombstone, else its line, else absent): the
// tombstones' keys, then the lines', in the change's order; a tombstone key that does not split has no place.
// Read a group of keys of one table per statement.
sqlite::Result<std::vector<LineVersion>> held_versions(CollectionStore& store, const LineState& change) {
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  for (const auto& [key, deletion] : change.tombstones) {
    if (auto parts = LineState::split(key)) keys.emplace_back(parts->table, parts->id);
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) keys.emplace_back(table, id);
  }
  // A key both deleted and put by the change is read once.
  platform_text::KeyedMap<std::size_t, platform_text::Bytes> first;
  std::vector<std::size_t> same(keys.size());
  platform_text::KeyedMap<std::vector<std::size_t>, platform_text::Bytes> by_table;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    const std::string key = LineState::key(keys[at].first, keys[at].second);
    if (const std::size_t* seen = first.get(key)) {
      same[at] = *seen;
      continue;
    }
    first.index_or_insert(key) = at;
    same[at] = at;
    by_table.index_or_insert(keys[at].first).push_back(at);
  }
  std::vector<LineVersion> held(keys.size());
  std::vector<std::string_view> ids;
  for (const auto& [table, places] : by_table) {
    for (std::size_t from = 0; from < places.size(); from += keys_per_statement) {
      const std::size_t count = std::min(keys_per_statement, places.size() - from);
      ids.clear();
      for (std::size_t k = from; k < from + count; ++k) ids.push_back(keys[places[k]].second);
      auto read = store.versions(table, ids);
      if (!read) return std::unexpected(std::move(read.error()));
      for (std::size_t k = 0; k < count; ++k) held[places[from + k]] = std::move((*read)[k]);
    }
  }
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (same[at] != at) held[at] = held[same[at]];
  }
  return held;
}

// The card a key hangs on: a card's own id, the first part of a value's or an element's id
// ("card.field[.fingerprint]"), the second of a list member's ("list.card"); none for the other tables.
std::optional<std::string_view> card_of_key(std::string_view table, std::string_view id) {
  if (table == model::tables::cards) return id;
  const std::size_t dot = id.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  if (table == model::tables::values || table == model::tables::items) return id.substr(0, dot);
  if (table == model::tables::list_members) return id.substr(dot + 1);
  return std::nullopt;
}

// Whether the version was last written by the device `by`.
bool written_by(const LineVersion& version, std::string_view by) {
  if (const Tombstone* deleted = version.as_deleted()) return deleted->deleted_by == by;
  const model::lines::SharedLine* line = version.as_line();
  const auto mark = line ? model::lines::mark_of(**line) : std::nullopt;
  return mark && mark->by == by;
}

// The restoring change narrowed to the keys where the base still holds what the step's change wrote, or a
// later change of the device `by` itself, with the count of those another device changed since. With
// `by_member`, a line changed since still goes back in the members it holds as written, marked (at, by).
sqlite::Result<Restoring> still_written(CollectionStore& store, const LineState& change, const UndoStep& step,
                                        std::string_view at, std::string_view by) {
  auto held = held_versions(store, change);
  if (!held) return std::unexpected(std::move(held.error()));
  Restoring out;
  std::size_t place = 0;
  // Whether the key goes back to `back` (its line, or none for a tombstone).
  auto goes_back = [&](std::string_view table, std::string_view id, const json::Value* back) {
    const LineVersion& now = (*held)[place++];
    const json::Value* wrote = step.wrote.get(table, id);
    const json::Value* present = now.as_line() ? now.as_line()->get() : nullptr;
    const model::lines::PutBack decided = model::lines::put_back(back, wrote, present, written_by(now, by));
    if (decided != model::lines::PutBack::kept) return decided == model::lines::PutBack::write;
    const bool members = step.by_member && back && wrote && present && back->is_object() &&
                         wrote->is_object() && present->is_object();
    if (!members) {
      ++out.kept;
      return false;
    }
    bool kept = false;
    json::Value line(
        model::lines::put_back_members(*back->as_object(), *wrote->as_object(), *present->as_object(), kept));
    out.kept += kept ? 1 : 0;
    if (!model::lines::same_content(&line, present))
      out.change.put(table, id, model::lines::restamped(std::move(line), at, by));
    return false;
  };
  for (const auto& [key, deletion] : change.tombstones) {
    auto parts = LineState::split(key);
    if (!parts || goes_back(parts->table, parts->id, nullptr)) out.change.tombstones.insert(key, deletion);
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      if (goes_back(table, id, line.get())) out.change.put_line(table, id, line);
    }
  }
  return out;
}

}  // namespace

sqlite::Result<std::optional<UndoStep>> CollectionStore::write_change(const LineState& change,
                                                                      const WriteMode& mode) {
  if (mode.kind != WriteMode::Kind::as_it_is) return settle_and_put(change, mode);
  if (auto put_all = put(change, copy::Put::local); !put_all)
    return std::unexpected(std::move(put_all.error()));
  return std::nullopt;
}

sqlite::Result<void> CollectionStore::refuse_lines_of_absent_cards(const LineState& change) {
  const LineState::Lines* new_cards = change.tables.get(model::tables::cards);
  platform_text::KeyedSet<platform_text::Bytes> held;
  for (const std::string_view table :
       {model::tables::values, model::tables::items, model::tables::list_members}) {
    const LineState::Lines* lines = change.tables.get(table);
    if (!lines) continue;
    for (const auto& [id, line] : *lines) {
      const std::optional<std::string> card = card_of(table, id, *line);
      const bool known =
          card && !card->empty() && (held.contains(*card) || (new_cards && new_cards->contains(*card)));
      if (known) continue;
      if (card && !card->empty()) {
        auto stored = this->line(model::tables::cards, *card);
        if (!stored) return std::unexpected(std::move(stored.error()));
        if (*stored) {
          held.insert(*card);
          continue;
        }
      }
      return std::unexpected(
          sqlite::StoreError::absent_card(std::string(table) + "/" + std::string(id) +
                                          ": a line of a card that the collection does not hold"));
    }
  }
  return {};
}

sqlite::Result<std::optional<UndoStep>> CollectionStore::settle_and_put(const LineState& change,
                                                                        const WriteMode& mode) {
  // A change of a card that is gone (erased here or on another device, or never made) would be written
  // for no card and dropped by every merge after: it is refused whole, nothing written.
  if (auto refused = refuse_lines_of_absent_cards(change); !refused)
    return std::unexpected(std::move(refused.error()));
  const bool undoable = mode.kind == WriteMode::Kind::undoable;
  // One read per key serves the finality check, the settling and the undo step.
  auto held = held_versions(*this, change);
  if (!held) return std::unexpected(std::move(held.error()));
  LineState stored;
  LineState forbidding;
  bool dropped = false;
  // Puts what the base holds for the key into `stored`; false, with the tombstone kept aside for the undo
  // step, when a stored final tombstone forbids what the change brings.
  std::size_t place = 0;
  auto gather = [&](std::string_view table, std::string_view id, bool forbidden_by_final) {
    LineVersion& version = (*held)[place++];
    if (const Tombstone* deleted = version.as_deleted(); deleted && forbidden_by_final && deleted->final) {
      dropped = true;
      if (undoable) version.put_in(forbidding, table, id);
      return false;
    }
    version.put_in(stored, table, id);
    return true;
  };

  // Whether each tombstone, then each line, of the change is kept, in the change's order.
  std::vector<bool> kept_tombstones;
  std::vector<bool> kept_lines;
  bool confirms = false;
  for (const auto& [key, deletion] : change.tombstones) {
    confirms = confirms || deletion.final;
    auto parts = LineState::split(key);
    kept_tombstones.push_back(!parts || gather(parts->table, parts->id, !deletion.final));
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) kept_lines.push_back(gather(table, id, true));
  }

  std::optional<UndoStep> step;
  if (undoable) step = replaced(change, stored, forbidding);
  LineState settled = dropped ? sync::local_write::settle(kept_of(change, kept_lines, kept_tombstones),
                                                          stored, mode.at, mode.by)
                              : sync::local_write::settle(change, stored, mode.at, mode.by);
  if (step) step->wrote = settled;
  // Final tombstones are never dropped, so the change's own decide. The keys read above that the base does
  // not hold need nothing removed.
  if (auto put_all = put_change(settled, confirms ? copy::Put::confirming : copy::Put::local, &stored);
      !put_all)
    return std::unexpected(std::move(put_all.error()));
  return step;
}

sqlite::Result<void> CollectionStore::write(const LineState& change, std::string_view at,
                                            std::string_view by) {
  auto written = transact(WriteMode::settled(at, by),
                          [&](CollectionStore&) -> sqlite::Result<const LineState*> { return &change; });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

sqlite::Result<UndoStep> CollectionStore::write_undoable(const LineState& change, std::string_view at,
                                                         std::string_view by) {
  auto written = transact(WriteMode::undoable(at, by),
                          [&](CollectionStore&) -> sqlite::Result<const LineState*> { return &change; });
  if (!written) return std::unexpected(std::move(written.error()));
  return std::move(**written);
}

sqlite::Result<UndoStep> CollectionStore::step_of(const LineState& change) {
  // A tombstone held for a key wins over its line, as in the settling of a write.
  LineState stored;
  auto gather = [&](std::string_view table, std::string_view id) -> sqlite::Result<void> {
    auto deleted = tombstone(table, id);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    if (*deleted) {
      LineVersion(std::move(**deleted)).put_in(stored, table, id);
      return {};
    }
    auto present = line(table, id);
    if (!present) return std::unexpected(std::move(present.error()));
    if (*present) LineVersion::line(std::move(**present)).put_in(stored, table, id);
    return {};
  };
  for (const auto& [key, deletion] : change.tombstones) {
    if (auto parts = LineState::split(key)) {
      if (auto gathered = gather(parts->table, parts->id); !gathered)
        return std::unexpected(std::move(gathered.error()));
    }
  }
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      if (auto gathered = gather(table, id); !gathered) return std::unexpected(std::move(gathered.error()));
    }
  }
  UndoStep step = replaced(change, stored, {});
  // Settled, the change would differ in its marks alone, which putting back does not compare.
  step.wrote = change;
  return step;
}

sqlite::Result<Restoring> CollectionStore::restoring(const UndoStep& step, std::string_view at,
                                                     std::string_view by) {
  LineState change;
  for (const auto& [table, lines] : step.before.tables) {
    for (const auto& [id, line] : lines) change.put(table, id, model::lines::restamped(*line, at, by));
  }
  for (const auto& [key, deletion] : step.before.tombstones) {
    change.tombstones.insert(key, Tombstone{std::string(at), std::string(by), deletion.final});
  }
  for (const std::string& key : step.absent) {
    auto parts = LineState::split(key);
    if (!parts) continue;
    if (parts->table == model::tables::cards || parts->table == model::tables::fields) {
      auto held = line(parts->table, parts->id);
      if (!held) return std::unexpected(std::move(held.error()));
      // Undoing the creation of a card or a field trashes it rather than deleting it.
      if (*held && (*held)->is_object()) {
        (*(*held)->as_object())["trashedAt"] = json::Value(at);
        change.put(parts->table, parts->id, model::lines::restamped(std::move(**held), at, by));
        continue;
      }
    }
    change.tombstones.insert(key, Tombstone{std::string(at), std::string(by), false});
  }
  auto kept = without_erased_cards(change);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (kept->is_empty() && !change.is_empty())
    return std::unexpected(sqlite::StoreError::absent_card("every card of the step was erased"));
  return still_written(*this, *kept, step, at, by);
}

sqlite::Result<LineState> CollectionStore::without_erased_cards(const LineState& change) {
  platform_text::KeyedMap<bool, platform_text::Bytes> erased;
  auto is_erased = [&](std::string_view table, std::string_view id) -> sqlite::Result<bool> {
    const std::optional<std::string_view> card = card_of_key(table, id);
    if (!card) return false;
    if (const bool* known = erased.get(*card)) return *known;
    auto deleted = tombstone(model::tables::cards, *card);
    if (!deleted) return std::unexpected(std::move(deleted.error()));
    const bool gone = *deleted && (*deleted)->final;
    erased.index_or_insert(*card) = gone;
    return gone;
  };
  LineState kept;
  for (const auto& [table, lines] : change.tables) {
    for (const auto& [id, line] : lines) {
      auto gone = is_erased(table, id);
      if (!gone) return std::unexpected(std::move(gone.error()));
      if (!*gone) kept.put_line(table, id, line);
    }
  }
  for (const auto& [key, deletion] : change.tombstones) {
    const auto parts = LineState::split(key);
    auto gone = parts ? is_erased(parts->table, parts->id) : sqlite::Result<bool>(false);
    if (!gone) return std::unexpected(std::move(gone.error()));
    if (!*gone) kept.tombstones.insert(key, deletion);
  }
  return kept;
}

}  // namespace quillex::store
