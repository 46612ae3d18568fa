#pragma once

// Changes as the application sends them, read and written through the store's single write point.
//
//   auto change = base::change_from_json(text);           // before the base's lock
//   auto patch = base::writes::patch_from_json(patch_text);
//   auto written = base::writes::write_patched_lines(store, std::move(*change), *patch, at, by);
//
// The functions on a store run under the caller's lock; those that write open their own transaction.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/problem.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"
#include "model/text_line.hpp"
#include "platform_text/keyed.hpp"
#include "store/sqlite.hpp"
#include "store/undo_step.hpp"

namespace quillex::store {
class CollectionStore;
}

namespace quillex::base::images {
class CollectionImages;
}

namespace quillex::base {

// The lines and tombstones of a change text; refused when the text is not the JSON form of a change.
BaseResult<quillex::model::lines::LineState> change_from_json(std::string_view text);

}  // namespace quillex::base

namespace quillex::base::writes {

using store::UndoStep;

// The step was written back; `inverse` undoes that in turn. `kept` keys were left as they were changed
// since, elsewhere; nothing was written without `wrote`.
struct Written {
  UndoStep inverse;
  std::uint64_t kept = 0;
  bool wrote = true;
};

// Nothing was written: what the step writes back cites these images (in byte order), whose large size the
// folder lacks. Once they are back, the same step goes through.
struct Lacking {
  std::vector<std::string> images;
};

// The COMMIT of an undoable write failed so that the change may have landed: the change it wrote, and the
// step read in the same transaction before it was written, which undoes the change whether it landed or
// not. Written again, the change settles to the same lines.
struct MaybeWritten {
  quillex::model::lines::LineState change;
  UndoStep step;
  BaseProblem problem;
};

using Undone = std::variant<Written, Lacking, MaybeWritten>;

// What an undoable write gave: the step that undoes it, or a commit that may have landed.
using Undoable = std::variant<UndoStep, MaybeWritten>;

// Writes the step back, marked (at, by), in one transaction: lines as they were, tombstones with their own
// finality, keys that were absent deleted (a field the step's change created goes to the trash instead),
// each only where the base still holds what the step's change wrote (`CollectionStore::restoring`).
// With `images`, first refuses with `Lacking` when a cited image has no large size there and is not in
// `only_small`. A COMMIT that may have landed answers `MaybeWritten`, whose step is the inverse.
store::sqlite::Result<Undone> undo(store::CollectionStore& store, const UndoStep& step, std::string_view at,
                                   std::string_view by, const images::CollectionImages* images,
                                   std::span<const std::string> only_small);

// Puts back what a window decided from the base as it read it (a Cancel, the builder's discard): the lines
// of `back` as they are, its tombstones with their own finality, marked (at, by), each only where the base
// still holds what `held` holds for its key (nothing where it holds no line), as `undo` does with a step
// whose change wrote `held`, and in the same way. The step that undoes it carries `by_member` on.
store::sqlite::Result<Undone> put_back_lines(store::CollectionStore& store,
                                             quillex::model::lines::LineState back,
                                             quillex::model::lines::LineState held, bool by_member,
                                             std::string_view at, std::string_view by);

// The keys to set on one line already in the base; a null value removes its key.
struct PatchEntry {
  std::string table;
  std::string id;
  json::Object keys;
};

// Entries by table, then id, in byte order.
using Patch = std::vector<PatchEntry>;

// {"<table>": {"<id>": {"<key>": value}}}; refused when any level is not an object.
BaseResult<Patch> patch_from_json(std::string_view text);

// Puts into the change, for each entry, its line with the entry's keys set, marked (at, by): the change's
// own line under the key when it holds one, else the line the base holds, read now. An entry whose line is
// absent or not an object writes nothing. Inside the caller's transaction.
store::sqlite::Result<void> patched(store::CollectionStore& store, quillex::model::lines::LineState& change,
                                    const Patch& patch, std::string_view at, std::string_view by);

// The change completed by `patched` and written, in one transaction whose patched lines are read inside
// it, so that what another connection brought to their other keys stays.
store::sqlite::Result<void> write_patched_lines(store::CollectionStore& store,
                                                quillex::model::lines::LineState change, const Patch& patch,
                                                std::string_view at, std::string_view by);
// As `write_patched_lines`, giving what the completed change replaced, read before anything is written.
store::sqlite::Result<UndoStep> write_patched_lines_undoable(store::CollectionStore& store,
                                                             quillex::model::lines::LineState change,
                                                             const Patch& patch, std::string_view at,
                                                             std::string_view by);

// What `write_patched_lines_undoable` of the change and the patch would give as its step if it ran now,
// read in one read transaction; nothing is written. Kept before a write whose end may fail so that the
// write stays undoable whether it landed or not.
store::sqlite::Result<UndoStep> step_before(store::CollectionStore& store,
                                            quillex::model::lines::LineState change, const Patch& patch);

// The lines as they are, in one transaction: no settling, no re-marking, nothing dropped for a final
// tombstone. For what is written whole and once: a new collection, its model, its examples.
store::sqlite::Result<void> put_lines(store::CollectionStore& store,
                                      const quillex::model::lines::LineState& lines);
// The same with lines kept with their list of texts as its text, taken, written first, and packed lines,
// written last, in the same transaction.
store::sqlite::Result<void> put_lines(store::CollectionStore& store,
                                      const quillex::model::lines::LineState& lines,
                                      std::vector<quillex::model::lines::TextLine> text_lines,
                                      const quillex::model::lines::PackedLines* packed = nullptr);

// Erases for good, in one transaction, the given cards that are in the trash now, each once, in the order
// given; a card taken out of the trash or never there stays. How many went.
store::sqlite::Result<std::uint64_t> erase_trashed_cards(store::CollectionStore& store,
                                                         std::span<const std::string> cards,
                                                         std::string_view at, std::string_view by);

// Erases for good, in one transaction, the fields put in the trash at `before` or earlier (instant texts
// compared byte for byte). Their ids, in the order the base holds their lines.
store::sqlite::Result<std::vector<std::string>> erase_trashed_fields(store::CollectionStore& store,
                                                                     std::string_view before,
                                                                     std::string_view at,
                                                                     std::string_view by);

}  // namespace quillex::base::writes
