/*
 * Checks the catalog of web sources: which ones exist, for which categories, in which order and
 * with which waiting times between requests. The listing functions work on the built-in catalog,
 * filtering it by category and resolving texts in the language asked, and the arranged variant
 * then applies a user's order and choices. The last test feeds Catalog::decode small documents of
 * its own, together with the embedded roles document, and expects nothing back when a document
 * breaks the form.
 */
#include "connectors/catalog.hpp"

#include <gtest/gtest.h>

#include "foundation/embedded.hpp"

namespace quillex::connectors::catalog {
namespace {

// Reduces sources to their ids, in order, so that one comparison covers both selection and
// sorting.
std::vector<std::string> ids(const std::vector<WebSource>& sources) {
  std::vector<std::string> out;
  for (const WebSource& source : sources) out.push_back(source.id);
  return out;
}

TEST(Catalog, ListsTheSourcesOfACategoryInTheLanguageAsked) {
  // No category means all sources, in the catalog's own order. German has no text for the mention
  // checked below.
  const std::vector<WebSource> all = web_sources(std::nullopt, "de");
  ASSERT_EQ(ids(all), (std::vector<std::string>{"tmdb", "discogs", "bdgest", "bnf", "openlibrary", "scryfall",
                                                "pokemontcg"}));
  EXPECT_EQ(all[3].mention, "Données : Bibliothèque nationale de France, sous Licence Ouverte.")
      << "French fallback";
  EXPECT_EQ(ids(web_sources("tcg_card", "en")), (std::vector<std::string>{"scryfall", "pokemontcg"}));
  EXPECT_TRUE(web_sources("toys", "en").empty());

  const WebSource tmdb = web_sources("video", "en").front();
  EXPECT_EQ(tmdb.key, WebKeyNeed::Required);
  EXPECT_EQ(tmdb.key_label, "TMDB access token");
  ASSERT_EQ(tmdb.key_steps.size(), 4u);
  EXPECT_EQ(tmdb.key_steps[0].link, "Create a TMDB account…");
  // A step may be plain text without a link.
  EXPECT_EQ(tmdb.key_steps[2].link, std::nullopt);
  EXPECT_NE(tmdb.key_steps[2].text.find("access:\nIts name: Quillex\nIts web address: https://"),
            std::string::npos);
  EXPECT_EQ(web_sources("book", "en")[0].key_steps.size(), 0u);
  const WebSource bdgest = web_sources("comics", "fr").front();
  EXPECT_TRUE(bdgest.account);
  EXPECT_EQ(bdgest.badges, (std::vector<std::string>{"author", "series"}));
}

TEST(Catalog, ArrangesByTheUsersOrderAndChoices) {
  // Sources named by the user come first and the others follow in catalog order, so naming one is
  // enough to move it up.
  EXPECT_EQ(ids(web_sources_arranged("book", "fr", {"openlibrary"}, {})),
            (std::vector<std::string>{"openlibrary", "bnf"}));
  EXPECT_EQ(ids(web_sources_arranged("book", "fr", {}, {})),
            (std::vector<std::string>{"bnf", "openlibrary"}));
  // Unknown ids and repetitions in the order are passed over: "nothing" takes no place, and bnf
  // directly follows scryfall.
  EXPECT_EQ(ids(web_sources_arranged(std::nullopt, "fr", {"scryfall", "nothing", "bnf", "scryfall"}, {}))[0],
            "scryfall");
  EXPECT_EQ(ids(web_sources_arranged(std::nullopt, "fr", {"scryfall", "nothing", "bnf", "scryfall"}, {}))[1],
            "bnf");

  const std::vector<WebSource> comics = web_sources_arranged("comics", "fr", {}, {});
  ASSERT_EQ(ids(comics), (std::vector<std::string>{"bdgest", "bnf", "openlibrary"}));
  // A source can be off by default: bdgest still appears in the list, but is enabled only once the
  // user chooses it.
  EXPECT_FALSE(comics[0].enabled);
  EXPECT_TRUE(comics[1].enabled && comics[2].enabled);
  EXPECT_TRUE(web_sources_arranged("comics", "fr", {}, {{"bdgest", true}})[0].enabled);
  EXPECT_FALSE(web_sources_arranged("comics", "fr", {}, {{"bnf", true}, {"bnf", false}})[1].enabled)
      << "the later choice wins";
}

TEST(Catalog, GivesHostIntervalsAndSourcesById) {
  EXPECT_EQ(interval("api.themoviedb.org"), 100u);
  EXPECT_EQ(interval("api.discogs.com"), 1100u);
  // A host written differently is an unlisted one and gets the default interval of 100 instead of
  // 1100.
  EXPECT_EQ(interval("API.discogs.com"), 100u) << "hosts compare by bytes";
  EXPECT_EQ(catalog().source("nothing"), std::nullopt);
  EXPECT_EQ(catalog().source("bnf")->mention,
            "Données : Bibliothèque nationale de France, sous Licence Ouverte.");
  EXPECT_EQ(web_categories(), (std::vector<std::string>{"book", "comics", "video", "music", "tcg_card"}));
  EXPECT_TRUE(web_user_agent().starts_with("Quillex/0.1.0 (+https://"));
  EXPECT_TRUE(web_user_agent().ends_with(")"));
  EXPECT_EQ(catalog().data_roles.entries.size(), 26u);
  EXPECT_EQ(catalog().roles.size(), 31u) << "base roles, then import roles";
}

TEST(Catalog, RefusesADocumentOfTheWrongForm) {
  const std::string roles(*embedded::document("app/roles.json"));
  // Wraps one source in a document that is otherwise complete, so a refusal can only come from
  // that source.
  const auto with_source = [](std::string source) {
    return R"({"sources":[)" + source + R"(],"hosts":{"a":1},"defaultInterval":100,"data":[]})";
  };
  const std::string good =
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":"m"}})";
  // The baseline has to decode, or the refusals below would prove nothing.
  EXPECT_TRUE(Catalog::decode(with_source(good), roles));
  const std::string cases[] = {
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"maybe","mention":{"fr":"m"}})",
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none"})",
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":1}})",
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":"m"},"keySteps":[{"text":{"fr":"t"},"link":{"fr":"l"}}]})",
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":"m"},"badges":["genre"]})",
      R"({"id":"x","name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":"m"},"byDefault":"yes"})",
      R"({"name":"X","categories":[],"byCode":false,"key":"none","mention":{"fr":"m"}})",
  };
  // Each case departs from the baseline, for instance by an unknown key need, a missing mention or
  // id, or a badge kind other than those supported.
  for (const std::string& source : cases) EXPECT_FALSE(Catalog::decode(with_source(source), roles)) << source;
  // An interval must be a whole number that is not negative, so 1.5 and -1 are refused.
  EXPECT_FALSE(Catalog::decode(R"({"sources":[],"hosts":{"a":1.5},"defaultInterval":100,"data":[]})", roles));
  EXPECT_FALSE(Catalog::decode(R"({"sources":[],"hosts":{},"defaultInterval":-1,"data":[]})", roles));
  EXPECT_FALSE(Catalog::decode(R"({"sources":[],"hosts":{},"defaultInterval":1})", roles)) << "no data";
  const std::optional<Catalog> huge =
      Catalog::decode(R"({"sources":[],"hosts":{"h":1e30,"w":2.0},"defaultInterval":0,"data":[]})", roles);
  ASSERT_TRUE(huge);
  // A whole number too large for 64 bits is held at the maximum instead of wrapping round or being
  // refused; 2.0 counts as the whole number 2.
  EXPECT_EQ(huge->hosts.at("h"), UINT64_MAX);
  EXPECT_EQ(huge->hosts.at("w"), 2u);
}

}  // namespace
}  // namespace quillex::connectors::catalog
