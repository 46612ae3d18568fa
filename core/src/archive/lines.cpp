/*
 * Turns lines of a state into weighed parts and their batch text, and reads such text back into a
 * state. Line::make fixes a line's text and weight, Cutter groups the lines by that weight, and
 * part_json joins the ready texts. The cutter carries pending lines from call to call, so the
 * order is structure, then card for each card, then finish. The counting and citing helpers only
 * read a state; cite also needs the map that field_types builds.
 */
#include "archive/lines.hpp"

#include <algorithm>
#include <set>

#include "images/names.hpp"
#include "json/json.hpp"
#include "platform_text/characters.hpp"
#include "sync/batch.hpp"

namespace quillex::archive::lines {

namespace {

using model::lines::LineState;

// Gives null both for a line that is not there and for a missing key, so callers test one pointer.
const json::Value* member(const model::lines::SharedLine& line, std::string_view key) {
  return line ? line->find(key) : nullptr;
}

std::uint64_t table_size(const LineState& state, std::string_view table) {
  const LineState::Lines* lines = state.table(table);
  return lines ? lines->size() : 0;
}

}  // namespace

std::string batch_json(const LineState& state, std::string_view device_id, std::string_view written_at) {
  return sync::batch::json(state, sync::batch::kCollectionFormat, device_id, written_at, 1);
}

std::string part_json(const Part& part, std::string_view device_id, std::string_view written_at) {
  constexpr std::string_view tombstones = "tombstones";
  // By table, then by id, both in canonical order; of two lines of one key the later is kept.
  std::vector<const Line*> order;
  // The pointers lead into part.lines, so sorting moves no text.
  order.reserve(part.lines.size());
  // A size estimate for the writer, not an exact length: each line's weight includes its table
  // name, which the text holds once for the whole table.
  std::uint64_t bytes = tombstones.size() + 8;
  for (const Line& line : part.lines) {
    if (line.table == tombstones) continue;
    order.push_back(&line);
    bytes += line.size + 8;
  }
  // Stability matters: lines of equal key keep the order they came in, so the last of a run is the
  // latest. This order is that of canonical JSON members and differs from in_order, which goes by
  // table rank.
  std::stable_sort(order.begin(), order.end(), [](const Line* a, const Line* b) {
    if (a->table != b->table) return json::canonical_order(a->table, b->table) < 0;
    return json::canonical_order(a->id, b->id) < 0;
  });
  // Compacts in place: a line is dropped when its successor has the same key. For the keys a, a, b
  // the second a moves to slot 0 and b to slot 1, and two remain. The write position never passes
  // the read position.
  std::size_t kept = 0;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const bool replaced = at + 1 < order.size() && order[at]->table == order[at + 1]->table &&
                          order[at]->id == order[at + 1]->id;
    if (!replaced) order[kept++] = order[at];
  }
  order.resize(kept);
  const auto write_state = [&](std::string& out) {
    out.push_back('{');
    bool first_member = true;
    bool tombstones_written = false;
    const auto member = [&](std::string_view name) {
      if (!first_member) out.push_back(',');
      first_member = false;
      json::write_canonical_text(name, out);
      out.push_back(':');
    };
    for (std::size_t at = 0; at < order.size(); ++at) {
      const Line& line = *order[at];
      // Relies on the sort: the lines of a table are neighbours, so a change of name closes one
      // object and opens the next.
      if (at == 0 || order[at - 1]->table != line.table) {
        if (at > 0) out.push_back('}');
        // The empty "tombstones" member goes in at its canonical place, before the first table
        // that sorts after it. With "fields" and "values" it stands between the two.
        if (!tombstones_written && json::canonical_order(tombstones, line.table) < 0) {
          member(tombstones);
          out += "{}";
          tombstones_written = true;
        }
        member(line.table);
        out.push_back('{');
      } else {
        out.push_back(',');
      }
      json::write_canonical_text(line.id, out);
      out.push_back(':');
      // The text is already canonical JSON and goes in as it is; quoting it would turn the line
      // into a string.
      out += line.text;
    }
    if (!order.empty()) out.push_back('}');
    // Reached when no table sorts after "tombstones". A part without lines thus gives
    // {"tombstones":{}}.
    if (!tombstones_written) {
      member(tombstones);
      out += "{}";
    }
    out.push_back('}');
  };
  return sync::batch::json_with(write_state, bytes, sync::batch::kCollectionFormat, device_id, written_at, 1);
}

Line Line::make(std::string table, std::string id, const model::lines::SharedLine& line) {
  std::string text = line ? json::canonical(*line) : std::string("null");
  // Taken before the moves in the return, which may leave the strings empty. Table "cards", id
  // "ab" and text "null" weigh 5 + 2 + 4 = 11.
  const std::uint64_t size = table.size() + id.size() + text.size();
  return {std::move(table), std::move(id), std::move(text), size};
}

bool in_order(const Line& a, const Line& b) {
  const int rank_a = model::lines::table_rank(a.table);
  const int rank_b = model::lines::table_rank(b.table);
  if (rank_a != rank_b) return rank_a < rank_b;
  // Tables of equal rank are told apart by name, so that their lines do not mix.
  if (a.table != b.table) return a.table < b.table;
  return a.id < b.id;
}

std::vector<Part> Cutter::structure(std::vector<Line> lines) {
  std::stable_sort(lines.begin(), lines.end(), in_order);
  std::vector<Part> parts;
  for (Line& line : lines) {
    // The cut comes before the line is added. With a limit of 100, weights 60 and 30 share a part
    // and a following 20 starts the next. A line heavier than the limit gets past the test when
    // nothing is pending, so no empty part is cut ahead of it.
    if (!pending_.empty() && pending_bytes_ + line.size > part_bytes_) parts.push_back(cut());
    pending_bytes_ += line.size;
    pending_.push_back(std::move(line));
  }
  if (!pending_.empty() || parts.empty()) parts.push_back(cut());
  // Set after the last cut because cut() stamps the current kind on the part. Cards handed in
  // before this call would be marked as structure.
  kind_ = ArchivePartKind::Cards;
  return parts;
}

std::optional<Part> Cutter::card(std::vector<Line> lines) {
  std::stable_sort(lines.begin(), lines.end(), in_order);
  std::uint64_t weight = 0;
  bool has_card_line = false;
  for (const Line& line : lines) {
    weight += line.size;
    has_card_line = has_card_line || platform_text::equal(line.table, "cards");
  }
  std::optional<Part> done;
  // The card is weighed as a whole, which keeps it in one part. With 900 pending, a limit of 1000
  // and a card of 200, the 900 are cut off first. The card is counted only afterwards, so the part
  // returned does not include it.
  if (!pending_.empty() && pending_bytes_ + weight > part_bytes_) done = cut();
  // One call adds at most one card, however many lines it brings; lines without a "cards" line
  // among them add none.
  if (has_card_line) ++cards_;
  pending_bytes_ += weight;
  std::move(lines.begin(), lines.end(), std::back_inserter(pending_));
  return done;
}

// Needed after the last card, as the lines still pending are handed out nowhere else. A second
// call gives nothing.
std::optional<Part> Cutter::finish() {
  if (pending_.empty()) return std::nullopt;
  return cut();
}

Part Cutter::cut() {
  Part part;
  part.lines = std::move(pending_);
  part.line_count = part.lines.size();
  part.card_count = cards_;
  part.kind = kind_;
  // A moved-from vector has no promised content, so it is cleared before it is used again.
  pending_.clear();
  pending_bytes_ = 0;
  cards_ = 0;
  return part;
}

// Adds to the counts it is given, so several states can be summed into one. A trashed card counts
// under cards as well, and the image count is left alone.
void add_counts(const LineState& state, ArchiveCounts& counts) {
  if (const LineState::Lines* cards = state.table("cards")) {
    counts.cards += static_cast<std::int64_t>(cards->size());
    for (auto [id, line] : *cards) {
      if (const json::Value* trashed = member(line, "trashedAt"); trashed && trashed->is_string()) {
        ++counts.trashed_cards;
      }
    }
  }
  counts.values += static_cast<std::int64_t>(table_size(state, "values"));
  counts.items += static_cast<std::int64_t>(table_size(state, "items"));
  counts.list_members += static_cast<std::int64_t>(table_size(state, "listMembers"));
}

FieldTypes field_types(const LineState& state) {
  FieldTypes types;
  if (const LineState::Lines* fields = state.table("fields")) {
    for (auto [id, line] : *fields) {
      if (const json::Value* type = member(line, "type"); type && type->is_string()) {
        types.emplace(std::string(id), *type->as_string());
      }
    }
  }
  return types;
}

void CitedNames::add(std::string name) {
  // The map takes a copy and the list then takes the string itself; the other way round the map
  // would receive a moved-from name.
  if (seen_.emplace(name, true).second) names_.push_back(std::move(name));
}

bool CitedNames::contains(std::string_view name) const { return seen_.find(name) != seen_.end(); }

void cite(const LineState& state, const FieldTypes& types, CitedNames& names) {
  // The line does not tell what its text means; the type of its field does. A line with "fieldId"
  // f1 counts only if types maps f1 to the wanted type, so a text that merely looks like an image
  // name is not cited.
  const auto candidates = [&](std::string_view table, std::string_view text_key, std::string_view type) {
    const LineState::Lines* lines = state.table(table);
    if (lines == nullptr) return;
    for (auto [id, line] : *lines) {
      const json::Value* field = member(line, "fieldId");
      const json::Value* text = member(line, text_key);
      if (field == nullptr || !field->is_string() || text == nullptr || !text->is_string()) continue;
      auto found = types.find(*field->as_string());
      if (found == types.end() || !platform_text::equal(found->second, type)) continue;
      if (images::is_name(*text->as_string())) names.add(*text->as_string());
    }
  };
  // Values go before items, which decides the order of first citation.
  candidates("values", "value", "image");
  candidates("items", "text", "gallery");
}

std::vector<std::string> sorted(const CitedNames& names) {
  std::vector<std::string> list = names.in_order();
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return platform_text::compare(a, b) < 0;
  });
  return list;
}

std::vector<Line> drained(LineState state) {
  std::vector<Line> lines;
  lines.reserve(state.line_count());
  for (auto [table, table_lines] : state.tables) {
    for (auto [id, line] : table_lines)
      lines.push_back(Line::make(std::string(table), std::string(id), line));
  }
  return lines;
}

std::expected<LineState, BatchRefusal> read_batch(std::string_view text) {
  auto read = sync::batch::read_json(text, sync::batch::kCollectionFormat, 1);
  if (read) return std::move(read->state);
  // Every refusal other than Newer is reported as Damaged.
  return std::unexpected(std::holds_alternative<sync::batch::Newer>(read.error()) ? BatchRefusal::Newer
                                                                                  : BatchRefusal::Damaged);
}

}  // namespace quillex::archive::lines
