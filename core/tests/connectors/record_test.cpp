/*
 * Checks the record that sources are turned into: its JSON form, the text of its tracks, and the
 * data read from it by key. Reading back is lenient on a few details, such as an impossible month,
 * and otherwise refuses the whole record rather than keep part of it. Data asked for by key come
 * trimmed, without blanks or repeats, and the complements of a record tell which source a key came
 * from.
 */
#include "connectors/record.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace quillex::connectors::record {
namespace {

// Gives nothing both for text that is not JSON and for a record that is refused.
std::optional<Record> read(std::string_view text) {
  const std::optional<json::Read> value = json::parse(text);
  return value ? Record::from_json(*value) : std::nullopt;
}

TEST(RecordJson, ReadsWhatItWritesAndRefusesDamagedRecordsWhole) {
  Record record{.source = "bnf", .id = "1", .title = "T", .number = 2.5, .date = PartialDate{1987, 3, 4}};
  record.credits = {{"Ann", "writer"}};
  record.tracks = {{"Intro", 185}, {"Outro", std::nullopt}};
  record.complements = {
      {"tmdb", "603", std::nullopt, {"summary"}, {"credits.actor"}, PartialDate{1990, {}, {}}}};
  const std::string text = json::canonical(record.to_json());
  EXPECT_EQ(read(text), record);
  EXPECT_EQ(text.find("genres"), std::string::npos) << "empty lists are not written";
  EXPECT_EQ(read(R"({"source":"s","id":"i"})")->genres.size(), 0u);

  // A bad month or a day without a month is dropped and the year is kept, since a partial date is
  // still useful.
  EXPECT_EQ(read(R"({"source":"s","id":"i","date":{"year":1987,"month":13}})")->date,
            (PartialDate{1987, {}, {}}));
  EXPECT_EQ(read(R"({"source":"s","id":"i","date":{"year":2001,"day":5}})")->date,
            (PartialDate{2001, {}, {}}));
  // A duration of the wrong type is lost, but the track stays.
  EXPECT_EQ(read(R"({"source":"s","id":"i","tracks":[{"title":"a","seconds":"200"}]})")->tracks,
            (std::vector<Track>{{"a", std::nullopt}}));
  EXPECT_EQ(read(R"({"source":"s","id":"i","title":null})")->title, std::nullopt);
  // These are well-formed JSON, but a wrong type or a missing part makes the record unreadable as
  // a whole: a single genre that is not text is enough, and so is a credit without a role.
  for (const std::string_view damaged : {
           R"({"source":"s","id":"i","date":{"year":"1987"}})",
           R"({"source":"s","id":"i","credits":[{"name":"Ann"}]})",
           R"({"source":"s","id":"i","genres":["a",1]})",
           R"({"source":"s","id":"i","title":3})",
           R"({"source":"s","id":"i","pages":"12"})",
           R"({"source":"s","id":"i","complements":[{"source":"t","id":"1","replaced":"x"}]})",
           R"({"source":"s"})",
           R"([])",
       }) {
    EXPECT_EQ(read(damaged), std::nullopt) << damaged;
  }
}

TEST(RecordTrack, WritesItsDuration) {
  // 185 s = 3 * 60 + 5, written 3:05.
  EXPECT_EQ((Track{"Intro", 185}).text(), "Intro (3:05)");
  // 3727 s = 3600 + 2 * 60 + 7, so from one hour on the minutes take two digits as well: 1:02:07.
  EXPECT_EQ((Track{"Suite", 3727}).text(), "Suite (1:02:07)");
  EXPECT_EQ((Track{"A", 59}).text(), "A (0:59)");
  EXPECT_EQ((Track{"A", 3600}).text(), "A (1:00:00)");
  // Zero counts as no known duration, so no brackets are written.
  EXPECT_EQ((Track{"A", 0}).text(), "A");
}

TEST(RecordDatum, ReadsEachKeyTrimmedAndOnce) {
  Record record{.source = "bnf", .id = "1", .title = "  ", .series = " S "};
  record.credits = {{"Ann", "writer"}, {" Ann ", "writer"}, {"Bob", "illustrator"}};
  record.images = {{"cover", " "}, {"cover", "https://x/2.jpg"}};
  record.codes = {{"isbn13", " "}, {"isbn13", "9781234567897"}, {"isbn10", "123456789X"}};
  // The first two are the same word, once with a composed accent and once with a combining one.
  // They count as one genre, kept in the composed form.
  record.genres = {"Caf\xC3\xA9", "Cafe\xCC\x81", ""};
  EXPECT_EQ(record.datum("title", std::nullopt), std::nullopt);
  EXPECT_EQ(record.datum("series", std::nullopt), (Datum{std::string("S")}));
  EXPECT_EQ(record.datum("credits.writer", std::nullopt), (Datum{std::vector<std::string>{"Ann"}}));
  EXPECT_EQ(record.datum("images.cover", std::nullopt), std::nullopt) << "only the first cover is looked at";
  // The first isbn13 is blank and the second is not looked at, so the isbn10 is given.
  EXPECT_EQ(record.datum("codes", std::nullopt), (Datum{std::string("123456789X")}));
  // A code passed by the caller, here the one searched for, goes before those of the record and is
  // trimmed too.
  EXPECT_EQ(record.datum("codes", " 036000291452 "), (Datum{std::string("036000291452")}));
  EXPECT_EQ(record.datum("genres", std::nullopt), (Datum{std::vector<std::string>{"Caf\xC3\xA9"}}));
  EXPECT_EQ(record.datum("unknown", std::nullopt), std::nullopt);
}

TEST(RecordSources, NameTheSourcesOfAKey) {
  Record record{.source = "bnf", .id = "1"};
  record.complements = {{"tmdb", "603", std::nullopt, {}, {"date"}, std::nullopt}};
  // A joined key belongs to both sources, the record's own first.
  EXPECT_EQ(record.sources_of("date"), (std::vector<std::string>{"bnf", "tmdb"}));
  record.complements[0].filled = {"date"};
  // A filled key came from the complement alone, and this wins even though the key is still listed
  // as joined.
  EXPECT_EQ(record.sources_of("date"), (std::vector<std::string>{"tmdb"}));
  EXPECT_EQ(record.sources_of("title"), (std::vector<std::string>{"bnf"}));
}

}  // namespace
}  // namespace quillex::connectors::record
