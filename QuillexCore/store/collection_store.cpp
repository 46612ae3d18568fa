/*
 * Puts the application's value types in front of a collection base that the core holds open.
 * Changes, patches and edits go over as canonical JSON, and answers come back through the helpers
 * at the top as families, fields, line states, undo records or outcomes. Most calls share the one
 * connection in base_, which write_gesture may replace; the forms of chosen and statistics that
 * take a path open one of their own. A base opened to fill takes its lines first and is then
 * closed by finish.
 */
#include "QuillexCore/store/collection_store.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "QuillexCore/services/codec_service.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::core_services {

namespace {

// Changes, patches and edits cross to the core in this text form. put_lines goes through
// LineState::written instead, which can report a number that has no text.
std::string canonical(const JSONValue& value) {
  std::string text;
  value.write_canonical(text);
  return text;
}

// A JSON answer of the core as the core's tree.
json::Value parsed(const std::string& text) {
  auto value = json::decode(text);
  // The decoder reports bad text by an empty result; throwing here keeps the callers from reading
  // a tree that is not there.
  if (!value) throw JSONReadError("the data is not valid JSON");
  return std::move(*value);
}

// Turns the step's sole ownership into a shared one, the form an UndoRecord holds.
std::shared_ptr<UndoRecord> record_of(std::unique_ptr<bridge::UndoStep> step) {
  return std::make_shared<UndoRecord>(std::shared_ptr<bridge::UndoStep>(std::move(step)));
}

// Gathers what is left to the caller after a write the core answers as maybe written: the change
// read back as lines, the record of its step and the problem that left it in doubt.
Uncommitted uncommitted(const std::string& change, std::shared_ptr<bridge::UndoStep> before,
                        bridge::BaseProblem problem) {
  return {LineState::parse(change), std::make_shared<UndoRecord>(std::move(before)), std::move(problem)};
}

// Shared by undo and put_back_lines, so both answer in the same three ways. A written undo carries
// its inverse as a record of its own, which makes the undo itself undoable; a doubtful one becomes
// an Uncommitted; otherwise the ids of the lacking images come back as a set.
UndoOutcome outcome_of(bridge::Undone done) {
  if (auto* written = std::get_if<bridge::Undone::Written>(&done.value)) {
    return Restored{std::make_shared<UndoRecord>(std::move(written->inverse)), written->kept, written->wrote};
  }
  if (auto* maybe = std::get_if<bridge::Undone::MaybeWritten>(&done.value))
    return uncommitted(std::move(maybe->change), std::move(maybe->inverse), std::move(maybe->problem));
  // This is the last case, taken without a test: std::get throws std::bad_variant_access for any
  // other, so a case added to Undone needs its own branch above.
  const auto& lacking = std::get<bridge::Undone::Lacking>(done.value).images;
  return std::set<std::string>(lacking.begin(), lacking.end());
}

// Maximum counts cross as unsigned 32-bit numbers.
std::uint32_t clamped(std::int64_t limit) {
  // Caps instead of wrapping: 4294967296 crosses as 4294967295, where a bare cast would give 0.
  // The lower end is the caller's to check, since -1 would also become 4294967295; the callers
  // here turn away anything below 1 first.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(limit, std::numeric_limits<std::uint32_t>::max()));
}

// A plain decimal number, the whole text: an optional sign, digits, fraction and exponent; no blank.
std::optional<double> plain_number(const std::string& text) {
  // Of the two signs only the minus passes: "-3" reads as -3, "+3" gives none.
  if (text.empty() || text.front() == '+') return std::nullopt;
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The reading must reach the last character. "12.5" gives 12.5, but "12.5 kg" stops at the blank
  // and "3,50" at the comma, as from_chars takes the point as decimal mark whatever the locale. A
  // number beyond the range of a double gives none too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Taken by value so that the texts can be moved out of the core's answer instead of copied.
Family family_of(bridge::BaseFamily family) {
  Family out;
  out.id = std::move(family.id);
  out.name = std::move(family.name);
  out.icon = std::move(family.icon);
  out.color = std::move(family.color);
  out.rank = family.rank;
  // The display settings arrive as JSON text inside the family. Text that does not decode throws,
  // which ends the whole families() call and not just this family.
  out.display = ViewSettings::from_value(parsed(family.display));
  return out;
}

Field field_of(bridge::BaseField field) {
  Field out;
  out.id = std::move(field.id);
  out.family_id = std::move(field.familyId);
  out.label = std::move(field.label);
  out.type_name = std::move(field.typeName);
  out.rank = field.rank;
  out.role = std::move(field.role);
  out.choices = std::move(field.choices);
  out.trashed_at = std::move(field.trashedAt);
  out.mandatory = field.mandatory;
  out.default_text = std::move(field.defaultText);
  out.auto_complete = field.autoComplete;
  out.stars = field.stars;
  // Fields that come as the core's structs all pass through settled before anyone sees them;
  // all_fields, which starts from the raw lines, goes through FieldLine::read instead.
  return FieldLine::settled(std::move(out));
}

// Keeps the order of the core's answer; nothing is sorted or left out here.
std::vector<Field> fields_of(std::vector<bridge::BaseField> fields) {
  std::vector<Field> out;
  out.reserve(fields.size());
  for (auto& field : fields) out.push_back(field_of(std::move(field)));
  return out;
}

// A connection of its own, not patient since it only reads.
CollectionStore reading(const std::string& path) { return CollectionStore(path, false); }

}  // namespace

// The base is opened from path_, not from the parameter, which has been moved from by then; path_
// must therefore stay declared before base_. Path and patience are both kept because write_gesture
// needs them to open the file again.
CollectionStore::CollectionStore(std::string path, bool patient)
    : path_(std::move(path)),
      patient_(patient),
      base_(bridge::CollectionBase::openExisting(path_, patient)) {}

// Wraps a base that is already open, as to_fill needs, since the public way in opens the file
// itself.
CollectionStore::CollectionStore(std::string path, bool patient, std::shared_ptr<bridge::CollectionBase> base)
    : path_(std::move(path)), patient_(patient), base_(std::move(base)) {}

// The base is opened in a statement of its own because the path is moved right after. Within one
// call the order of the arguments is not fixed, and the opening could see an emptied path.
CollectionStore CollectionStore::to_fill(std::string path) {
  auto base = bridge::CollectionBase::openToFill(path);
  return CollectionStore(std::move(path), true, std::move(base));
}

// Comes last when a base is filled: it closes the base, so lines have to be put before it.
void CollectionStore::finish() { base_->finish(); }

std::optional<std::string> CollectionStore::not_whole_in_file(const std::string& path) {
  std::error_code missing;
  // SQLite keeps its write-ahead log beside the base under the same name with "-wal" added. Bytes
  // left in it can be commits the main file does not hold yet, so copying or moving the main file
  // alone could lose them. An absent or empty log gives none.
  const auto wal = std::filesystem::file_size(path + "-wal", missing);
  if (missing || wal == 0) return std::nullopt;
  return "the collection is not whole in its file: its WAL is still beside it";
}

// Asked of the core on first use and kept for the life of the process; the language makes that
// first initialisation safe between threads. asked_columns puts this name where a field id would
// stand.
const std::string& CollectionStore::created_column() {
  static const std::string column = bridge::createdColumn();
  return column;
}

// Kept once in the same way as created_column, for the column of the exact instant.
const std::string& CollectionStore::created_instant_column() {
  static const std::string column = bridge::createdInstantColumn();
  return column;
}

std::string CollectionStore::created_cell(const std::string& instant) { return bridge::createdCell(instant); }

// The instant and the device go beside the change, not inside its JSON, in this and the other
// writing forms.
void CollectionStore::write(const LineState& change, const std::string& at, const std::string& by) {
  base_->write(canonical(change.json()), at, by);
}

std::shared_ptr<UndoRecord> CollectionStore::write_undoable(const LineState& change, const std::string& at,
                                                            const std::string& by) {
  return record_of(base_->writeUndoable(canonical(change.json()), at, by));
}

// The patch crosses as a second text next to the change, so that both go to the core in one call
// rather than in two writes.
void CollectionStore::write(const LineState& change, const LinePatch& patch, const std::string& at,
                            const std::string& by) {
  base_->writePatched(canonical(change.json()), canonical(patch.json()), at, by);
}

std::shared_ptr<UndoRecord> CollectionStore::write_undoable(const LineState& change, const LinePatch& patch,
                                                            const std::string& at, const std::string& by) {
  return record_of(base_->writePatchedUndoable(canonical(change.json()), canonical(patch.json()), at, by));
}

// Writes at once and, after a read-only refusal alone, a second time on a new connection. The
// record comes back when undoable is asked, else null, so a null answer means a write without undo
// and not a failure.
std::shared_ptr<UndoRecord> CollectionStore::write_gesture(const LineState& change, const LinePatch& patch,
                                                           const std::string& at, const std::string& by,
                                                           bool undoable) {
  try {
    return write_gesture_once(change, patch, at, by, undoable);
  } catch (const bridge::BaseProblem& problem) {
    // Problems of another kind go to the caller as they are: opening the file again is an answer
    // to the read-only state only.
    if (problem.kind != bridge::BaseProblem::Case::ReadOnly) throw;
  }
  // The connection opened while the file was read-only stays so; a new one writes when the file now may.
  // Should the opening throw, the old connection stays.
  base_ = bridge::CollectionBase::openExisting(path_, patient_);
  // Outside the try, so a file that still refuses writing throws its problem to the caller and
  // there is no third attempt.
  return write_gesture_once(change, patch, at, by, undoable);
}

// Picks one of the four writing forms from two questions: is there a patch, and is an undo wanted.
std::shared_ptr<UndoRecord> CollectionStore::write_gesture_once(const LineState& change,
                                                                const LinePatch& patch, const std::string& at,
                                                                const std::string& by, bool undoable) {
  // An empty patch takes the forms without one, so the core is not handed a patch with nothing in
  // it.
  if (patch.is_empty()) {
    if (undoable) return write_undoable(change, at, by);
    write(change, at, by);
    return nullptr;
  }
  if (undoable) return write_undoable(change, patch, at, by);
  write(change, patch, at, by);
  return nullptr;
}

// Asks the core for the step alone: no write is called here, and neither instant nor device is
// passed.
std::shared_ptr<UndoRecord> CollectionStore::step_before(const LineState& change, const LinePatch& patch) {
  return record_of(base_->stepBefore(canonical(change.json()), canonical(patch.json())));
}

void CollectionStore::put_lines(const LineState& lines) {
  auto text = lines.written();
  // JSON has no form for infinity or NaN, so lines that hold one give no text. The throw comes
  // before the base is called, and none of the lines are put.
  if (!text) throw JSONWriteError("a number that is not finite cannot be written");
  base_->putLines(*text);
}

// Takes the edit once for all the cards, so the whole choice has one record and is undone in one
// go.
Written CollectionStore::edit_cards(const MultiEdit& edit, const std::vector<std::string>& cards,
                                    const std::string& at, const std::string& by) {
  auto done = base_->editCards(canonical(edit.json()), cards, at, by);
  // An edit in doubt is returned on the error side of Written, not thrown, so that the caller
  // keeps the change and its step along with the problem. Problems the core throws itself pass
  // through untouched.
  if (auto* maybe = std::get_if<bridge::Undoable::MaybeWritten>(&done.value)) {
    return std::unexpected(
        uncommitted(std::move(maybe->change), std::move(maybe->step), std::move(maybe->problem)));
  }
  return std::make_shared<UndoRecord>(std::move(std::get<bridge::Undoable::Written>(done.value).step));
}

UndoOutcome CollectionStore::undo(const UndoRecord& record, const std::string& at, const std::string& by,
                                  const std::optional<std::string>& image_folder,
                                  const std::set<std::string>& only_small) {
  // Checked before anything else, because the step is dereferenced below and a waiting record is
  // not ready to be undone; the image folder is not even opened for it.
  if (!record.is_written()) throw UndoRecord::Waiting();
  std::optional<std::shared_ptr<bridge::CollectionImages>> images;
  // The folder is opened anew for each undo that names one, with a codec service of its own.
  // Without a name the core is passed no images object at all.
  if (image_folder) {
    images = std::shared_ptr<bridge::CollectionImages>(
        bridge::CollectionImages::open(*image_folder, std::make_shared<CodecService>()));
  }
  return outcome_of(base_->undo(*record.step(), at, by, images, {only_small.begin(), only_small.end()}));
}

// Works from lines the caller holds instead of an undo record, yet answers through outcome_of, so
// the result is handled exactly like that of undo.
UndoOutcome CollectionStore::put_back_lines(const LineState& back, const LineState& held, bool by_member,
                                            const std::string& at, const std::string& by) {
  return outcome_of(base_->putBackLines(canonical(back.json()), canonical(held.json()), by_member, at, by));
}

std::vector<std::string> CollectionStore::erase_trashed_fields(const std::string& before,
                                                               const std::string& at, const std::string& by) {
  return base_->eraseTrashedFields(before, at, by);
}

bool CollectionStore::trash_collection(const std::string& id, const std::string& at, const std::string& by) {
  return base_->trashCollection(id, at, by);
}

bool CollectionStore::restore_collection(const std::string& id, const std::string& at,
                                         const std::string& by) {
  return base_->restoreCollection(id, at, by);
}

std::vector<std::string> CollectionStore::erase_trashed_collections(const std::string& before,
                                                                    const std::string& at,
                                                                    const std::string& by) {
  return base_->eraseTrashedCollections(before, at, by);
}

void CollectionStore::erase_list(const std::string& list, const std::string& at, const std::string& by) {
  base_->eraseList(list, at, by);
}

void CollectionStore::erase_folder(const std::string& folder, const std::string& at, const std::string& by) {
  base_->eraseFolder(folder, at, by);
}

// Unlike the erase methods, the erasure methods hand back a line state, the type that the writing
// methods take as a change. A caller can therefore join it to a patch or write it undoably.
LineState CollectionStore::erasure_of_field(const std::string& field, const std::string& at,
                                            const std::string& by) {
  return LineState::parse(base_->erasureOfField(field, at, by));
}

std::optional<LineState> CollectionStore::erasure_of_added_field(const std::string& field,
                                                                 const std::string& at,
                                                                 const std::string& by) {
  auto answer = base_->erasureOfAddedField(field, at, by);
  // None is kept apart from an empty line state: the first says the core gave no erasure, the
  // second would be a change with nothing in it.
  if (!answer) return std::nullopt;
  return LineState::parse(*answer);
}

LineState CollectionStore::erasure_of_cards(const std::vector<std::string>& cards, const std::string& at,
                                            const std::string& by) {
  return LineState::parse(base_->erasureOfCards(cards, at, by));
}

LineState CollectionStore::erasure_of_list(const std::string& list, const std::string& at,
                                           const std::string& by) {
  return LineState::parse(base_->erasureOfList(list, at, by));
}

LineState CollectionStore::erasure_of_folder(const std::string& folder, const std::string& at,
                                             const std::string& by) {
  return LineState::parse(base_->erasureOfFolder(folder, at, by));
}

// Copied into an ordered map, so going through the counts follows the names whatever order the
// core answered in.
std::map<std::string, std::int64_t> CollectionStore::line_counts() {
  auto counts = base_->lineCounts();
  return {counts.begin(), counts.end()};
}

std::map<std::string, JSONValue> CollectionStore::lines(const std::string& table) {
  const auto value = JSONValue::read(base_->tableLines(table));
  std::map<std::string, JSONValue> out;
  if (const auto* object = value.as_object()) {
    // Goes by member.key, not by the key the object files the member under. Should two members
    // share a key, emplace keeps the first. An answer that is not an object gives an empty map.
    for (const auto& [form, member] : *object) out.emplace(member.key, member.value);
  }
  return out;
}

std::optional<JSONValue> CollectionStore::line(const std::string& table, const std::string& id) {
  auto answer = base_->line(table, id);
  if (!answer) return std::nullopt;
  return JSONValue::read(*answer);
}

std::optional<Tombstone> CollectionStore::tombstone(const std::string& table, const std::string& id) {
  auto answer = base_->tombstone(table, id);
  if (!answer) return std::nullopt;
  auto tombstone = Tombstone::from_value(parsed(*answer));
  // A line without a tombstone has already returned none. One that is there but lacks a text
  // throws instead, since none would make an erased line look as if it had never been erased.
  if (!tombstone) throw JSONReadError("a tombstone needs the texts deletedAt and deletedBy");
  return tombstone;
}

LineState CollectionStore::all_lines() { return LineState::parse(base_->allLines()); }

std::vector<Family> CollectionStore::families() {
  std::vector<Family> out;
  // The core's answer lives as long as the loop, so each family can be moved out of it.
  for (auto& family : base_->families()) out.push_back(family_of(std::move(family)));
  return out;
}

std::vector<Field> CollectionStore::fields(const std::string& family, bool trashed) {
  return fields_of(base_->fields(family, trashed));
}

std::vector<Field> CollectionStore::trashed_fields() { return fields_of(base_->trashedFields()); }

// Reads the raw lines of the table, so it spans the families in one call, where fields() asks for
// one family. The result is not sorted by rank here.
std::vector<Field> CollectionStore::all_fields() {
  const auto value = parsed(base_->tableLines("fields"));
  std::vector<Field> out;
  if (const auto* object = value.as_object()) {
    for (const auto& [id, line] : *object) {
      auto field = FieldLine::read(id, line);
      // A line that does not read as a field is passed over without ending the read, and fields in
      // the trash are left to trashed_fields.
      if (field && !field->trashed_at) out.push_back(std::move(*field));
    }
  }
  return out;
}

std::int64_t CollectionStore::filled_count(const std::string& field) { return base_->filledCount(field); }

std::vector<std::string> CollectionStore::examples(const std::string& field, std::int64_t limit) {
  // Zero or less asks for nothing and must not reach clamped, which would turn a negative limit
  // into a huge one.
  if (limit < 1) return {};
  return base_->examples(field, clamped(limit));
}

std::vector<CardRow> CollectionStore::rows(const std::string& family, const std::vector<Field>& columns) {
  std::vector<std::optional<std::string>> ids;
  for (const auto& field : columns) ids.emplace_back(field.id);
  // The short form: no choice of cards, none from the trash, and cells left as the core wrote
  // them, prices included.
  return base_->rows(family, ids, std::nullopt, false);
}

namespace {

// What the core is asked for the columns: the field ids, the creation columns at their positions; and the
// positions of the price columns, whose cells are written again in the user's currency.
struct AskedColumns {
  std::vector<std::optional<std::string>> ids;
  std::vector<std::size_t> prices;
};

// The ids run parallel to the columns. For title, an empty place and a price, with created at 1,
// the ids are the title's, the creation column and the price's, and prices holds 2.
AskedColumns asked_columns(const std::vector<std::optional<Field>>& columns,
                           std::optional<std::int64_t> created, std::optional<std::int64_t> created_instant) {
  const auto inside = [&](std::optional<std::int64_t> at) {
    // A position outside the columns is ignored, which keeps the writes below within the ids: with
    // three columns 0 to 2 count, while -1 and 3 do not.
    return at && *at >= 0 && *at < static_cast<std::int64_t>(columns.size());
  };
  AskedColumns asked;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // An empty column still takes its place as none; leaving it out would shift the cells after it
    // away from their columns.
    asked.ids.push_back(columns[i] ? std::optional(columns[i]->id) : std::nullopt);
    if (columns[i] && columns[i]->type_name == "price") asked.prices.push_back(i);
  }
  // Set after the loop, so a creation column replaces what stood at its position. If both
  // positions are the same, the instant column wins.
  if (inside(created)) asked.ids[*created] = CollectionStore::created_column();
  if (inside(created_instant)) asked.ids[*created_instant] = CollectionStore::created_instant_column();
  return asked;
}

// Rewrites cells after the core has answered, so the core's own order and choice of rows do not
// depend on how the user's prices are written.
std::vector<CardRow> priced(std::vector<CardRow> rows, const std::vector<std::size_t>& prices,
                            const std::function<std::string(double)>& price) {
  if (!price) return rows;
  for (auto& row : rows) {
    for (const auto position : prices) {
      // A row may hold fewer cells than columns were asked for; a missing price is skipped, not
      // read past the end.
      if (position >= row.cells.size()) continue;
      // Only a cell that is a number as a whole is rewritten: "12.5" goes through price, while an
      // empty cell or "about 12" stays as it was.
      if (const auto number = plain_number(row.cells[position])) row.cells[position] = price(*number);
    }
  }
  return rows;
}

}  // namespace

std::vector<CardRow> CollectionStore::rows(const std::string& family,
                                           const std::vector<std::optional<Field>>& columns,
                                           const std::optional<std::set<std::string>>& cards, bool trashed,
                                           std::optional<std::int64_t> created,
                                           std::optional<std::int64_t> created_instant,
                                           const std::function<std::string(double)>& price) {
  const AskedColumns asked = asked_columns(columns, created, created_instant);
  std::optional<std::vector<std::string>> chosen;
  // An empty set crosses as an empty list, a choice of no cards, while none leaves the cards
  // unrestricted.
  if (cards) chosen.emplace(cards->begin(), cards->end());
  return priced(base_->rows(family, asked.ids, chosen, trashed), asked.prices, price);
}

std::vector<CardRow> CollectionStore::list_rows(const std::string& family,
                                                const std::vector<std::optional<Field>>& columns,
                                                const CardList& list, const std::string& today,
                                                std::optional<std::int64_t> created,
                                                std::optional<std::int64_t> created_instant,
                                                const std::function<std::string(double)>& price) {
  const AskedColumns asked = asked_columns(columns, created, created_instant);
  // The list crosses as its id and its line in canonical JSON, so the caller's version of it is
  // what the core works on. The day is also the caller's and no clock is read here, which keeps
  // repeated calls comparable.
  return priced(
      base_->listRows(family, asked.ids, {list.id, json::canonical(json::Value(list.line()))}, today),
      asked.prices, price);
}

// The family asked for is the field's own, so family_id must be filled in and not just the id.
std::vector<CardRow> CollectionStore::group_texts(const Field& field, bool trashed) {
  return base_->fieldTexts(field.family_id, field.id, trashed);
}

bool CollectionStore::elements_split_back(const Field& field) { return base_->elementsSplitBack(field.id); }

CardContent CollectionStore::content(const std::string& card) {
  const auto value = JSONValue::read(base_->content(card));
  CardContent out;
  // A part that is missing or not an object is left empty, so a card without values or items reads
  // as blank instead of failing.
  if (const auto* values = value.find("values"); values && values->as_object()) {
    for (const auto& [form, member] : *values->as_object()) out.values.emplace(member.key, member.value);
  }
  if (const auto* items = value.find("items"); items && items->as_object()) {
    for (const auto& [form, member] : *items->as_object()) {
      const auto* array = member.value.as_array();
      if (!array) continue;
      // The entry is made before the elements are read, so an empty array still leaves its field
      // in the map, with no texts.
      auto& texts = out.items[member.key];
      for (const auto& item : *array) {
        // Elements that are not texts are dropped: "a", 3, "b" gives "a" and "b".
        if (const auto* text = item.as_string()) texts.push_back(*text);
      }
    }
  }
  return out;
}

std::vector<CardList> CollectionStore::lists() {
  std::vector<CardList> out;
  for (const auto& line : base_->lists()) {
    // A line that does not read as a list is left out, so the result can be shorter than the
    // core's answer. Text that is not JSON at all still throws and ends the call.
    if (auto list = CardList::from_line(line.id, parsed(line.line))) out.push_back(std::move(*list));
  }
  return out;
}

std::vector<ListFolder> CollectionStore::folders() {
  std::vector<ListFolder> out;
  for (const auto& line : base_->folders()) {
    // Lines that do not read as folders are left out here too, while broken JSON throws.
    if (auto folder = ListFolder::from_line(line.id, parsed(line.line))) out.push_back(std::move(*folder));
  }
  return out;
}

std::int64_t CollectionStore::card_count(const std::string& family) {
  return base_->cardCountOfFamily(family);
}

std::int64_t CollectionStore::card_count() { return base_->cardCount(); }

std::vector<std::string> CollectionStore::trashed_cards() { return base_->trashedCards(); }

std::set<std::string> CollectionStore::families(const std::vector<std::string>& cards) {
  auto ids = base_->familiesOf(cards);
  // The set gives each family once, however many of the cards belong to it.
  return {ids.begin(), ids.end()};
}

std::optional<std::string> CollectionStore::family(const std::string& card) { return base_->familyOf(card); }

std::vector<std::string> CollectionStore::cards(const CardList& list, const std::string& today) {
  return base_->cardsOf({list.id, json::canonical(json::Value(list.line()))}, today);
}

std::vector<TableColumn> CollectionStore::table_columns(
    const std::vector<std::string>& families, const std::vector<std::vector<std::string>>& kept, bool single,
    const std::map<std::string, std::string>& role_labels) {
  return base_->tableColumns(
      families, kept, single,
      std::unordered_map<std::string, std::string>(role_labels.begin(), role_labels.end()));
}

std::optional<ViewSettings> CollectionStore::view_settings(const std::string& element, Device device) {
  auto answer = base_->viewSettings(element, std::string(device.name()));
  // None is passed on instead of default settings, so the caller can tell that nothing was
  // answered for this element and device and fall back as it sees fit.
  if (!answer) return std::nullopt;
  return ViewSettings::from_value(parsed(*answer));
}

// Makes the line and gives it back as a change; a caller has to pass it to a writing method for
// the settings to be kept.
LineState CollectionStore::view_line(const ViewSettings& settings, const std::string& element, Device device,
                                     const std::string& at, const std::string& by) {
  const auto text = json::canonical(json::Value(settings.fields()));
  return LineState::parse(base_->viewLine(text, element, std::string(device.name()), at, by));
}

std::vector<std::string> CollectionStore::recent_images(std::int64_t limit) {
  // Guards clamped, as in examples.
  if (limit < 1) return {};
  return base_->recentImages(clamped(limit));
}

std::optional<CardLayout> CollectionStore::layout(const std::string& family, LayoutKind kind) {
  auto answer = base_->layout(family, std::string(kind.name()));
  if (!answer) return std::nullopt;
  return CardLayout::from_line(parsed(*answer));
}

std::vector<std::string> CollectionStore::samples(const Field& field, std::int64_t count) {
  if (count < 1) return {};
  return base_->samples(field.id, clamped(count));
}

ChosenCards CollectionStore::chosen(const std::vector<std::string>& cards) {
  auto answer = base_->cardsSummary(cards);
  // Starts with the families and the number of cards; the two empty maps are filled below, and the
  // common fields stay none unless the core gives them.
  ChosenCards out{std::move(answer.families), {answer.count, {}, {}}, std::nullopt};
  for (auto& [field, counts] : answer.values) {
    auto& values = out.summary.values[field];
    // Values arrive as JSON texts and are read one by one, so a bad one throws; items below are
    // plain texts and are simply moved.
    for (auto& count : counts) values.push_back({JSONValue::read(count.value), count.cards});
  }
  for (auto& [field, counts] : answer.items) {
    auto& items = out.summary.items[field];
    for (auto& count : counts) items.push_back({std::move(count.text), count.cards});
  }
  // None differs from an empty list: the first means no answer on common fields, the second that
  // there are none in common.
  if (answer.common) out.common = fields_of(std::move(*answer.common));
  return out;
}

// The store opened here lasts for this call, so the counting leaves the connection of any other
// open store alone.
ChosenCards CollectionStore::chosen(const std::string& path, const std::vector<std::string>& cards) {
  return reading(path).chosen(cards);
}

StatisticsAnswer CollectionStore::statistics(const std::vector<std::string>& cards,
                                             const std::map<std::string, std::vector<std::string>>& fields,
                                             const std::vector<std::string>& counted,
                                             const std::string& period, const std::string& today) {
  return base_->statistics(cards, {fields.begin(), fields.end()}, counted, period, today);
}

// No cards are passed, so this can only go by what the connection already knows. On none the
// caller has to ask statistics, which takes the cards.
std::optional<StatisticsAnswer> CollectionStore::statistics_again(
    const std::map<std::string, std::vector<std::string>>& fields, const std::vector<std::string>& counted,
    const std::string& period, const std::string& today) {
  return base_->statisticsAgain({fields.begin(), fields.end()}, counted, period, today);
}

// The store is gone on return, so a later statistics_again cannot build on this call.
StatisticsAnswer CollectionStore::statistics(const std::string& path, const std::vector<std::string>& cards,
                                             const std::map<std::string, std::vector<std::string>>& fields,
                                             const std::vector<std::string>& counted,
                                             const std::string& period, const std::string& today) {
  return reading(path).statistics(cards, fields, counted, period, today);
}

namespace {

// Carries the core's progress calls over to a plain function. The function may be empty, and the
// calls then do nothing.
class DemoProgressRelay final : public bridge::DemoProgress {
 public:
  explicit DemoProgressRelay(DemoCollection::Progress progress) : progress_(std::move(progress)) {}
  void written(std::uint64_t cards) override {
    if (progress_) progress_(cards);
  }

 private:
  DemoCollection::Progress progress_;
};

}  // namespace

// Only the path of the store is used: the core writes by path and not through the store's own
// connection, which is why a const store is enough.
void DemoCollection::write(const CollectionStore& into, std::uint64_t cards, const std::string& device,
                           std::uint64_t seed, const std::vector<std::uint64_t>& too_long,
                           Progress progress) {
  bridge::writeDemo(into.path(), cards, device, seed, too_long,
                    std::make_shared<DemoProgressRelay>(std::move(progress)));
}

}  // namespace quillex::core_services
