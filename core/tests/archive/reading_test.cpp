#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "archive/writer.hpp"
#include "json/value.hpp"
#include "model/lines.hpp"

namespace quillex::archive {
namespace {

using model::lines::LineState;

// Lines kept whole, and the lines that the source keeps apart for the cards it numbers.
struct TwoKinds final : writer::LineSource {
  LineState whole;
  std::map<std::string, LineState> stored;

  store::sqlite::Result<void> begin() override { return {}; }
  store::sqlite::Result<LineState> whole_lines() override { return whole; }
  store::sqlite::Result<std::vector<store::StoredCard>> stored_cards() override {
    std::vector<store::StoredCard> cards;
    for (const auto& [id, lines] : stored) cards.push_back({static_cast<std::int64_t>(cards.size() + 1), id});
    return cards;
  }
  store::sqlite::Result<LineState> card_lines(std::span<const store::StoredCard> cards) override {
    LineState out;
    for (const store::StoredCard& card : cards) {
      for (auto [table, lines] : stored.at(card.id).tables) {
        for (auto [id, line] : lines) out.put_line(table, id, line);
      }
    }
    return out;
  }
  void end() override {}
};

json::Value line_of(const std::string& card, const std::string& text) {
  return json::object({{"cardId", json::Value(card)}, {"text", json::Value(text)}});
}

// Each table's lines in order, as "id: text".
using Walk = std::map<std::string, std::vector<std::string>>;

void add(Walk& walk, std::string_view table, std::string_view id, const model::lines::SharedLine& line) {
  const auto text = line ? json::text_at(*line, "text") : std::nullopt;
  walk[std::string(table)].push_back(std::string(id) + ": " + text.value_or("-"));
}

// A card stored, one kept whole, one of each kind of line, and one whose line kept whole has the key of a
// stored line: walked without a state, every table's lines come as the state of `lines_of` holds them.
TEST(ArchiveReading, WalksTheLinesOfCardsAsTheirStateHoldsThem) {
  TwoKinds source;
  source.stored["a"].put("cards", "a", json::object({}));
  source.stored["a"].put("values", "a.f", line_of("a", "stored a"));
  source.whole.put("cards", "b", json::object({}));
  source.whole.put("values", "b.f", line_of("b", "whole b"));
  source.whole.put("items", "b.g.1", line_of("b", "whole b item"));
  source.stored["c"].put("cards", "c", json::object({}));
  source.whole.put("values", "c.f", line_of("c", "whole c"));
  source.stored["d"].put("cards", "d", json::object({}));
  source.stored["d"].put("values", "d.f", line_of("d", "stored d"));
  source.stored["d"].put("values", "d.g", line_of("d", "stored d g"));
  source.whole.put("values", "d.f", line_of("d", "whole d"));
  source.whole.put("items", "d.h.1", line_of("d", "whole d item"));

  auto reading = writer::Reading::make(source);
  ASSERT_TRUE(reading);
  ASSERT_EQ(reading->cards().size(), 4u);
  const std::vector<std::vector<std::size_t>> batches = {{0, 1, 2, 3}, {3, 2, 1, 0}, {0},    {1},   {2},
                                                         {3},          {0, 2},       {2, 1}, {3, 1}};
  for (const auto& positions : batches) {
    auto state = reading->lines_of(positions);
    ASSERT_TRUE(state);
    Walk expected;
    for (auto [table, lines] : state->tables) {
      for (auto [id, line] : lines) add(expected, table, id, line);
    }
    Walk walked;
    ASSERT_TRUE(reading->each_line_of(
        positions, [&](std::string_view table, std::string_view id, const model::lines::SharedLine& line) {
          add(walked, table, id, line);
        }));
    EXPECT_EQ(walked, expected) << positions.size() << " cards from " << positions.front();
  }
}

}  // namespace
}  // namespace quillex::archive
