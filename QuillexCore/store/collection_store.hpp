#pragma once

// The application's one way to a collection base: typed operations, each one call of the core's
// `CollectionBase` through the bindings. Changes go in as canonical JSON texts; answers come back as the
// application's values. Calls are synchronous and throw what the core throws (`bridge::BaseProblem`,
// `bridge::BindingError`), `JSONReadError` for an answer that is not the JSON expected, `JSONWriteError`
// and `UndoRecord::Waiting`; a call that throws has changed nothing.
//
//   CollectionStore store(path, false);            // impatient: refuses a busy base after 2 seconds
//   auto record = store.write_gesture(change, patch, at, device, true);
//   auto outcome = store.undo(*record, later, device, std::nullopt, {});

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "QuillexCore/store/chosen_cards.hpp"
#include "QuillexCore/values/json_value.hpp"
#include "QuillexCore/values/line_state.hpp"
#include "QuillexCore/values/schema_values.hpp"
#include "model/layout.hpp"
#include "model/lists.hpp"
#include "model/schema.hpp"
#include "model/views.hpp"
#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::core_services {

using Family = model::schema::Family;
using Field = model::schema::Field;
using FieldType = model::schema::FieldType;
using ViewSettings = model::views::ViewSettings;
using Device = model::views::Device;
using CardList = model::lists::CardList;
using ListFolder = model::lists::ListFolder;
using CardLayout = model::layout::CardLayout;
using LayoutKind = model::layout::Kind;
using CardRow = bridge::ListRow;
using TableColumn = bridge::TableColumn;
using StatisticsAnswer = bridge::BaseStatistics;

// The step that undoes a written change, shared by the undo handler and the queue of unsaved changes; empty
// until the change's write has finished.
class UndoRecord {
 public:
  struct Waiting : std::exception {
    const char* what() const noexcept override { return "the change is not written yet"; }
  };

  UndoRecord() = default;
  explicit UndoRecord(std::shared_ptr<bridge::UndoStep> step) : step_(std::move(step)) {}

  bool is_written() const { return step_ != nullptr; }
  // This record's step becomes the other's, whatever it is; both then hold the same step.
  void take(const UndoRecord& other) { step_ = other.step_; }
  const std::shared_ptr<bridge::UndoStep>& step() const { return step_; }

 private:
  std::shared_ptr<bridge::UndoStep> step_;
};

// A change whose commit failed so that it may have landed (`MaybeWritten`): the change as the core wrote it,
// the record read in the same transaction before it was written, which undoes it whether it landed or not,
// and the failure.
struct Uncommitted {
  LineState change;
  std::shared_ptr<UndoRecord> before;
  bridge::BaseProblem problem;
};

// What a change that the core builds and writes did: written, with its record, or uncommitted.
using Written = std::expected<std::shared_ptr<UndoRecord>, Uncommitted>;

// An undo gone through: the record that reverses it, how many keys it left as they were changed since
// elsewhere, and whether it wrote anything.
struct Restored {
  std::shared_ptr<UndoRecord> inverse;
  std::uint64_t kept = 0;
  bool wrote = true;
};

// What an undo did: written, nothing written for lack of these images at large size, or uncommitted, the
// record reversing it.
using UndoOutcome = std::variant<Restored, std::set<std::string>, Uncommitted>;

// A card's content: each field's value, and the texts of the fields that hold items.
struct CardContent {
  std::map<std::string, JSONValue> values;
  std::map<std::string, std::vector<std::string>> items;
};

class CollectionStore {
 public:
  // Opens the base at the path, which must exist; `patient` waits up to 30 seconds for a busy base rather
  // than 2.
  CollectionStore(std::string path, bool patient);
  // A new base made at the path for an import to fill part by part, patient: refused when it holds a line.
  // Its writes reach the disk together at `finish`, which the import ends with.
  static CollectionStore to_fill(std::string path);

  const std::string& path() const { return path_; }
  bridge::CollectionBase& base() const { return *base_; }

  // Writes the whole WAL into the base file and closes the base, for a base whose file alone is about to be
  // moved; later calls answer Closed. Throws the core's problem (another connection reading, a write the
  // disk refused) with the base closed all the same and its WAL left beside it.
  void finish();
  // Why the base file at the path cannot be moved alone: a WAL beside it holds transactions that the file
  // may lack. Nothing when it can.
  static std::optional<std::string> not_whole_in_file(const std::string& path);

  // The column ids that stand for the creation of the cards, and a creation instant as a table cell.
  static const std::string& created_column();
  static const std::string& created_instant_column();
  static std::string created_cell(const std::string& instant);

  // Writes.
  void write(const LineState& change, const std::string& at, const std::string& by);
  std::shared_ptr<UndoRecord> write_undoable(const LineState& change, const std::string& at,
                                             const std::string& by);
  void write(const LineState& change, const LinePatch& patch, const std::string& at, const std::string& by);
  std::shared_ptr<UndoRecord> write_undoable(const LineState& change, const LinePatch& patch,
                                             const std::string& at, const std::string& by);
  // A user's change: patched when the patch holds a table, undoable when asked; the record, or nothing.
  // Refused because the connection could only read, it is written once more through a connection opened
  // anew: a file made writable again is written without opening the collection again.
  std::shared_ptr<UndoRecord> write_gesture(const LineState& change, const LinePatch& patch,
                                            const std::string& at, const std::string& by, bool undoable);
  // The record that would undo the change and the patch were they written now, read without writing.
  // Read just before a write whose end may fail after it landed (`MaybeWritten`), it still undoes the
  // write once a retry has gone through, where the retry's own record would find the change already there.
  std::shared_ptr<UndoRecord> step_before(const LineState& change, const LinePatch& patch);
  // Lines written as they are, without settling: a new collection, a model's lines, an import.
  void put_lines(const LineState& lines);
  // The edit built and written by the core in one transaction.
  Written edit_cards(const MultiEdit& edit, const std::vector<std::string>& cards, const std::string& at,
                     const std::string& by);
  // The record's step written back. With an image folder, nothing is written while the change would cite
  // an image whose large size the folder lacks, the names known only small aside. The record keeps its step.
  UndoOutcome undo(const UndoRecord& record, const std::string& at, const std::string& by,
                   const std::optional<std::string>& image_folder, const std::set<std::string>& only_small);
  // The lines of `back` put back, as an undo is, where the base still holds what `held` holds for their keys
  // (what the caller read when it decided them), one member at a time when `by_member`; in one transaction.
  // Never `Lacking`: the caller sees to the images.
  UndoOutcome put_back_lines(const LineState& back, const LineState& held, bool by_member,
                             const std::string& at, const std::string& by);
  std::vector<std::string> erase_trashed_fields(const std::string& before, const std::string& at,
                                                const std::string& by);
  bool trash_collection(const std::string& id, const std::string& at, const std::string& by);
  bool restore_collection(const std::string& id, const std::string& at, const std::string& by);
  std::vector<std::string> erase_trashed_collections(const std::string& before, const std::string& at,
                                                     const std::string& by);
  void erase_list(const std::string& list, const std::string& at, const std::string& by);
  void erase_folder(const std::string& folder, const std::string& at, const std::string& by);
  LineState erasure_of_field(const std::string& field, const std::string& at, const std::string& by);
  // Nothing when the field may have reached other devices: the caller puts it in the trash instead.
  std::optional<LineState> erasure_of_added_field(const std::string& field, const std::string& at,
                                                  const std::string& by);
  LineState erasure_of_cards(const std::vector<std::string>& cards, const std::string& at,
                             const std::string& by);
  LineState erasure_of_list(const std::string& list, const std::string& at, const std::string& by);
  LineState erasure_of_folder(const std::string& folder, const std::string& at, const std::string& by);

  // Reads.
  std::map<std::string, std::int64_t> line_counts();
  // A table kept whole; an answer that is not an object gives no line.
  std::map<std::string, JSONValue> lines(const std::string& table);
  std::optional<JSONValue> line(const std::string& table, const std::string& id);
  std::optional<Tombstone> tombstone(const std::string& table, const std::string& id);
  LineState all_lines();
  std::vector<Family> families();
  std::vector<Field> fields(const std::string& family, bool trashed);
  std::vector<Field> trashed_fields();
  // Every field out of the trash, of every family, in no defined order.
  std::vector<Field> all_fields();
  std::int64_t filled_count(const std::string& field);
  std::vector<std::string> examples(const std::string& field, std::int64_t limit);
  std::vector<CardRow> rows(const std::string& family, const std::vector<Field>& columns);
  // Columns given as fields or none; `created` and `created_instant` put the creation columns at those
  // positions; `price` writes the price cells in the user's currency.
  std::vector<CardRow> rows(const std::string& family, const std::vector<std::optional<Field>>& columns,
                            const std::optional<std::set<std::string>>& cards, bool trashed,
                            std::optional<std::int64_t> created, std::optional<std::int64_t> created_instant,
                            const std::function<std::string(double)>& price);
  // The same rows of the family's cards out of the trash that the list shows (`cards`), its cards found where
  // their rows are read.
  std::vector<CardRow> list_rows(const std::string& family, const std::vector<std::optional<Field>>& columns,
                                 const CardList& list, const std::string& today,
                                 std::optional<std::int64_t> created,
                                 std::optional<std::int64_t> created_instant,
                                 const std::function<std::string(double)>& price);
  // The columns of a table over the families, in their order: saved `kept` columns, else the defaults;
  // `role_labels` names the role columns (and "@created").
  std::vector<TableColumn> table_columns(const std::vector<std::string>& families,
                                         const std::vector<std::vector<std::string>>& kept, bool single,
                                         const std::map<std::string, std::string>& role_labels);
  std::vector<CardRow> group_texts(const Field& field, bool trashed);
  // Whether each tags cell of the field, its elements joined by ", ", splits back into them at each ", ".
  bool elements_split_back(const Field& field);
  CardContent content(const std::string& card);
  std::vector<CardList> lists();
  std::vector<ListFolder> folders();
  std::int64_t card_count(const std::string& family);
  std::int64_t card_count();
  std::vector<std::string> trashed_cards();
  std::set<std::string> families(const std::vector<std::string>& cards);
  std::optional<std::string> family(const std::string& card);
  std::vector<std::string> cards(const CardList& list, const std::string& today);
  std::optional<ViewSettings> view_settings(const std::string& element, Device device);
  LineState view_line(const ViewSettings& settings, const std::string& element, Device device,
                      const std::string& at, const std::string& by);
  std::vector<std::string> recent_images(std::int64_t limit);
  std::optional<CardLayout> layout(const std::string& family, LayoutKind kind);
  std::vector<std::string> samples(const Field& field, std::int64_t count);
  ChosenCards chosen(const std::vector<std::string>& cards);
  // The same through a connection of its own, for work off the main thread.
  static ChosenCards chosen(const std::string& path, const std::vector<std::string>& cards);
  StatisticsAnswer statistics(const std::vector<std::string>& cards,
                              const std::map<std::string, std::vector<std::string>>& fields,
                              const std::vector<std::string>& counted, const std::string& period,
                              const std::string& today);
  // The statistics of the cards of this store's last `statistics`, which the core kept: the same rows asked
  // again cross no id. None when this store computed none.
  std::optional<StatisticsAnswer> statistics_again(
      const std::map<std::string, std::vector<std::string>>& fields, const std::vector<std::string>& counted,
      const std::string& period, const std::string& today);
  static StatisticsAnswer statistics(const std::string& path, const std::vector<std::string>& cards,
                                     const std::map<std::string, std::vector<std::string>>& fields,
                                     const std::vector<std::string>& counted, const std::string& period,
                                     const std::string& today);

 private:
  std::shared_ptr<UndoRecord> write_gesture_once(const LineState& change, const LinePatch& patch,
                                                 const std::string& at, const std::string& by, bool undoable);

  std::string path_;
  CollectionStore(std::string path, bool patient, std::shared_ptr<bridge::CollectionBase> base);

  bool patient_;
  std::shared_ptr<bridge::CollectionBase> base_;
};

// The French book collection made up from a seed: the family "Livre" and as many cards as asked, written
// by the core into the store's empty base in one transaction. The cards at the places below the length of
// `too_long` get texts longer than those byte sizes. `progress` is told, on the writing thread, the number
// of cards written so far: every thousand cards and after the last.
namespace DemoCollection {
using Progress = std::function<void(std::uint64_t written)>;
void write(const CollectionStore& into, std::uint64_t cards, const std::string& device, std::uint64_t seed,
           const std::vector<std::uint64_t>& too_long, Progress progress = {});
}  // namespace DemoCollection

}  // namespace quillex::core_services
