#pragma once

// CollectionStore: the connection, number maps and copy flag; each slice of operations in its own file.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "model/lines.hpp"
#include "model/multi_edit.hpp"
#include "model/packed_lines.hpp"
#include "model/statistics.hpp"
#include "model/text_line.hpp"
#include "platform_text/keyed.hpp"
#include "store/column_tables.hpp"
#include "store/copy.hpp"
#include "store/lines.hpp"
#include "store/number_map.hpp"
#include "store/sqlite.hpp"
#include "store/undo_step.hpp"

namespace quillex::store {

// How the write point writes the change that its builder makes.
struct WriteMode {
  enum class Kind { as_it_is, settled, undoable };
  Kind kind;
  std::string_view at;
  std::string_view by;

  // Lines and tombstones as they are: no settling, no re-marking, nothing dropped for a final tombstone.
  // For what is written whole and once: a new collection, its model, its examples.
  static WriteMode as_it_is() { return {Kind::as_it_is, {}, {}}; }
  // What a stored final tombstone forbids dropped (lines and tombstones that are not final), the marks
  // settled past what the base holds, as a local change marked (at, by).
  static WriteMode settled(std::string_view at, std::string_view by) { return {Kind::settled, at, by}; }
  // As `settled`, giving what the change replaced, read before anything is written.
  static WriteMode undoable(std::string_view at, std::string_view by) { return {Kind::undoable, at, by}; }
};

// One numbering in both directions: identifier or device id (compared byte for byte) to number, and back.
using NumbersByText = platform_text::KeyedMap<std::int64_t, platform_text::Bytes>;

// Handed each line, or each tombstone, of a walk in turn; it may move from what it is handed. A failure
// stops the walk.
using LineVisit =
    std::function<sqlite::Result<void>(std::string_view table, std::string_view id, json::Value& line)>;
using TombstoneVisit = std::function<sqlite::Result<void>(std::string_view table, std::string_view id,
                                                          model::lines::Tombstone& tombstone)>;
// Handed each line of a walk as its canonical JSON text, valid until the visit returns.
using LineTextVisit =
    std::function<sqlite::Result<void>(std::string_view table, std::string_view id, std::string_view text)>;

// The store of one collection base, over one connection. Used by one thread at a time.
class CollectionStore {
 public:
  // The base at the path, created when missing and brought to the current version. A patient store waits
  // 30 seconds for a busy base, an impatient one 2.
  static sqlite::Result<CollectionStore> open(std::string_view path, bool patient);
  // How an opened store knows the numbers of ids: all of them read at once, or each read from the base the
  // first time it is asked until `read_numbers` reads them all.
  enum class Numbers { whole, on_demand };
  // The opening common to every connection of a collection base.
  static sqlite::Result<CollectionStore> open_at(sqlite::Database db, bool patient,
                                                 Numbers numbers = Numbers::whole);
  // An existing base opened so that nothing can be written through it.
  static sqlite::Result<CollectionStore> open_reading(std::string_view path,
                                                      Numbers numbers = Numbers::whole);

  // Makes this store the filler of a new base that nothing reads before the fill ends (an import into a new
  // collection, part by part): nothing of it is flushed to the disk until `end_filling`, neither its
  // commits nor the checkpoints between its parts: a base cut short by a kill or a power cut is thrown away,
  // never read. `Database::checkpoint_whole`, which ends a fill, flushes the WAL, then the base file once it
  // holds them all. The page cache still goes back to the size of reading after each transaction: kept at
  // the size of writing, it held an import's memory at 14 times a file of short rows. Its transactions
  // write with the cache kept between parts, and its number maps keep nothing past a transaction: the ids
  // it gives are fresh, and the few asked again are looked up in the base, which it alone writes. The
  // indexes of the reads by field and by family are left out until `end_filling`
  // (`schema::drop_read_indexes_to_fill`). Refused for a base that holds any line or tombstone.
  sqlite::Result<void> begin_filling();
  // Makes the indexes the fill left out, in one transaction, before the checkpoint that ends the fill.
  sqlite::Result<void> end_filling();

  CollectionStore(CollectionStore&&) noexcept = default;
  CollectionStore& operator=(CollectionStore&&) noexcept = default;

  sqlite::Database& db() { return db_; }

  // Whether the base keeps a copy of the account's state: a journal row exists.
  bool keeps_copy() const { return keeps_copy_; }
  sqlite::Result<void> read_keeps_copy();

  // A read of the base on the connection it is given.
  using ConnectionRead = std::function<sqlite::Result<void>(sqlite::Database&)>;
  // The first read of `read_at_one_moment`, told on how many connections the reads it returns will share.
  using FirstRead = std::function<sqlite::Result<std::vector<ConnectionRead>>(sqlite::Database& db,
                                                                              std::size_t connections)>;
  // Reads the base as it is at one moment: `first`, then each read it returns; no two of these may touch the
  // same memory. On a large base with no transaction of the caller open, they run at once on up to
  // `most_reading_connections` read-only connections of the store, opened when first needed and kept; else,
  // when they use the connection's own state (`local`: the choice of cards), or when another connection
  // holds the base longer than a short wait, all run on the store's connection in one read transaction. The
  // first failure in the order of the reads is returned.
  sqlite::Result<void> read_at_one_moment(const FirstRead& first, bool local = false);
  // The same in stages: each stage is asked for its reads once the reads of the stage before have all ended,
  // every stage at the same moment of the base. Reads of `weight` times the rows that most reads take of each
  // id share the connections from that fraction of the ids. Reads that walk each page they need once
  // (`walks_once`) leave the read-only connections a small page cache while they run: a larger one would
  // only take fresh memory for every page read, and the allocator gives it back at once when they close.
  sqlite::Result<void> read_at_one_moment(std::span<const FirstRead> stages, bool local = false,
                                          std::int64_t weight = 1, bool walks_once = false);
  // Whether reads of this many chosen cards, each sought through the keys rather than walked past, share
  // the connections: from a sixteenth of the ids that large bases share from, whatever the maps hold.
  bool shares_chosen(std::size_t chosen) const {
    return static_cast<std::int64_t>(chosen) * chosen_weight >= shared_reads_from_;
  }
  // The same stages for reads of chosen cards that `shares_chosen`: they may run on the read-only
  // connections even before the number maps are whole, so none of them may ask the store for an id or use
  // its connection's state.
  sqlite::Result<void> read_chosen_at_one_moment(std::span<const FirstRead> stages);
  // The same stages for reads that ask the store for no id, the maps brought up to date as well: when they
  // are not whole, a large base's maps are read whole on the store's own connection while its read-only
  // connections read the stages, rather than before them, where a processor is left beside the connections
  // (else they stay as they are, for the next call that needs them to read). A failure of either is
  // returned.
  sqlite::Result<void> read_numbering_meanwhile(std::span<const FirstRead> stages);
  // Ids and their numbers a read has already taken from the base, which the maps need not read again: the
  // numbers ascending, the ids end to end in `texts`, the i-th ending at `ends[i]`.
  struct KnownNumbers {
    std::vector<std::int64_t> numbers;
    std::string_view texts;
    std::span<const std::uint64_t> ends;
  };
  // The same, the maps taking the pairs the first stage left in `known` (filled before the second stage
  // gives its reads) and reading from the base only the ids between them: the maps are read on their own
  // thread once the second stage has given its reads.
  sqlite::Result<void> read_numbering_meanwhile(std::span<const FirstRead> stages, const KnownNumbers& known);
  // The walk inside the caller's transaction, or one of its own: what it reads is of one moment.
  sqlite::Result<void> in_read_transaction(const std::function<sqlite::Result<void>()>& walk);
  static constexpr std::size_t most_reading_connections = 3;
  // Begins a read transaction on the store's connection and on up to `count` of its read-only connections,
  // all at the last commit, refreshes the numbers in it, and gives those others: none when the base cannot be
  // held for that in a short wait, the store's own read begun all the same. `end_read_beside` ends them all.
  // Maps not read yet (a store opened with `Numbers::on_demand`) are read there on two of the connections.
  // With `walks_once` (reads that meet each page once), every connection holds the small cache of such walks
  // until `end_read_beside`.
  sqlite::Result<std::span<sqlite::Database>> begin_read_beside(std::size_t count, bool walks_once = false);
  void end_read_beside();
  // Below this many id numbers, a base is read on the store's connection alone: more would not pay.
  void set_shared_reads_from(std::int64_t numbers) { shared_reads_from_ = numbers; }

  // The number of an identifier, given when it has none; only inside a write transaction.
  sqlite::Result<std::int64_t> number(std::string_view uuid);
  // The number of an identifier and back: from the maps once they are whole; before, what the maps lack is
  // read from the base on the store's connection and kept, so these are then for the store's thread alone.
  std::optional<std::int64_t> known_number(std::string_view uuid) const;
  std::optional<std::string_view> uuid(std::int64_t number) const;
  // The id of a number read from a column: none when the cell holds no integer or an unknown number.
  std::optional<std::string_view> uuid_at(const sqlite::Value& cell) const {
    const auto number = sqlite::as_integer(cell);
    return number ? uuid(*number) : std::nullopt;
  }
  sqlite::Result<std::int64_t> device_number(std::string_view device_id);
  std::optional<std::string_view> device_id(std::int64_t number) const;

  // Brings the number maps up to the rows other connections have committed, every row of the numberings
  // when they were not whole; one pragma when none has.
  sqlite::Result<void> read_numbers();
  // The same, on the store's connection and `beside` at once when the maps have not been read yet and the
  // numbering is large: both in one read transaction of the same moment.
  sqlite::Result<void> read_numbers_beside(sqlite::Database& beside);
  // The same when the maps are not whole yet, the pairs of `known` (of this moment of the base or one
  // before it) entered as they are and the other ids read from the base: the maps are those `read_numbers`
  // reads. Pairs spread too thinly to spare a walk of the numbering leave it to `read_numbers`.
  sqlite::Result<void> read_numbers_knowing(const KnownNumbers& known);
  // The device ids committed since the last reading, then the maps marked whole as of data version `now`:
  // how either reading ends once its ids are in.
  sqlite::Result<void> read_devices_as_of(std::optional<std::int64_t> now);
  // The highest id number, which stands for the size of the base; none for an empty numbering.
  sqlite::Result<std::optional<std::int64_t>> highest_id_number();
  // SQLite's data version as the store's connection sees it, which changes with every other commit.
  sqlite::Result<std::optional<std::int64_t>> data_version_now();
  // Whether the number maps hold every number as of their last reading.
  bool numbers_whole() const { return numbers_whole_; }
  // Told that a read is about to ask the ids of `count` numbers: maps not whole are read whole when that is
  // cheaper than looking the numbers up one by one. A failed reading leaves the lookups to answer.
  void expect_numbers(std::size_t count);
  // Told that a read is about to ask the ids of these numbers: maps not whole take those they lack from the
  // base in one statement, which costs a fraction of a lookup each. A failure is kept as a lookup's is.
  void look_up_numbers(std::span<const std::int64_t> numbers);
  // The first failure of a lookup of a number or id since the last call, which the lookup answered as none;
  // cleared.
  sqlite::Result<void> take_lookup_failure();
  // Empties the number maps and reloads them; after a rollback, which may take back numbers they hold.
  void forget_numbers();
  std::optional<std::int64_t> data_version() const { return data_version_; }
  // Changes each time the number maps are forgotten: numbers an id was given before may then differ.
  std::uint64_t numbering() const { return numbering_; }
  // How many identifiers the number maps know.
  std::size_t known_numbers() const { return uuids_.size(); }

  // BEGIN IMMEDIATE, the work, COMMIT; on a failure ROLLBACK and the number maps forgotten, a failure of the
  // COMMIT itself marked `at_commit`. The work takes
  // the store and returns a sqlite::Result. For what is not a change of lines (schema steps, the journal
  // row, the choice of cards, received lines); a change goes through `transact`. When COMMIT fails so that
  // the transaction may have landed, `uncommitted` is handed the work's value first.
  template <class Work>
  std::invoke_result_t<Work&, CollectionStore&> in_one_transaction(Work&& work);
  template <class Work, class Uncommitted>
  std::invoke_result_t<Work&, CollectionStore&> in_one_transaction(Work&& work, Uncommitted&& uncommitted);
  // While kept, the page cache of a write transaction keeps `between_parts_cache_kib` of its pages once the
  // transaction ends, for a run of transactions that read the same pages again (a new base written part by
  // part); released, it goes back to the size of reading.
  void keep_writing_cache(bool kept);
  // While the base fills, its page cache between parts and its sort of the indexes at the end hold no more
  // than the source of its lines (at least what a small base holds): a small file of many cards makes a
  // base many times its size, whose pages it needs no more of than a large file does.
  void bound_filling_caches(std::uint64_t source_bytes);
  // The page cache kept between the parts of a base being filled, and while its indexes are made.
  std::int64_t between_parts_cache_kib();
  // The page cache of the store's connection outside a walk: that of its writes while kept, else a reader's.
  std::int64_t own_cache_kib();
  std::int64_t indexing_cache_kib();

  // The one write point of a change of lines, outside any transaction: BEGIN IMMEDIATE, the copy flag and
  // the number maps refreshed, then the builder, which takes the store and may read the base. It returns a
  // sqlite::Result of the change to write, an optional or a pointer: empty, nothing is written. The change
  // is written as the mode says, then COMMIT; on a failure ROLLBACK and the number maps forgotten. What the
  // change replaced when the mode is `undoable` and a change was written, else nothing. With `uncommitted`,
  // a COMMIT that failed so that the change may have landed leaves that step there: it undoes the change
  // whether it landed or not.
  template <class Build>
  sqlite::Result<std::optional<UndoStep>> transact(WriteMode mode, Build&& build,
                                                   std::optional<UndoStep>* uncommitted = nullptr);

  // Puts the numbers of these cards into the connection's temporary table `temp.chosen`, replacing the
  // last choice; cards without a number are left out. Inside the caller's transaction when one is open,
  // else in one of its own.
  sqlite::Result<void> choose(std::span<const std::string> ids);
  // The filling proper, inside a transaction.
  sqlite::Result<void> fill_chosen(std::span<const std::string> ids);

  // The writers of lines and tombstones, inside the caller's transaction. Each leaves a key in at most one
  // place: a row of `line`, a row of its column table, or a row of `tombstone`.
  //
  // `how` says whether a put keeps the account's version of the key in the copy.
  //
  // Every line, then every tombstone of the change, as they are; a tombstone whose key does not split into
  // a table and an id is passed over.
  sqlite::Result<void> put(const model::lines::LineState& change, copy::Put how = copy::Put::local);
  // A line as it is: passed over when it is not an object or has no mark; refused when deeper than
  // `max_line_depth`.
  sqlite::Result<void> put_line(std::string_view table, std::string_view id, const json::Value& line,
                                copy::Put how = copy::Put::local);
  // The same of a line kept with its list of texts as its text, written from that text: its list is never
  // made JSON values, but for a line of a column table, which is split into its columns.
  sqlite::Result<void> put_text_line(model::lines::TextLine line, copy::Put how = copy::Put::local);
  // Every packed line in the order they come, each as `put_line` puts its JSON object, without making it.
  sqlite::Result<void> put_packed(const model::lines::PackedLines& lines, copy::Put how = copy::Put::local);
  sqlite::Result<void> put_tombstone(std::string_view table, std::string_view id,
                                     const model::lines::Tombstone& tombstone,
                                     copy::Put how = copy::Put::local);
  // Writes the line into its column table when it fits, in place of the row of its key, and removes the rows
  // of the key's other cuts; false, with nothing written, when it does not fit.
  sqlite::Result<bool> put_in_columns(std::string_view table, std::string_view id, const json::Object& line);
  // Removes the key's line from `line` and from its column table, not its tombstone.
  sqlite::Result<void> remove_stored(std::string_view table, std::string_view id);
  // Before a write of a key, saves the account's version of it into the copy the base keeps, unless the
  // write is the account's own; a confirming write of a tombstone marks the row confirmed.
  sqlite::Result<void> keep_account_version(std::string_view table, std::string_view id, bool tombstone,
                                            copy::Put how);

  // The change settled through `transact`, as a local change marked (at, by); outside any transaction.
  sqlite::Result<void> write(const model::lines::LineState& change, std::string_view at, std::string_view by);
  // As `write`, giving what the change replaced, read in the same transaction.
  sqlite::Result<UndoStep> write_undoable(const model::lines::LineState& change, std::string_view at,
                                          std::string_view by);
  // What `write_undoable` of the change would give as its step, from what the base holds now for its keys;
  // inside the caller's transaction, with the number maps refreshed.
  sqlite::Result<UndoStep> step_of(const model::lines::LineState& change);
  // The change, marked (at, by) throughout, that puts the step's versions back; inside the caller's
  // transaction. A card or field that was absent goes to the trash instead of being deleted. A card erased
  // for good since does not come back, nor does any line of it; a step of erased cards only is refused as a
  // change of cards the collection does not hold (`StoreError::of_absent_card`). A key goes back only while
  // the base still holds what the step's change wrote there, or a later change of the device `by` itself
  // (`model::lines::put_back`): one another device changed since is left as it is and counted (but for the
  // members still as written, with `UndoStep::by_member`), one already as the step holds it is not written
  // again.
  sqlite::Result<Restoring> restoring(const UndoStep& step, std::string_view at, std::string_view by);

  // Readers of lines wherever they are kept, each with its mark. Those that say "refresh" bring the number
  // maps up to date first; the others read with the numbers known, which their caller refreshes.
  //
  // The line of a key; nothing when the base holds none.
  sqlite::Result<std::optional<json::Value>> line(std::string_view table, std::string_view id);
  // The lines of a table kept whole, by id: for a column table only those that did not fit their columns.
  sqlite::Result<model::lines::LineState::Lines> table_lines(std::string_view table);
  // Refresh; every line kept whole, no tombstone.
  sqlite::Result<model::lines::LineState> whole_lines();
  // Refresh; the lines of `whole_lines`, in its order, handed on one at a time as they are read.
  sqlite::Result<void> each_whole_line(const LineVisit& line);
  // Refresh; every line and every tombstone.
  sqlite::Result<model::lines::LineState> all_lines();
  // Refresh; every line, then every tombstone, handed on one at a time as it is read, in the order of
  // `all_lines`: what the walk holds at once is one line, whatever the size of the base. The lines are
  // those of one moment (inside the caller's transaction, or one of the walk's own).
  sqlite::Result<void> each_line(const LineVisit& line, const TombstoneVisit& tombstone);
  // `each_line` with each line as its canonical text: for a walk that only passes lines on, it makes no
  // JSON value for a line whose members all have columns of their own.
  sqlite::Result<void> each_line_text(const LineTextVisit& line, const TombstoneVisit& tombstone);
  // Refresh; appends the canonical JSON of `all_lines` as `LineState::write_canonical` writes it, each line
  // written straight into its place: the column tables read card by card (list by list) in id order, so
  // that what is held at once is the lines of one card and the lines kept whole; where the numbers follow the
  // ids in short runs only, a table is read whole and its lines held. A base whose ids do not
  // allow that (one card's or list's id beginning another's and going on with a byte up to ".") has its
  // lines gathered as texts and put in order instead. The lines are those of one moment.
  sqlite::Result<void> write_all_lines(std::string& out);
  sqlite::Result<std::optional<model::lines::Tombstone>> tombstone(std::string_view table,
                                                                   std::string_view id);
  // Refresh; every card that has a line in the base, sorted by id: with its number when it has rows in the
  // column tables.
  sqlite::Result<std::vector<StoredCard>> stored_cards();
  // Refresh; the cards that have rows in the column tables, with their numbers, sorted by id: what
  // `stored_cards` gives without reading the lines kept whole.
  sqlite::Result<std::vector<StoredCard>> numbered_cards();
  // Refresh; those of `numbered_cards` that have a row in `card`, read from that table alone.
  sqlite::Result<std::vector<StoredCard>> numbered_card_rows();
  // The base's present version of a key: its tombstone, else its line, else absent.
  sqlite::Result<copy::LineVersion> version(std::string_view table, std::string_view id);
  // The present versions of many keys of one table, in the order of `ids`, read a few statements at once.
  sqlite::Result<std::vector<copy::LineVersion>> versions(std::string_view table,
                                                          std::span<const std::string_view> ids);

  // Row readers: the rows of one table that the condition selects, put into the state under their table
  // and id (tombstones under their key). Rows that do not read as lines are passed over; what was put
  // before a failure stays.
  sqlite::Result<void> cards_where(const Condition& condition, model::lines::LineState& into);
  sqlite::Result<void> values_where(const Condition& condition, model::lines::LineState& into);
  sqlite::Result<void> items_where(const Condition& condition, model::lines::LineState& into);
  sqlite::Result<void> members_where(const Condition& condition, model::lines::LineState& into);
  sqlite::Result<void> lines_where(const Condition& condition, model::lines::LineState& into);
  sqlite::Result<void> tombstones_where(const Condition& condition, model::lines::LineState& into);

  // The number of lines of each table, wherever they are kept; "cards", "values", "items" and
  // "listMembers" always present. Reads no body.
  sqlite::Result<NumbersByText> line_counts();

  // The distinct list numbers of `member` in ascending order, at most `limit`; one key probe per list.
  sqlite::Result<std::vector<std::int64_t>> member_lists(std::size_t limit);

  // Refresh; the card, value, element and membership lines of these cards, in a few bounded statements per
  // group whatever its size; with `only_cards`, their "cards" lines alone, the other tables not read. Cards
  // without a number are not read: their lines are kept whole.
  sqlite::Result<model::lines::LineState> card_lines(std::span<const StoredCard> cards,
                                                     bool only_cards = false);
  // Refresh; the value and element lines of these cards that `card_lines` gives, handed on one at a time
  // as read from their columns, no line made: the values, then the elements.
  sqlite::Result<void> each_field_line(std::span<const StoredCard> cards, const FieldLineVisit& visit);
  // The value and element rows of the cards numbered `first` to `last` that `each_field_line` would give,
  // as stored, read on `db`: a connection of `begin_read_beside`, or the store's own. The elements, then
  // the values, each in ascending order of card number. The numbers must have been read in this read
  // transaction; nothing of the store changes, so that several connections may read at once.
  sqlite::Result<void> each_column_row(sqlite::Database& db, std::int64_t first, std::int64_t last,
                                       const ColumnRowVisit& visit) const;
  // Refresh; the heads of the "cards" lines of `card_lines`, read from their columns, no line made.
  sqlite::Result<void> each_card_head(std::span<const StoredCard> cards, const CardHeadVisit& visit);
  // The same of the cards of `card` in part `part` of `parts` of the range of id numbers, read in ascending
  // order of number on `db`, as `each_column_row` reads: the numbers read in this read transaction, so that
  // the parts may be read on several connections at once. The parts one after another give every card once.
  sqlite::Result<void> each_card_head_by_number(sqlite::Database& db, std::size_t part, std::size_t parts,
                                                const CardHeadVisit& visit) const;

  // Erasures for good: a change of tombstones marked (at, by), a final one on what is erased and ordinary
  // ones on the lines that hang on it. They only read the base (but `erasure_of_cards` fills the choice of
  // cards); the caller writes the change, and refreshes the number maps first.
  //
  // The list, its view settings and its memberships.
  sqlite::Result<model::lines::LineState> erasure_of_list(std::string_view list, std::string_view at,
                                                          std::string_view by);
  // The cards, their values, elements and memberships.
  sqlite::Result<model::lines::LineState> erasure_of_cards(std::span<const std::string> cards,
                                                           std::string_view at, std::string_view by);
  // The field, and every card's values and elements of it.
  sqlite::Result<model::lines::LineState> erasure_of_field(std::string_view field, std::string_view at,
                                                           std::string_view by);
  // The folder, the folders nested in it at any depth, and the erasures of the lists they hold; the cards
  // of those lists stay.
  sqlite::Result<model::lines::LineState> erasure_of_folder(std::string_view folder, std::string_view at,
                                                            std::string_view by);
  // The erasure of a field just added and taken back; nothing when the base is attached to an account (the
  // field may have reached another device) or some card holds something in it.
  sqlite::Result<std::optional<model::lines::LineState>> erasure_of_added_field(std::string_view field,
                                                                                std::string_view at,
                                                                                std::string_view by);
  // Whether the base is attached to an account's journal, read now from the base.
  sqlite::Result<bool> synchronizes();

  // The copy of the account's state. A key without a `copy` row has the same version in the base and on
  // the account; a key with one is a change not sent yet, and the row holds the account's version. Unless
  // they say otherwise, these neither open a transaction nor refresh the number maps.
  //
  // The journal row; nothing when there is none or its id or account is not a text.
  sqlite::Result<std::optional<copy::JournalMemory>> journal_memory();
  // Replaces the journal row; inside the caller's transaction.
  sqlite::Result<void> save_journal_memory(const copy::JournalMemory& memory);
  // The account's version of a key: its `copy` row, else the base's present version.
  sqlite::Result<copy::LineVersion> copy_version(std::string_view table, std::string_view id);
  // The `copy` rows of many keys of one table, in the order of `ids`: the account's version where the key
  // has a row, nothing where it has none. The ids are read a bounded group per statement.
  sqlite::Result<std::vector<std::optional<copy::LineVersion>>> copy_rows(
      std::string_view table, std::span<const std::string_view> ids);
  // Drops the `copy` rows of many keys of one table, a bounded group per statement.
  sqlite::Result<void> drop_copy_rows(std::string_view table, std::span<const std::string_view> ids);
  // Writes the `copy` row of a key; a row already there takes the version and keeps its `confirmed`.
  sqlite::Result<void> put_copy_row(std::string_view table, std::string_view id,
                                    const copy::LineVersion& version, bool confirmed);
  sqlite::Result<bool> has_copy_rows();
  sqlite::Result<std::int64_t> copy_row_count();
  // Whether the base holds anything no pass has sent: with a journal row, a `copy` row; without one, any
  // line kept whole.
  sqlite::Result<bool> holds_unsent();

  // Attaches the base to an account journal in a transaction of its own: every key the base holds
  // becomes unsent. Attaching again to the same journal and account writes nothing.
  sqlite::Result<copy::JournalMemory> attach_journal(std::string_view journal, std::string_view account);
  // Forgets the copy and the journal row, in a transaction of its own.
  sqlite::Result<void> detach_journal();
  // Inside the caller's transaction: merges the account's versions that the copy holds into the base,
  // then makes every key unsent again. Whether the merge wrote anything.
  sqlite::Result<bool> rebuild_copy();

  // The next page of unsent changes within the weight budget (the largest value: no limit), table by
  // table; nothing when the walk is over. Drops on the way, each in a short transaction of its own, the
  // `copy` rows of keys that no longer differ from the account. Outside any transaction.
  sqlite::Result<std::optional<copy::UnsentPage>> next_unsent(copy::UnsentCursor& cursor,
                                                              std::uint64_t budget);
  // Every unsent change at once. Outside any transaction.
  sqlite::Result<model::lines::LineState> unsent();
  // Refresh; the unsent local deletions, as the mass-deletion guard weighs them.
  sqlite::Result<copy::UnsentDeletions> unsent_deletions();
  // Gives each key ("table/id") the account's version back and drops its `copy` row, in a transaction
  // of its own. A key whose deletion is gone meanwhile (the line is back) is left as it is.
  sqlite::Result<void> put_back(std::span<const std::string> keys);

  // One page of at most 1000 rows of the source, in key order, strictly after the cursor. Reads only.
  sqlite::Result<copy::SourcePage> source_page(const copy::Source& source, const copy::Cursor& after);
  // Refresh; the next part of the account's state within the budget (the largest value: no limit): the
  // base's lines and tombstones, except that a key with a `copy` row gives the account's version or, when
  // the account never had it, nothing. Never an empty part: nothing when the walk is over. Reads only.
  sqlite::Result<std::optional<model::lines::LineState>> next_copy_part(copy::CopyPartCursor& cursor,
                                                                        std::uint64_t budget);
  // The whole account state in one part.
  sqlite::Result<model::lines::LineState> copy_state();

  // The ids of the collections that carry a tombstone, final or not, in a meta base.
  sqlite::Result<std::vector<std::string>> deleted_collections();

  // Inside the caller's transaction: merges lines and tombstones received from the account into the base
  // by their marks, with every line that they take with them, and keeps the copy in step when asked.
  // Whether a line or tombstone of the base was written. `change_is_present`: the base holds the change's
  // own keys as the change does (a batch this connection sent, nothing written since), so their versions
  // are taken from it instead of being read.
  sqlite::Result<bool> apply(const model::lines::LineState& change, bool with_copy,
                             bool change_is_present = false);

  // Reads of the chosen cards for editing several at once, each after `choose` of its cards; they write
  // nothing else. Numbers without an identifier and columns of an unexpected class are passed over.
  //
  // Family id to the ids of its chosen cards, families in the order of their first card.
  sqlite::Result<platform_text::KeyedMap<std::vector<std::string>>> cards_by_family(
      std::span<const std::string> cards);
  // The values and elements the chosen cards hold, counted by field, most held first; `count` is the number
  // of ids given.
  sqlite::Result<model::multi_edit::CardsSummary> summary(std::span<const std::string> cards);
  // The lines and tombstones, marked (at, by), by which the edit changes the cards of one family.
  sqlite::Result<model::lines::LineState> lines_of(const model::multi_edit::MultiEdit& edit,
                                                   std::span<const std::string> cards, std::string_view at,
                                                   std::string_view by);
  // The same for cards of several families, each family changed through its own fields; of two lines or
  // tombstones with the same key, the first family's stays.
  sqlite::Result<model::lines::LineState> lines_of_common(const model::multi_edit::MultiEdit& edit,
                                                          const model::multi_edit::CommonFields& common,
                                                          std::span<const std::string> cards,
                                                          std::string_view at, std::string_view by);

  // What the statistics of the cards read: for each measure, the entry of the field of each card's family
  // (a later field of the measure replacing an earlier one), the cards holding something in each counted
  // field, and the cards of each family. Up to `most_chosen_for_statistics` cards the reads go through the
  // temporary selection; beyond, every row of a field is read and sorted out in memory.
  sqlite::Result<model::statistics::Input> statistics_input(std::span<const std::string> cards,
                                                            const model::statistics::FieldsByMeasure& fields,
                                                            std::span<const model::schema::Field> counted);
  // The report of the cards over the period, with the titles of the cards it lists read for them alone.
  // `numbers`, when given, holds the uuid number of each card (-1 for none), as `card_numbers` gave it:
  // a caller asking for the same cards again finds them without looking each id up.
  sqlite::Result<model::statistics::ReportWithCounts> statistics(
      std::span<const std::string> cards, const model::statistics::FieldsByMeasure& fields,
      std::span<const model::schema::Field> counted, model::statistics::Period period, std::string_view today,
      std::span<const std::int64_t> numbers = {});
  // The uuid number of each id, -1 for an id without one; looked up on several threads for many ids.
  std::vector<std::int64_t> card_numbers(std::span<const std::string> cards) const;
  static constexpr std::size_t most_chosen_for_statistics = 1999;
  // Beyond the selection, the cards holding something in a counted field are told apart by the runs of
  // consecutive numbers the cards given make, up to this many runs.
  static constexpr std::size_t most_runs_for_statistics = 32;

 private:
  // One row of `val` or of `item` (its columns as `each_field_line` selects them) handed to the walk; false
  // when the walk stops.
  bool walk_value_row(const sqlite::RowView& row, const FieldLineWalk& walk) const;
  sqlite::Result<void> visit_head_row(const sqlite::RowView& row, const CardHeadVisit& visit) const;
  // `numbered_cards`, or with `card_rows_only` `numbered_card_rows`.
  sqlite::Result<std::vector<StoredCard>> numbered_in(bool card_rows_only);
  bool walk_element_row(const sqlite::RowView& row, const FieldLineWalk& walk) const;
  // `put` and `put_line`, given the base's versions of the change's keys when the caller read them in this
  // transaction: a key that `present` lacks is stored nowhere, and nothing of it is removed first.
  sqlite::Result<void> put_change(const model::lines::LineState& change, copy::Put how,
                                  const model::lines::LineState* present);
  sqlite::Result<void> put_line_in(std::string_view table, std::string_view id, const json::Value& line,
                                   copy::Put how, bool stored_nowhere);
  sqlite::Result<void> put_packed_line(std::string_view table, std::string_view id,
                                       const model::lines::PackedLines::Line& line, copy::Put how);
  static sqlite::StoreError too_deep(std::string_view table, std::string_view id);
  // Before a line is put: the account's version kept, and unless the key is stored nowhere, its line kept
  // whole and its tombstone removed.
  sqlite::Result<void> clear_for_line(std::string_view table, std::string_view id, copy::Put how,
                                      bool stored_nowhere);
  // The line kept whole: its body (its canonical text without the mark) and its mark, its column rows
  // removed first unless the key is stored nowhere.
  sqlite::Result<void> put_whole(std::string_view table, std::string_view id, std::string body,
                                 model::lines::Mark mark, bool stored_nowhere);
  // Where a key may be kept outside its column table: `line` (whole) or `tombstone` (deleted).
  enum class Kept { whole, deleted };
  // Whether that place may hold a key of the table of lines: always outside a write transaction of
  // `in_one_transaction` and a fill; inside one, read at the first question (known while a base fills) and
  // kept until this connection writes a key of the table there, so that no deletion runs where none of the
  // table's keys can be.
  sqlite::Result<bool> may_hold(Kept where, std::string_view table);
  void now_holds(Kept where, std::string_view table);
  // After a write transaction of `in_one_transaction`: what it knew forgotten, its page cache back to the
  // size of reading unless kept.
  void end_writing();
  // The parts of `remove_stored`: the key's line kept whole, and its rows in its column table.
  sqlite::Result<void> remove_whole(std::string_view table, std::string_view id);
  sqlite::Result<void> remove_column_rows(std::string_view table, std::string_view id);
  // The change written as the mode says, inside `transact`.
  sqlite::Result<std::optional<UndoStep>> write_change(const model::lines::LineState& change,
                                                       const WriteMode& mode);
  // The settling step of `write_change`, with the copy flag and the number maps refreshed: what a stored
  // final tombstone forbids dropped, the marks settled past what the base holds, then `put`. What each key
  // holds is read once, for the settling and for the undo step alike. The change is not altered.
  sqlite::Result<std::optional<UndoStep>> settle_and_put(const model::lines::LineState& change,
                                                         const WriteMode& mode);
  // Refuses a change whose value, element or list member lines name a card that neither the change nor the
  // base holds as a line, or name none.
  sqlite::Result<void> refuse_lines_of_absent_cards(const model::lines::LineState& change);
  // The change less the lines and tombstones of the cards that hold a final tombstone.
  sqlite::Result<model::lines::LineState> without_erased_cards(const model::lines::LineState& change);

  // The row readers proper, each handing its lines on, on the store's connection or on one of its reading
  // connections: the rows of a column table (store/column_tables.hpp), the lines kept whole, the tombstones.
  template <const column_tables::Table& T>
  sqlite::Result<void> visit_rows(sqlite::Database& db, const Condition& condition, const LineVisit& visit);
  sqlite::Result<void> visit_lines(sqlite::Database& db, const Condition& condition, const LineVisit& visit);
  sqlite::Result<void> visit_tombstones(sqlite::Database& db, const Condition& condition,
                                        const TombstoneVisit& visit);

  // Opens the reading connections up to `count`, then starts a read transaction on each while the base is
  // held for writing, so that all see its last commit; false, with none started, when that cannot be had.
  bool begin_shared_read(std::size_t count);
  // Opens the reading connections up to `count`.
  bool open_readers(std::size_t count);
  // Starts a read transaction on each connection while `lock` holds the base for writing; false, with none
  // left started, when that cannot be had.
  static bool line_up(sqlite::Database& lock, std::span<sqlite::Database* const> connections);

  explicit CollectionStore(sqlite::Database db) : db_(std::move(db)) {}

  sqlite::Database db_;
  // The number maps read from the base in `read_numbers` and, before they are whole, in the lookups that
  // miss, which keep what they read.
  std::optional<std::int64_t> data_version_;
  std::uint64_t numbering_ = 0;
  mutable NumberMap uuids_;
  mutable NumberMap device_ids_;
  bool numbers_whole_ = false;
  mutable std::optional<sqlite::StoreError> lookup_failure_;
  std::int64_t last_uuid_number_ = 0;
  std::int64_t last_device_number_ = 0;
  bool keeps_copy_ = false;
  bool writing_cache_kept_ = false;
  // Whether the connections of `begin_read_beside` hold the cache of walks until `end_read_beside`.
  bool walking_beside_ = false;
  bool filling_ = false;
  // The most the caches of a filling hold, in KiB; none: as the base's size says.
  std::optional<std::int64_t> filling_cache_most_kib_;
  // What a write transaction of `in_one_transaction` knows of `line` and `tombstone`, from its BEGIN to its
  // end: per table of lines, whether each may hold a row of it (unknown until asked).
  struct KeptTable {
    std::string table;
    std::optional<bool> whole;
    std::optional<bool> deleted;
  };
  std::optional<std::vector<KeptTable>> writing_;
  // The same answers carried from one transaction of a fill to the next: the fill is the base's only
  // writer, and a rolled back transaction only takes rows away, so what was learnt stays true.
  std::vector<KeptTable> kept_while_filling_;
  // The answers in force: the write transaction's, else the fill's between its parts; none otherwise.
  std::vector<KeptTable>* known_tables();
  static std::optional<bool>& known(std::vector<KeptTable>& tables, Kept where, std::string_view table);
  // The read-only connections of `read_at_one_moment`.
  std::vector<sqlite::Database> readers_;
  std::int64_t shared_reads_from_ = 20'000;
  // A chosen card sought in each table costs about as much as this many rows of a walk.
  static constexpr std::int64_t chosen_weight = 16;
  // The stages on the read-only connections when `share` and they can be lined up, else on the store's.
  // With `meanwhile`, it is called on a thread of its own once the read-only connections have begun and
  // stage `meanwhile_at` has given its reads, or on the store's connection before the stages (after them
  // when `meanwhile_at` is not the first).
  sqlite::Result<void> read_in_stages(std::span<const FirstRead> stages, bool share,
                                      const std::function<sqlite::Result<void>()>& meanwhile = nullptr,
                                      bool walks_once = false, std::size_t meanwhile_at = 0);
};

template <class Work>
std::invoke_result_t<Work&, CollectionStore&> CollectionStore::in_one_transaction(Work&& work) {
  return in_one_transaction(std::forward<Work>(work), [](auto&) {});
}

template <class Work, class Uncommitted>
std::invoke_result_t<Work&, CollectionStore&> CollectionStore::in_one_transaction(Work&& work,
                                                                                  Uncommitted&& uncommitted) {
  using Answer = std::invoke_result_t<Work&, CollectionStore&>;
  if (auto begun = db_.execute("BEGIN IMMEDIATE"); !begun)
    return Answer(std::unexpect, std::move(begun.error()));
  writing_.emplace(std::exchange(kept_while_filling_, {}));
  // Best effort, as every cache size: a failure changes only the speed.
  (void)db_.set_cache_kib(filling_ ? between_parts_cache_kib() : sqlite::Database::writing_cache_kib);
  Answer answer = work(*this);
  if (answer) {
    auto committed = db_.execute("COMMIT");
    end_writing();
    if (committed) return answer;
    committed.error().at_commit = true;
    if constexpr (!std::is_void_v<typename Answer::value_type>) {
      if (committed.error().maybe_written()) uncommitted(*answer);
    }
    answer = Answer(std::unexpect, std::move(committed.error()));
  }
  // Best effort: the error returned is always the first one.
  (void)db_.execute("ROLLBACK");
  end_writing();
  forget_numbers();
  return answer;
}

template <class Build>
sqlite::Result<std::optional<UndoStep>> CollectionStore::transact(WriteMode mode, Build&& build,
                                                                  std::optional<UndoStep>* uncommitted) {
  return in_one_transaction(
      [&](CollectionStore& store) -> sqlite::Result<std::optional<UndoStep>> {
        if (auto read = store.read_keeps_copy(); !read) return std::unexpected(std::move(read.error()));
        if (auto read = store.read_numbers(); !read) return std::unexpected(std::move(read.error()));
        auto built = build(store);
        if (!built) return std::unexpected(std::move(built.error()));
        if (!*built) return std::nullopt;
        return store.write_change(**built, mode);
      },
      [&](std::optional<UndoStep>& step) {
        if (uncommitted) *uncommitted = std::move(step);
      });
}

}  // namespace quillex::store
