// Each outside source: the exact request it makes and the records it reads from an answer fixture.
#include <gtest/gtest.h>

#include "connectors/covers.hpp"
#include "connectors/fixture.hpp"
#include "connectors/scripted_transport.hpp"
#include "connectors/search.hpp"
#include "connectors/sources/discogs.hpp"
#include "connectors/sources/tmdb.hpp"
#include "json/json.hpp"

namespace quillex::connectors::search {
namespace {

using testing::fixture;
using testing::RecordedPause;
using testing::ScriptedTransport;

// Reads the record back out of the JSON text the hit carries, so the expectations see what
// survives serialising. Both dereferences presuppose that the text parses and forms a record, so
// check that the hit exists before calling this.
record::Record record_of(const WebHit& hit) { return *record::Record::from_json(*json::parse(hit.record)); }

// Returns the value of the first header whose name matches exactly, upper and lower case included.
// The text "(absent)" stands for a missing header, so a failed comparison shows it apart from a
// header with an empty value.
std::string header_of(const web::WebRequest& request, std::string_view name) {
  for (const web::WebHeader& header : request.headers) {
    if (header.name == name) return header.value;
  }
  return "(absent)";
}

// What one search leaves behind: the page handed to the caller and the requests that went out, in
// order. An empty `sent` proves that the source declined before reaching the network.
struct Searched {
  WebPage page;
  std::vector<web::WebRequest> sent;
};

// One search of the source whose first answer is the body given, further answers 404.
Searched searched(WebSearch search, std::uint16_t status, const std::string& body) {
  ScriptedTransport transport;
  RecordedPause pause;
  // The order of the script matters: the source's own request takes this answer, and a follow-up
  // such as the covers step takes one of the 404s below.
  transport.then(status, body);
  // Spare answers let a follow-up request fail softly. A test that forbids follow-ups has to check
  // `sent.size()` itself, since an unexpected request would still find an answer here.
  for (int i = 0; i < 4; ++i) transport.then(404);
  WebPage page = search_with(search, transport, pause);
  // The transport dies with this call, so its list of requests is copied into the result while the
  // page can be moved.
  return {std::move(page), transport.sent};
}

TEST(OpenLibrary, SearchesByTextAndReadsTheWorks) {
  // Pages count from 0: page 2 at 20 results each gives offset 40. The language is set to show
  // that it leaves no trace in the URL of this source.
  const Searched result = searched(
      {.source = "openlibrary", .category = "book", .text = "lord of the rings", .page = 2, .language = "fr"},
      200, fixture("openlibrary/search.json"));
  ASSERT_EQ(result.page.trouble, std::nullopt);
  ASSERT_EQ(result.sent.size(), 1u) << "every work that has no cover has no ISBN either";
  EXPECT_EQ(result.sent[0].url,
            "https://openlibrary.org/search.json?fields=key,title,author_name,first_publish_year,cover_i,"
            "publisher,number_of_pages_median&q=lord%20of%20the%20rings&limit=20&offset=40");
  EXPECT_EQ(result.sent[0].method, "GET");
  EXPECT_EQ(result.sent[0].headers.size(), 1u) << "the sender's name alone";
  const std::vector<WebHit>& hits = result.page.hits;
  // The answer holds five docs but gives four hits. Whether more pages follow is reckoned from the
  // docs, so a doc that is passed over still counts towards the position.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_FALSE(result.page.more) << "start 40 with 5 docs reaches the 45th";
  const record::Record first = record_of(hits[0]);
  EXPECT_EQ(first.id, "/works/OL27448W");
  EXPECT_EQ(first.url, "https://openlibrary.org/works/OL27448W");
  EXPECT_EQ(first.title, "The Lord of the Rings");
  EXPECT_EQ(first.category, "book");
  // A bare year becomes a partial date whose month and day stay empty; they are not filled with 1.
  EXPECT_EQ(first.date, (record::PartialDate{1954, std::nullopt, std::nullopt}));
  EXPECT_EQ(first.publisher, "Allen & Unwin");
  EXPECT_EQ(first.pages, 1193);
  EXPECT_EQ(first.credits, (std::vector<record::Credit>{{"J. R. R. Tolkien", "author"}}));
  // The record takes the large form (-L) of the cover and the hit's thumbnail the medium one (-M),
  // both built from the same cover number.
  EXPECT_EQ(first.images,
            (std::vector<record::Image>{{"cover", "https://covers.openlibrary.org/b/id/12345-L.jpg"}}));
  EXPECT_EQ(hits[0].thumbnail, "https://covers.openlibrary.org/b/id/12345-M.jpg");
  // Hits of this source count as detailed, whereas those of TMDB and Discogs do not and have a
  // further request for the whole record.
  EXPECT_TRUE(hits[0].detailed);
  // A work whose date, cover and publisher cannot be read stays in the page with those fields
  // empty; it neither vanishes nor turns into trouble.
  const record::Record fractions = record_of(hits[1]);
  EXPECT_EQ(fractions.date, std::nullopt);
  EXPECT_TRUE(fractions.images.empty());
  EXPECT_EQ(fractions.publisher, std::nullopt);
  EXPECT_EQ(hits[1].thumbnail, std::nullopt);
  // Without a key there is no id, and then no URL is made either, so the record does not link to a
  // bare site address.
  const record::Record keyless = record_of(hits[2]);
  EXPECT_EQ(keyless.id, "");
  EXPECT_EQ(keyless.url, std::nullopt);

  std::string more = fixture("openlibrary/search.json");
  // Raises the total in the fixture from 45 to 46. The first "45" in the text must therefore be
  // that total; if the fixture loses it, `find` gives `npos` and `replace` throws.
  more.replace(more.find("45"), 2, "46");
  // The answer still says start 40 with 5 docs, and 45 is below 46, so another page exists. The
  // position comes from the answer, as this search does not ask for page 2.
  EXPECT_TRUE(searched({.source = "openlibrary", .category = "video", .text = "x"}, 200, more).page.more);
}

TEST(OpenLibrary, SearchesByIsbnOnTheFirstPageOnly) {
  // The text has hyphens on purpose: they are removed before the lookup, so both the URL and
  // `searched` carry the bare 13 digits.
  const WebSearch by_isbn{.source = "openlibrary", .category = "comics", .text = "978-2-203-00101-5"};
  const Searched result = searched(by_isbn, 200, fixture("openlibrary/isbn.json"));
  ASSERT_EQ(result.page.trouble, std::nullopt);
  // Comics get the covers step too, but this book arrives with its cover, so no second request
  // follows.
  ASSERT_EQ(result.sent.size(), 1u);
  EXPECT_EQ(result.sent[0].url,
            "https://openlibrary.org/api/books?jscmd=data&format=json&bibkeys=ISBN:9782203001015");
  ASSERT_EQ(result.page.hits.size(), 1u);
  const WebHit& hit = result.page.hits[0];
  EXPECT_EQ(hit.searched, "9782203001015");
  EXPECT_EQ(hit.thumbnail, "https://covers.openlibrary.org/b/id/1-M.jpg");
  const record::Record book = record_of(hit);
  EXPECT_EQ(book.codes, (std::vector<record::Code>{{"isbn13", "9782203001015"}, {"isbn10", "2203001011"}}));
  EXPECT_EQ(book.url, "https://openlibrary.org/books/OL7353617M/Objectif_Lune");
  EXPECT_EQ(book.date, (record::PartialDate{1953, std::nullopt, std::nullopt}));
  EXPECT_EQ(book.publisher, "Casterman");
  EXPECT_EQ(book.credits, (std::vector<record::Credit>{{"Hergé", "author"}}));
  EXPECT_EQ(book.images,
            (std::vector<record::Image>{{"cover", "https://covers.openlibrary.org/b/id/1-L.jpg"}}));

  // A lookup by ISBN has one page of results. Page 1 is the second page, so nothing is sent and
  // the scripted body is not read.
  WebSearch later = by_isbn;
  later.page = 1;
  EXPECT_TRUE(searched(later, 200, "{}").sent.empty());
  // Thirteen digits alone do not make an ISBN: this code starts with 590, not 978 or 979. The
  // source sends nothing and reports no trouble, so the search simply ends without results.
  WebSearch ean = by_isbn;
  ean.text = "5901234123457";
  const Searched not_isbn = searched(ean, 200, "{}");
  EXPECT_TRUE(not_isbn.sent.empty());
  EXPECT_EQ(not_isbn.page.trouble, std::nullopt);
  // An empty object is how a book that was not found looks here: no hits, but no trouble either,
  // in contrast to the "[]" of the next test.
  const Searched empty = searched(by_isbn, 200, "{}");
  EXPECT_TRUE(empty.page.hits.empty());
  EXPECT_EQ(empty.page.trouble, std::nullopt);
}

// Separates two failures that both end as unreadable: valid JSON of the wrong shape, with a fixed
// message for each source, and text that is no JSON at all.
TEST(Sources, TellAnswersOfTheWrongShape) {
  // The second Open Library case uses an ISBN as its text because that takes the other request
  // path, with its own check and message. TMDB and Discogs need a key, or they would send nothing
  // and never read the body.
  const struct {
    WebSearch search;
    std::string body;
    std::string message;
  } cases[] = {
      {{.source = "openlibrary", .category = "book", .text = "x"},
       R"({"docs":{}})",
       "a search of Open Library without docs"},
      {{.source = "openlibrary", .category = "book", .text = "9782203001015"},
       "[]",
       "an answer of Open Library by ISBN that is no object"},
      {{.source = "tmdb", .category = "video", .text = "x", .key = "k"},
       R"({"results":{}})",
       "a search of TMDB without results"},
      {{.source = "tmdb", .category = "video", .text = "x", .key = "k"},
       R"({"page":1})",
       "a search of TMDB without results"},
      {{.source = "discogs", .category = "music", .text = "x", .key = "k"},
       R"({"pagination":{"page":1,"pages":1},"results":{}})",
       "a search of Discogs without results"},
  };
  for (const auto& one : cases) {
    const WebPage page = searched(one.search, 200, one.body).page;
    // Compares the whole trouble, message included, so rewording a message in a source breaks this
    // line.
    EXPECT_EQ(page.trouble, WebTrouble::unreadable(one.message)) << one.body;
    EXPECT_TRUE(page.hits.empty());
  }
  for (const char* source : {"openlibrary", "tmdb", "discogs"}) {
    // The bodies cover an empty answer, a web page, JSON that is cut off and a byte that cannot
    // occur in UTF-8.
    for (const std::string body : {"", "<html>", "{\"results\": [", "\xff"}) {
      const WebPage page =
          searched({.source = source, .category = "video", .text = "x", .key = "k"}, 200, body).page;
      ASSERT_TRUE(page.trouble) << source << " " << body;
      const auto* unreadable = std::get_if<WebTrouble::Unreadable>(&page.trouble->kind);
      // Must stop the test here, because the next line follows the pointer, which is null when the
      // trouble is of another kind.
      ASSERT_NE(unreadable, nullptr);
      // Pins just the prefix; what follows it is the parser's own wording and differs with the
      // body.
      EXPECT_TRUE(unreadable->message.starts_with("not JSON: ")) << unreadable->message;
    }
    // The status is judged before the body: the empty text would give "not JSON" under status 200,
    // but with 500 the result is Failed with that status.
    EXPECT_EQ(
        searched({.source = source, .category = "video", .text = "x", .key = "k"}, 500, "").page.trouble,
        (WebTrouble{WebTrouble::Failed{500}}));
  }
}

// A key goes out as a bearer token when it is longer than 60 characters and contains a dot;
// otherwise it is put in the URL as `api_key`. Each near miss below breaks one of the two
// conditions.
TEST(Tmdb, SendsTheKeyByItsForm) {
  // 100 + 1 + 97 + 2 characters make a token of 200 with two dots, the three-part form of a long
  // access token.
  const std::string token = std::string(100, 'a') + "." + std::string(97, 'b') + ".c";
  const struct {
    std::string key;
    bool bearer;
  } keys[] = {{"0123456789abcdef0123456789abcdef", false},
              {token, true},
              {std::string(61, 'k'), false},
              {std::string(59, 'k') + ".", false},
              {std::string(60, 'k') + ".", true}};
  // The last three keys mark the border: 61 characters without a dot fail, 59 plus a dot make 60
  // and fail, 60 plus a dot make 61 and pass.
  for (const auto& [key, bearer] : keys) {
    const auto request =
        sources::tmdb::request("/search/movie?query=x&page=1", {.language = "fr", .key = key});
    ASSERT_TRUE(request);
    const std::string base = "https://api.themoviedb.org/3/search/movie?query=x&page=1&language=fr";
    if (bearer) {
      // A bearer token must not appear in the URL as well, hence the comparison with the bare
      // base.
      EXPECT_EQ(request->url, base);
      ASSERT_EQ(request->headers.size(), 2u);
      EXPECT_EQ(request->headers[0], (std::pair<std::string, std::string>{"Authorization", "Bearer " + key}));
    } else {
      EXPECT_EQ(request->url, base + "&api_key=" + key) << key.size();
      ASSERT_EQ(request->headers.size(), 1u);
    }
    // Accept comes last in both forms, after Authorization where there is one, so `back()` serves
    // both branches.
    EXPECT_EQ(request->headers.back(), (std::pair<std::string, std::string>{"Accept", "application/json"}));
  }
  // Without a key no request is built at all, so callers have to handle the empty result.
  EXPECT_EQ(sources::tmdb::request("/movie/1", {}), std::nullopt);
}

TEST(Tmdb, SearchesByTitleAndReadsTheFilms) {
  // Text and key carry outer blanks to show that both are trimmed. The ampersand inside the text
  // must become %26, or it would end the query parameter. Page 0 becomes page=1, as TMDB counts
  // from 1.
  const Searched result = searched({.source = "tmdb",
                                    .category = "video",
                                    .text = " Alien & co ",
                                    .page = 0,
                                    .key = " key ",
                                    .language = "pt-BR"},
                                   200, fixture("tmdb/search.json"));
  ASSERT_EQ(result.page.trouble, std::nullopt);
  ASSERT_EQ(result.sent.size(), 1u);
  EXPECT_EQ(
      result.sent[0].url,
      "https://api.themoviedb.org/3/search/movie?query=Alien%20%26%20co&page=1&language=pt-BR&api_key=key");
  EXPECT_EQ(header_of(result.sent[0], "Accept"), "application/json");
  EXPECT_TRUE(result.page.more);
  ASSERT_EQ(result.page.hits.size(), 3u);
  const WebHit& alien = result.page.hits[0];
  // The search answer lacks genres, credits and running time, so the hit is not marked detailed;
  // the next test reads those from the film's own answer.
  EXPECT_FALSE(alien.detailed);
  EXPECT_EQ(alien.year, 1979);
  // Thumbnail and cover share one file path and differ in the width segment: w185 here, w780 in
  // the record.
  EXPECT_EQ(alien.thumbnail, "https://image.tmdb.org/t/p/w185/abc.jpg");
  const record::Record film = record_of(alien);
  EXPECT_EQ(film.id, "348");
  EXPECT_EQ(film.url, "https://www.themoviedb.org/movie/348");
  EXPECT_EQ(film.original_title, "Alien");
  EXPECT_EQ(film.summary, "In deep space…");
  EXPECT_EQ(film.date, (record::PartialDate{1979, 5, 25}));
  EXPECT_EQ(film.images, (std::vector<record::Image>{{"cover", "https://image.tmdb.org/t/p/w780/abc.jpg"}}));
  // Entries with an unusable id remain as hits, but get no link, thumbnail or year.
  for (const WebHit& odd : {result.page.hits[1], result.page.hits[2]}) {
    EXPECT_EQ(odd.id, "") << odd.title;
    EXPECT_EQ(record_of(odd).url, std::nullopt);
    EXPECT_EQ(odd.thumbnail, std::nullopt);
    EXPECT_EQ(odd.year, std::nullopt);
  }
  // More needs a page number below the total: 2 of 2 is the end, and a missing total in the next
  // case counts as the end too, so a caller does not page on forever.
  EXPECT_FALSE(searched({.source = "tmdb", .category = "video", .text = "x", .key = "k"}, 200,
                        R"({"page":2,"total_pages":2,"results":[]})")
                   .page.more);
  EXPECT_FALSE(searched({.source = "tmdb", .category = "video", .text = "x", .key = "k"}, 200,
                        R"({"page":1,"results":[]})")
                   .page.more);
  // An ISBN is no film title, so nothing is sent. The empty body would be unreadable if it were
  // read.
  EXPECT_TRUE(searched({.source = "tmdb", .category = "video", .text = "9782203001015", .key = "k"}, 200, "")
                  .sent.empty());
}

TEST(Tmdb, ReadsAFilmWhole) {
  const sources::Source& tmdb = *sources::source("tmdb");
  const sources::Ask ask{.category = "video", .language = "fr", .key = "k"};
  // `append_to_response=credits` brings cast and crew in the same answer, so a whole film costs
  // one request.
  const auto request = tmdb.detail("348", ask);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url,
            "https://api.themoviedb.org/3/movie/348?append_to_response=credits&language=fr&api_key=k");
  const auto film = tmdb.record(fixture("tmdb/film.json"), ask);
  ASSERT_TRUE(film);
  EXPECT_EQ(film->genres, (std::vector<std::string>{"Horror", "Science Fiction"}));
  EXPECT_EQ(film->publisher, "Brandywine Productions");
  EXPECT_EQ(film->duration, 117);
  std::vector<std::string> directors;
  std::vector<std::string> actors;
  for (const record::Credit& credit : film->credits) {
    (credit.role == "director" ? directors : actors).push_back(credit.name);
    // A director met after an actor finds `actors` filled and fails, which checks the order across
    // both roles; the two lists compared below check the order within each.
    EXPECT_TRUE(credit.role == "director" ? actors.empty() : true) << "directors come first";
  }
  EXPECT_EQ(directors, (std::vector<std::string>{"Ridley Scott", "Second Director"}));
  EXPECT_EQ(actors, (std::vector<std::string>{"Sigourney Weaver", "Tom Skerritt", "One", "Two", "Three",
                                              "Four", "Five", "Six", "Seven", "Eight"}));
  // Zero, a negative number and a number written as text all leave the duration empty, and the
  // rest of the film is still read.
  for (const char* runtime : {"0", "-3", "\"95\""}) {
    const auto read = tmdb.record(std::string(R"({"title":"T","runtime":)") + runtime + "}", ask);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->duration, std::nullopt) << runtime;
  }
  // A title of blanks counts as missing. A film cannot do without its title, so here the whole
  // record is refused, not just the field.
  EXPECT_EQ(tmdb.record(R"({"title":" ","id":1})", ask).error(),
            WebTrouble::unreadable("a film of TMDB without title"));
}

TEST(Scryfall, SearchesByNameAndReadsEveryPrinting) {
  // The text looks like search syntax. It is passed on as it stands, with colon and quotes
  // percent-encoded, so the service can interpret it. The language is not sent.
  const Searched result = searched({.source = "scryfall",
                                    .category = "tcg_card",
                                    .text = "t:\"black lotus\"",
                                    .page = 0,
                                    .language = "fr"},
                                   200, fixture("scryfall/search.json"));
  ASSERT_EQ(result.page.trouble, std::nullopt);
  // `unique=prints` asks for a result per printing, and the order by release date, descending,
  // puts the newest first.
  EXPECT_EQ(
      result.sent[0].url,
      "https://api.scryfall.com/cards/search?unique=prints&order=released&dir=desc&q=t%3A%22black%20lotus%22"
      "&page=1");
  EXPECT_EQ(header_of(result.sent[0], "Accept"), "application/json");
  EXPECT_TRUE(result.page.more);
  ASSERT_EQ(result.page.hits.size(), 3u);
  const record::Record lotus = record_of(result.page.hits[0]);
  EXPECT_EQ(lotus.url, "https://scryfall.com/card/lea/232/black-lotus");
  EXPECT_EQ(lotus.set, "Limited Edition Alpha");
  EXPECT_EQ(lotus.rarity, "Mythic");
  EXPECT_EQ(lotus.number, 232);
  EXPECT_EQ(lotus.date, (record::PartialDate{1993, 8, 5}));
  EXPECT_EQ(lotus.credits, (std::vector<record::Credit>{{"Christopher Rush", "illustrator"}}));
  EXPECT_EQ(lotus.images,
            (std::vector<record::Image>{{"cover", "https://cards.scryfall.io/large/lotus.jpg"}}));
  EXPECT_EQ(result.page.hits[0].thumbnail, "https://cards.scryfall.io/small/lotus.jpg");
  const record::Record delver = record_of(result.page.hits[1]);
  // The texts of a card's two faces are joined by a line that holds just two slashes.
  EXPECT_EQ(delver.rules, "At the beginning of your upkeep, look at the top card.\n//\nFlying");
  EXPECT_EQ(delver.rarity, "Common");
  EXPECT_EQ(delver.number, std::nullopt);
  EXPECT_EQ(delver.images, (std::vector<record::Image>{{"cover", "https://l/1"}}));
  const record::Record one = record_of(result.page.hits[2]);
  EXPECT_EQ(one.rules, "Only this");
  // Large and small image are taken as a pair: when one is missing, cover and thumbnail both stay
  // empty.
  EXPECT_TRUE(one.images.empty()) << "a large image without a small one";
  EXPECT_EQ(result.page.hits[2].thumbnail, std::nullopt);
  // `has_more` has to be the JSON value true; the text "true" and the number 1 do not count.
  for (const char* more : {R"("true")", "1"}) {
    EXPECT_FALSE(searched({.source = "scryfall", .category = "tcg_card", .text = "x"}, 200,
                          std::string(R"({"data":[],"has_more":)") + more + "}")
                     .page.more);
  }
  EXPECT_EQ(searched({.source = "scryfall", .category = "tcg_card", .text = "x"}, 200, R"({"data":{}})")
                .page.trouble,
            WebTrouble::unreadable("a search of Scryfall without data"));
}

TEST(PokemonTcg, SearchesByNameWithTheKeyWhenThereIsOne) {
  // One word is searched as a prefix with a star, several words as a quoted phrase. Quotes and
  // backslashes are dropped first, as they would break out of the phrase; a text made of nothing
  // else leaves the bare star.
  const struct {
    std::string text;
    std::string term;
  } terms[] = {{" Pikachu ", "name:Pikachu*"}, {"Mr. \"Mime\"", "name:\"Mr. Mime\""}, {"\"\\", "name:*"}};
  for (const auto& [text, term] : terms) {
    const Searched result =
        searched({.source = "pokemontcg", .category = "tcg_card", .text = text}, 200, R"({"data":[]})");
    ASSERT_EQ(result.sent.size(), 1u) << text;
    // Encodes the expected term with the same helper the connectors offer, so this line tests how
    // the term is built and not the encoding, which the literal URLs of other tests cover.
    EXPECT_EQ(result.sent[0].url, "https://api.pokemontcg.io/v2/cards?orderBy=-set.releaseDate&q=" +
                                      web::percent_encoded(term) + "&pageSize=20&page=1");
    EXPECT_EQ(result.sent[0].headers.size(), 1u) << "the sender's name alone without a key";
  }
  const Searched keyed =
      searched({.source = "pokemontcg", .category = "tcg_card", .text = "x", .page = 1, .key = " k "}, 200,
               fixture("pokemontcg/search.json"));
  // The zero-based page 1 goes out as page 2.
  EXPECT_TRUE(keyed.sent[0].url.ends_with("&page=2"));
  EXPECT_EQ(header_of(keyed.sent[0], "X-Api-Key"), "k");
  ASSERT_EQ(keyed.page.trouble, std::nullopt);
  // 2 × 20 = 40 is below 41, so one card is left for a third page. The case with 40 cards further
  // down stops exactly at the border.
  EXPECT_TRUE(keyed.page.more) << "page 2 of 20 with 41 cards";
  ASSERT_EQ(keyed.page.hits.size(), 2u);
  const record::Record pikachu = record_of(keyed.page.hits[0]);
  EXPECT_EQ(pikachu.id, "base1-58");
  EXPECT_EQ(pikachu.set, "Base");
  EXPECT_EQ(pikachu.rarity, "Common");
  // The number is not cut from the id, which ends in 58.
  EXPECT_EQ(pikachu.number, 25);
  EXPECT_EQ(pikachu.date, (record::PartialDate{1999, 1, 9}));
  // Each line reads name, damage, text; the last line shows that the separators disappear along
  // with the missing parts.
  EXPECT_EQ(pikachu.rules, "Static : 10. Ability first\nThunder Jolt : 30. Flip a coin.\nGnaw");
  EXPECT_EQ(pikachu.credits, (std::vector<record::Credit>{{"Mitsuhiro Arita", "illustrator"}}));
  EXPECT_EQ(pikachu.images,
            (std::vector<record::Image>{{"cover", "https://images.pokemontcg.io/base1/58_hires.png"}}));
  EXPECT_EQ(keyed.page.hits[0].thumbnail, "https://images.pokemontcg.io/base1/58.png");
  const record::Record promo = record_of(keyed.page.hits[1]);
  EXPECT_EQ(promo.number, std::nullopt);
  EXPECT_TRUE(promo.credits.empty());
  EXPECT_TRUE(promo.images.empty());
  EXPECT_EQ(keyed.page.hits[1].thumbnail, std::nullopt);
  EXPECT_FALSE(searched({.source = "pokemontcg", .category = "tcg_card", .text = "x"}, 200,
                        R"({"data":[],"page":2,"pageSize":20,"totalCount":40})")
                   .page.more);
  EXPECT_EQ(searched({.source = "pokemontcg", .category = "tcg_card", .text = "x"}, 200, "{}").page.trouble,
            WebTrouble::unreadable("a search of the Pokémon TCG API without data"));
}

// Skips the first header, which names the sender, and turns the rest into pairs that can be
// compared as a list. It relies on the sender's header standing first; a request with no other
// header gives an empty list.
std::vector<std::pair<std::string, std::string>> headers_after_sender(const web::WebRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (std::size_t i = 1; i < request.headers.size(); ++i)
    headers.emplace_back(request.headers[i].name, request.headers[i].value);
  return headers;
}

TEST(Discogs, SearchesByTextOrBarcodeWithTheToken) {
  const Searched by_text =
      searched({.source = "discogs", .category = "music", .text = " Daft Punk & co ", .key = " s3cret "}, 200,
               fixture("discogs/search.json"));
  ASSERT_EQ(by_text.page.trouble, std::nullopt);
  ASSERT_EQ(by_text.sent.size(), 1u);
  EXPECT_EQ(
      by_text.sent[0].url,
      "https://api.discogs.com/database/search?type=release&q=Daft%20Punk%20%26%20co&per_page=20&page=1");
  EXPECT_EQ(by_text.sent[0].method, "GET");
  // The token travels in the header and, unlike a short TMDB key, stays out of the URL.
  EXPECT_EQ(headers_after_sender(by_text.sent[0]),
            (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Discogs token=s3cret"},
                                                              {"Accept", "application/json"}}));
  EXPECT_TRUE(by_text.page.more) << "page 1 of 3";
  const std::vector<WebHit>& hits = by_text.page.hits;
  ASSERT_EQ(hits.size(), 4u) << "results without title are passed over";
  EXPECT_FALSE(hits[0].detailed);
  EXPECT_EQ(hits[0].thumbnail, "https://i.discogs.com/discovery-thumb.jpg");
  const record::Record discovery = record_of(hits[0]);
  EXPECT_EQ(discovery.source, "discogs");
  EXPECT_EQ(discovery.category, "music");
  EXPECT_EQ(discovery.id, "28461");
  EXPECT_EQ(discovery.url, "https://www.discogs.com/release/28461-Daft-Punk-Discovery");
  // Artist and title are split apart, the artist becoming a performer credit. Where one side is
  // missing, as in the last hit ("Daft Punk -"), the title stays whole and no credit is made.
  EXPECT_EQ(discovery.title, "Discovery");
  EXPECT_EQ(discovery.credits, (std::vector<record::Credit>{{"Daft Punk", "performer"}}));
  EXPECT_EQ(discovery.date, (record::PartialDate{2001, std::nullopt, std::nullopt}));
  EXPECT_EQ(discovery.publisher, "Virgin");
  EXPECT_EQ(discovery.format, "CD");
  EXPECT_EQ(discovery.genres, (std::vector<std::string>{"Electronic", "House"}));
  // The kind of each code follows from its form: 12 digits give a upc, 13 digits outside the ISBN
  // prefixes an ean13.
  EXPECT_EQ(discovery.codes,
            (std::vector<record::Code>{{"upc", "036000291452"}, {"ean13", "5901234123457"}}));
  EXPECT_EQ(discovery.images,
            (std::vector<record::Image>{{"cover", "https://i.discogs.com/discovery-cover.jpg"}}));
  // Tracks and duration come with the release's own answer, which is why the hit is not marked
  // detailed.
  EXPECT_TRUE(discovery.tracks.empty());
  EXPECT_EQ(discovery.duration, std::nullopt);
  const record::Record purple = record_of(hits[1]);
  EXPECT_EQ(purple.title, "Purple Rain");
  EXPECT_EQ(purple.credits, (std::vector<record::Credit>{{"Prince", "performer"}}));
  EXPECT_EQ(purple.url, std::nullopt) << "a uri that is no path of the site would lead to another host";
  EXPECT_EQ(purple.date, std::nullopt) << "a year that is no text";
  const record::Record alone = record_of(hits[2]);
  EXPECT_EQ(alone.title, "Discovery");
  EXPECT_TRUE(alone.credits.empty());
  EXPECT_EQ(alone.id, "") << "a fraction is no id";
  EXPECT_EQ(hits[2].thumbnail, std::nullopt);
  const record::Record dangling = record_of(hits[3]);
  EXPECT_EQ(dangling.title, "Daft Punk -");
  EXPECT_TRUE(dangling.credits.empty());
  EXPECT_EQ(dangling.id, "") << "a text is no id";

  // A text that is a product code is sent as `barcode` in place of `q`. Page 1 becomes page 2, and
  // 2 of 2 leaves nothing more.
  const Searched by_code =
      searched({.source = "discogs", .category = "music", .text = "5901234123457", .page = 1, .key = "k"},
               200, R"({"pagination":{"page":2,"pages":2},"results":[]})");
  ASSERT_EQ(by_code.sent.size(), 1u);
  EXPECT_EQ(by_code.sent[0].url,
            "https://api.discogs.com/database/search?type=release&barcode=5901234123457&per_page=20&page=2");
  EXPECT_FALSE(by_code.page.more);
  EXPECT_EQ(by_code.page.trouble, std::nullopt);
  // Missing or malformed pagination costs no results: the hits are kept and the page merely counts
  // as the last.
  for (const char* pagination : {"", R"("pagination":{"page":-1,"pages":"3"},)", R"("pagination":[],)"}) {
    const std::string body = std::string("{") + pagination + R"("results":[{"title":"T"}]})";
    const WebPage page =
        searched({.source = "discogs", .category = "music", .text = "x", .key = "k"}, 200, body).page;
    EXPECT_EQ(page.hits.size(), 1u) << body;
    EXPECT_FALSE(page.more) << body;
  }

  // The key is trimmed before it is tested, so a single blank is as good as none. The trouble is
  // KeyMissing, and no request goes out.
  const Searched keyless =
      searched({.source = "discogs", .category = "music", .text = "x", .key = " "}, 200, "");
  EXPECT_TRUE(keyless.sent.empty());
  EXPECT_EQ(keyless.page.trouble, (WebTrouble{WebTrouble::KeyMissing{}}));
  // Status 401 has a trouble of its own, so a caller can tell a refused key from a service that
  // failed.
  EXPECT_EQ(
      searched({.source = "discogs", .category = "music", .text = "x", .key = "k"}, 401, "").page.trouble,
      (WebTrouble{WebTrouble::KeyRefused{}}));
}

TEST(Discogs, ReadsAReleaseWhole) {
  const sources::Source& discogs = *sources::source("discogs");
  EXPECT_FALSE(discogs.gives_whole());
  const sources::Ask ask{.category = "music", .language = "fr", .key = "k"};
  // The slashes in the id become %2F, which keeps the id within one path segment and stops it from
  // leading to another address.
  const auto request = discogs.detail("249504/../x", ask);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://api.discogs.com/releases/249504%2F..%2Fx");
  EXPECT_EQ(request->headers, (std::vector<std::pair<std::string, std::string>>{
                                  {"Authorization", "Discogs token=k"}, {"Accept", "application/json"}}));
  // No body is set, as these requests just fetch.
  EXPECT_FALSE(request->body);
  EXPECT_EQ(discogs.detail("1", {.category = "music"}), std::nullopt);

  const auto release = discogs.record(fixture("discogs/release.json"), ask);
  ASSERT_TRUE(release);
  EXPECT_EQ(release->source, "discogs");
  EXPECT_EQ(release->category, "music");
  EXPECT_EQ(release->id, "249504");
  EXPECT_EQ(release->url, "https://www.discogs.com/release/249504-Daft-Punk-Discovery");
  EXPECT_EQ(release->title, "Discovery");
  EXPECT_EQ(release->date, (record::PartialDate{2001, 3, 12}));
  EXPECT_EQ(release->publisher, "Virgin");
  EXPECT_EQ(release->format, "CD");
  EXPECT_EQ(release->genres, (std::vector<std::string>{"Electronic", "House"}));
  EXPECT_EQ(release->credits,
            (std::vector<record::Credit>{{"Daft Punk", "performer"}, {"Bob (Live)", "performer"}}));
  EXPECT_EQ(release->codes, (std::vector<record::Code>{{"ean13", "5901234123457"}, {"upc", "036000291452"}}))
      << "only identifiers of type Barcode, once each";
  EXPECT_EQ(release->images,
            (std::vector<record::Image>{{"cover", "https://i.discogs.com/discovery-front.jpg"}}));
  EXPECT_EQ(release->tracks,
            (std::vector<record::Track>{
                {"One More Time", 320}, {"Part 1", 60}, {"Part 2", 70}, {"Aerodynamic", 207}}));
  // 320 + 60 + 70 + 207 = 657 seconds, or 10.95 minutes, rounded to 11. Tracks keep seconds while
  // the record's duration is in minutes.
  EXPECT_EQ(release->duration, 11) << "657 seconds";
  for (const std::string& body : {std::string(R"({"id":1})"), std::string(R"({"title":" "})"),
                                  std::string(R"({"title":["Discovery"]})")}) {
    EXPECT_EQ(discogs.record(body, ask).error(), WebTrouble::unreadable("a release of Discogs without title"))
        << body;
  }
  EXPECT_TRUE(std::holds_alternative<WebTrouble::Unreadable>(discogs.record("<html>", ask).error().kind));

  const struct {
    std::string images;
    std::optional<std::string> cover;
  } covers[] = {
      {R"([{"type":"secondary","uri":"https://a"},{"type":"Primary","uri":"https://b"}])", "https://a"},
      {R"([{"type":"primary"},{"type":"primary","uri":"https://b"}])", std::nullopt},
      {"[]", std::nullopt},
      {"{}", std::nullopt}};
  for (const auto& [images, cover] : covers) {
    const auto read = discogs.record(R"({"title":"T","images":)" + images + "}", ask);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->images.empty() ? std::nullopt : std::optional(read->images[0].url), cover) << images;
  }
}

// Durations are summed in whole seconds and then rounded to minutes. A missing, malformed or
// overflowing duration voids the sum, since a partial total would look like a real one. Example:
// 225 + 255 = 480 seconds give 8.
TEST(Discogs, CountsTheMinutesOnlyWhenEveryTrackHasItsDuration) {
  // 0:29 and 0:30 mark the rounding border. Each part may have a sign: "+1:-30" is 60 - 30 = 30
  // seconds, so 1, and "-1:20" is -60 + 20 = -40, so -1. The long numbers probe the 64-bit limit
  // in turn: the largest value fits, one more fails to parse, 153722867280912931 × 60 overflows,
  // and so does adding 1 to the largest. No tracks give no duration, not 0.
  const struct {
    std::vector<std::string> durations;  // "-" for a track without duration
    std::optional<double> minutes;
  } cases[] = {{{"3:45", "4:10", "-"}, std::nullopt},
               {{"3:45", "4:15"}, 8},
               {{"0:29"}, 0},
               {{"0:30"}, 1},
               {{"1:02:03"}, 62},
               {{"+1:-30"}, 1},
               {{"-1:20"}, -1},
               {{"3:4x"}, std::nullopt},
               {{"3:"}, std::nullopt},
               {{"9223372036854775807"}, 153722867280912930},
               {{"9223372036854775808"}, std::nullopt},
               {{"153722867280912931:0"}, std::nullopt},
               {{"9223372036854775807", "1"}, std::nullopt},
               {{}, std::nullopt}};
  for (const auto& [durations, minutes] : cases) {
    std::string tracklist = "[";
    for (const std::string& duration : durations) {
      // The opening bracket is already there, so a size above 1 means that an entry precedes and
      // needs a comma.
      if (tracklist.size() > 1) tracklist += ",";
      tracklist += duration == "-" ? R"({"title":"t"})" : R"({"title":"t","duration":")" + duration + "\"}";
    }
    const auto read =
        sources::source("discogs")->record(R"({"title":"T","tracklist":)" + tracklist + "]}", {.key = "k"});
    ASSERT_TRUE(read);
    // Both sides are doubles. The largest case lies beyond 2^53, so it is compared at the
    // precision of a double, not digit by digit.
    EXPECT_EQ(read->duration, minutes) << tracklist;
  }
  // An index entry is replaced by its sub-tracks, at any depth shown here, and gives nothing when
  // it has none; a heading is dropped. An unreadable duration costs the track its time, not its
  // place: 1:02:03 gives 3600 + 120 + 3 = 3723, "x" gives none.
  const std::optional<json::Read> nested = json::parse(
      R"([{"type_":"index","sub_tracks":[{"type_":"index","sub_tracks":[{"title":"deep","duration":"1:02:03"}]},
                                         {"type_":"heading","title":"no"}]},
          {"type_":"index","title":"without sub-tracks"}, {"type_":"track","title":"last","duration":"x"}])");
  EXPECT_EQ(sources::discogs::tracks(*nested),
            (std::vector<record::Track>{{"deep", 3723}, {"last", std::nullopt}}));
}

TEST(Discogs, DropsTheNumberThatTellsHomonymsApart) {
  // Removes one number in parentheses, at the very end, after a blank and with a name before it.
  // Hence "A (1) (2)" loses just the last, "A (2)(3)" keeps both for want of the blank, and "(2)"
  // stays because nothing would remain. Digits outside ASCII do not count.
  const std::pair<std::string, std::string> names[] = {
      {"Prince (2)", "Prince"}, {" Prince (12) ", "Prince"}, {"Bob (Live)", "Bob (Live)"},
      {"Abba ()", "Abba ()"},   {"A (1) (2)", "A (1)"},      {"A (2) x", "A (2) x"},
      {"(2)", "(2)"},           {"A (2)(3)", "A (2)(3)"},    {"A (٣)", "A (٣)"}};
  for (const auto& [name, without] : names)
    EXPECT_EQ(sources::discogs::without_number(name), without) << name;
}

// Builds a result with the given codes and images. The old thumbnail is a marker: a test can see
// from it whether the covers step replaced the value or left it alone.
covers::Item item(std::vector<record::Code> codes, std::vector<record::Image> images = {}) {
  record::Record record{.source = "s", .id = "1"};
  record.codes = std::move(codes);
  record.images = std::move(images);
  return {std::move(record), std::string("https://old/thumbnail")};
}

TEST(Covers, AskOneRequestForTheResultsWithoutImage) {
  // Each item stands for one rule: the ISBN-13 is preferred even when listed second, a result with
  // an image is skipped, an EAN that is no ISBN cannot be asked for, an ISBN-10 alone will do, and
  // a repeated ISBN is sent again.
  std::vector<covers::Item> items{item({{"isbn10", "2203001011"}, {"isbn13", "9782203001015"}}),
                                  item({{"isbn13", "9780261103252"}}, {{"cover", "https://has/one"}}),
                                  item({{"ean13", "5901234123457"}}), item({{"isbn10", "0261103253"}}),
                                  item({{"isbn13", "9782203001015"}})};
  const auto request = covers::request(items);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url,
            "https://openlibrary.org/api/books?jscmd=data&format=json&bibkeys="
            "ISBN:9782203001015,ISBN:0261103253,ISBN:9782203001015");
  EXPECT_EQ(request->headers,
            (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"}}));
  EXPECT_FALSE(request->body);

  // The first entry has both sizes, with blanks to trim; the second has a blank medium one and so
  // counts as incomplete.
  covers::complete(items, R"({"ISBN:9782203001015":{"cover":{"large":" https://l/1 ","medium":"https://m/1"}},
                              "ISBN:0261103253":{"cover":{"large":"https://l/2","medium":"  "}}})");
  EXPECT_EQ(items[0].first.images, (std::vector<record::Image>{{"cover", "https://l/1"}}));
  EXPECT_EQ(items[0].second, "https://m/1");
  EXPECT_EQ(items[1].first.images.size(), 1u);
  EXPECT_EQ(items[1].second, "https://old/thumbnail");
  EXPECT_TRUE(items[2].first.images.empty());
  // With one size missing, the large address from the answer is discarded too, and both are built
  // from the ISBN. Cover and thumbnail thus come from the same place.
  EXPECT_EQ(items[3].first.images,
            (std::vector<record::Image>{
                {"cover", "https://covers.openlibrary.org/b/isbn/0261103253-L.jpg?default=false"}}))
      << "never a mix of the two services";
  EXPECT_EQ(items[3].second, "https://covers.openlibrary.org/b/isbn/0261103253-M.jpg?default=false");
  // The third item still has no image, but it has no ISBN to ask by either. The last one is served
  // by the same answer entry as the first.
  EXPECT_EQ(covers::request(items), std::nullopt) << "every result has its image now";

  // An answer that is no JSON is not an error: each ISBN falls back to the address built from it.
  std::vector<covers::Item> unanswered{item({{"isbn13", "9782203001015"}})};
  covers::complete(unanswered, "<html>");
  EXPECT_EQ(unanswered[0].second, "https://covers.openlibrary.org/b/isbn/9782203001015-M.jpg?default=false");
}

TEST(Covers, CompleteBookResultsOfAnySearchWithoutFailingIt) {
  // The first pair is spelled out so that the compiler can deduce the type of the list; the others
  // follow it.
  for (const auto& [category, asks] : {std::pair{"book", true}, {"comics", true}, {"video", false}}) {
    // The search by ISBN gives a book without cover, which the covers step asks for and does not get.
    RecordedPause pause;
    ScriptedTransport isbn;
    // The book is filed under "x", not under the ISBN asked for, so the reading does not depend on
    // the name of the entry.
    isbn.then(200, R"({"x":{"title":"T","identifiers":{"isbn_13":["9782203001015"]}}})");
    isbn.then(404);
    const WebPage covered =
        search_with({.source = "openlibrary", .category = category, .text = "9782203001015"}, isbn, pause);
    // The covers request got a 404, yet the search reports no trouble: covers are an extra that
    // must not cost the user the results.
    ASSERT_EQ(covered.trouble, std::nullopt);
    ASSERT_EQ(covered.hits.size(), 1u);
    // For video the scripted 404 stays unused, as the covers step applies to books and comics.
    EXPECT_EQ(isbn.sent.size(), asks ? 2u : 1u) << category;
    if (asks) {
      EXPECT_EQ(isbn.sent[1].url,
                "https://openlibrary.org/api/books?jscmd=data&format=json&bibkeys=ISBN:9782203001015");
      EXPECT_EQ(covered.hits[0].thumbnail,
                "https://covers.openlibrary.org/b/isbn/9782203001015-M.jpg?default=false");
      // The image has to reach the serialised record as well, not just the thumbnail of the hit.
      EXPECT_EQ(record_of(covered.hits[0]).images.size(), 1u);
    } else {
      EXPECT_EQ(covered.hits[0].thumbnail, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace quillex::connectors::search
