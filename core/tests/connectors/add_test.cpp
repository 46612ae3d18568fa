/*
 * Checks what adding a card from a web record writes: `put_card` fills a change with lines in the
 * tables cards, values, items and listMembers, and the tests look these up by their composed keys.
 * A value comes from the record first, then from the images or the field's default. `list_rank` is
 * tested apart, as the number that orders cards in a list.
 */
#include "connectors/add.hpp"

#include <gtest/gtest.h>

#include "fingerprint/fingerprint.hpp"

namespace quillex::connectors::add {
namespace {

using model::conversion::FieldContent;

model::schema::Field field(std::string id, std::string type, std::optional<std::string> default_text = {}) {
  model::schema::Field f;
  f.id = std::move(id);
  f.type_name = std::move(type);
  f.default_text = std::move(default_text);
  return f;
}

TEST(AddCard, WritesTheCardItsValuesDefaultsAndListMembership) {
  record::Record record{.source = "tmdb", .id = "603"};
  mapping::MappedRecord mapped;
  // One of each kind: a list that becomes items, a single value, and a null that must write no
  // line.
  mapped.values = {{"genre", FieldContent::items({"Crime", "Noir"})},
                   {"title", FieldContent::value(json::Value("T"))},
                   {"none", FieldContent::value(json::Value())}};
  const std::vector<std::pair<std::string, std::string>> images = {{"cover", "abc"}};
  // Its default "x" would convert to a text, so the missing value below is due to `trashed_at`
  // alone.
  model::schema::Field trashed = field("old", "text", "x");
  trashed.trashed_at = "2025-01-01T00:00:00.000Z";
  const std::vector<model::schema::Field> fields = {
      field("title", "text", "kept?"), field("stars", "number", "3"), field("wish", "number", "not a number"),
      trashed, field("empty", "text")};
  model::lines::LineState change;
  put_card(change, {"c1", "f1", record, mapped, images, fields, "l1", 42, "2025-01-01T00:00:00.000Z", "dev"});

  const json::Value* card = change.get("cards", "c1");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(*card->find("webSource"), json::object({{"source", "tmdb"}, {"id", "603"}}));
  EXPECT_EQ(*card->find("updatedBy"), json::Value("dev"));
  EXPECT_EQ(*card->find("createdAt"), json::Value("2025-01-01T00:00:00.000Z"));
  // An item's key is card, field and the fingerprint of its text, so the same text in the same
  // field has the same key. Ranks count from 1 in the record's order.
  const json::Value* crime = change.get("items", "c1.genre." + fingerprint::of("Crime"));
  const json::Value* noir = change.get("items", "c1.genre." + fingerprint::of("Noir"));
  ASSERT_TRUE(crime && noir);
  EXPECT_EQ(*crime->find("rank"), json::Value(1));
  EXPECT_EQ(*noir->find("rank"), json::Value(2));
  EXPECT_EQ(*change.get("values", "c1.title")->find("value"), json::Value("T"))
      << "the record beats the default";
  EXPECT_EQ(*change.get("values", "c1.cover")->find("value"), json::Value("abc"));
  // The default is kept as text and converted by the field's type: "3" becomes the number 3.
  EXPECT_EQ(*change.get("values", "c1.stars")->find("value"), json::Value(3.0));
  EXPECT_EQ(change.get("values", "c1.wish"), nullptr) << "a default that does not convert";
  EXPECT_EQ(change.get("values", "c1.old"), nullptr);
  EXPECT_EQ(change.get("values", "c1.none"), nullptr);
  EXPECT_EQ(*change.get("listMembers", "l1.c1")->find("rank"), json::Value(42.0));

  record.complements = {{"bnf", "9", std::nullopt, {}, {}, std::nullopt}};
  model::lines::LineState other;
  // With no list given, the table listMembers must not even be created. The record's complements
  // go into `webSource` with their source and id alone.
  put_card(other, {"c2", "f1", record, {}, {}, {}, std::nullopt, 0, "a", "b"});
  EXPECT_EQ(*other.get("cards", "c2")->find("webSource"),
            json::object({{"source", "tmdb"},
                          {"id", "603"},
                          {"complements", json::array({json::object({{"source", "bnf"}, {"id", "9"}})})}}));
  EXPECT_EQ(other.table("listMembers"), nullptr);
}

TEST(AddCard, RanksCardsInTheOrderChosen) {
  // The rank is the instant in milliseconds since 1970 plus the card's position, so cards added
  // together keep the order chosen. An unreadable instant counts as 0, which leaves the position:
  // 0 + 1 = 1.
  EXPECT_EQ(list_rank("2025-01-01T00:00:00.000Z", 0), 1735689600000.0);
  EXPECT_EQ(list_rank("2025-01-01T00:00:00.000Z", 2), 1735689600002.0);
  EXPECT_EQ(list_rank("not an instant", 1), 1.0);
}

}  // namespace
}  // namespace quillex::connectors::add
