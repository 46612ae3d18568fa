/*
 * Reads changes and patches from JSON and writes them to the store, each write inside one
 * `transact` call. The callback given to `transact` reads what the base holds now and returns the
 * change to write, or nothing when there is nothing more to write. The write mode decides whether
 * lines are settled, written as they are, or written with a step that undoes them. Values that
 * must outlive the callback, such as the change, the counts and the lacking images, sit in the
 * enclosing function and are filled from inside it. Errors of the store pass through unchanged,
 * except a commit that may have landed, which `undo` reports as a result of its own.
 */
#include "base/writes.hpp"

#include <algorithm>
#include <utility>

#include "base/images.hpp"
#include "journal/images_queries.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "store/lists_queries.hpp"
#include "store/schema_queries.hpp"

namespace quillex::base {

// Text that is not JSON and JSON of the wrong shape get the same refusal, so the caller can't tell
// them apart.
BaseResult<quillex::model::lines::LineState> change_from_json(std::string_view text) {
  auto value = json::decode(text);
  auto change = value ? quillex::model::lines::LineState::from_owned(std::move(*value)) : std::nullopt;
  if (!change) {
    return std::unexpected(
        BaseProblem::refused("not the lines of a change: an object of tables and its tombstones"));
  }
  return std::move(*change);
}

}  // namespace quillex::base

namespace quillex::base::writes {

namespace {

using quillex::model::lines::LineState;
using store::CollectionStore;
using store::sqlite::Result;

// The result of a write that gives nothing back.
Result<void> done(Result<std::optional<UndoStep>> written) {
  // On success the optional step is dropped, which lets callers share one `transact` whatever the
  // mode.
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace

BaseResult<Patch> patch_from_json(std::string_view text) {
  const auto refused = [] {
    return std::unexpected(BaseProblem::refused("not a patch: an object of tables, of ids, of the keys set"));
  };
  auto value = json::decode(text);
  if (!value || !value->is_object()) return refused();
  // {"t": {"x": {"a": null}, "y": {}}} gives two entries: x with a null kept for `patched` to read
  // as a removal, and y with no keys, whose line is still marked again. An empty outer object
  // gives an empty patch, not a refusal.
  Patch patch;
  for (auto& [table, lines] : *value->as_object()) {
    if (!lines.is_object()) return refused();
    for (auto& [id, keys] : *lines.as_object()) {
      if (!keys.is_object()) return refused();
      patch.push_back(PatchEntry{table, id, std::move(*keys.as_object())});
    }
  }
  return patch;
}

Result<void> patched(CollectionStore& store, LineState& change, const Patch& patch, std::string_view at,
                     std::string_view by) {
  for (const PatchEntry& entry : patch) {
    json::Value line;
    // Looking in the change first lets a patch build on a line sent along with it, and lets a
    // second entry for the same line build on the first.
    if (const json::Value* own = change.get(entry.table, entry.id)) {
      // Copied, as `own` points into the change that `put` modifies below.
      line = *own;
    } else {
      auto stored = store.line(entry.table, entry.id);
      if (!stored) return std::unexpected(std::move(stored.error()));
      // A patch never creates a line: with none in the change or the base there is nothing to set
      // keys on.
      if (!*stored) continue;
      line = std::move(**stored);
    }
    json::Object* members = line.as_object();
    if (members == nullptr) continue;
    for (const auto& [key, value] : entry.keys) {
      // Keys {"a": null, "b": 3} on a line {"a": 1, "b": 2, "c": 5} leave {"b": 3, "c": 5}; keys
      // the entry doesn't name stay as they were read.
      if (value.is_null()) {
        members->erase(key);
      } else {
        members->insert_or_assign(key, value);
      }
    }
    change.put(entry.table, entry.id, quillex::model::lines::restamped(std::move(line), at, by));
  }
  return {};
}

// The change is completed inside the transaction that writes it.
Result<void> write_patched_lines(CollectionStore& store, LineState change, const Patch& patch,
                                 std::string_view at, std::string_view by) {
  // Reading the stored lines in an earlier transaction would let a write by another connection
  // slip in between, and the patched line would then overwrite it.
  return done(
      store.transact(store::WriteMode::settled(at, by), [&](CollectionStore& s) -> Result<const LineState*> {
        if (auto completed = patched(s, change, patch, at, by); !completed)
          return std::unexpected(std::move(completed.error()));
        // The pointer stays valid after the callback returns, because `change` is this function's
        // own parameter.
        return &change;
      }));
}

Result<UndoStep> write_patched_lines_undoable(CollectionStore& store, LineState change, const Patch& patch,
                                              std::string_view at, std::string_view by) {
  auto written =
      store.transact(store::WriteMode::undoable(at, by), [&](CollectionStore& s) -> Result<const LineState*> {
        if (auto completed = patched(s, change, patch, at, by); !completed)
          return std::unexpected(std::move(completed.error()));
        return &change;
      });
  if (!written) return std::unexpected(std::move(written.error()));
  // Takes for granted that a step is there: the callback hands over a change on every path that
  // doesn't fail, and the mode is undoable.
  return std::move(**written);
}

Result<UndoStep> step_before(CollectionStore& store, LineState change, const Patch& patch) {
  auto& db = store.db();
  // One transaction around all the reads makes the patched lines and the step come from the same
  // state of the base.
  if (auto begun = db.execute("BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
  // Wrapped in a lambda so that an early return on an error still reaches the COMMIT below and
  // leaves no transaction open.
  auto step = [&]() -> Result<UndoStep> {
    if (auto read = store.read_numbers(); !read) return std::unexpected(std::move(read.error()));
    // The marks are empty because the completed change only tells which lines the step must hold;
    // it is dropped at the end.
    if (auto completed = patched(store, change, patch, {}, {}); !completed)
      return std::unexpected(std::move(completed.error()));
    return store.step_of(change);
  }();
  // Nothing was written: the end of a read transaction cannot lose anything.
  (void)db.execute("COMMIT");
  return step;
}

// The callback has three ways to end without an error: nothing to restore, images lacking, or a
// change to write. The first two both return null, so the code after the transaction tells them
// apart by `lacking`.
Result<Undone> undo(CollectionStore& store, const UndoStep& step, std::string_view at, std::string_view by,
                    const images::CollectionImages* images, std::span<const std::string> only_small) {
  std::vector<std::string> lacking;
  std::optional<LineState> change;
  std::uint64_t kept = 0;
  std::optional<UndoStep> uncommitted;
  auto written = store.transact(
      store::WriteMode::undoable(at, by),
      [&](CollectionStore& s) -> Result<const LineState*> {
        auto restored = s.restoring(step, at, by);
        if (!restored) return std::unexpected(std::move(restored.error()));
        // Taken before the early returns, so the count is right even when nothing is written.
        kept = restored->kept;
        // Nothing to put back writes nothing.
        if (restored->change.is_empty()) return nullptr;
        if (images != nullptr) {
          auto cited = journal::images::images_cited_by(s, restored->change);
          if (!cited) return std::unexpected(std::move(cited.error()));
          for (std::string& name : *cited) {
            // If a, b and c are cited, a has its large size and c is in `only_small`, only b is
            // lacking. The loop goes on after the first one found so that the caller gets the full
            // list.
            if (!images->has_large(name) &&
                std::find(only_small.begin(), only_small.end(), name) == only_small.end())
              lacking.push_back(std::move(name));
          }
          // Committed with nothing written.
          if (!lacking.empty()) return nullptr;
        }
        // Held outside the callback for two reasons: `transact` reads through the pointer after
        // the callback has returned, and `MaybeWritten` needs the change once the commit has
        // failed.
        return &change.emplace(std::move(restored->change));
      },
      &uncommitted);
  // Must come before the plain error case, which would lose the step and the change although the
  // write may have landed.
  if (!written && uncommitted) {
    uncommitted->by_member = step.by_member;
    return Undone(MaybeWritten{std::move(*change), std::move(*uncommitted),
                               BaseProblem::from_store_error(written.error())});
  }
  if (!written) return std::unexpected(std::move(written.error()));
  // Tested before `*written`, which is empty in this case too and would be reported as a step with
  // nothing to put back.
  if (!lacking.empty()) return Undone(Lacking{std::move(lacking)});
  // With nothing written, the step that follows puts nothing back either.
  if (!*written) return Undone(Written{UndoStep{}, kept, false});
  (*written)->by_member = step.by_member;
  return Undone(Written{std::move(**written), kept, true});
}

Result<Undone> put_back_lines(CollectionStore& store, LineState back, LineState held, bool by_member,
                              std::string_view at, std::string_view by) {
  // `held` takes the place of what a step's change wrote, which is what `undo` compares the base
  // with. The null `images` skips the check for lacking images.
  return undo(store, UndoStep{std::move(back), {}, std::move(held), by_member}, at, by, nullptr, {});
}

Result<void> put_lines(CollectionStore& store, const LineState& lines) { return put_lines(store, lines, {}); }

Result<void> put_lines(CollectionStore& store, const LineState& lines,
                       std::vector<quillex::model::lines::TextLine> text_lines,
                       const quillex::model::lines::PackedLines* packed) {
  return done(
      store.transact(store::WriteMode::as_it_is(), [&](CollectionStore& s) -> Result<const LineState*> {
        // Each is written, and its text freed, before the other lines are.
        for (auto& line : text_lines) {
          if (auto put = s.put_text_line(std::move(line)); !put)
            return std::unexpected(std::move(put.error()));
        }
        // Without packed lines the transaction writes `lines` itself. With them, both are put here
        // to fix their order, and the null returned at the end keeps `lines` from being written a
        // second time.
        if (packed == nullptr) return &lines;
        // The packed lines after the others, as when they were put into the same state after them.
        if (auto put = s.put(lines); !put) return std::unexpected(std::move(put.error()));
        if (auto put = s.put_packed(*packed); !put) return std::unexpected(std::move(put.error()));
        return nullptr;
      }));
}

Result<std::uint64_t> erase_trashed_cards(CollectionStore& store, std::span<const std::string> cards,
                                          std::string_view at, std::string_view by) {
  // Stays 0 when none of the cards is in the trash.
  std::uint64_t going = 0;
  auto written = store.transact(store::WriteMode::settled(at, by),
                                [&](CollectionStore& s) -> Result<std::optional<LineState>> {
                                  // Decided from what the base holds now: a restore made elsewhere wins over
                                  // what the user saw.
                                  auto trashed = quillex::model::lists::trashed_cards(s);
                                  if (!trashed) return std::unexpected(std::move(trashed.error()));
                                  platform_text::KeyedSet<platform_text::Bytes> in_trash;
                                  for (const std::string& card : *trashed) in_trash.insert(card);
                                  platform_text::KeyedSet<platform_text::Bytes> kept;
                                  for (const std::string& card : cards) {
                                    // The set drops repeats and keeps the order given: cards a, b,
                                    // a, c with a and c in the trash give a, c, and `going`
                                    // becomes 2.
                                    if (in_trash.contains(card)) kept.insert(card);
                                  }
                                  if (kept.empty()) return std::nullopt;
                                  going = kept.members().size();
                                  return s.erasure_of_cards(kept.members(), at, by);
                                });
  if (!written) return std::unexpected(std::move(written.error()));
  return going;
}

Result<std::vector<std::string>> erase_trashed_fields(CollectionStore& store, std::string_view before,
                                                      std::string_view at, std::string_view by) {
  std::vector<std::string> gone;
  auto written = store.transact(store::WriteMode::settled(at, by),
                                [&](CollectionStore& s) -> Result<std::optional<LineState>> {
                                  auto fields = quillex::model::schema::parsed_fields(s);
                                  if (!fields) return std::unexpected(std::move(fields.error()));
                                  LineState change;
                                  for (const quillex::model::schema::Field& field : *fields) {
                                    // Equal instants count as earlier; std::string_view compares bytes as
                                    // unsigned.
                                    if (!field.trashed_at || std::string_view(*field.trashed_at) > before)
                                      continue;
                                    auto erasure = s.erasure_of_field(field.id, at, by);
                                    if (!erasure) return std::unexpected(std::move(erasure.error()));
                                    // Each field has an erasure of its own; gathering the
                                    // tombstones in one change makes the fields go together or not
                                    // at all.
                                    for (const auto& [key, tombstone] : erasure->tombstones)
                                      change.tombstones.insert(key, tombstone);
                                    gone.push_back(field.id);
                                  }
                                  if (gone.empty()) return std::nullopt;
                                  return change;
                                });
  // The ids gathered so far are not given back on an error, as the write they belong to did not
  // succeed.
  if (!written) return std::unexpected(std::move(written.error()));
  return gone;
}

}  // namespace quillex::base::writes
