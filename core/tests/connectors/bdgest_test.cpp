// BDGest: the tool calls it sends to its MCP endpoint and the albums, authors and series it reads back.
#include "connectors/sources/bdgest.hpp"

#include <gtest/gtest.h>

#include "connectors/badges.hpp"
#include "connectors/fixture.hpp"
#include "connectors/scripted_transport.hpp"
#include "connectors/search.hpp"
#include "json/json.hpp"

namespace quillex::connectors::sources::bdgest {
namespace {

using testing::RecordedPause;
using testing::ScriptedTransport;
using web::WebTrouble;

// The key of a linked account is a JSON text; the access_token in it is what ends up in the
// Authorization header.
const std::string kAccount =
    R"({"access_token":"AT-1","client_id":"c","expires_at":null,"refresh_token":"RT"})";

std::string fixture(const std::string& name) { return testing::fixture("bdgest/" + name); }

// The name is a filler: the filters expected below are built from kind and id alone.
record::WebBadge badge(std::string kind, std::string id) {
  return {.source = "bdgest", .kind = std::move(kind), .id = std::move(id), .name = "x"};
}

// Pages count from 0 here and from 1 in the tool call, so this page 0 is sent as page 1.
search::WebSearch a_search(std::string text, std::vector<record::WebBadge> badges = {}) {
  return {.source = "bdgest",
          .category = "comics",
          .text = std::move(text),
          .page = 0,
          .key = kAccount,
          .language = "fr",
          .badges = std::move(badges)};
}

// The arguments of the tool call a search sends, or null when it sends none.
json::Value sent_arguments(const search::WebSearch& search) {
  ScriptedTransport transport;
  RecordedPause pause;
  // An answer with no lines is enough for the search to end normally, as only the request matters
  // to the caller.
  transport.then(200, R"({"result":{"structuredContent":{"lignes":[]}}})");
  (void)search::search_with(search, transport, pause);
  // Without this check a search that sends nothing would index into an empty list.
  if (transport.sent.empty()) return nullptr;
  const json::Value body = *json::decode(transport.sent[0].body);
  return *json::field(*json::field(body, "params"), "arguments");
}

// Gives the filters and the sort order as one string, separated by a space. The canonical form
// makes the comparison independent of the order in which keys were written.
std::string filters_of(const search::WebSearch& search) {
  const json::Value arguments = sent_arguments(search);
  if (arguments.is_null()) return "no request";
  return json::canonical(*json::field(arguments, "filtres")) + " " +
         json::canonical(*json::field(arguments, "tri"));
}

TEST(Bdgest, SendsOneToolCallWithTheAccountsToken) {
  ScriptedTransport transport;
  RecordedPause pause;
  transport.then(200, R"({"result":{"structuredContent":{"lignes":[]}}})");
  const search::WebPage page = search::search_with(a_search("9782203001015"), transport, pause);
  EXPECT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(transport.sent.size(), 1u);
  const web::WebRequest& sent = transport.sent[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://api.bdgest.com/mcp");
  EXPECT_EQ(sent.timeout_seconds, 15u);
  // Flattened to "name: value" strings so that names, values and order are compared in one go.
  std::vector<std::string> headers;
  for (const web::WebHeader& header : sent.headers) headers.push_back(header.name + ": " + header.value);
  // The first header is left out of the comparison; the four after it must match exactly and in
  // this order.
  headers.erase(headers.begin());
  EXPECT_EQ(headers, (std::vector<std::string>{
                         "Content-Type: application/json", "Accept: application/json, text/event-stream",
                         "Authorization: Bearer AT-1", "MCP-Protocol-Version: 2025-06-18"}));
  // The text is a valid ISBN-13, so it is searched as a code and not as title words. The filter
  // takes the code as typed, then its ISBN-10 form, because either may be the one on record.
  EXPECT_EQ(
      sent.body,
      R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"colonnes":["isbn",)"
      R"("collection_editeur","format","nb_pages","couleur","genre","resume","edition_originale"],)"
      R"("filtres":[{"champ":"isbn","op":"parmi","valeur":["9782203001015","2203001011"]}],"limite":20,)"
      R"("page":1,"tri":[{"champ":"date_parution","sens":"asc"}]},"name":"chercher_albums"}})");

  search::WebSearch pasted = a_search("Blake");
  // A key that is not the JSON of an account is taken as the token itself, with the blanks and
  // line break around it removed.
  pasted.key = "  pasted-token\n";
  pasted.page = 4;
  ScriptedTransport again;
  again.then(401);
  EXPECT_EQ(search::search_with(pasted, again, pause).trouble, WebTrouble{WebTrouble::KeyRefused{}});
  // Index 3 counts the first header, which was erased from the list compared above.
  EXPECT_EQ(again.sent[0].headers[3].value, "Bearer pasted-token");
  // Page 4 counted from 0 is page 5 for the endpoint.
  EXPECT_NE(again.sent[0].body.find(R"("page":5)"), std::string::npos);

  search::WebSearch unlinked = a_search("Blake");
  unlinked.key = std::nullopt;
  ScriptedTransport none;
  // Without a key the search stops before the transport, which has no answer queued.
  EXPECT_EQ(search::search_with(unlinked, none, pause).trouble, WebTrouble{WebTrouble::KeyMissing{}});
  EXPECT_TRUE(none.sent.empty());
}

TEST(Bdgest, BuildsTheFiltersOfASearch) {
  // The usual order for a search by words puts the albums with the most collectors first.
  const std::string by_collectors = R"([{"champ":"nb_collectionneurs","sens":"desc"}])";
  // Within a chosen series the albums come in volume order instead.
  const std::string by_volume = R"([{"champ":"tome","sens":"asc"}])";
  struct Case {
    search::WebSearch search;
    std::string expected;
  };
  // Twenty words, w0 to w19, against the fifteen filters built next: the words after w14 are
  // dropped from the request.
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "w" + std::to_string(i) + " ";
  std::string fifteen;
  for (int i = 0; i < 15; ++i)
    fifteen += std::string(fifteen.empty() ? "" : ",") + R"({"champ":"titre","op":"contient","valeur":"w)" +
               std::to_string(i) + R"("})";
  // Codes are sent in each form they have: the UPC also with a leading zero, while the plain
  // EAN-13 stands alone. A last word such as 12 becomes a volume number, but 1234 remains a title
  // word, and so does 12 when neither another word nor a series goes with it. The volume filter
  // comes first, then the badges, then the title words. Badge ids made of digits are sent as
  // numbers and others as text, as "a-9" shows.
  const std::vector<Case> cases{
      {a_search("2203001011"), R"([{"champ":"isbn","op":"parmi","valeur":["2203001011","9782203001015"]}])"
                               R"( [{"champ":"date_parution","sens":"asc"}])"},
      {a_search("036000291452"),
       R"([{"champ":"isbn","op":"parmi","valeur":["036000291452","0036000291452"]}])"
       R"( [{"champ":"date_parution","sens":"asc"}])"},
      {a_search("4006381333931"), R"([{"champ":"isbn","op":"parmi","valeur":["4006381333931"]}])"
                                  R"( [{"champ":"date_parution","sens":"asc"}])"},
      {a_search("Blake 12"),
       R"([{"champ":"tome","op":"=","valeur":12},{"champ":"titre","op":"contient","valeur":"Blake"}] )" +
           by_collectors},
      {a_search("Blake\u00a0 1234"),
       R"([{"champ":"titre","op":"contient","valeur":"Blake"},{"champ":"titre","op":"contient","valeur":"1234"}] )" +
           by_collectors},
      {a_search("12"), R"([{"champ":"titre","op":"contient","valeur":"12"}] )" + by_collectors},
      {a_search("12", {badge("series", "77")}),
       R"([{"champ":"tome","op":"=","valeur":12},{"champ":"serie_id","op":"=","valeur":77}] )" + by_volume},
      {a_search("", {badge("author", "42")}),
       R"([{"champ":"auteur_id","op":"=","valeur":42}] )" + by_collectors},
      {a_search("Le Tour", {badge("author", "a-9"), badge("series", "5")}),
       R"([{"champ":"auteur_id","op":"=","valeur":"a-9"},{"champ":"serie_id","op":"=","valeur":5},)"
       R"({"champ":"titre","op":"contient","valeur":"Le"},{"champ":"titre","op":"contient","valeur":"Tour"}] )" +
           by_volume},
      {a_search(twenty), "[" + fifteen + "] " + by_collectors},
      {a_search("  "), "no request"},
  };
  // Each search runs on its own transport inside sent_arguments, so the cases cannot affect one
  // another.
  for (const Case& one : cases) EXPECT_EQ(filters_of(one.search), one.expected) << one.search.text;
}

TEST(Bdgest, ReadsTheAlbumsOfAnAnswer) {
  // The source is called directly with a stored body, so these checks involve neither transport
  // nor request.
  const Bdgest source;
  const Ask ask{.category = "comics", .key = "k"};
  const std::expected<FoundPage, WebTrouble> page =
      source.found(fixture("albums.json"), {std::string("x")}, ask);
  ASSERT_TRUE(page) << "structured content is read even when a content text is there too";
  EXPECT_TRUE(page->more);
  ASSERT_EQ(page->records.size(), 3u) << "no title, an id as text or as a fraction: skipped";
  // Each entry pairs the record with the address of its thumbnail, which is kept apart from the
  // record's own images.
  const auto& [first, thumbnail] = page->records[0];
  EXPECT_EQ(first.id, "20562");
  EXPECT_EQ(first.source, "bdgest");
  EXPECT_EQ(first.category, "comics");
  // The title is put together from the series and the volume, while the series and the number are
  // also kept in fields of their own.
  EXPECT_EQ(first.title, "Astérix – TOME 3");
  EXPECT_EQ(first.series, "Astérix");
  EXPECT_EQ(first.number, 3);
  EXPECT_EQ(first.date, (record::PartialDate{1964, 4, 1}));
  EXPECT_EQ(first.publisher, "Dargaud");
  EXPECT_EQ(first.format, "Format normal");
  EXPECT_EQ(first.summary, "Les Gaulois.");
  EXPECT_EQ(first.genres, std::vector<std::string>{"Humour"});
  EXPECT_EQ(first.pages, 48);
  // The roles are the program's own English names, and each person is written with the first name
  // in front.
  EXPECT_EQ(first.credits, (std::vector<record::Credit>{{"René Goscinny", "writer"},
                                                        {"Albert Uderzo", "illustrator"},
                                                        {"Marcel Uderzo", "colorist"}}));
  EXPECT_EQ(first.codes, (std::vector<record::Code>{{"isbn13", "9782203001015"}}));
  EXPECT_EQ(
      first.images,
      (std::vector<record::Image>{{"cover", "https://www.bedetheque.com/media/Couvertures/Couv_20562.jpg"}}));
  EXPECT_EQ(thumbnail, "https://www.bedetheque.com/cache/thb_couv/Couv_20562.jpg");
  EXPECT_EQ(first.url, std::nullopt);

  // An album may lack number, pages, credits and codes and still be kept: a title and a usable id
  // are what it needs.
  const record::Record& special = page->records[1].first;
  EXPECT_EQ(special.title, "Le Tour");
  EXPECT_EQ(special.number, std::nullopt);
  EXPECT_EQ(special.pages, std::nullopt);
  EXPECT_TRUE(special.credits.empty());
  EXPECT_TRUE(special.codes.empty());
  // The number is the whole 12, although the title keeps the letter after it.
  EXPECT_EQ(page->records[2].first.number, 12);
  EXPECT_EQ(page->records[2].first.title, "Tome 12b") << "no series to put before it";
}

TEST(Bdgest, TellsAnswersThatAreNotResults) {
  const Bdgest source;
  const Ask ask{.category = "comics", .key = "k"};
  struct Case {
    std::string body;
    std::string message;
  };
  // The order of the checks shows here. An "error" member counts even when it is null and a result
  // stands beside it, which leaves an empty message. A result marked isError is reported with its
  // message, trimmed, before any lines are looked for. Event-stream framing is not unwrapped, so
  // such a body is refused as not being JSON.
  const std::vector<Case> cases{
      {"event: message\ndata: {}", "not JSON: the answer is not one well-formed JSON value"},
      {R"({"error":{"code":-32000,"message":"  quota  "}})", "BDGest: quota"},
      {R"({"error":null,"result":{}})", "BDGest: "},
      {R"({"id":1})", "an answer of BDGest without result"},
      {R"({"result":{"content":[{"text":"not json"}]}})", "an answer of BDGest without its content"},
      {R"({"result":{"content":[]}})", "an answer of BDGest without its content"},
      {R"({"result":{"isError":true,"structuredContent":{"message":" word "}}})", "BDGest: word"},
      {R"({"result":{"isError":true}})", "BDGest: "},
      {R"({"result":{"structuredContent":{"lignes":{}}}})", "an answer of BDGest without lines"},
  };
  for (const Case& one : cases) {
    const auto found = source.found(one.body, {std::string("x")}, ask);
    ASSERT_FALSE(found) << one.body;
    // Comparing whole troubles pins the exact wording, so a changed message needs a change here
    // too.
    EXPECT_EQ(found.error(), WebTrouble::unreadable(one.message)) << one.body;
  }
  // Page 2 of 2 is the last one, so nothing more is announced.
  const auto last_page = source.found(R"({"result":{"structuredContent":{"page":2,"pages":2,"lignes":[]}}})",
                                      {std::string("x")}, ask);
  EXPECT_FALSE(last_page->more);
  // Without page counts in the answer there is no sign of another page, and more is false.
  EXPECT_FALSE(
      source.found(R"({"result":{"structuredContent":{"lignes":[]}}})", {std::string("x")}, ask)->more);
  // The body "{}" would be refused as well, but the trouble names the kind, so the kind is checked
  // before the body is read.
  EXPECT_EQ(source.badges_found("genre", "{}", ask).error(),
            WebTrouble::unreadable("BDGest has no badges of genre"));
}

TEST(Bdgest, OffersAuthorsAndSeriesAsBadges) {
  RecordedPause pause;
  ScriptedTransport transport;
  // Answers are used in the order they are queued: the authors' lookup has to run before the one
  // for series.
  transport.then(200, fixture("authors.json"));
  transport.then(200, fixture("series.json"));
  search::WebSearch authors = a_search(" Hergé  Remi ");
  // Page 1 counted from 0 becomes "page":2 in the arguments checked below.
  authors.page = 1;
  const badges::WebBadgePage people = badges::badges_with(authors, "author", transport, pause);
  ASSERT_EQ(people.trouble, std::nullopt);
  EXPECT_FALSE(people.more);
  ASSERT_EQ(people.badges.size(), 2u) << "«<Collectif>» is no author";
  // Roles are not made unique: illustrator stands twice, one entry for each role read.
  EXPECT_EQ(people.badges[0], (record::WebBadge{.source = "bdgest",
                                                .kind = "author",
                                                .id = "55",
                                                .name = "Hergé",
                                                .country = "États-Unis d'Amérique",
                                                .born = 1907,
                                                .died = 1983,
                                                .roles = {"writer", "illustrator", "illustrator"},
                                                .count = 120}));
  // Names are turned round for badges just as they are for album credits.
  EXPECT_EQ(people.badges[1].name, "André Franquin");
  EXPECT_EQ(people.badges[1].country, "République Démocratique du Congo");
  // A missing count stays absent instead of turning into 0.
  EXPECT_EQ(people.badges[1].count, std::nullopt);

  // The author badge narrows the series to those of one person; it is sent as the auteur_id filter
  // 57, ahead of the title words.
  const badges::WebBadgePage series =
      badges::badges_with(a_search("Spirou", {badge("author", "57")}), "series", transport, pause);
  ASSERT_EQ(series.badges.size(), 1u);
  EXPECT_EQ(series.badges[0], (record::WebBadge{.source = "bdgest",
                                                .kind = "series",
                                                .id = "301",
                                                .name = "Spirou et Fantasio",
                                                .count = 56,
                                                .state = "Série en cours",
                                                .genre = "Aventure",
                                                .people = {"André Franquin", "Greg", "Fournier"}}));

  // One request for each lookup: both kinds are answered from a single tool call.
  ASSERT_EQ(transport.sent.size(), 2u);
  // Takes the whole params, so the name of the tool is compared along with its arguments.
  const auto arguments = [&](std::size_t at) {
    const json::Value body = *json::decode(transport.sent[at].body);
    return json::canonical(*json::field(body, "params"));
  };
  // The blanks around and between the words vanish, and each word becomes a filter of its own.
  EXPECT_EQ(
      arguments(0),
      R"({"arguments":{"colonnes":["roles","pays","date_naissance","date_deces","nb_albums"],"filtres":[)"
      R"({"champ":"nom","op":"contient","valeur":"Hergé"},{"champ":"nom","op":"contient","valeur":"Remi"}],)"
      R"("limite":20,"page":2},"name":"chercher_auteurs"})");
  EXPECT_EQ(
      arguments(1),
      R"({"arguments":{"colonnes":["scenario","dessin","parution","nb_tomes","genre"],"filtres":[)"
      R"({"champ":"auteur_id","op":"=","valeur":57},{"champ":"titre","op":"contient","valeur":"Spirou"}],)"
      R"("limite":20,"page":1},"name":"chercher_series"})");

  ScriptedTransport silent;
  // The result equals a default page, so having nothing to ask is not reported as a trouble.
  EXPECT_EQ(badges::badges_with(a_search(""), "series", silent, pause), badges::WebBadgePage{});
  EXPECT_TRUE(silent.sent.empty()) << "no author and no text: nothing to ask";
}

TEST(Bdgest, WritesNamesAndCountries) {
  // The part after the comma moves to the front. Empty parts and surplus blanks are dropped, so
  // stray commas leave no trace, and a name without a comma stays as it is.
  for (const auto& [written, shown] :
       std::vector<std::pair<std::string, std::string>>{{"Goscinny, René", "René Goscinny"},
                                                        {" Morris ,, ", "Morris"},
                                                        {"Van Hamme,  Jean , ", "Jean Van Hamme"},
                                                        {"Jijé", "Jijé"}}) {
    EXPECT_EQ(person_name(written), shown);
  }
  // Capitals are turned into ordinary writing, with small words such as "la" and "d'" in lower
  // case, except at the start.
  EXPECT_EQ(country_name("DE LA BELGIQUE"), "De la Belgique");
  EXPECT_EQ(country_name("CÔTE D'IVOIRE"), "Côte d'Ivoire");
}

}  // namespace
}  // namespace quillex::connectors::sources::bdgest
