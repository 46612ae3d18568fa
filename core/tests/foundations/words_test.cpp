/*
 * Checks the French and English string tables behind csv::words: both hold the same keys with text
 * values, and a language code picks the table. Later tests read the tables from several threads at
 * once and show that a key missing from them ends the process. The last test covers another
 * matter, the badge lookup of an Ask, which takes canonically equivalent kinds as equal but tells
 * upper from lower case.
 */
#include "csv/words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "connectors/sources.hpp"

namespace quillex::csv::words {
namespace {

// Every key that the core looks up.
const char* const kLookedUp[] = {
    "csv.checked",
    "csv.column",
    "csv.creationType",
    "csv.refusal",
    "csv.refusal.creation",
    "csv.refusal.imageNotFound",
    "csv.refusal.notAnImage",
    "csv.refusal.notOfType",
    "csv.refusal.optionRefused",
    "csv.refusal.tooManyCells",
    "csv.unchecked",
    "csv.where.file",
    "csv.where.header",
    "csv.where.line",
    "csv.where.lineColumn",
    "fieldType.checkbox",
    "fieldType.choice",
    "fieldType.date",
    "fieldType.dateTime",
    "fieldType.gallery",
    "fieldType.image",
    "fieldType.loan",
    "fieldType.longText",
    "fieldType.number",
    "fieldType.price",
    "fieldType.stars",
    "fieldType.tags",
    "fieldType.text",
    "fieldType.url",
};

// Checks on the way that each value is a string. Keys come back in the table's iteration order, so
// comparing two results compares that order too.
std::vector<std::string> keys_of(const json::Object& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table) {
    EXPECT_TRUE(value.is_string()) << key;
    keys.push_back(key);
  }
  return keys;
}

}  // namespace

TEST(StringTables, HoldTheSameKeysOfTexts) {
  const auto& tables = csv::words::tables();
  EXPECT_EQ(keys_of(tables.french), keys_of(tables.english));
  for (const char* key : kLookedUp) {
    EXPECT_NE(tables.french.find(key), tables.french.end()) << key;
    EXPECT_NE(tables.english.find(key), tables.english.end()) << key;
  }
  EXPECT_EQ(&csv::words::tables(), &tables) << "read once";
}

TEST(StringTables, PickFrenchOnlyForFrLanguages) {
  const std::string french = csv::words::text("fieldType.longText", "fr");
  const std::string english = csv::words::text("fieldType.longText", "en");
  EXPECT_EQ(english, "Long text");
  EXPECT_NE(french, english);
  EXPECT_EQ(csv::words::text("fieldType.longText", "fr-CA"), french);
  // French needs a lower-case "fr" at the start: "f" is too short, "FR" fails on case and "en-FR"
  // has it in the wrong place.
  for (const char* language : {"de", "", "f", "FR", "en-FR"}) {
    EXPECT_EQ(csv::words::text("fieldType.longText", language), english) << language;
  }
}

TEST(StringTables, FirstUseFromManyThreadsReadsOnce) {
  std::vector<const csv::words::Tables*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] {
      // Odd threads ask for French and even ones for English, so either language may trigger the
      // first read when no earlier test has loaded the tables.
      EXPECT_FALSE(csv::words::text("csv.checked", i % 2 ? "fr" : "en").empty());
      // Each thread writes its own slot of a vector that keeps its size, so no lock is needed; the
      // joins come before the slots are read.
      seen[i] = &csv::words::tables();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto* tables : seen) EXPECT_EQ(tables, seen.front());
}

TEST(StringTablesDeathTest, MissingKeyStopsTheCore) {
  EXPECT_DEATH(csv::words::text("csv.nothing", "fr"), "shared/strings says csv.nothing");
}

TEST(AskBadge, FindsTheFirstBadgeOfAKind) {
  connectors::sources::Ask ask;
  ask.badges = {{.kind = "series", .id = "s1"},
                {.kind = "author", .id = "a1"},
                {.kind = "author", .id = "a2"},
                {.kind = "s\xC3\xA9rie", .id = "x1"}};
  EXPECT_EQ(ask.badge("author"), "a1");
  EXPECT_EQ(ask.badge("series"), "s1");
  EXPECT_EQ(ask.badge("publisher"), std::nullopt);
  // An "e" followed by U+0301 matches the stored single character U+00E9, which a comparison of
  // bytes would miss.
  EXPECT_EQ(ask.badge("se\xCC\x81rie"), "x1") << "canonical equivalence";
  EXPECT_EQ(ask.badge("Author"), std::nullopt);
  EXPECT_EQ(connectors::sources::Ask().badge("author"), std::nullopt);
}

}  // namespace quillex::csv::words
