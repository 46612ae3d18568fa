/*
 * Writes a collection as one ZIP archive: a signature entry, JSON parts of lines, the images, and
 * last the manifest. A Reading merges the lines kept whole and the stored cards into one list
 * sorted by id; a first pass over it counts lines and finds the cited images, a second cuts it
 * into parts. Both passes share one read transaction, which ends before the images are read.
 * Packing, surveying and image loading run through InOrder queues, whose results are taken in the
 * order they were started. The archive grows under a partial name and is read back before it is
 * moved to its destination.
 */
#include "archive/writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "archive/format.hpp"
#include "archive/reader.hpp"
#include "archive/store_line_source.hpp"
#include "foundation/disk.hpp"
#include "foundation/in_order.hpp"
#include "images/names.hpp"
#include "json/reader.hpp"
#include "model/tables.hpp"
#include "platform_text/characters.hpp"
#include "store/collection_store.hpp"
#include "zip/zip_writer.hpp"

namespace quillex::archive::writer {

namespace {

using Kind = ArchiveProblem::Kind;
using model::lines::LineState;

std::unexpected<ArchiveProblem> io(std::string message) {
  return std::unexpected(ArchiveProblem::io(std::move(message)));
}

// The card a line belongs to: its own id in "cards", else its "cardId" text.
std::optional<std::string_view> card_of(std::string_view table, std::string_view id,
                                        const model::lines::SharedLine& line) {
  if (table == "cards") return id;
  // A null line outside "cards" names no card, nor does one whose "cardId" is absent or not text.
  // Reading::make puts such a line in the structure, while given_to_cards refuses it.
  if (line) {
    if (const json::Value* card = line->find("cardId")) {
      if (const std::string* text = card->as_string()) return *text;
    }
  }
  return std::nullopt;
}

// An empty path, a failed stat and anything but a regular file give false and leave size
// untouched. stat follows symbolic links, so a link to a regular file counts as one.
bool is_regular_file(const std::string& path, std::uint64_t* size) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  if (size != nullptr) *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

// The whole file, read in one call when it does not change meanwhile.
std::optional<std::string> read_file(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    // The text is taken before close(), which may change errno.
    error = disk::error_text(errno);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  // Past the size, the end is looked for in a small buffer: a file that grew meanwhile is read whole.
  char beyond[4096];
  for (;;) {
    // Once got reaches the size, a read of 0 bytes into the string would return 0 and pass for the
    // end, so the read goes to beyond instead. For a file that grew from 10 to 15 bytes, the first
    // read can give 10, the next 5 by way of beyond, and the last 0.
    const bool within = got < bytes.size();
    const ssize_t n =
        within ? ::read(fd, bytes.data() + got, bytes.size() - got) : ::read(fd, beyond, sizeof beyond);
    // A signal came before any byte was read: the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = disk::error_text(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    if (!within) bytes.append(beyond, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // When the file shrank meanwhile, got is below the first size, and the zero bytes left over from
  // the first resize are cut off.
  bytes.resize(got);
  return bytes;
}

// The folder of the destination as text, "." when it has none.
std::string folder_of(const std::filesystem::path& destination) {
  std::string folder = destination.parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// A part made ready off the writing thread: its text, deflated form and digest.
struct PackedPart {
  std::string text;
  std::string deflated;
  std::string sha256;
  ArchivePartKind kind;
  std::uint64_t line_count;
  std::uint64_t card_count;
};

// The writing of one archive: the ZIP, the manifest being filled, and the parts being packed on other
// threads, added to the ZIP in the order they were cut.
struct Writing {
  // Held by reference, so the request must outlive the writing.
  const ArchiveWriteRequest& request;
  zip_writer::ZipWriter zip;
  manifest::Manifest manifest;
  foundation::InOrder<PackedPart> packing;

  // Hands a part over for packing. When the queue is full, its oldest part is first taken and
  // added to the ZIP, so the number of packed texts in memory is bounded by the queue, and the ZIP
  // and the manifest are touched by the calling thread alone.
  ArchiveResult<void> part(lines::Part part) {
    if (packing.full()) {
      if (auto added = add_packed(); !added) return added;
    }
    // The part is moved into the task, which may still be running after this call has returned.
    packing.start([part = std::move(part), device = request.device_id, now = request.now]() {
      std::string text = lines::part_json(part, device, now);
      std::string deflated = zip_writer::deflate(text);
      std::string sha256 = images::name_of(text);
      return PackedPart{std::move(text), std::move(deflated), std::move(sha256),
                        part.kind,       part.line_count,     part.card_count};
    });
    return {};
  }

  // Every part cut so far, in the ZIP.
  ArchiveResult<void> parts_done() {
    while (!packing.empty()) {
      if (auto added = add_packed(); !added) return added;
    }
    return {};
  }

  // Adds the oldest packed part. Its number is one more than the parts already in the manifest, so
  // the first gets 1 and the third gets 3. The manifest entry is made only after the ZIP took the
  // part, which keeps the two in step.
  ArchiveResult<void> add_packed() {
    const PackedPart packed = packing.take();
    const std::string path = format::part_entry(manifest.parts.size() + 1);
    if (auto added = zip.add(path, packed.text, packed.deflated); !added) return io(added.error());
    manifest.parts.push_back({path, packed.kind, packed.sha256, static_cast<std::int64_t>(packed.line_count),
                              static_cast<std::int64_t>(packed.card_count)});
    return {};
  }
};

// Ends the read transaction once, on every path.
class Transaction {
 public:
  // Built before begin() is called on the source, so a source gets its end() even when its begin()
  // failed.
  explicit Transaction(LineSource& source) : source_(&source) {}
  ~Transaction() { end(); }
  void end() {
    // The pointer is cleared by the exchange, so an explicit end() followed by the destructor's
    // reaches the source once.
    if (source_ != nullptr) std::exchange(source_, nullptr)->end();
  }

 private:
  LineSource* source_;
};

// The partial file, removed unless it was renamed.
class Partial {
 public:
  // A file left under this name is removed first. The result of unlink is ignored, since usually
  // there is nothing to remove.
  explicit Partial(std::string path) : path_(std::move(path)) { ::unlink(path_.c_str()); }
  ~Partial() {
    if (!kept_) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// The second pass over the cards, made inside the transaction. It steps through them exactly as
// Reading::survey does, so that kept batch 2 stands for the cards from 2 * cards_per_batch on; a
// different step here would pair batches with the wrong cards.
ArchiveResult<void> write_cards(Reading& reading, KeptBatches& kept, Writing& writing, lines::Cutter& cutter,
                                ArchiveWriteSource& platform) {
  const auto& cards = reading.cards();
  for (std::size_t first = 0, batch = 0; first < cards.size(); first += cards_per_batch, ++batch) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    const std::size_t end = std::min(cards.size(), first + cards_per_batch);
    // The kept batches are the leading ones, and those after them are read again from the source.
    // A kept batch is moved out, so its memory is given back at the end of its turn.
    auto given = batch < kept.batches.size() ? ArchiveResult<BatchCards>(std::move(kept.batches[batch]))
                                             : reading.batch_cards(first, end);
    if (!given) return std::unexpected(given.error());
    for (CardLines& card : *given) {
      if (auto part = cutter.card(std::move(card))) {
        if (auto written = writing.part(std::move(*part)); !written) return written;
      }
    }
  }
  // Whatever the cutter still holds after the last card comes out here as a final part.
  if (auto part = cutter.finish()) {
    if (auto written = writing.part(std::move(*part)); !written) return written;
  }
  // The queue is emptied before returning, so that the images follow the last part in the ZIP and
  // the manifest lists the parts in full.
  return writing.parts_done();
}

// An image file as read, and whether its bytes are its name.
struct LoadedImage {
  // Without a value when the file could not be read; error then holds the reason.
  std::optional<std::string> bytes;
  std::string error;
  bool named = false;
};

// Adds the images in the order of `present`, although they are read ahead. A file that cannot be
// read ends the writing, while one whose bytes do not give its name is left out and listed as
// missing.
ArchiveResult<void> write_images(Writing& writing,
                                 const std::vector<std::pair<std::string, std::string>>& present,
                                 ArchiveWriteSource& platform) {
  platform.progress(0, present.size());
  // The next few images are read and hashed ahead, on other threads.
  foundation::InOrder<LoadedImage> loading;
  // Runs ahead of `at`: the images from `at` up to `started` are being loaded or wait to be taken.
  std::size_t started = 0;
  std::int64_t written = 0;
  for (std::size_t at = 0; at < present.size(); ++at) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    // The queue is topped up before each take, so the image at `at` has been started by the time
    // its result is asked for.
    for (; started < present.size() && !loading.full(); ++started) {
      // The task holds a reference into `present`, which must not change while images are loading.
      loading.start([&image = present[started]] {
        LoadedImage loaded;
        loaded.bytes = read_file(image.second, loaded.error);
        loaded.named = loaded.bytes && images::name_of(*loaded.bytes) == image.first;
        return loaded;
      });
    }
    const LoadedImage loaded = loading.take();
    if (!loaded.bytes) return io(loaded.error);
    const std::string& name = present[at].first;
    if (loaded.named) {
      if (auto added = writing.zip.add(format::image_entry(name), *loaded.bytes, std::nullopt); !added) {
        return io(added.error());
      }
      ++written;
    } else {
      writing.manifest.images_missing.push_back(name);
    }
    // An image left out counts as progress too, so the last call reports the full number.
    platform.progress(at + 1, present.size());
  }
  // The names without a file were put in before the writing began and those found here were
  // appended, so the whole list is sorted again.
  std::sort(writing.manifest.images_missing.begin(), writing.manifest.images_missing.end());
  // Counts the images that are in the ZIP, not those the lines cite.
  writing.manifest.counts.images = written;
  return {};
}

// Opens the finished file anew, compares its manifest with the one written through their canonical
// texts, then has the reader verify the whole. The ZIP must be finished before this, and the check
// can be cancelled while it runs.
ArchiveResult<void> read_back(const std::string& path, const manifest::Manifest& written,
                              ArchiveWriteSource& platform) {
  auto reader = reader::Reader::open(path);
  if (!reader) return std::unexpected(reader.error());
  if (reader->manifest().canonical() != written.canonical()) return problem(Kind::Damaged);
  return reader->verify_whole([&platform] { return platform.is_cancelled(); });
}

ArchiveResult<json::Object> collection_of(const std::string& text) {
  auto value = json::decode(text);
  // Valid JSON that is no object, such as an array, is refused with the same message as text that
  // does not decode.
  if (!value || !value->is_object()) return io("collection: not a JSON object");
  return std::move(*value->as_object());
}

}  // namespace

// The default for a source with no narrower read: takes all stored cards and drops those without a
// number, keeping the order of the rest.
store::sqlite::Result<std::vector<store::StoredCard>> LineSource::numbered_cards() {
  auto cards = stored_cards();
  if (cards) std::erase_if(*cards, [](const store::StoredCard& card) { return !card.number; });
  return cards;
}

// The default reads every line of the cards and keeps those of "cards", so it saves the source no
// reading; a source that can read less overrides it.
store::sqlite::Result<LineState> LineSource::cards_only(std::span<const store::StoredCard> cards) {
  auto lines = card_lines(cards);
  if (!lines) return lines;
  LineState only;
  if (const LineState::Lines* card_lines = lines->table("cards")) {
    for (auto [id, line] : *card_lines) only.put_line("cards", id, line);
  }
  return only;
}

store::sqlite::Result<void> LineSource::each_field_line(std::span<const store::StoredCard> cards,
                                                        const store::FieldLineVisit& visit) {
  auto lines = card_lines(cards);
  if (!lines) return std::unexpected(std::move(lines.error()));
  // The visits go table by table, the values of all the cards before their items, and not card by
  // card. Null lines are passed over.
  for (const std::string_view table : {model::tables::values, model::tables::items}) {
    if (const LineState::Lines* table_lines = lines->table(table)) {
      for (auto [id, line] : *table_lines) {
        if (line) store::visit_field_line(table, *line, visit);
      }
    }
  }
  return {};
}

store::sqlite::Result<void> LineSource::each_card_head(std::span<const store::StoredCard> cards,
                                                       const store::CardHeadVisit& visit) {
  auto lines = cards_only(cards);
  if (!lines) return std::unexpected(std::move(lines.error()));
  if (const LineState::Lines* card_lines = lines->table(model::tables::cards)) {
    for (auto [id, line] : *card_lines) {
      if (line) store::visit_card_head(model::tables::cards, id, *line, visit);
    }
  }
  return {};
}

// This and the two reads after it refuse unless a source overrides them, as StoreLineSource does.
store::sqlite::Result<std::size_t> LineSource::begin_beside(std::size_t) {
  return std::unexpected(store::sqlite::StoreError::refusal("the lines are not kept in columns"));
}

store::sqlite::Result<void> LineSource::each_column_row(std::size_t, std::int64_t, std::int64_t,
                                                        const store::ColumnRowVisit&) {
  return std::unexpected(store::sqlite::StoreError::refusal("the lines are not kept in columns"));
}

store::sqlite::Result<void> LineSource::each_card_head_by_number(std::size_t, std::size_t, std::size_t,
                                                                 const store::CardHeadVisit&) {
  return std::unexpected(store::sqlite::StoreError::refusal("the lines are not kept in columns"));
}

// The default builds the full state through whole_lines() before the first visit. A visit that
// fails ends the walk, and its error is the result.
store::sqlite::Result<void> LineSource::each_whole_line(const WholeLineVisit& visit) {
  auto whole = whole_lines();
  if (!whole) return std::unexpected(std::move(whole.error()));
  for (auto [table, table_lines] : whole->tables) {
    for (auto [id, line] : table_lines) {
      if (auto visited = visit(table, id, line); !visited) return visited;
    }
  }
  return {};
}

// Makes the list of cards from two reads, the whole lines and then the stored cards. The source's
// transaction must have begun, so that both see the same snapshot.
ArchiveResult<Reading> Reading::make(LineSource& source, bool card_rows_only) {
  Reading reading(source);
  // The whole lines are taken one at a time: each goes to its card or to the structure, and no state of
  // them all is built in between.
  LineState fields;
  // Each card with lines kept whole is named here once, when held_ first gets a slot for it.
  std::vector<std::string> held_order;
  // The lines of one card mostly come one after another: its list is looked up once for them.
  std::string last_card;
  // Points to a slot of held_. It is set again in the same step as any insertion, so no later
  // insertion can leave it pointing at a moved slot.
  std::vector<HeldLine>* last_held = nullptr;
  auto whole = source.each_whole_line([&](std::string_view table, std::string_view id,
                                          model::lines::SharedLine line) -> store::sqlite::Result<void> {
    // The field types are worked out after the walk, so these lines are gathered apart. The line
    // is shared and not moved, because it still goes to its card or to the structure below.
    if (table == "fields") fields.put_line(table, id, line);
    if (auto card = card_of(table, id, line)) {
      if (last_held == nullptr || last_card != *card) {
        // The id is copied, since *card is a view into this visit's id or line and may not outlive
        // the visit.
        last_card.assign(*card);
        auto [slot, added] = reading.held_.try_emplace(last_card);
        if (added) held_order.push_back(last_card);
        last_held = &slot->second;
      }
      // Each table with held lines is named once, for shares_a_key to compare. Looking at the last
      // name first avoids the search while lines of one table follow each other.
      if (reading.held_tables_.empty() || reading.held_tables_.back() != table) {
        if (std::find(reading.held_tables_.begin(), reading.held_tables_.end(), table) ==
            reading.held_tables_.end()) {
          reading.held_tables_.emplace_back(table);
        }
      }
      last_held->push_back({std::string(table), std::string(id), std::move(line)});
    } else {
      reading.structure_.put_line(table, id, std::move(line));
    }
    return {};
  });
  if (!whole) return io(whole.error().message);
  reading.field_types_ = lines::field_types(fields);
  // The cards kept whole are those of `held_order`: only the numbered ones are asked for.
  // A card with lines kept whole may have its "cards" line among them and its others in the columns.
  auto stored = card_rows_only && held_order.empty() ? source.numbered_card_rows() : source.numbered_cards();
  if (!stored) return io(stored.error().message);
  // Both lists sorted by id, then merged: on equal ids the stored cards first, each in its list's order.
  // The ids held whole are moved, the stored ones copied once beside their card.
  std::vector<store::StoredCard>& numbered = *stored;
  const auto by_id = [](const store::StoredCard& a, const store::StoredCard& b) { return a.id < b.id; };
  // The stable sort keeps repeated ids in the source's order, so the first of them is the one that
  // stays with the card.
  if (!std::is_sorted(numbered.begin(), numbered.end(), by_id))
    std::stable_sort(numbered.begin(), numbered.end(), by_id);
  std::sort(held_order.begin(), held_order.end());  // each id once
  reading.cards_.reserve(numbered.size() + held_order.size());
  auto next_stored = numbered.begin();
  auto next_held = held_order.begin();
  while (next_stored != numbered.end() || next_held != held_order.end()) {
    // On equal ids the stored card goes first. Stored a, c and held b, c come out as a, b, stored
    // c, held c, and the last two become one card that has both a stored reference and held_whole
    // set.
    const bool stored_next =
        next_held == held_order.end() || (next_stored != numbered.end() && !(*next_held < next_stored->id));
    // Refers into whichever list is next. It is compared before a held id is moved out, and not
    // used afterwards.
    const std::string& id = stored_next ? next_stored->id : *next_held;
    // One card per id; within it, a stored reference repeated or a second "held whole" is dropped.
    if (reading.cards_.empty() || reading.cards_.back().id != id)
      reading.cards_.push_back({stored_next ? std::string(id) : std::move(*next_held), std::nullopt, false});
    CardReference& card = reading.cards_.back();
    if (stored_next) {
      if (!card.stored) card.stored = std::move(*next_stored);
      ++next_stored;
    } else {
      card.held_whole = true;
      ++next_held;
    }
  }
  return reading;
}

// The range stops before end: first 4 and end 6 give the positions 4 and 5.
ArchiveResult<LineState> Reading::batch_lines(std::size_t first, std::size_t end) {
  std::vector<std::size_t> positions;
  positions.reserve(end - first);
  for (std::size_t at = first; at < end; ++at) positions.push_back(at);
  return lines_of(positions);
}

ArchiveResult<LineState> Reading::stored_lines(std::span<const std::size_t> positions, bool only_cards) {
  const std::vector<store::StoredCard> stored = stored_cards(positions);
  // When all the cards are held whole only, there is nothing to ask the source for.
  if (stored.empty()) return LineState{};
  auto read = only_cards ? source_->cards_only(stored) : source_->card_lines(stored);
  if (!read) return io(read.error().message);
  return std::move(*read);
}

// True when a held line of these cards has the table and id of a line in `stored`, so that the two
// stand for one line.
bool Reading::shares_a_key(const LineState& stored, std::span<const std::size_t> positions,
                           bool only_cards) const {
  if (stored.tables.empty()) return false;
  // The few tables of the stored lines, compared by name before any id is looked up.
  std::vector<std::pair<std::string_view, const LineState::Lines*>> tables;
  for (auto [table, table_lines] : stored.tables) {
    if (std::find(held_tables_.begin(), held_tables_.end(), table) != held_tables_.end()) {
      tables.emplace_back(table, &table_lines);
    }
  }
  if (tables.empty()) return false;
  for (const std::size_t at : positions) {
    if (!cards_[at].held_whole) continue;
    const std::vector<HeldLine>* held = held_lines(cards_[at].id);
    if (held == nullptr) continue;
    for (const HeldLine& line : *held) {
      // The same choice as in put_held: with only_cards, the held lines of other tables will not
      // be put in and cannot clash.
      if (only_cards && line.table != "cards") continue;
      for (const auto& [table, table_lines] : tables) {
        if (table == line.table && table_lines->contains(line.id)) return true;
      }
    }
  }
  return false;
}

void Reading::put_held(LineState& state, std::span<const std::size_t> positions, bool only_cards) const {
  for (const std::size_t at : positions) {
    if (!cards_[at].held_whole) continue;
    if (const std::vector<HeldLine>* held = held_lines(cards_[at].id)) {
      for (const HeldLine& line : *held) {
        // The line is shared and held_ keeps its own reference, because the survey and the writing
        // may both ask for the same card.
        if (!only_cards || line.table == "cards") state.put_line(line.table, line.id, line.line);
      }
    }
  }
}

// One such card among the positions is enough to turn each_field_line_of and each_card_head_of
// from the source's direct visit to a walk over merged lines.
bool Reading::holds_a_card_whole(std::span<const std::size_t> positions) const {
  return std::any_of(positions.begin(), positions.end(),
                     [&](std::size_t at) { return cards_[at].held_whole; });
}

// Cards that are only held whole are left out, so the result can be shorter than positions and
// does not match it index by index.
std::vector<store::StoredCard> Reading::stored_cards(std::span<const std::size_t> positions) const {
  std::vector<store::StoredCard> stored;
  for (const std::size_t at : positions) {
    if (cards_[at].stored) stored.push_back(*cards_[at].stored);
  }
  return stored;
}

ArchiveResult<void> Reading::each_field_line_of(std::span<const std::size_t> positions,
                                                const store::FieldLineVisit& visit) {
  if (holds_a_card_whole(positions)) {
    // A line kept whole may take the place of a stored one of its key.
    return each_line_of(positions,
                        [&](std::string_view table, std::string_view, const model::lines::SharedLine& line) {
                          if (line) store::visit_field_line(table, *line, visit);
                        });
  }
  // No card here is held whole, so no stored line can be replaced and the source may visit its
  // lines directly.
  const std::vector<store::StoredCard> stored = stored_cards(positions);
  if (stored.empty()) return {};
  if (auto read = source_->each_field_line(stored, visit); !read) return io(read.error().message);
  return {};
}

ArchiveResult<void> Reading::each_card_head_of(std::span<const std::size_t> positions,
                                               const store::CardHeadVisit& visit) {
  if (holds_a_card_whole(positions)) {
    return each_card_line_of(
        positions, [&](std::string_view table, std::string_view id, const model::lines::SharedLine& line) {
          if (line) store::visit_card_head(table, id, *line, visit);
        });
  }
  const std::vector<store::StoredCard> stored = stored_cards(positions);
  if (stored.empty()) return {};
  if (auto read = source_->each_card_head(stored, visit); !read) return io(read.error().message);
  return {};
}

ArchiveResult<LineState> Reading::lines_of(std::span<const std::size_t> positions) {
  auto state = stored_lines(positions, false);
  // The held lines are put in after the stored ones, so that on an equal key the line kept whole
  // is the one that stays.
  if (state) put_held(*state, positions, false);
  return state;
}

ArchiveResult<BatchCards> Reading::batch_cards(std::size_t first, std::size_t end) {
  auto state = batch_lines(first, end);
  if (!state) return std::unexpected(state.error());
  return given_to_cards(first, end, *state);
}

// Shares the lines out among the cards from first up to end; with first 200, the lines of card 203
// go to given[3]. A card without lines keeps an empty list. A line whose card is not in the range
// fails the whole batch, naming its table and id, so that no line is lost unnoticed.
ArchiveResult<BatchCards> Reading::given_to_cards(std::size_t first, std::size_t end,
                                                  const LineState& state) const {
  // The keys are views of the ids in cards_, which must stay in place while the map is used.
  std::map<std::string_view, std::size_t, std::less<>> position;
  for (std::size_t at = first; at < end; ++at) position.emplace(cards_[at].id, at - first);
  BatchCards given(end - first);
  for (auto [table, table_lines] : state.tables) {
    for (auto [id, line] : table_lines) {
      auto card = card_of(table, id, line);
      auto found = card ? position.find(*card) : position.end();
      if (found == position.end())
        return io(std::string(table) + "/" + std::string(id) + ": a line outside the cards read");
      given[found->second].push_back(lines::Line::make(std::string(table), std::string(id), line));
    }
  }
  return given;
}

namespace {

// What holding a batch of cards as text costs: each line's text and key, and the line itself.
std::uint64_t cost_of(const BatchCards& batch) {
  // An estimate to hold against the bound of the kept batches; a card without lines adds nothing
  // to it.
  std::uint64_t bytes = 0;
  for (const CardLines& card : batch) {
    for (const lines::Line& line : card) bytes += line.size + sizeof(lines::Line) + 32;
  }
  return bytes;
}

// A batch of the first pass, as a worker makes it: the images it cites, and the batch given to its cards
// when the pass keeps it.
struct SurveyedBatch {
  lines::CitedNames cited;
  // Without a value when the pass was not keeping batches; otherwise the cards, or the problem met
  // in sharing out their lines.
  std::optional<ArchiveResult<BatchCards>> cards;
};

}  // namespace

// The first pass: counts the lines, gathers the cited images and, when `kept` is given, keeps
// leading batches for write_cards. The tasks use this Reading through its pointer, so it must not
// be moved or changed until the queue is empty.
ArchiveResult<Survey> Reading::survey(ArchiveWriteSource& platform, KeptBatches* kept) {
  Survey survey;
  lines::CitedNames cited;
  // The structure belongs to no batch, so it is counted and searched for images here.
  lines::add_counts(structure_, survey.counts);
  lines::cite(structure_, field_types_, cited);
  survey.lines = structure_.line_count();
  // The batches are read here, in the read transaction, and looked through on other threads meanwhile.
  bool keeping = kept != nullptr;
  foundation::InOrder<SurveyedBatch> surveying;
  const auto take = [&]() -> ArchiveResult<void> {
    SurveyedBatch batch = surveying.take();
    // Names are added batch by batch in the order the batches were started, whichever worker
    // finishes first.
    for (const std::string& name : batch.cited.in_order()) cited.add(name);
    if (!batch.cards) return {};
    if (!*batch.cards) return std::unexpected(batch.cards->error());
    const std::uint64_t cost = cost_of(**batch.cards);
    // Once a batch does not fit, keeping stays false, even if a later one would. write_cards finds
    // the kept batches by index, so they must be an unbroken run from the first. With a bound of
    // 100 and costs of 60, 50 and 30, only the first is kept.
    keeping = keeping && kept->bytes + cost <= kept->bound;
    if (keeping) {
      kept->bytes += cost;
      kept->batches.push_back(std::move(**batch.cards));
    }
    return {};
  };
  for (std::size_t first = 0; first < cards_.size(); first += cards_per_batch) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    const std::size_t end = std::min(cards_.size(), first + cards_per_batch);
    auto state = batch_lines(first, end);
    if (!state) return std::unexpected(state.error());
    // Counted before the state is moved into the task below.
    lines::add_counts(*state, survey.counts);
    survey.lines += state->line_count();
    if (surveying.full()) {
      if (auto taken = take(); !taken) return std::unexpected(taken.error());
    }
    // `keep` is the value at the start of the task. Batches already under way when the bound is
    // met are still given to their cards, then dropped by take().
    surveying.start([this, first, end, keep = keeping, state = std::move(*state)] {
      SurveyedBatch batch;
      lines::cite(state, field_types_, batch.cited);
      if (keep) batch.cards = given_to_cards(first, end, state);
      return batch;
    });
  }
  while (!surveying.empty()) {
    if (auto taken = take(); !taken) return std::unexpected(taken.error());
  }
  survey.images = lines::sorted(cited);
  return survey;
}

namespace {

struct Surveyed {
  Reading reading;
  Survey survey;
  KeptBatches kept;
};

// Inside the caller's transaction: the base read and its first pass made, keeping the first batches of
// cards for the writing pass within the bound, when one is given.
ArchiveResult<Surveyed> read_and_survey(LineSource& source, ArchiveWriteSource& platform,
                                        std::optional<std::uint64_t> kept_bound) {
  // The caller must already hold a Transaction on the source, since the failures here return
  // without ending the read.
  if (auto begun = source.begin(); !begun) return io(begun.error().message);
  auto reading = Reading::make(source);
  if (!reading) return std::unexpected(reading.error());
  KeptBatches kept;
  if (kept_bound) kept.bound = *kept_bound;
  // Without a bound no batch is kept, which suits lacking_images: it needs the names alone.
  auto survey = reading->survey(platform, kept_bound ? &kept : nullptr);
  if (!survey) return std::unexpected(survey.error());
  return Surveyed{std::move(*reading), std::move(*survey), std::move(kept)};
}

}  // namespace

ArchiveResult<manifest::Manifest> write(const ArchiveWriteRequest& request, LineSource& source,
                                        ArchiveWriteSource& platform, std::uint64_t kept_bound) {
  // Decoded before the transaction begins, so a bad text costs no read of the base.
  auto collection = collection_of(request.collection);
  if (!collection) return std::unexpected(collection.error());
  Transaction transaction(source);
  auto surveyed = read_and_survey(source, platform, kept_bound);
  if (!surveyed) return std::unexpected(surveyed.error());
  // These are references into `surveyed`, which must live until the parts are written.
  auto& [reading, survey, kept] = *surveyed;

  std::vector<std::pair<std::string, std::string>> present;
  std::vector<std::string> missing;
  std::uint64_t estimate = 0;
  for (const std::string& name : survey.images) {
    std::string path = platform.large_image_path(name);
    std::uint64_t size = 0;
    // A cited image without a regular file does not stop the writing; the manifest lists it as
    // missing.
    if (is_regular_file(path, &size)) {
      estimate += size;
      present.emplace_back(name, std::move(path));
    } else {
      missing.push_back(name);
    }
  }
  // Each line is reckoned at 512 bytes on top of the full size of the images: 1,000 lines and
  // 2,000,000 bytes of images make 2,512,000.
  estimate += 512 * survey.lines;
  const ArchiveVolume volume = platform.volume(folder_of(request.destination));
  // A file system or a free space that the platform does not report skips its check. Free space
  // equal to the estimate is enough.
  if (volume.file_system && !format::fits(estimate, *volume.file_system)) {
    return problem(Kind::TooLargeForFileSystem);
  }
  if (volume.available && *volume.available < estimate) return problem(Kind::NoRoom);

  // The partial file lies in the destination's own folder, so the volume checked above is the one
  // written to and the final move stays within the folder.
  Partial partial(request.destination + ".partial");
  auto manifest = manifest::Manifest::make(request.now, request.platform, request.app_version,
                                           manifest::Manifest::collection_fields(std::move(*collection)));
  manifest.images_missing = std::move(missing);
  manifest.counts = survey.counts;
  auto zip = zip_writer::ZipWriter::create(partial.path());
  if (!zip) return io(zip.error());
  Writing writing{request, std::move(*zip), std::move(manifest), {}};
  const format::Constants& constants = format::constants();
  // Added before any part is queued, which makes it the first entry of the ZIP.
  if (auto added = writing.zip.add(constants.signature_entry, constants.media_type, std::nullopt); !added) {
    return io(added.error());
  }

  lines::Cutter cutter(request.part_bytes.value_or(format::default_part_bytes));
  // The structure is moved out of the Reading, which is possible because the writing of the cards
  // no longer needs it. Its parts are cut first and so get the lowest numbers.
  for (lines::Part& part : cutter.structure(lines::drained(std::move(reading.structure())))) {
    if (auto written = writing.part(std::move(part)); !written) return std::unexpected(written.error());
  }
  if (auto written = write_cards(reading, kept, writing, cutter, platform); !written) {
    return std::unexpected(written.error());
  }
  // Nothing below reads the base, so the copying of the images does not hold the transaction open.
  transaction.end();

  if (auto written = write_images(writing, present, platform); !written)
    return std::unexpected(written.error());
  // The text is made only now, when the parts, the missing images and the image count are final.
  const std::string text = writing.manifest.canonical();
  if (auto added = writing.zip.add(format::manifest_entry, text, zip_writer::deflate(text)); !added) {
    return io(added.error());
  }
  if (auto finished = std::move(writing.zip).finish(); !finished) return io(finished.error());
  // Checked while a failure still removes the partial file, so whatever stands at the destination
  // is not replaced by an archive that does not read back.
  if (auto checked = read_back(partial.path(), writing.manifest, platform); !checked)
    return std::unexpected(checked.error());

  partial.keep();
  if (!disk::move_for_good(partial.path(), request.destination)) return problem(Kind::NotRenamed);
  return std::move(writing.manifest);
}

ArchiveResult<std::vector<std::string>> lacking_images(LineSource& source, ArchiveWriteSource& platform) {
  Transaction transaction(source);
  auto surveyed = read_and_survey(source, platform, std::nullopt);
  if (!surveyed) return std::unexpected(surveyed.error());
  // The names are already in the survey, so the base is let go before the files are looked for.
  transaction.end();
  std::vector<std::string> lacking;
  for (const std::string& name : surveyed->survey.images) {
    struct stat status {};
    const std::string path = platform.large_image_path(name);
    if (path.empty() || ::stat(path.c_str(), &status) != 0) lacking.push_back(name);
  }
  return lacking;
}

}  // namespace quillex::archive::writer

namespace quillex::archive {

ArchiveResult<ArchiveManifest> archive_write(const ArchiveWriteRequest& request, ArchiveWriteSource& source) {
  // Decoded here only to refuse a bad text before the base is opened; write() decodes it again for
  // its own use.
  if (auto collection = writer::collection_of(request.collection); !collection) {
    return std::unexpected(collection.error());
  }
  auto store = store::CollectionStore::open_reading(request.base);
  if (!store) return std::unexpected(ArchiveProblem::io(store.error().message));
  // Borrows the store by reference, so the store is declared first and outlives it.
  writer::StoreLineSource lines(*store);
  auto written = writer::write(request, lines, source);
  if (!written) return std::unexpected(written.error());
  return ArchiveManifest::from(*written);
}

ArchiveResult<std::vector<std::string>> archive_lacking_images(const std::string& base,
                                                               ArchiveWriteSource& source) {
  auto store = store::CollectionStore::open_reading(base);
  if (!store) return std::unexpected(ArchiveProblem::io(store.error().message));
  writer::StoreLineSource lines(*store);
  // Makes the same first pass as a writing, but keeps no batches and creates no file.
  return writer::lacking_images(lines, source);
}

}  // namespace quillex::archive
