#pragma once

// The object through which the application reaches the base of one collection: one connection behind one
// lock, shared by reference count.
//
//   auto base = CollectionBase::open(path, false);
//   if (!base) ... base.error().display()
//   auto step = (*base)->write_undoable(change_text, at, by);
//
// Every method reads its arguments before it takes the lock (so a refusal of an argument comes even from a
// closed base), then holds the lock for all of its store work: calls on one object never overlap, and each
// write is one transaction. After `close` every method but `path` and `close` answers `Closed`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.hpp"
#include "base/multi_edit.hpp"
#include "base/pass.hpp"
#include "base/problem.hpp"
#include "base/statistics.hpp"
#include "base/writes.hpp"
#include "model/table.hpp"
#include "model/table/list_rows.hpp"
#include "model/table/row_table.hpp"
#include "store/collection_store.hpp"

namespace quillex::base {

class CollectionBase {
 public:
  // The base at the path, created when missing and brought to the current version. A patient base waits
  // up to 30 seconds for another connection that holds the file, an impatient one 2.
  static BaseResult<std::shared_ptr<CollectionBase>> open(std::string path, bool patient);
  // The same for a base that must already be there: a missing one is refused, never made, in the one
  // opening of the file.
  static BaseResult<std::shared_ptr<CollectionBase>> open_existing(std::string path, bool patient);

  // A new base for an import to fill, made at the path and patient: refused when it holds a line. Its
  // transactions reach the disk together at `finish`, which ends the fill: until then a power cut may take
  // back the last ones, whole (`store::CollectionStore::begin_filling`). Written part by part, it keeps
  // the pages its parts read again cached from one transaction to the next.
  static BaseResult<std::shared_ptr<CollectionBase>> open_to_fill(std::string path);

  CollectionBase(const CollectionBase&) = delete;
  CollectionBase& operator=(const CollectionBase&) = delete;

  // The path given to `open`, also after `close`.
  const std::string& path() const { return path_; }
  // Closes the connection at once, after the call in progress; later calls answer `Closed`.
  void close();
  // Writes the whole WAL into the base file, then closes the connection whatever the answer: for a base
  // whose file is about to be moved without the files beside it, and the end of a fill. `Busy` while another
  // connection reads it; a write or flush the disk refused, its problem, the WAL then kept beside the file.
  BaseResult<void> finish();

  // The list of collections (a meta base), and how far synchronisation has gone with any base.
  //
  // Whether the base holds a change no pass has sent.
  BaseResult<bool> holds_unsent();
  // The last number of the account's journal folded into the base; none when never attached.
  BaseResult<std::optional<std::int64_t>> journal_cursor();
  // False when the list holds no such collection.
  BaseResult<bool> trash_collection(std::string_view id, std::string_view at, std::string_view by);
  // False when the collection was erased for good meanwhile.
  BaseResult<bool> restore_collection(std::string_view id, std::string_view at, std::string_view by);
  BaseResult<std::vector<std::string>> deleted_collections();
  // The ids of the collections put in the trash at `before` or earlier, now erased.
  BaseResult<std::vector<std::string>> erase_trashed_collections(std::string_view before, std::string_view at,
                                                                 std::string_view by);

  // Lines and schema. Texts of lines and changes are canonical JSON.
  //
  BaseResult<std::optional<std::string>> line(std::string_view table, std::string_view id);
  BaseResult<std::optional<std::string>> tombstone(std::string_view table, std::string_view id);
  // Every line and tombstone of the base, as one change.
  BaseResult<std::string> all_lines();
  // The lines of a table kept whole, as an object by id; the four tables kept in columns are refused.
  BaseResult<std::string> table_lines(std::string_view table);
  BaseResult<std::map<std::string, std::int64_t>> line_counts();
  BaseResult<std::vector<model::BaseFamily>> families();
  BaseResult<std::vector<model::BaseField>> fields(std::string_view family, bool trashed);
  BaseResult<std::vector<model::BaseField>> trashed_fields();
  // For each card of the family in or out of the trash, the texts it holds in the field (one of the
  // family's, compared byte for byte), as a grouping reads them.
  BaseResult<std::vector<quillex::model::table::ListRow>> field_texts(std::string_view family,
                                                                      std::string_view field, bool trashed);
  BaseResult<bool> elements_split_back(std::string_view field);
  BaseResult<std::int64_t> filled_count(std::string_view field);
  BaseResult<std::vector<std::string>> samples(std::string_view field, std::uint32_t count);
  BaseResult<std::vector<std::string>> examples(std::string_view field, std::uint32_t limit);
  // {"items": {field: [text, ...]}, "values": {field: value}}.
  BaseResult<std::string> content(std::string_view card);

  // Cards, lists and views.
  //
  BaseResult<std::int64_t> card_count();
  BaseResult<std::int64_t> card_count_of_family(std::string_view family);
  BaseResult<std::vector<std::string>> families_of(std::span<const std::string> cards);
  BaseResult<std::optional<std::string>> family_of(std::string_view card);
  BaseResult<std::vector<std::string>> trashed_cards();
  // One row per card of the family (among `cards` when given), one cell per column: a field id of the
  // family (in the trash or not), "@created", "@createdAt", or none.
  BaseResult<std::vector<quillex::model::table::ListRow>> rows(
      std::string_view family, const std::vector<std::optional<std::string>>& columns,
      const std::optional<std::vector<std::string>>& cards, bool trashed);
  // The same rows, their cells packed into a few texts.
  BaseResult<quillex::model::table::RowTable> row_table(
      std::string_view family, const std::vector<std::optional<std::string>>& columns,
      const std::optional<std::vector<std::string>>& cards, bool trashed);
  // The rows `row_table` gives for the cards of the family out of the trash that the list shows as the given
  // line describes it, the list's cards found where their rows are read.
  BaseResult<quillex::model::table::RowTable> list_row_table(
      std::string_view family, const std::vector<std::optional<std::string>>& columns,
      const model::BaseLine& list, std::string_view today);
  BaseResult<std::vector<model::BaseLine>> lists();
  BaseResult<std::vector<model::BaseLine>> folders();
  // The cards the list shows as the given line describes it; `today` is a day "YYYY-MM-DD".
  BaseResult<std::vector<std::string>> cards_of(const model::BaseLine& list, std::string_view today);
  // `kind` is "wide" or "compact".
  BaseResult<std::optional<std::string>> layout(std::string_view family, std::string_view kind);
  // `device` is "desktop", "tablet" or "phone".
  BaseResult<std::optional<std::string>> view_settings(std::string_view element, std::string_view device);
  // The change that saves the settings; nothing is written.
  BaseResult<std::string> view_line(std::string_view settings, std::string_view element,
                                    std::string_view device, std::string_view at, std::string_view by);
  BaseResult<std::vector<quillex::model::table::TableColumn>> table_columns(
      const std::vector<std::string>& families, const std::vector<std::vector<std::string>>& kept,
      bool single, const std::map<std::string, std::string>& role_labels);
  // At most `limit` image names of the families' pictures, newest card first.
  BaseResult<std::vector<std::string>> recent_images(std::uint32_t limit);
  BaseResult<model::BaseCardsSummary> cards_summary(std::span<const std::string> cards);
  // `edit` is the JSON of an edit of several cards.
  BaseResult<writes::Undoable> edit_cards(std::string_view edit, std::span<const std::string> cards,
                                          std::string_view at, std::string_view by);
  BaseResult<model::BaseStatistics> statistics(const model::FieldsByName& fields, std::string_view period,
                                               std::span<const std::string> cards,
                                               std::span<const std::string> counted, std::string_view today);
  // `statistics`, the cards then kept with the base for `statistics_again`.
  BaseResult<model::BaseStatistics> statistics_keeping(const model::FieldsByName& fields,
                                                       std::string_view period,
                                                       std::vector<std::string> cards,
                                                       std::span<const std::string> counted,
                                                       std::string_view today);
  // The statistics of the cards that the last `statistics_keeping` kept; none when none were kept.
  BaseResult<std::optional<model::BaseStatistics>> statistics_again(const model::FieldsByName& fields,
                                                                    std::string_view period,
                                                                    std::span<const std::string> counted,
                                                                    std::string_view today);

  // Erasures. The `erasure_of_*` build the change of tombstones, marked (at, by), and write nothing.
  //
  BaseResult<std::string> erasure_of_list(std::string_view list, std::string_view at, std::string_view by);
  BaseResult<std::string> erasure_of_cards(std::span<const std::string> cards, std::string_view at,
                                           std::string_view by);
  BaseResult<std::string> erasure_of_field(std::string_view field, std::string_view at, std::string_view by);
  BaseResult<std::string> erasure_of_folder(std::string_view folder, std::string_view at,
                                            std::string_view by);
  // None when the field may have reached another device or some card holds something in it.
  BaseResult<std::optional<std::string>> erasure_of_added_field(std::string_view field, std::string_view at,
                                                                std::string_view by);
  BaseResult<void> erase_list(std::string_view list, std::string_view at, std::string_view by);
  BaseResult<void> erase_folder(std::string_view folder, std::string_view at, std::string_view by);
  // How many of the given cards were still in the trash, and went.
  BaseResult<std::uint64_t> erase_trashed_cards(std::span<const std::string> cards, std::string_view at,
                                                std::string_view by);
  // The ids of the fields put in the trash at `before` or earlier, now erased.
  BaseResult<std::vector<std::string>> erase_trashed_fields(std::string_view before, std::string_view at,
                                                            std::string_view by);

  // Writes. A change is the JSON of lines and tombstones marked (at, by); a patch sets keys on lines.
  //
  BaseResult<void> write(std::string_view change, std::string_view at, std::string_view by);
  BaseResult<writes::UndoStep> write_undoable(std::string_view change, std::string_view at,
                                              std::string_view by);
  BaseResult<void> write_patched(std::string_view change, std::string_view patch, std::string_view at,
                                 std::string_view by);
  BaseResult<writes::UndoStep> write_patched_undoable(std::string_view change, std::string_view patch,
                                                      std::string_view at, std::string_view by);
  // The step `write_patched_undoable` would answer now; nothing is written.
  BaseResult<writes::UndoStep> step_before(std::string_view change, std::string_view patch);
  // Writes the step back and answers the step that undoes that (redo after undo, undo after redo); with
  // `images`, writes nothing and answers the images lacking their large size, unless they are `only_small`.
  BaseResult<writes::Undone> undo(const writes::UndoStep& step, std::string_view at, std::string_view by,
                                  const images::CollectionImages* images,
                                  std::span<const std::string> only_small);
  // The lines of `back` written where the base still holds what `held` holds for their keys, as an undo
  // (`writes::put_back_lines`); refused when either text is not the JSON form of a change.
  BaseResult<writes::Undone> put_back_lines(std::string_view back, std::string_view held, bool by_member,
                                            std::string_view at, std::string_view by);
  // The lines as they are: no settling, nothing dropped.
  BaseResult<void> put_lines(std::string_view lines);
  BaseResult<void> put_lines(const quillex::model::lines::LineState& lines);
  // Writes one part of lines as `put_lines` does, in a transaction of its own: the lines kept with their
  // text, the part's state, then its packed lines when it has some.
  using PartWriter = std::function<BaseResult<void>(const quillex::model::lines::LineState& part,
                                                    std::vector<quillex::model::lines::TextLine> text_lines,
                                                    const quillex::model::lines::PackedLines* packed)>;
  // Lines as they are, in the parts that `parts` hands its writer one after the other, all under the lock
  // (a new base that nothing else writes): the pages the parts read stay cached from one part to the next.
  // Given the size of the file the lines come from, the caches of a base being filled are bounded by it
  // until the base is finished.
  BaseResult<void> put_parts(std::optional<std::uint64_t> source_bytes,
                             const std::function<void(const PartWriter& write)>& parts);

  // Gives back every deletion that `held` holds, in one transaction; must be the base of its journal.
  BaseResult<void> put_back(const pass::HeldDeletions& held);

 private:
  static BaseResult<std::shared_ptr<CollectionBase>> opened(std::string path, bool patient,
                                                            store::sqlite::Database::Opening opening);
  CollectionBase(std::string path, store::CollectionStore store);

  // The work on the store under the lock: `Closed` when closed, a store failure mapped. The work answers a
  // store result or a base result. The store is opened with its number maps read on demand: this reads them
  // whole first, once, for the work that relies on them.
  template <class Work>
  auto locked(Work&& work);
  // `locked`, the number maps refreshed first.
  template <class Work>
  auto reading(Work&& work);
  // `reading`, except that number maps not yet whole stay so, reading what the work asks of them from the
  // base: for reads that need the numbers of a few ids, not every one.
  template <class Work>
  auto reading_on_demand(Work&& work);
  // The work under the lock, the maps as they are.
  template <class Work>
  auto under_lock(Work&& work);

  const std::string path_;
  std::mutex mutex_;
  std::optional<store::CollectionStore> store_;
  // The cards of the last statistics kept, under the lock.
  std::optional<model::KeptCards> statistics_cards_;
};

}  // namespace quillex::base
