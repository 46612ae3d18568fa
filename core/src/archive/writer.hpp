#pragma once

// The export of one collection to an archive file: the base read in one read transaction, the archive
// written beside its destination as "<destination>.partial", flushed, read back whole, then renamed.
// What lives on the platform's side (where an image is, what a volume says of itself, progress, the wish to
// stop) is asked through `ArchiveWriteSource`. The base is read through a `LineSource`: the lines kept
// whole, the stored cards, then the lines of the cards group by group, all at one moment.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/lines.hpp"
#include "archive/manifest.hpp"
#include "archive/problem.hpp"
#include "model/lines.hpp"
#include "store/lines.hpp"
#include "store/sqlite.hpp"

namespace quillex::archive {

struct ArchiveWriteRequest {
  std::string destination;
  // The collection's line of the meta journal, a JSON object.
  std::string collection;
  std::string base;
  // "mac", "windows" or "linux".
  std::string platform;
  std::string app_version;
  std::string device_id;
  std::string now;
  std::optional<std::uint64_t> part_bytes;
};

// A volume as far as the system says it.
struct ArchiveVolume {
  std::optional<std::string> file_system;
  std::optional<std::uint64_t> available;
};

// What a write asks of the platform, from the thread of the write; none of it can fail.
class ArchiveWriteSource {
 public:
  virtual ~ArchiveWriteSource() = default;
  // Where the large size of the image is, or would be, on this device.
  virtual std::string large_image_path(const std::string& name) = 0;
  virtual ArchiveVolume volume(const std::string& folder) = 0;
  // Images written, out of those to write.
  virtual void progress(std::uint64_t done, std::uint64_t total) = 0;
  virtual bool is_cancelled() = 0;
};

ArchiveResult<ArchiveManifest> archive_write(const ArchiveWriteRequest& request, ArchiveWriteSource& source);
// The images the base cites that this device does not hold at their large size, sorted.
ArchiveResult<std::vector<std::string>> archive_lacking_images(const std::string& base,
                                                               ArchiveWriteSource& source);

}  // namespace quillex::archive

namespace quillex::archive::writer {

class LineSource {
 public:
  virtual ~LineSource() = default;

  // Before any read: from the first read on, every read sees the base at one moment.
  virtual store::sqlite::Result<void> begin() = 0;
  // Every line kept whole, no tombstone.
  virtual store::sqlite::Result<model::lines::LineState> whole_lines() = 0;
  // The lines of `whole_lines` handed on one at a time, in the order in which its state iterates them; a
  // failure of the visit stops the walk.
  using WholeLineVisit = std::function<store::sqlite::Result<void>(
      std::string_view table, std::string_view id, model::lines::SharedLine line)>;
  virtual store::sqlite::Result<void> each_whole_line(const WholeLineVisit& visit);
  // Every card that has a line, sorted by id.
  virtual store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() = 0;
  // The cards of `stored_cards` that have a number, sorted by id. A source whose whole lines cost a read
  // gives them without reading those lines again.
  virtual store::sqlite::Result<std::vector<store::StoredCard>> numbered_cards();
  // Those of `numbered_cards` that have a "cards" line: all that a writer of the cards' own lines needs. A
  // source that keeps them in a table of their own reads that table alone.
  virtual store::sqlite::Result<std::vector<store::StoredCard>> numbered_card_rows() {
    return numbered_cards();
  }
  // The card, value, element and membership lines of these cards.
  virtual store::sqlite::Result<model::lines::LineState> card_lines(
      std::span<const store::StoredCard> cards) = 0;
  // Their "cards" lines alone, for a walk that looks at nothing else: a source that reads its tables apart
  // leaves the others unread.
  virtual store::sqlite::Result<model::lines::LineState> cards_only(std::span<const store::StoredCard> cards);
  // Their value and element lines of `card_lines` handed on one at a time, for a walk that looks at nothing
  // else: a source that keeps them in columns makes no line of them.
  virtual store::sqlite::Result<void> each_field_line(std::span<const store::StoredCard> cards,
                                                      const store::FieldLineVisit& visit);
  // The heads of their "cards" lines, as `each_field_line` hands on their value and element lines.
  virtual store::sqlite::Result<void> each_card_head(std::span<const store::StoredCard> cards,
                                                     const store::CardHeadVisit& visit);
  // Whether the source keeps the cards' value and element lines in column tables, which it then reads by
  // ranges of card numbers with `each_column_row`.
  virtual bool keeps_columns() const { return false; }
  // Only when it keeps columns, in place of `begin`: the same, on up to `count` more connections as well,
  // all at one moment; how many more.
  virtual store::sqlite::Result<std::size_t> begin_beside(std::size_t count);
  // Only when it keeps columns: `store::CollectionStore::each_column_row` on connection `k`, 0 being the
  // source's own and the others those of `begin_beside`; one thread at a time on each.
  virtual store::sqlite::Result<void> each_column_row(std::size_t k, std::int64_t first, std::int64_t last,
                                                      const store::ColumnRowVisit& visit);
  // Only when it keeps columns: `store::CollectionStore::each_card_head_by_number` of part `part` of `parts`
  // on connection `k`, as `each_column_row` has them.
  virtual store::sqlite::Result<void> each_card_head_by_number(std::size_t k, std::size_t part,
                                                               std::size_t parts,
                                                               const store::CardHeadVisit& visit);
  // After the last read, on every path; cannot fail.
  virtual void end() = 0;
};

// One line state held in memory as a line source: its lines are all whole lines.
class LinesInMemory final : public LineSource {
 public:
  explicit LinesInMemory(model::lines::LineState state) : state_(std::move(state)) {}
  store::sqlite::Result<void> begin() override { return {}; }
  store::sqlite::Result<model::lines::LineState> whole_lines() override { return state_; }
  store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() override { return {}; }
  store::sqlite::Result<model::lines::LineState> card_lines(std::span<const store::StoredCard>) override {
    return model::lines::LineState{};
  }
  void end() override {}

 private:
  model::lines::LineState state_;
};

// Cards are read this many at a time.
inline constexpr std::size_t cards_per_batch = 256;

// What the first pass of a write keeps of the cards' lines for the writing pass, so that a base is read
// once, not twice: the lines' text plus what holding each line costs (`KeptBatches`). 96 MiB is about
// 64 MiB of line text: the 10,000-card demo collection of books takes 71 MiB, so collections of up to some
// 13,000 such cards are read once. Past the bound the cards beyond are read again batch by batch in the
// writing pass, so memory stays bounded whatever the size of the collection.
inline constexpr std::uint64_t kept_lines_bytes = 96 << 20;

// One card as the base holds it: its stored form, its lines kept whole, or both.
struct CardReference {
  std::string id;
  std::optional<store::StoredCard> stored;
  bool held_whole = false;
};

// What the survey of the base finds.
struct Survey {
  std::vector<std::string> images;
  ArchiveCounts counts;
  std::uint64_t lines = 0;
};

// The lines of one card, and those of the cards of a batch in the order of the cards.
using CardLines = std::vector<lines::Line>;
using BatchCards = std::vector<CardLines>;

// The batches of cards kept by the first pass, the first ones in order, while what they cost stays
// within `bound` bytes.
struct KeptBatches {
  std::uint64_t bound = kept_lines_bytes;
  std::uint64_t bytes = 0;
  std::vector<BatchCards> batches;
};

// The base as a writer holds it between its two passes: the structure, the lines held by card and the
// cards in ascending order of their ids.
class Reading {
 public:
  // With `card_rows_only`, of the numbered cards only those with a "cards" line when no card has lines kept
  // whole: for a writer that leaves out the others.
  static ArchiveResult<Reading> make(LineSource& source, bool card_rows_only = false);

  // The first pass. Given `kept`, it also keeps there the first batches of cards as the writing pass takes
  // them (`batch_cards`); a line that belongs to none of its batch's cards then fails the pass.
  ArchiveResult<Survey> survey(ArchiveWriteSource& platform, KeptBatches* kept = nullptr);
  // Every line of the cards [first, end).
  ArchiveResult<model::lines::LineState> batch_lines(std::size_t first, std::size_t end);
  // Every line of the cards at these positions of `cards()`.
  ArchiveResult<model::lines::LineState> lines_of(std::span<const std::size_t> positions);
  // The lines of `lines_of` without making its state: `visit(table, id, line)` for each, the lines of every
  // table in the order in which that state holds them (the tables may come interleaved). For a walk that
  // only looks at the lines, it puts none of the lines kept whole into a state.
  template <class Visit>
  ArchiveResult<void> each_line_of(std::span<const std::size_t> positions, Visit&& visit) {
    return each_line_in(positions, false, visit);
  }
  // The "cards" lines alone of `each_line_of`: the source reads none of the cards' other lines.
  template <class Visit>
  ArchiveResult<void> each_card_line_of(std::span<const std::size_t> positions, Visit&& visit) {
    return each_line_in(positions, true, visit);
  }
  // The value and element lines of `each_line_of` (`store::visit_field_line`), in no set order; where a line
  // kept whole shares the batch, through the lines themselves.
  ArchiveResult<void> each_field_line_of(std::span<const std::size_t> positions,
                                         const store::FieldLineVisit& visit);
  // The heads of the "cards" lines of `each_card_line_of` (`store::visit_card_head`), likewise.
  ArchiveResult<void> each_card_head_of(std::span<const std::size_t> positions,
                                        const store::CardHeadVisit& visit);
  // The lines of the cards [first, end), given to their cards: the line of "cards" to the card of its id,
  // any other to the card of its "cardId". A line of none of them is refused.
  ArchiveResult<BatchCards> batch_cards(std::size_t first, std::size_t end);

  model::lines::LineState& structure() { return structure_; }
  const std::vector<CardReference>& cards() const { return cards_; }
  LineSource& source() { return *source_; }

 private:
  // A line kept whole that belongs to a card.
  struct HeldLine {
    std::string table;
    std::string id;
    model::lines::SharedLine line;
  };

  explicit Reading(LineSource& source) : source_(&source) {}
  // `only_cards` below: the "cards" lines alone.
  template <class Visit>
  ArchiveResult<void> each_line_in(std::span<const std::size_t> positions, bool only_cards, Visit& visit);
  // Whether a card at these positions has lines kept whole: a walk of them then goes through the lines.
  bool holds_a_card_whole(std::span<const std::size_t> positions) const;
  // The stored forms of the cards at these positions.
  std::vector<store::StoredCard> stored_cards(std::span<const std::size_t> positions) const;
  // The lines of the cards at these positions that the source keeps apart from the lines kept whole.
  ArchiveResult<model::lines::LineState> stored_lines(std::span<const std::size_t> positions,
                                                      bool only_cards);
  // Whether a line kept whole of the cards at these positions has its key among the stored lines.
  bool shares_a_key(const model::lines::LineState& stored, std::span<const std::size_t> positions,
                    bool only_cards) const;
  // The lines kept whole of the cards at these positions put into the state, in order.
  void put_held(model::lines::LineState& state, std::span<const std::size_t> positions,
                bool only_cards) const;
  // The lines kept whole of the card, or nullptr.
  const std::vector<HeldLine>* held_lines(const std::string& card) const {
    const auto held = held_.find(card);
    return held == held_.end() ? nullptr : &held->second;
  }
  ArchiveResult<BatchCards> given_to_cards(std::size_t first, std::size_t end,
                                           const model::lines::LineState& state) const;

  LineSource* source_;
  model::lines::LineState structure_;
  lines::FieldTypes field_types_;
  std::unordered_map<std::string, std::vector<HeldLine>> held_;
  // The tables of the lines in `held_`, each once.
  std::vector<std::string> held_tables_;
  std::vector<CardReference> cards_;
};

template <class Visit>
ArchiveResult<void> Reading::each_line_in(std::span<const std::size_t> positions, bool only_cards,
                                          Visit& visit) {
  auto state = stored_lines(positions, only_cards);
  if (!state) return std::unexpected(state.error());
  // A line kept whole under a key that a stored line holds too takes that line's place in the state: the
  // walk then goes through the state.
  const bool shared_key = shares_a_key(*state, positions, only_cards);
  if (shared_key) put_held(*state, positions, only_cards);
  for (auto [table, table_lines] : state->tables) {
    for (auto [id, line] : table_lines) visit(table, id, line);
  }
  if (shared_key) return {};
  for (const std::size_t at : positions) {
    if (!cards_[at].held_whole) continue;
    if (const std::vector<HeldLine>* held = held_lines(cards_[at].id)) {
      for (const HeldLine& line : *held) {
        if (!only_cards || line.table == "cards")
          visit(std::string_view(line.table), std::string_view(line.id), line.line);
      }
    }
  }
  return {};
}

// `kept_bound`: what the first pass may keep of the cards' lines for the writing pass (`KeptBatches`).
ArchiveResult<manifest::Manifest> write(const ArchiveWriteRequest& request, LineSource& source,
                                        ArchiveWriteSource& platform,
                                        std::uint64_t kept_bound = kept_lines_bytes);
ArchiveResult<std::vector<std::string>> lacking_images(LineSource& source, ArchiveWriteSource& platform);

}  // namespace quillex::archive::writer
