// The web connectors' calls through the application's wrappers and the core's shared library: the local
// ones, a search through a transport of the application, and a result previewed and added to a collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "keeping_codec.hpp"
#include "quillex.h"
#include "quillex/bridge/generated/bridge.hpp"
#include "record_bytes.hpp"
#include "store/collection_store.hpp"
#include "store/demo.hpp"

namespace quillex::bridge {
namespace {

TEST(WebCalls, ListAndArrangeTheSources) {
  EXPECT_EQ(webCategories(), (std::vector<std::string>{"book", "comics", "video", "music", "tcg_card"}));
  // Just the start is compared, which leaves the rest of the address free to change.
  EXPECT_TRUE(webUserAgent().starts_with("Quillex/0.1.0 (+https://"));
  const std::vector<WebSource> cards = webSources("tcg_card", "en");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].id, "scryfall");
  EXPECT_EQ(cards[1].key, WebKeyNeed::optional);
  const std::vector<WebSource> video = webSources("video", "fr");
  EXPECT_EQ(video[0].keySteps.size(), 4u);
  // A step without a link crosses as absent, not as an empty text.
  EXPECT_EQ(video[0].keySteps[3].link, std::nullopt);
  // The given order puts Open Library first, and the choice turns a source on: the second one must
  // be enabled although it is off by default.
  const std::vector<WebSource> comics =
      webSourcesArranged("comics", "en", {"openlibrary"}, {{"bdgest", true}});
  ASSERT_EQ(comics.size(), 3u);
  EXPECT_EQ(comics[0].id, "openlibrary");
  EXPECT_TRUE(comics[1].enabled && !comics[1].onByDefault);
}

TEST(WebCalls, RecogniseCodesAndDrawThePhonePage) {
  // The small x becomes a capital. The thirteen-digit form puts 978 before the first nine digits
  // and computes a new check digit: the weighted sum is 133, so the digit is 7.
  EXPECT_EQ(webCode("123456789x"), (WebCode{"isbn10", "123456789X", "9781234567897"}));
  EXPECT_EQ(webCode("Objectif Lune"), std::nullopt);
  // The page is made for an identifier generated by the core; one of another shape, such as "nope"
  // below, gives no page at all.
  const std::string auth = webPhoneAuth();
  const std::optional<WebPhone> phone = webPhone("https://scan.quillex.app", auth, "fr");
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->everyMs, 2000u);
  EXPECT_EQ(webPhone("https://scan.quillex.app", "nope", "fr"), std::nullopt);
  const std::optional<WebQr> qr = webQr(phone->page);
  ASSERT_TRUE(qr);
  // One entry for each module of a square, row after row. The size is widened before the
  // multiplication so that the product is not computed in the narrower type.
  EXPECT_EQ(qr->dark.size(), std::size_t{qr->size} * qr->size);
}

TEST(WebCalls, TellWhichSourceCompletesAResult) {
  WebComplementAsk ask{};
  ask.hit.source = "bnf";
  ask.hit.record = R"({"category":"video","id":"1","source":"bnf","title":"Alien"})";
  ask.sources = {"bnf", "tmdb"};
  // Blanks around a key do not matter, but a key made of blanks counts as none, as the second case
  // shows.
  ask.keys = {{"tmdb", " key "}};
  ask.language = "fr";
  EXPECT_EQ(webComplementBy(ask), "tmdb");
  ask.keys = {{"tmdb", "  "}};
  EXPECT_EQ(webComplementBy(ask), std::nullopt);
  ask.keys = {{"tmdb", "key"}};
  // The key is good this time; the category is what rules the source out, since it has nothing for
  // a book.
  ask.hit.record = R"({"category":"book","id":"1","source":"bnf"})";
  EXPECT_EQ(webComplementBy(ask), std::nullopt);
}

// Answers a search of Open Library by ISBN with one book, and anything else with 404; keeps the addresses.
class BooksTransport : public WebTransport {
 public:
  WebResponse send(const WebRequest& request) override {
    // The address is kept before the answer is chosen, so requests answered with 404 are counted
    // as well.
    urls.push_back(request.url);
    if (!request.url.starts_with("https://openlibrary.org/api/books?")) return {404, {}, {}};
    // Two adjacent literals that form one JSON text. Its key holds the ISBN without hyphens, the
    // form in which the search must ask for it.
    const std::string body = R"({"ISBN:9782203001015":{"key":"/books/OL1M","title":"Objectif Lune",)"
                             R"("identifiers":{"isbn_13":["9782203001015"]},"authors":[{"name":"Hergé"}]}})";
    return {200, {{"Content-Type", "application/json"}}, Bytes(body.begin(), body.end())};
  }
  std::vector<std::string> urls;
};

TEST(WebCalls, AskASourceForBadgesOnlyWhenItOffersThem) {
  const auto transport = std::make_shared<BooksTransport>();
  const WebBadge chosen{"discogs", "author",   "1", "Hergé",      "BE",         1907,
                        1983,      {"writer"}, 24u, std::nullopt, std::nullopt, {}};
  // Everything needed is given, key included, yet the page is empty and without trouble: a kind of
  // badge the source does not offer is no error.
  EXPECT_EQ(webBadges({"discogs", "music", " Tintin ", 0, "k", "fr", {chosen}}, "series", transport),
            (WebBadgePage{{}, false, std::nullopt}));
  // Here the source does offer the kind, so the missing key becomes the trouble.
  EXPECT_EQ(webBadges({"discogs", "music", "Tintin", 0, std::nullopt, "fr", {}}, "author", transport).trouble,
            (WebTrouble{WebTrouble::KeyMissing{}}));
  EXPECT_EQ(webBadges({"nothing", "book", "x", 0, std::nullopt, "fr", {}}, "author", transport),
            (WebBadgePage{{}, false, WebTrouble{WebTrouble::Unreadable{"no source nothing"}}}));
  // All three calls were settled before any request was made.
  EXPECT_TRUE(transport->urls.empty());
}

// Records the progress of an addition as pairs of done and total, and never cancels.
class Following : public WebAddObserver {
 public:
  void progress(std::uint32_t done, std::uint32_t total) override { steps.emplace_back(done, total); }
  bool cancelled() override { return false; }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
};

TEST(WebCalls, SearchThroughTheApplicationsTransportAndAddTheResult) {
  const auto transport = std::make_shared<BooksTransport>();
  // The ISBN is typed with hyphens; the hit then gives the searched code as bare digits.
  const WebPage page =
      webSearch({"openlibrary", "book", "978-2-203-00101-5", 0, std::nullopt, "fr", {}}, transport);
  ASSERT_EQ(page.trouble, std::nullopt);
  ASSERT_EQ(page.hits.size(), 1u);
  const WebHit& hit = page.hits[0];
  EXPECT_EQ(hit.title, "Objectif Lune");
  EXPECT_EQ(hit.people, std::vector<std::string>{"Hergé"});
  EXPECT_EQ(hit.searched, "9782203001015");
  EXPECT_EQ(hit.thumbnail, "https://covers.openlibrary.org/b/isbn/9782203001015-M.jpg?default=false");
  // The search is answered and the request for covers gets a 404, which leaves the hit in place.
  ASSERT_EQ(transport->urls.size(), 2u) << "the search, then the covers of the page";
  EXPECT_EQ(webSearch({"nothing", "book", "x", 0, std::nullopt, "fr", {}}, transport).trouble,
            (WebTrouble{WebTrouble::Unreadable{"no source nothing"}}));
  // A key of two blanks is treated like an absent one.
  EXPECT_EQ(webSearch({"tmdb", "video", "x", 0, "  ", "fr", {}}, transport).trouble,
            (WebTrouble{WebTrouble::KeyMissing{}}));

  const auto dir =
      std::filesystem::temp_directory_path() / ("quillex-web-bridge-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "demo.quillex").string();
  {
    // The block closes the store before the same file is opened again through the bindings.
    auto store = store::CollectionStore::open(path, false);
    ASSERT_TRUE(store);
    // Three cards to start with, the figure the counts further down depend on.
    ASSERT_TRUE(model::demo::write(*store, 3, "mac-1", 11, {}));
  }
  const auto base = CollectionBase::open(path, false);
  const std::string family = base->families().at(0).id;
  const WebPreview preview = base->webPreview(hit.record, family, hit.searched);
  bool titled = false;
  // Any of the values may hold the title, so the test does not depend on the order of the family's
  // fields.
  for (const WebShown& shown : preview.values) titled |= shown.text == "Objectif Lune";
  EXPECT_TRUE(titled);
  ASSERT_EQ(preview.images.size(), 1u);
  try {
    base->webPreview("{", family, std::nullopt);
    FAIL() << "a damaged record was previewed";
  } catch (const BaseProblem& problem) {
    EXPECT_EQ(problem.kind, BaseProblem::Case::Refused);
  }

  const auto images = CollectionImages::open((dir / "images").string(), std::make_shared<KeepingCodec>());
  const auto observer = std::make_shared<Following>();
  const std::string at = "2026-03-01T10:00:00.000Z";
  // The second entry is damaged on purpose: it must be reported under its index, 1, while the
  // first is still added.
  const WebAdded added =
      base->webAdd({{hit.record, hit.detailed, hit.searched}, {"not a record", true, std::nullopt}}, family,
                   std::nullopt, {}, "fr", transport, *images, observer, at, "mac-2");
  ASSERT_EQ(added.cards.size(), 1u);
  ASSERT_EQ(added.failed.size(), 1u);
  EXPECT_EQ(added.failed[0].index, 1u);
  // A cover that cannot be fetched does not cost the card; its index is listed instead.
  EXPECT_EQ(added.withoutImage, std::vector<std::uint32_t>{0}) << "the cover answered 404";
  EXPECT_FALSE(added.cancelled);
  // Progress ends at 2 of 2, so the failed entry counts as done.
  EXPECT_EQ(observer->steps.back(), (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
  EXPECT_EQ(base->cardCount(), 4);
  const WebKnown known = base->webKnown(family);
  EXPECT_NE(std::find(known.codes.begin(), known.codes.end(), "9782203001015"), known.codes.end());
  // The source and the record's key are joined by a slash, and the key "/books/OL1M" starts with
  // one, hence the double slash.
  EXPECT_EQ(known.sources, std::vector<std::string>{"openlibrary//books/OL1M"});
  ASSERT_TRUE(added.undo);
  // The assertion above guards this line: the undo is an optional holding a pointer, so it is
  // dereferenced twice.
  base->undo(**added.undo, "2026-03-01T10:05:00.000Z", "mac-2", std::nullopt, {});
  EXPECT_EQ(base->cardCount(), 3);
  std::filesystem::remove_all(dir);
}

TEST(WebCalls, AccountAndPhoneRecordsHaveTheirBytes) {
  // An absent option takes a single zero byte, so two of them make two bytes.
  EXPECT_EQ(encoded(WebAccountBegun{std::nullopt, std::nullopt}), (Bytes{0, 0}));
  // Four zero bytes for the count of the empty list, then one for the absent option.
  EXPECT_EQ(encoded(WebPhoneCodes{{}, std::nullopt}), (Bytes{0, 0, 0, 0, 0}));
  const Bytes phone = encoded(WebPhone{"p", 2000, 500});
  // Numbers take four bytes, highest first: 2000 is 0x07D0 and 500 is 0x01F4.
  EXPECT_EQ(Bytes(phone.end() - 8, phone.end()), (Bytes{0, 0, 0x07, 0xD0, 0, 0, 0x01, 0xF4}));
  const Bytes qr = encoded(WebQr{21, std::vector<bool>(441, true)});
  // After the four bytes of the size comes the count, 21 times 21, or 441, which is 0x01B9; then
  // one byte for each module, here 1.
  EXPECT_EQ(Bytes(qr.begin() + 4, qr.begin() + 9), (Bytes{0, 0, 0x01, 0xB9, 1}));
  EXPECT_EQ(qr.size(), 4u + 4u + 441u);
  // These values lie just outside the tags that name a case, one on each side. Reading must throw
  // rather than produce an enum value without a name.
  for (const std::uint8_t tag : {0, 4}) {
    const Bytes bytes{0, 0, 0, tag};
    BufferReader in(bytes);
    WebKeyNeed need{};
    EXPECT_THROW(read(in, need), BindingError) << int{tag};
  }
  const WebAccountOutcome outcome{R"({"access_token":"AT"})", false, std::nullopt};
  // The debug text may end up in a log, so the token's value must not appear in it.
  EXPECT_EQ(debug(outcome).find("AT"), std::string::npos);
}

TEST(WebCalls, LinkAccountsAndAskThePhoneRelayThroughTheApplicationsTransport) {
  const auto transport = std::make_shared<BooksTransport>();
  EXPECT_EQ(webAccountBegin("openlibrary", "http://127.0.0.1:1/callback", transport).trouble,
            (WebTrouble{WebTrouble::Unreadable{"no account for the source openlibrary"}}));
  const std::string account =
      R"({"access_token":"AT","client_id":"c","expires_at":null,"refresh_token":null})";
  // The account is given with a blank in front and comes back without it, which shows that it was
  // read and written anew rather than passed through.
  const WebAccountOutcome kept = webAccountRefresh("bdgest", " " + account, 0, false, transport);
  EXPECT_EQ(kept.account, account) << "nothing due: the account written again";
  EXPECT_EQ(webAccountRefresh("bdgest", account, 0, true, transport).trouble,
            WebTrouble{WebTrouble::KeyRefused{}})
      << "forced without a refresh token";
  const WebAccountStart start{
      "bdgest", "https://online.bdgest.com/oauth/authorize", "c", "http://127.0.0.1:1/callback", "s", "v"};
  // The state in the answer matches the one in the start, so the refusal is taken as the user's
  // own and reported as denied, not as trouble.
  EXPECT_TRUE(webAccountFinish(start, "?state=s&error=access_denied", 0, transport).denied);
  // Text that is not an account has nothing to unlink; the call must return without throwing.
  webAccountUnlink("bdgest", "not an account", transport);
  EXPECT_EQ(webPhoneCodes("https://scan.quillex.app", "nope", transport).trouble,
            (WebTrouble{WebTrouble::Unreadable{"not an identifier of the page"}}));
  EXPECT_TRUE(transport->urls.empty()) << "none of these sends anything";
}

// Makes a buffer of the core from raw bytes, so a test can pass arguments the wrappers would never
// write. The length comes from the string, so zero bytes inside it are kept.
ByteBuffer raw_buffer(const std::string& bytes) {
  CallStatus status{0, {0, 0, nullptr}};
  return quillex_core_buffer_from_bytes(
      {static_cast<int32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data())}, &status);
}

TEST(WebCalls, RefuseAnArgumentWithBytesAfterItsLastElement) {
  using namespace std::string_literals;
  CallStatus status{0, {0, 0, nullptr}};
  // The last argument is a list of one choice: a count of 1, a text of length 3, "bnf", and a true
  // flag; the "x" after it is the surplus byte. The "s" suffix is needed because an ordinary
  // literal would be cut at its first zero byte.
  const ByteBuffer result =
      quillex_core_fn_func_web_sources_arranged(raw_buffer("\0"s), raw_buffer("fr"), raw_buffer("\0\0\0\0"s),
                                                raw_buffer("\0\0\0\1\0\0\0\3bnf\1x"s), &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(result.data, nullptr);
  // Built with its length, as the error buffer is not promised to end in a zero byte.
  const std::string message(reinterpret_cast<const char*>(status.error.data), status.error.length);
  EXPECT_TRUE(message.starts_with("Failed to convert arg 'choices'")) << message;
  // The core allocated the error, so it goes back to the core, and only after the text has been
  // copied out and checked.
  quillex_core_buffer_free(status.error, &status);
}

}  // namespace
}  // namespace quillex::bridge
