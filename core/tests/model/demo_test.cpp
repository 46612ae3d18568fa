/*
 * Checks the generator that fills a collection with demo cards drawn from a seed. A test opens a
 * store in its own folder, lets the generator write to it, then reads all lines back and judges
 * them either raw or rebuilt as cards keyed by field label. Card ids are fresh on each run, so two
 * collections are compared only after ids and write instants have been replaced by stable names.
 * Some rules concern loans and purchases relative to today, so those tests also read the clock or
 * the written instant.
 */
#include "store/demo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/fresh_ids.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::model::demo {
namespace {

using quillex::json::Value;
using quillex::model::lines::LineState;
using quillex::store::CollectionStore;

constexpr std::string_view kDevice = "demo-device";

// One collection base in a fresh folder.
struct Base {
  // Declared before the store, so it exists when the constructor builds the path and is destroyed
  // after the store has closed.
  quillex::testing::TempDir dir;
  std::optional<CollectionStore> store;

  // ASSERT_TRUE cannot be used in a constructor because it returns from the function, so a failed
  // opening is recorded and the store stays empty.
  Base() {
    auto opened = CollectionStore::open((dir / "demo.quillex").string(), false);
    EXPECT_TRUE(opened) << opened.error().message;
    if (opened) store.emplace(std::move(*opened));
  }

  // Writes one demo collection and returns every line of the base. It returns a value, which rules
  // out the fatal assertions, so a failed read is recorded and yields an empty state.
  LineState written(std::uint64_t cards, std::uint64_t seed, std::vector<std::uint64_t> too_long = {}) {
    auto done = quillex::model::demo::write(*store, cards, kDevice, seed, too_long);
    EXPECT_TRUE(done) << done.error().message;
    auto lines = store->all_lines();
    EXPECT_TRUE(lines) << lines.error().message;
    return lines ? std::move(*lines) : LineState();
  }
};

// Takes a pointer so that an absent line can be passed straight in. An absent line, a missing
// member and a member that is not a string all give "", so the result does not tell them apart.
std::string text_of(const Value* line, std::string_view key) {
  const Value* value = line ? line->find(key) : nullptr;
  return value && value->as_string() ? *value->as_string() : "";
}

// One card as the demo wrote it: its values and element texts by field label.
struct Card {
  std::map<std::string, Value> values;
  std::map<std::string, std::vector<std::string>> items;
  // Looks at single values only; fields holding lists, such as "Auteurs", have to be looked up in
  // items.
  bool has(const std::string& label) const { return values.contains(label); }
  // Throws when the label is missing, so check has first.
  double number(const std::string& label) const { return *values.at(label).as_double(); }
};

// Maps each field id to its label. The fields table must exist, which holds after any successful
// write since the fields are written even for zero cards.
std::map<std::string, std::string> labels(const LineState& state) {
  std::map<std::string, std::string> out;
  for (const auto& [id, line] : *state.table("fields")) out[std::string(id)] = text_of(line.get(), "label");
  return out;
}

// The cards in the order of their ids.
std::vector<Card> cards_of(const LineState& state) {
  // Value and item lines name their field by id. Looking the label up with at makes a line that
  // points to an unknown field throw, which fails the test.
  const auto label = labels(state);
  std::map<std::string, Card> cards;
  // The bare cards[...] creates an empty entry, so a card without any value or item is still
  // counted. The table pointer is null when no card was written.
  if (const auto* table = state.table("cards"))
    for (const auto& [id, line] : *table) cards[std::string(id)];
  if (const auto* table = state.table("values"))
    for (const auto& [id, line] : *table)
      cards[text_of(line.get(), "cardId")].values[label.at(text_of(line.get(), "fieldId"))] =
          *line->find("value");
  if (const auto* table = state.table("items"))
    for (const auto& [id, line] : *table) {
      // Items arrive in the table's order, not by rank. Ranks start at 1, so the list grows to the
      // highest rank seen and each text goes to rank - 1: if rank 3 comes first, the list gets
      // three slots and the text lands in the last.
      auto& texts = cards[text_of(line.get(), "cardId")].items[label.at(text_of(line.get(), "fieldId"))];
      const auto rank = static_cast<std::size_t>(*line->find("rank")->as_i64());
      texts.resize(std::max(texts.size(), rank));
      texts[rank - 1] = text_of(line.get(), "text");
    }
  std::vector<Card> out;
  for (auto& [id, card] : cards) out.push_back(std::move(card));
  return out;
}

// The whole base as text, ids and write instants aside: the family and fields named by what they are,
// each card by the place of its content among the others, every line in a fixed order.
std::string without_ids(const LineState& state, const std::string& mark) {
  // Family and fields are named first because the card signatures below contain their ids, which
  // must already have stable names.
  quillex::testing::FreshIdNames names;
  for (const auto& [id, line] : *state.table("families")) names.name(std::string(id), "family");
  for (const auto& [id, label] : labels(state)) names.name(id, "field:" + label);

  std::map<std::string, std::vector<std::string>> contents;
  for (const char* table : {"values", "items"})
    if (const auto* lines = state.table(table))
      for (const auto& [id, line] : *lines)
        contents[text_of(line.get(), "cardId")].push_back(quillex::json::canonical(*line));
  std::vector<std::pair<std::string, std::string>> signatures;
  if (const auto* cards = state.table("cards"))
    for (const auto& [id, line] : *cards) {
      auto& content = contents[std::string(id)];
      std::vector<std::string> own;
      // Taken by copy, since the text is edited. The card's own id becomes "self" because the card
      // has no stable name yet, and its fresh id would make every signature unique to the run.
      for (std::string line_text : content) {
        for (auto at = line_text.find(id); at != std::string::npos; at = line_text.find(id))
          line_text.replace(at, id.size(), "self");
        own.push_back(names.replaced(line_text));
      }
      // The lines were gathered in an order that can follow the fresh ids; sorting makes the
      // signature depend on content alone.
      std::sort(own.begin(), own.end());
      std::string signature;
      for (const std::string& line_text : own) signature += line_text + "\n";
      signatures.emplace_back(signature, std::string(id));
    }
  // A card's place among the sorted signatures becomes its name, so the same content gets the same
  // number in both runs.
  std::sort(signatures.begin(), signatures.end());
  for (std::size_t i = 0; i < signatures.size(); ++i)
    names.name(signatures[i].second, "card:" + std::to_string(i));

  std::vector<std::string> lines;
  for (const auto& [table, table_lines] : state.tables)
    for (const auto& [id, line] : table_lines)
      lines.push_back(
          names.replaced(std::string(table) + "/" + std::string(id) + " " + quillex::json::canonical(*line)));
  // Sorted again after the ids are replaced, because the order of the tables still reflected the
  // fresh ones.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (std::string& line : lines) {
    // The mark must not be empty: find would match at position 0 each time and the loop would not
    // end.
    for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark))
      line.replace(at, mark.size(), "AT");
    out += line + "\n";
  }
  // Counting the tombstones makes a deletion in just one of the runs show up as a difference.
  return out + std::to_string(state.tombstones.size()) + " tombstones\n";
}

// The family's write instant stands for the whole write. A line bearing another instant would keep
// it in without_ids and make two equal collections look different.
std::string mark_of(const LineState& state) {
  return text_of(state.table("families")->begin().operator*().value.get(), "updatedAt");
}

}  // namespace

TEST(DemoRandom, IsSplitMix64) {
  DemoRandom random(0);
  // These are the known first three outputs of SplitMix64 for seed 0.
  EXPECT_EQ(random.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(random.next(), 0x06c45d188009454fULL);

  // Every draw takes one number, an empty weighting included.
  DemoRandom a(42), b(42);
  // Even a choice among nothing must use up one number; otherwise an empty list would shift every
  // later draw of the same seed.
  a.weighted({});
  b.next();
  EXPECT_EQ(a.state(), b.state());
  for (int i = 0; i < 1000; ++i) {
    const double u = a.unit();
    EXPECT_TRUE(u >= 0 && u < 1);
    EXPECT_LT(a.skewed(3, 2.6), 3u);
    const auto n = a.in_range(10, 35);
    EXPECT_TRUE(n >= 10 && n <= 35);
    // With zero weights on both sides, index 1 is the only valid answer, which checks both edges
    // of the choice.
    const std::vector<double> weights = {0, 1, 0};
    EXPECT_EQ(a.weighted(weights), 1u);
  }
}

TEST(Demo, NoCardsGivesTheFamilyAndItsThirtyFields) {
  Base base;
  const LineState state = base.written(0, 7);
  ASSERT_NE(state.table("families"), nullptr);
  EXPECT_EQ(state.table("families")->size(), 1u);
  const Value& family = *state.table("families")->begin().operator*().value;
  EXPECT_EQ(text_of(&family, "name"), "Livre");
  EXPECT_EQ(text_of(&family, "icon"), "book");
  EXPECT_EQ(state.table("fields")->size(), 30u);
  // Ranks run from 1 to 30, so each label goes to slot rank - 1. A rank outside that range makes
  // at throw.
  std::vector<std::string> in_place(30);
  for (const auto& [id, line] : *state.table("fields")) {
    in_place.at(static_cast<std::size_t>(*line->find("rank")->as_i64()) - 1) = text_of(line.get(), "label");
    EXPECT_EQ(text_of(line.get(), "updatedBy"), kDevice);
  }
  EXPECT_EQ(in_place.front(), "Titre");
  EXPECT_EQ(in_place[22], "Souhaité");
  EXPECT_EQ(in_place.back(), "Prêt");
  // One family and thirty fields make 31, so no card, value or other line slipped in.
  EXPECT_EQ(state.line_count(), 31u);
}

// 2024 and 2025 are seeds here, not years. Each state is compared with its own mark because the
// bases are written at different instants.
TEST(Demo, TheSameSeedGivesTheSameCollection) {
  Base first, second, other;
  const LineState a = first.written(60, 2024);
  const LineState b = second.written(60, 2024);
  const LineState c = other.written(60, 2025);
  ASSERT_EQ(a.table("cards")->size(), 60u);
  EXPECT_EQ(without_ids(a, mark_of(a)), without_ids(b, mark_of(b)));
  EXPECT_NE(without_ids(a, mark_of(a)), without_ids(c, mark_of(c)));
  // Nothing but the ids differs: no id is shared.
  for (const auto& [id, line] : *a.table("cards")) EXPECT_EQ(b.get("cards", id), nullptr);
}

TEST(Demo, CardsKeepTheRulesOfTheirFields) {
  Base base;
  const LineState state = base.written(1500, 99);
  // Read after the write. Dividing milliseconds by 86,400,000 gives whole days since the epoch,
  // hence today's date in UTC.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const auto today = quillex::instant::civil_from_days(now / 86'400'000);
  const std::string this_year = std::to_string(today.year);

  std::map<std::string, std::vector<double>> volumes;
  std::size_t wishes = 0, ratings = 0;
  for (const Card& card : cards_of(state)) {
    EXPECT_TRUE(card.has("Titre"));
    EXPECT_FALSE(card.has("Couverture") || card.has("Quatrième de couverture"));
    if (card.has("Tome")) {
      // Fatal, because the next line reads the series with at.
      ASSERT_TRUE(card.has("Série"));
      volumes[*card.values.at("Série").as_string()].push_back(card.number("Tome"));
    }
    if (card.has("Souhaité")) {
      ++wishes;
      EXPECT_EQ(card.values.at("Souhaité"), Value(true));
      for (const char* never : {"Prix d'achat", "Cote", "Date d'achat", "Prêt"})
        EXPECT_FALSE(card.has(never)) << never;
    }
    if (card.has("Prix d'achat") && card.has("Cote")) {
      ++ratings;
      const double ratio = card.number("Cote") / card.number("Prix d'achat");
      // The rating lies in one of two bands around the price: for a price of 10, a rating of 15
      // gives 1.5 and passes, while 20 gives 2.0 and falls between them.
      EXPECT_TRUE((ratio >= 0.599 && ratio <= 1.801) || (ratio >= 2.39 && ratio <= 27.01)) << ratio;
    }
    if (card.has("Date d'achat")) {
      const std::string day = *card.values.at("Date d'achat").as_string();
      if (day.starts_with(this_year)) {
        const int month = std::stoi(day.substr(5, 2));
        // A purchase dated this year must lie in an earlier month: in March only January and
        // February pass. January has no earlier month, so it accepts itself.
        EXPECT_TRUE(month < today.month || (today.month == 1 && month == 1)) << day;
      }
    }
    if (card.has("Prêt")) {
      const std::string lent = text_of(&card.values.at("Prêt"), "loanDate");
      // Counts whole days from midnight UTC of the loan day. Lent on March 3 and checked on March
      // 5 at 10:00, that is 58 hours, which the integer division makes 2.
      const auto days = (now - *quillex::instant::milliseconds(lent + "T00:00:00.000Z")) / 86'400'000;
      EXPECT_TRUE(days >= 2 && days <= 700) << lent;
    }
    for (const char* tags : {"Auteurs", "Genres"})
      if (card.items.contains(tags)) {
        const auto& texts = card.items.at(tags);
        EXPECT_TRUE(texts.size() >= 1 && texts.size() <= 3);
        // A set drops repeats, so equal sizes mean that no author or genre appears twice on a
        // card.
        EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
      }
  }
  // The checks above sit behind conditions; without these two counts they could pass because no
  // such card was drawn.
  EXPECT_GT(wishes, 0u);
  EXPECT_GT(ratings, 0u);
  // Cards come back in no written order: the volumes of a series, sorted, rise by one or, at a gap, two.
  for (auto& [series, numbers] : volumes) {
    std::sort(numbers.begin(), numbers.end());
    // A series may miss its first volume. 1, 2, 4, 5 passes, while 1, 4 fails, and so does a
    // volume number that occurs twice.
    EXPECT_TRUE(numbers.front() == 1 || numbers.front() == 2) << series;
    for (std::size_t i = 1; i < numbers.size(); ++i) {
      const double step = numbers[i] - numbers[i - 1];
      EXPECT_TRUE(step == 1 || step == 2) << series;
    }
  }
}

// Worked out from the generator's rules alone, draw by draw: the names of seed 42's person pool begin
// "Rité Ni", "Bé Bévelan", and its first card has no subtitle, no collection and no series.
TEST(Demo, TheFirstCardOfASeedIsDrawnInTheOrderOfItsRules) {
  Base base;
  const LineState state = base.written(1, 42);
  const std::vector<Card> cards = cards_of(state);
  ASSERT_EQ(cards.size(), 1u);
  const Card& card = cards[0];
  EXPECT_EQ(*card.values.at("Titre").as_string(), "Cimon onluço");
  EXPECT_EQ(card.items.at("Auteurs"), (std::vector<std::string>{"Bergar Lénou", "Gui Nou"}));
  EXPECT_EQ(*card.values.at("Illustrateur").as_string(), "Berço Pontzelgui");
  EXPECT_EQ(*card.values.at("Éditeur").as_string(), "Éditions Ni");
  EXPECT_EQ(card.items.at("Genres"), std::vector<std::string>{"Essai"});
  // The year comes from the written instant rather than the clock, so a new year starting between
  // write and check does no harm. The card's year is relative to it: 2024 would give 1985.
  const double this_year = std::stod(mark_of(state).substr(0, 4));
  EXPECT_EQ(card.number("Année"), std::max(this_year - 39, 1900.0));
  for (const char* absent : {"Sous-titre", "Collection", "Série", "Tome", "Souhaité"})
    EXPECT_FALSE(card.has(absent));
}

TEST(Demo, TooLongTextsGoToTheFirstCardsOnly) {
  Base plain, long_texts;
  const std::vector<Card> usual = cards_of(plain.written(3, 5));
  const std::vector<Card> cards = cards_of(long_texts.written(3, 5, {20000}));
  ASSERT_EQ(cards.size(), 3u);
  std::size_t long_ones = 0;
  for (const Card& card : cards) {
    // Cards come back by id, so the long one is recognised by its title, which states the
    // requested size.
    if (*card.values.at("Titre").as_string() != "Texte trop long : 20000 octets") continue;
    ++long_ones;
    const std::string summary = *card.values.at("Résumé").as_string();
    // The summary repeats a whole 34-byte sentence, space included, until it reaches the requested
    // size: 588 times give 19,992 bytes, 589 give 20,026.
    EXPECT_EQ(summary.size(), 20026u);
    EXPECT_TRUE(summary.starts_with("Un texte importé bien trop long. Un texte"));
  }
  EXPECT_EQ(long_ones, 1u);
  // The other cards are those of the same seed without long texts.
  std::size_t same = 0;
  for (const Card& card : cards)
    for (const Card& other : usual)
      if (card.values == other.values && card.items == other.items) ++same;
  // Two matches out of three show that the long text replaces one card without shifting the draws
  // of the others.
  EXPECT_EQ(same, 2u);
}

TEST(Demo, ProgressCountsTheCardsWrittenByThousands) {
  // Progress is told after each full thousand and once more for a remainder. Exactly 1000 cards
  // give one call, not two, and zero cards give none.
  for (const auto& [cards, told] : std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>{
           {0, {}}, {1000, {1000}}, {1001, {1000, 1001}}}) {
    Base base;
    std::vector<std::uint64_t> heard;
    auto done = quillex::model::demo::write(*base.store, cards, kDevice, 3, {},
                                            [&](std::uint64_t written) { heard.push_back(written); });
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_EQ(heard, told) << cards;
    const auto lines = base.store->all_lines();
    ASSERT_TRUE(lines);
    const auto* written_cards = lines->table("cards");
    EXPECT_EQ(written_cards ? written_cards->size() : 0u, cards);
  }
}

TEST(Demo, ABusyBaseGetsNoneOfTheLines) {
  Base base;
  auto holder = CollectionStore::open((base.dir / "demo.quillex").string(), false);
  ASSERT_TRUE(holder);
  // Takes SQLite's write lock on a second connection, so the write below finds the base busy.
  ASSERT_TRUE(holder->db().execute("BEGIN IMMEDIATE"));
  const auto refused = quillex::model::demo::write(*base.store, 5, kDevice, 1, {});
  ASSERT_FALSE(refused);
  // SQLite keeps the primary result code in the low byte of an extended one, and 5 is SQLITE_BUSY.
  // A missing code becomes 0 and fails.
  EXPECT_EQ(refused.error().code.value_or(0) & 0xff, 5);
  ASSERT_TRUE(holder->db().execute("ROLLBACK"));
  // Not even the family or its fields remain from the refused write.
  EXPECT_TRUE(base.store->all_lines()->is_empty());
}

}  // namespace quillex::model::demo
