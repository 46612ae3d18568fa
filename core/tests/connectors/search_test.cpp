/*
 * Checks the path of a search: the ask is resolved to a source and a key, the source builds a
 * request, the transport answers, and the records found become hits. `ListSource` stands at the
 * source's end of that path with a simple answer format and keeps what it was asked, so a test can
 * see both what reached the source and what came out. `search_through` is used when the source is
 * given, `search_with` and `resolved_with` when its lookup is the subject. Troubles travel inside
 * the page instead of being thrown. The last test covers the readers of free text and the defaults
 * of a source.
 */
#include "connectors/search.hpp"

#include <gtest/gtest.h>

#include "connectors/scripted_transport.hpp"
#include "json/json.hpp"

namespace quillex::connectors::search {
namespace {

using testing::RecordedPause;
using testing::ScriptedTransport;

// A source whose answer is {"items": [{"id", "title"}...], "more": bool}; it keeps what it was asked.
class ListSource final : public sources::Source {
 public:
  std::optional<web::SourceRequest> search(const sources::Query& query, std::uint32_t page,
                                           const sources::Ask& ask) const override {
    // Kept before the early return, so even an ask that leads to no request can be looked at.
    asked_query = query;
    asked = ask;
    // `text()` gives null when the query is a code, hence the test before the dereference. Empty
    // text means there is nothing to ask, and no request is built.
    if (query.text() && query.text()->empty()) return std::nullopt;
    return web::SourceRequest{"https://search-source.test/?page=" + std::to_string(page), {}, {}};
  }
  std::expected<sources::FoundPage, WebTrouble> found(std::string_view body, const sources::Query&,
                                                      const sources::Ask&) const override {
    // The trouble of a body that is not JSON is passed on as it is; the one below is for valid
    // JSON of the wrong shape.
    std::expected<json::Read, WebTrouble> answer = sources::json_of(body);
    if (!answer) return std::unexpected(answer.error());
    sources::FoundPage page;
    const json::Read* items = answer->get("items");
    if (!items || !items->as_array())
      return std::unexpected(WebTrouble::unreadable("a search of List without items"));
    for (const json::Read& item : *items->as_array()) {
      record::Record record{.source = "list", .id = record::answer_text(item, "id").value_or("")};
      record.title = record::answer_text(item, "title");
      // Fixed data that the hit must clean up: an isbn10 to convert, a code that is not valid, and
      // below it a person named twice.
      record.codes = {{"isbn10", "123456789X"}, {"ean13", "not a code"}};
      record.credits = {{"A", "writer"}, {"B", "illustrator"}, {"A", "colorist"}};
      std::string thumbnail = "https://t/" + record.id;
      page.records.emplace_back(std::move(record), std::move(thumbnail));
    }
    // A "more" that is absent or not a boolean counts as no further page.
    page.more = answer->get("more") && answer->get("more")->as_bool().value_or(false);
    return page;
  }
  // The records are partial, which is why the hits come out as not detailed.
  bool gives_whole() const override { return false; }

  // Mutable because `search` is const, yet has to note what it was given.
  mutable sources::Query asked_query;
  mutable sources::Ask asked;
};

// Holds a pointer to the source, which must therefore outlive the result.
Resolved resolved(const ListSource& source, std::optional<std::string> key = std::nullopt) {
  return Resolved{catalog::WebSource{.id = "list"}, &source, std::move(key)};
}

TEST(Search, GivesTheHitsOfASourceInTheAnswersOrder) {
  ListSource source;
  ScriptedTransport transport;
  RecordedPause pause;
  // The ids run 2 then 1, so a search that sorted its hits would be caught. The blanks around
  // "Second" must be gone from the hit's title.
  transport.then(200, R"({"items":[{"id":"2","title":" Second "},{"id":"1","title":"First"}],"more":true})");
  const WebPage page = search_through({.source = "list",
                                       .category = "music",
                                       .text = " tintin ",
                                       .page = 3,
                                       .language = "fr",
                                       .badges = {{.source = "list", .kind = "author", .id = "9"}}},
                                      resolved(source, "k"), transport, pause);
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 2u);
  EXPECT_TRUE(page.more);
  EXPECT_EQ(page.hits[0].id, "2");
  EXPECT_EQ(page.hits[0].title, "Second");
  EXPECT_EQ(page.hits[1].id, "1");
  // A is both writer and colorist but is listed once, at the first place.
  EXPECT_EQ(page.hits[0].people, (std::vector<std::string>{"A", "B"}));
  // The isbn10 123456789X becomes an isbn13: 978 goes in front of 123456789, the weighted sum is
  // 133, and the new check digit is 7. The code that is not valid is left out.
  EXPECT_EQ(page.hits[0].codes, (std::vector<std::string>{"9781234567897"}));
  EXPECT_EQ(page.hits[0].thumbnail, "https://t/2");
  EXPECT_FALSE(page.hits[0].detailed);
  // Set when the text was read as a code, which " tintin " is not.
  EXPECT_EQ(page.hits[0].searched, std::nullopt);
  EXPECT_EQ(*source.asked_query.text(), "tintin");
  EXPECT_EQ(source.asked.key, "k");
  EXPECT_EQ(source.asked.badges.size(), 1u);
  EXPECT_EQ(transport.sent[0].url, "https://search-source.test/?page=3");
  EXPECT_EQ(transport.sent[0].timeout_seconds, 15u);
  // The hit carries its record as JSON text, which must read back to the same record later.
  const std::optional<json::Read> back = json::parse(page.hits[1].record);
  EXPECT_EQ(record::Record::from_json(*back)->title, "First");
}

TEST(Search, ReadsACodeAndIgnoresBadges) {
  ListSource source;
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200, R"({"items":[{"id":"1"}]})");
  // The hyphens are removed and the text is taken as an isbn13. A code names one work already, so
  // the badge is dropped although it belongs to this very source.
  const WebPage page = search_through({.source = "list",
                                       .text = "978-1-234-56789-7",
                                       .badges = {{.source = "list", .kind = "author", .id = "9"}}},
                                      resolved(source), transport, pause);
  ASSERT_EQ(page.hits.size(), 1u);
  EXPECT_EQ(page.hits[0].searched, "9781234567897");
  EXPECT_EQ(source.asked_query.code()->kind, "isbn13");
  EXPECT_TRUE(source.asked.badges.empty());
}

TEST(Search, TellsWhatWentWrongInThePage) {
  struct Case {
    std::uint16_t status;
    std::string body;
    std::optional<WebTrouble> trouble;
  };
  const Case cases[] = {
      {404, "", std::nullopt},
      {500, "", WebTrouble{WebTrouble::Failed{500}}},
      {401, "", WebTrouble{WebTrouble::KeyRefused{}}},
      {403, "", WebTrouble{WebTrouble::KeyRefused{}}},
      {200, "{}", WebTrouble::unreadable("a search of List without items")},
  };
  for (const Case& c : cases) {
    ListSource source;
    ScriptedTransport transport;
    RecordedPause pause;
    transport.then(c.status, c.body);
    const WebPage page = search_through({.source = "list", .text = "x"}, resolved(source), transport, pause);
    EXPECT_EQ(page.trouble, c.trouble) << c.status;
    EXPECT_TRUE(page.hits.empty());
    EXPECT_FALSE(page.more);
  }
  ListSource source;
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200, "<html>");
  const WebPage page = search_through({.source = "list", .text = "x"}, resolved(source), transport, pause);
  const auto* unreadable = std::get_if<WebTrouble::Unreadable>(&page.trouble->kind);
  ASSERT_NE(unreadable, nullptr);
  // Just the start of the message is checked, since the rest depends on the JSON parser.
  EXPECT_TRUE(unreadable->message.starts_with("not JSON: "));
  // The text is empty once trimmed, so the source builds no request and the count stays at the one
  // sent above.
  EXPECT_EQ(search_through({.source = "list", .text = "  "}, resolved(source), transport, pause).trouble,
            std::nullopt)
      << "nothing to ask";
  EXPECT_EQ(transport.sent.size(), 1u);
}

TEST(Search, ResolvesItsSourceAndKey) {
  ScriptedTransport transport;
  RecordedPause pause;
  // An unknown source is a trouble in the page, not an empty result.
  EXPECT_EQ(search_with({.source = "nothing", .text = "x"}, transport, pause).trouble,
            WebTrouble::unreadable("no source nothing"));
  EXPECT_EQ(
      search_with({.source = "bnf", .text = "x", .badges = {{.source = "tmdb", .kind = "author", .id = "1"}}},
                  transport, pause)
          .trouble,
      std::nullopt)
      << "a badge of another source gives an empty page at once";
  // Neither ask reached the network: the unknown source and the foreign badge are both settled
  // beforehand.
  EXPECT_TRUE(transport.sent.empty());

  ListSource source;
  // Dereferenced unchecked, so these two sources have to stay in the catalogue. They differ in
  // their need for a key.
  const catalog::WebSource tmdb = *catalog::catalog().source("tmdb");
  const catalog::WebSource pokemon = *catalog::catalog().source("pokemontcg");
  // For a source that needs a key, a blank one counts as missing; otherwise it is trimmed.
  EXPECT_EQ(resolved_with({.source = "tmdb", .key = "  "}, tmdb, &source).error(),
            WebTrouble{WebTrouble::KeyMissing{}});
  EXPECT_EQ(resolved_with({.source = "tmdb", .key = " k "}, tmdb, &source)->key, "k");
  // This source also works without a key, so its absence is no error.
  EXPECT_EQ(resolved_with({.source = "pokemontcg"}, pokemon, &source)->key, std::nullopt);
}

TEST(SourceReaders, ReadNumbersAndDatesOfFreeText) {
  // The number must open the text; one further on is not looked for.
  EXPECT_EQ(sources::leading_number("123 p."), 123);
  EXPECT_EQ(sources::leading_number("p. 123"), std::nullopt);
  EXPECT_EQ(sources::leading_number(""), std::nullopt);
  using record::PartialDate;
  // A part that is out of range drops itself and what follows: month 13 leaves the year, day 32
  // leaves year and month. "12/05/2004" gives just its year, as day and month could be either way
  // round, and "12345" is not cut down to a four-digit year.
  const std::pair<std::string_view, std::optional<PartialDate>> dates[] = {
      {"2004-05-12", PartialDate{2004, 5, 12}},
      {"2004/05/12", PartialDate{2004, 5, 12}},
      {"2004-13-01", PartialDate{2004, {}, {}}},
      {"1998", PartialDate{1998, {}, {}}},
      {"cop. 1998", PartialDate{1998, {}, {}}},
      {"12/05/2004", PartialDate{2004, {}, {}}},
      {"12345", std::nullopt},
      {"", std::nullopt},
      {"2004-05-32", PartialDate{2004, 5, {}}},
  };
  for (const auto& [text, date] : dates) EXPECT_EQ(sources::date_of(text), date) << text;
  ListSource source;
  // `ListSource` does not override these three, so this is what a source answers by default when
  // it has no separate detail or badges.
  EXPECT_EQ(source.record("{}", {}).error(), WebTrouble::unreadable("this source gives its records whole"));
  EXPECT_EQ(source.badges_found("author", "{}", {}).error(),
            WebTrouble::unreadable("this source has no badges"));
  EXPECT_EQ(source.detail("1", {}), std::nullopt);
}

}  // namespace
}  // namespace quillex::connectors::search
