#pragma once

// The lines of an archive in parts: what a line weighs, the order of lines, the cutting into parts (the
// structure first, then whole cards, a card never split), the text of a part, and the helpers that count
// lines, list the images they cite and take them out of a state.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/manifest.hpp"
#include "model/lines.hpp"

namespace quillex::archive::lines {

// The batch text of a part of lines of an archive: format "quillex5.collection", version 1.
std::string batch_json(const model::lines::LineState& state, std::string_view device_id,
                       std::string_view written_at);

// One line on its way to a part, held as its canonical text: written once, it gives both the line's weight
// and its share of the part's text.
struct Line {
  std::string table;
  std::string id;
  // The line's canonical JSON text; "null" for a line that is not there.
  std::string text;
  // The byte lengths of the table, the id and the text.
  std::uint64_t size = 0;

  static Line make(std::string table, std::string id, const model::lines::SharedLine& line);
};

// By table rank, then table bytes, then id bytes.
bool in_order(const Line& a, const Line& b);

struct Part {
  // The lines in the order they were cut; no two of the same table and id, as they come from line states.
  std::vector<Line> lines;
  std::uint64_t line_count = 0;
  std::uint64_t card_count = 0;
  ArchivePartKind kind = ArchivePartKind::Structure;
};

// The batch text of a part, as `batch_json` writes it of the same lines.
std::string part_json(const Part& part, std::string_view device_id, std::string_view written_at);

// Cuts lines into parts of about `part_bytes`: the structure whole first, then cards, each card whole.
class Cutter {
 public:
  explicit Cutter(std::uint64_t part_bytes) : part_bytes_(part_bytes) {}

  // The parts of the structure, at least one even when empty; afterwards parts of cards are cut.
  std::vector<Part> structure(std::vector<Line> lines);
  // The part that had to be cut before this card could join, if any.
  std::optional<Part> card(std::vector<Line> lines);
  std::optional<Part> finish();

 private:
  Part cut();

  std::uint64_t part_bytes_;
  std::vector<Line> pending_;
  std::uint64_t pending_bytes_ = 0;
  std::uint64_t cards_ = 0;
  ArchivePartKind kind_ = ArchivePartKind::Structure;
};

// The field id of every "fields" line with a text "type", to that type.
using FieldTypes = std::map<std::string, std::string, std::less<>>;

void add_counts(const model::lines::LineState& state, ArchiveCounts& counts);
FieldTypes field_types(const model::lines::LineState& state);

// Image names in order of first citation, each once.
class CitedNames {
 public:
  void add(std::string name);
  const std::vector<std::string>& in_order() const { return names_; }
  bool contains(std::string_view name) const;

 private:
  std::vector<std::string> names_;
  std::map<std::string, bool, std::less<>> seen_;
};

// Adds the names cited by image values and gallery items of the state.
void cite(const model::lines::LineState& state, const FieldTypes& types, CitedNames& names);
// The names in ascending order.
std::vector<std::string> sorted(const CitedNames& names);
// The lines of the state as (table, id, line), tables and lines in the state's order; no tombstone.
std::vector<Line> drained(model::lines::LineState state);

enum class BatchRefusal { Damaged, Newer };
// The lines of a part's text: a batch of format "quillex5.collection", version 1 at most.
std::expected<model::lines::LineState, BatchRefusal> read_batch(std::string_view text);

}  // namespace quillex::archive::lines
