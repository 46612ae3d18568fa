/*
 * Checks the files a site is made of: data files that call a script function with JSON, the index
 * page, the lists' order and row files, the texts of the interface, and the images placed beside
 * them. Most tests build content by hand, write it, find a file by the start of its path and
 * decode its arguments. The SiteWrite tests go the whole way from a store to files on disk. Names
 * carry digests of the bytes, so the same content must always give the same bytes, and the
 * shortcuts that copy text already written must match the plain way exactly.
 */
#include "site/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "site/site_fixture.hpp"

namespace quillex::site::files {
namespace {

using content::Content;
using content::SiteCard;
using content::SiteGroup;
using content::SiteList;
using store::testing::FixtureBase;
using Strings = std::vector<std::string>;

const std::filesystem::path strings_folder = std::filesystem::path(QUILLEX_SOURCE_DIR) / "shared" / "strings";

// The JSON arguments of a data file "window.quillexSite.<kind>(…);\n".
json::Array arguments(const std::string& bytes) {
  // The call ends in three characters, a parenthesis, a semicolon and a newline, and one more is
  // taken off for the opening parenthesis. For a call of six bytes, x(0);\n, open is 1 and the
  // length is 6 - 1 - 4 = 1, which leaves 0. Brackets then turn the arguments into one JSON array.
  const std::size_t open = bytes.find('(');
  auto value = json::decode("[" + bytes.substr(open + 1, bytes.size() - open - 4) + "]");
  EXPECT_TRUE(value && value->is_array()) << bytes.substr(0, 200);
  return value && value->is_array() ? *value->as_array() : json::Array{};
}

// Names contain a digest that tests do not know beforehand, so files are found by the start and,
// if needed, the end of their path. The first match wins, and null means that no file matches.
const SiteFile* file_at(const Site& site, std::string_view prefix, std::string_view suffix = "") {
  for (const SiteFile& file : site.files) {
    if (file.path.starts_with(prefix) && file.path.ends_with(suffix)) return &file;
  }
  return nullptr;
}

json::Value root_of(const Site& site) {
  const SiteFile* root = file_at(site, "quillex-site.js");
  EXPECT_TRUE(root);
  return root ? arguments(root->bytes).at(0) : json::Value();
}

// The cards have no values and the content has no families, which is enough where just the number
// of cards matters.
Content cards_only(std::size_t count) {
  Content content;
  for (std::size_t i = 0; i < count; ++i)
    content.cards.push_back({"card-" + std::to_string(i), {}, {}, "", 0});
  return content;
}

class SiteFiles : public testing::SiteTest {
 protected:
  // The default collection has a name but no colour, currency or illustration, so tests of those
  // must pass their own.
  Site write(const Content& content, const Collection& collection = {"Books", {}, {}, {}}) {
    auto folder = images();
    return files::write(content, folder, everything(), collection, {{"site.everything", "All"}});
  }
};

TEST(SiteDataFiles, WrapsCallsAndNamesFilesByDigest) {
  EXPECT_EQ(wrap_call("order", {0, json::object({{"codes", json::array({65536})}})}),
            "window.quillexSite.order(0,{\"codes\":[65536]});\n");
  // The short digest is the first 16 hexadecimal digits of the SHA-256 of the bytes.
  EXPECT_EQ(short_digest("abc"), "ba7816bf8f01cfea");
  // The hash is 32-bit FNV-1a, and the number of buckets is a power of two, so a mask of one less
  // picks the bucket. An empty id gives the hash's starting value.
  EXPECT_EQ(bucket_of("", 1u << 31), 2166136261u & ((1u << 31) - 1));
  EXPECT_EQ(bucket_of("a", 1u << 31), 0xe40c292cu & ((1u << 31) - 1));
  // With one bucket the mask is 0, so any id lands in bucket 0.
  EXPECT_EQ(bucket_of("anything", 1), 0u);
  // The first two digits of the name become a folder, which spreads the images over many folders.
  // The flag chooses between the l and t trees.
  EXPECT_EQ(image_path("0f" + std::string(62, 'a'), false), "img/l/0f/0f" + std::string(62, 'a') + ".jpg");
  EXPECT_EQ(image_path("0f" + std::string(62, 'a'), true), "img/t/0f/0f" + std::string(62, 'a') + ".jpg");
  // The five characters special to HTML are replaced, and é passes unchanged as UTF-8.
  EXPECT_EQ(escape_html("a&'\"<>é"), "a&amp;&#39;&quot;&lt;&gt;é");
}

TEST_F(SiteFiles, BucketsHoldAbout256CardsSortedById) {
  // The number of buckets is doubled until 256 cards for each would be enough. So 257 cards need
  // 2, while 513 would need 3 and get 4, because the mask works with powers of two alone.
  for (const auto& [cards, buckets] :
       std::vector<std::pair<std::size_t, std::uint64_t>>{{0, 1}, {256, 1}, {257, 2}, {512, 2}, {513, 4}}) {
    const Site site = write(cards_only(cards));
    const json::Value root = root_of(site);
    EXPECT_EQ(root.find("buckets")->as_u64(), buckets) << cards;
    // The root names one cards file and one search file for each bucket, so both arrays are as
    // long as the number of buckets.
    EXPECT_EQ(root.find("cards")->as_array()->size(), buckets);
    EXPECT_EQ(root.find("search")->as_array()->size(), buckets);
  }
  const Site empty = write(cards_only(0));
  // Even without cards, bucket 0 has its two files, each with an empty array, so a page finds a
  // file for any bucket it computes.
  EXPECT_EQ(arguments(file_at(empty, "data/cards-0.")->bytes), (json::Array{0, json::Array{}}));
  EXPECT_EQ(arguments(file_at(empty, "data/search-0.")->bytes), (json::Array{0, json::Array{}}));

  Content two;
  // Four cards share one bucket and are given out of order. The expected order compares bytes,
  // which puts a1 before ab.
  two.cards = {{"b", {}, {}, "", 0}, {"a1", {}, {}, "", 0}, {"ab", {}, {}, "", 0}, {"a", {}, {}, "", 0}};
  const json::Array cards = *arguments(file_at(write(two), "data/cards-0.")->bytes).at(1).as_array();
  Strings ids;
  for (const json::Value& card : cards) ids.push_back(*card.find("id")->as_string());
  EXPECT_EQ(ids, (Strings{"a", "a1", "ab", "b"}));
}

TEST_F(SiteFiles, IndexPageNamesTheFilesAndEscapesTheTitle) {
  const Collection collection{"Tom & Jerry's \"<best>\" été", "#336699", "EUR", std::string("\x89PNG")};
  const Site site = write(cards_only(3), collection);
  Strings paths;
  for (const SiteFile& file : site.files) paths.push_back(file.path);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  EXPECT_EQ(paths.back(), "quillex-site.js");
  EXPECT_EQ(paths[paths.size() - 2], "index.html");
  const std::regex named(R"((assets|data)/[a-z0-9-]+\.[0-9a-f]{16}\.(js|css|png))");
  // The last two paths are left out because the index page and the root script keep fixed names.
  // The others must have a digest in theirs.
  for (std::size_t i = 0; i + 2 < paths.size(); ++i)
    EXPECT_TRUE(std::regex_match(paths[i], named)) << paths[i];
  for (const SiteFile& file : site.files) {
    if (file.path.starts_with("assets/") || file.path.starts_with("data/")) {
      // The digest in a name is that of the file's own bytes, so changed content gets a new name
      // and a cached copy cannot stand in for it.
      EXPECT_NE(file.path.find(short_digest(file.bytes)), std::string::npos) << file.path;
    }
  }

  const std::string page = file_at(site, "index.html")->bytes;
  EXPECT_NE(page.find("<title>Tom &amp; Jerry&#39;s &quot;&lt;best&gt;&quot; été</title>"),
            std::string::npos);
  EXPECT_NE(page.find("content=\"noindex, nofollow\""), std::string::npos);
  // The root script has a fixed name, so the page adds its digest as a query instead. The root
  // must therefore be complete before the page is written.
  EXPECT_NE(
      page.find("src=\"quillex-site.js?v=" + short_digest(file_at(site, "quillex-site.js")->bytes) + "\""),
      std::string::npos);
  EXPECT_NE(page.find("href=\"" + file_at(site, "assets/site.", ".css")->path + "\""), std::string::npos);
  EXPECT_NE(page.find("<html lang=\"en\">"), std::string::npos);

  const json::Value root = root_of(site);
  EXPECT_EQ(*root.find("illustration")->as_string(), file_at(site, "assets/illustration.")->path);
  EXPECT_EQ(*root.find("color")->as_string(), "#336699");
  EXPECT_EQ(root.find("format")->as_u64(), 1u);
  // Without an illustration the root still has the member, set to null, and no file is made for
  // it.
  EXPECT_TRUE(root_of(write(cards_only(3))).find("illustration")->is_null());
  EXPECT_FALSE(file_at(write(cards_only(3)), "assets/illustration."));
}

TEST(SiteListFiles, SlicesGroupsAndPlaces) {
  std::vector<SiteCard> cards;
  std::vector<std::uint64_t> codes;
  // The 121 cards are one more than a slice of rows holds, which forces a second slice with a
  // single row.
  for (std::uint64_t i = 0; i < 121; ++i) {
    cards.push_back(
        {"c" + std::to_string(i), {json::Value("t" + std::to_string(i)), json::Value("x")}, {}, "", 0});
    // Each code equals the card's position, so the numbers expected in the files below can be read
    // as positions.
    codes.push_back(i);
  }
  content::SiteFamily family;
  family.title = 0;
  family.fields.resize(2);
  family.fields[0].id = "title";
  family.fields[1].id = "other";
  const std::vector<content::SiteFamily> families{family};

  SiteList plain;
  plain.list.id = "all";
  for (std::uint64_t i = 0; i < 121; ++i) plain.order.push_back(i);
  // The first argument is the number of the list, and it appears in its file names: order-3, then
  // rows-3-0 and rows-3-1.
  auto [entry, files] =
      write_list_files(3, plain, codes, cards, families, {{"site.everything", "Everything"}});
  // One order file comes first, followed by the slices of rows. The second slice holds one row, so
  // the first holds 120.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_TRUE(files[0].path.starts_with("data/order-3."));
  EXPECT_TRUE(files[2].path.starts_with("data/rows-3-1."));
  EXPECT_EQ(arguments(files[2].bytes).at(2).find("rows")->as_array()->size(), 1u);
  // Rows carry the title but no other field when no column shows one.
  EXPECT_EQ(json::canonical(arguments(files[1].bytes).at(2).find("rows")->as_array()->at(0)),
            R"({"c":0,"f":0,"id":"c0","v":["t0"]})");
  // The list has no name of its own, so the entry takes the text for the whole collection. A name
  // set on the list wins, as the grouped list shows.
  EXPECT_EQ(*entry.find("name")->as_string(), "Everything");
  // Places are given for grouped lists alone; elsewhere they would equal the count.
  EXPECT_FALSE(entry.find("places"));
  EXPECT_FALSE(entry.find("family"));

  SiteList grouped;
  grouped.list.id = "all";
  grouped.list.name = "Named";
  grouped.order = {0, 1, 2};
  model::views::Pane pane;
  pane.view = model::views::PaneView::Grid;
  pane.grouped = true;
  pane.group = {"other"};
  grouped.view.panes = {pane};
  // Card 1 stands in both groups, so the list has 3 cards but 4 places.
  grouped.groups = {std::vector<SiteGroup>{{"one", {0, 1}}, {"two", {1, 2}}}};
  auto [grouped_entry, grouped_files] = write_list_files(0, grouped, codes, cards, families, {});
  EXPECT_EQ(*grouped_entry.find("name")->as_string(), "Named");
  EXPECT_EQ(grouped_entry.find("places")->as_u64(), 4u);
  EXPECT_EQ(grouped_entry.find("count")->as_u64(), 3u);
  EXPECT_EQ(json::canonical(*grouped_entry.find("panes")), R"([{"group":["other"],"view":"grid"}])");
  // The two arrays run side by side, one entry to a place. Code 1 occurs twice, once under group 0
  // and once under group 1.
  EXPECT_EQ(json::canonical(arguments(grouped_files[0].bytes).at(1)),
            R"({"codes":[0,1,1,2],"groups":[0,0,1,1]})");
  const json::Value slice = arguments(grouped_files[1].bytes).at(2);
  // Each group gives its number, its name and its number of cards, so a page can draw a heading
  // without reading the whole order file.
  EXPECT_EQ(json::canonical(*slice.find("groups")), R"([[0,"one",2],[1,"two",2]])");
  // The row adds its group as g. It also carries the second value, which the plain list left out,
  // because the pane groups by that field.
  EXPECT_EQ(json::canonical(slice.find("rows")->as_array()->at(1)),
            R"({"c":1,"f":0,"g":0,"id":"c1","v":["t1","x"]})");

  SiteList empty;
  empty.list.id = "e";
  // An empty list still has its order file, with no codes, but no slice of rows, and its entry
  // names none.
  auto [empty_entry, empty_files] = write_list_files(1, empty, codes, cards, families, {});
  EXPECT_EQ(empty_files.size(), 1u);
  EXPECT_EQ(json::canonical(arguments(empty_files[0].bytes).at(1)), R"({"codes":[]})");
  EXPECT_TRUE(empty_entry.find("rows")->as_array()->empty());
}

// The data files are written piece by piece: each must read back as its call written canonically, nulls at
// the end of the values left out, whatever the texts hold.
TEST_F(SiteFiles, EachDataFileIsItsCallWrittenCanonically) {
  content::SiteFamily family;
  family.title = 0;
  for (const char* id : {"t", "n", "tags", "x"}) family.fields.emplace_back().id = id;
  Content content;
  content.families = {family};
  // The texts hold a quote, a newline, é and the line separator U+2028, which test the escaping.
  // The nulls stand at the start, in the middle and at the end, since just those at the end may be
  // dropped.
  content.cards = {{"b\"\u00e9\n",
                    {json::Value("t\"1\u2028"), nullptr, json::array({"x", "y"}), nullptr},
                    {0, 2},
                    "\u00e9",
                    0},
                   {"a", {nullptr, json::Value(2.5), nullptr, json::Value(true)}, {}, "", 0},
                   {"c", {nullptr, nullptr, nullptr, nullptr}, {}, "", 0}};
  SiteList plain;
  plain.list.id = "all";
  plain.order = {2, 0, 1};
  plain.view.columns = {{"tags"}};
  SiteList grouped = plain;
  grouped.list.id = "g";
  model::views::Pane pane;
  pane.view = model::views::PaneView::Grid;
  pane.grouped = true;
  pane.group = {"x"};
  grouped.view.panes = {pane};
  // An unnamed group and a name with quotes pass through the same piecewise writing as the values.
  grouped.groups = {std::vector<SiteGroup>{{"", {2}}, {"\"one\"", {0, 1}}}};
  content.lists = {plain, grouped};

  const Site site = write(content);
  std::size_t checked = 0;
  for (const SiteFile& file : site.files) {
    if (!file.path.starts_with("data/")) continue;
    // The fixed start, window.quillexSite. with its final dot, is 19 characters long, so the kind
    // runs from there to the parenthesis.
    const std::string kind = file.bytes.substr(19, file.bytes.find('(') - 19);
    // Decoding the arguments and writing them again must give the same bytes. Extra spaces,
    // another order of members or another escape would show here, even where the JSON means the
    // same.
    EXPECT_EQ(wrap_call(kind, arguments(file.bytes)), file.bytes) << file.path;
    ++checked;
  }
  // The exact count keeps the loop from passing with files skipped or none checked at all.
  EXPECT_EQ(checked, 7u);
  const json::Array cards = *arguments(file_at(site, "data/cards-0.")->bytes).at(1).as_array();
  // Cards are sorted by id, so a comes first. Its nulls stay because a value follows them:
  // dropping one would move later values to other fields.
  EXPECT_EQ(json::canonical(cards.at(0)), R"({"f":0,"id":"a","v":[null,2.5,null,true]})");
  // A card with nothing but nulls ends up with an empty array, and the member v remains.
  EXPECT_EQ(json::canonical(cards.at(2)), R"({"f":0,"id":"c","v":[]})");
  EXPECT_EQ(cards.at(1).find("cut")->as_array()->size(), 2u);
  // Four values are stored and three written, as the last is null. The cut positions 0 and 2 stay
  // valid because nothing before them moves.
  EXPECT_EQ(cards.at(1).find("v")->as_array()->size(), 3u);
}

TEST(SiteTexts, FrenchFillsWhatTheLanguageLacks) {
  quillex::testing::TempDir dir;
  // Two entries must be left out of the result: one whose key does not start with site. and one
  // whose value is a number.
  std::ofstream(dir / "fr.json") << R"({"site.a":"A fr","site.b":"B fr","other":"x","site.n":3})";
  std::ofstream(dir / "en.json") << R"({"site.a":"A en"})";
  EXPECT_EQ(*texts(dir.path(), "en"), (Texts{{"site.a", "A en"}, {"site.b", "B fr"}}));
  EXPECT_EQ(*texts(dir.path(), "fr"), (Texts{{"site.a", "A fr"}, {"site.b", "B fr"}}));
  // No file exists for this language, and French does not stand in for a whole missing language,
  // just for single missing texts.
  EXPECT_FALSE(texts(dir.path(), "de"));
  // The name is refused as a language before it can become part of a path outside the folder.
  EXPECT_EQ(texts(dir.path(), "../fr").error().message, "../fr: not a language");

  // The file is valid JSON but not an object, so it is refused with an error that names the file.
  std::ofstream(dir / "fr.json", std::ios::trunc) << "[]";
  auto refused = texts(dir.path(), "fr");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, (dir / "fr.json").string() + ": not the texts of an app");

  auto shipped = texts(strings_folder, "en");
  ASSERT_TRUE(shipped);
  // The number follows the shipped strings, so adding or removing a text of the site means
  // changing it here.
  EXPECT_EQ(shipped->size(), 44u);
  EXPECT_EQ(shipped->at("site.everything"), "The whole collection");
}

// The tables read are remembered by their bytes: one rewritten in place, even to the same size within the
// same tick of the file system's clock, gives its new texts at once, and its old bytes their old texts.
TEST(SiteTexts, ATableRewrittenInPlaceGivesItsNewTexts) {
  quillex::testing::TempDir dir;
  std::ofstream(dir / "fr.json") << R"({"site.a":"A fr"})";
  const auto write_english = [&](std::string_view text) {
    // Opening for both reading and writing keeps the file and its size, where a plain output
    // stream would empty it first. That mode fails on a file that does not exist, so the empty one
    // must be made before the first call.
    std::ofstream(dir / "en.json", std::ios::in | std::ios::out) << R"({"site.a":")" << text << R"("})";
  };
  std::ofstream(dir / "en.json") << "";
  // The texts have equal lengths, so size cannot reveal the change. The third round returns to the
  // first bytes and must give the first text again.
  for (std::string_view text : {"A en", "B en", "A en"}) {
    write_english(text);
    EXPECT_EQ(*texts(dir.path(), "en"), (Texts{{"site.a", std::string(text)}})) << text;
  }
  // A broken table is an error even though good tables were remembered for the same path.
  std::ofstream(dir / "en.json", std::ios::trunc) << "{";
  EXPECT_FALSE(texts(dir.path(), "en"));
}

class SiteWrite : public testing::SiteTest {
 protected:
  // Both values are distinctive enough that finding them anywhere in the written bytes can mean
  // nothing but a leak.
  static constexpr std::string_view borrower = "Borrower-Kept-Private";
  static constexpr std::string_view price = "98765.4321";

  void SetUp() override {
    // The base class is set up first, since the lines below are written to its store.
    SiteTest::SetUp();
    FixtureBase lines;
    lines.family("A", "Books")
        .field("t", "A", "Title", "text", 1)
        .field("loan", "A", "Loan", "loan", 2)
        .field("price", "A", "Price", "price", 3, R"({"role":"purchasePrice"})")
        .field("cover", "A", "Cover", "image", 4)
        .card("a1", "A")
        .card("a2", "A")
        .value("a1", "t", R"("Dune")")
        .value("a1", "loan", "{\"borrower\":\"" + std::string(borrower) + "\"}")
        .value("a1", "price", std::string(price))
        .value("a1", "cover", '"' + testing::image_name('c') + '"')
        .value("a2", "t", R"("Emma")");
    ASSERT_TRUE(lines.write(store()));
    add_image(testing::image_name('c'));
  }

  // Each call reads the store and builds the site afresh, so two calls compare two full runs. A
  // failure is recorded, and the caller gets an empty site.
  Site written() {
    auto folder = images();
    auto texts = files::texts(strings_folder, "en");
    auto site = site::write(store(), folder, everything(), {"Books", {}, {}, {}}, *texts, "2026-05-01");
    EXPECT_TRUE(site) << site.error().message;
    return site ? std::move(site->first) : Site{};
  }
};

TEST_F(SiteWrite, TwoWritesGiveTheSameBytes) {
  const Site first = written();
  // Anything that varies between runs, such as the order of a hash table or a time, would make
  // these two differ.
  const Site second = written();
  ASSERT_EQ(first.files.size(), second.files.size());
  for (std::size_t i = 0; i < first.files.size(); ++i) {
    EXPECT_EQ(first.files[i].path, second.files[i].path);
    EXPECT_EQ(first.files[i].bytes, second.files[i].bytes) << first.files[i].path;
  }
  // One cover gives two images, the large one and then the small one, both in the folder of its
  // first two digits.
  ASSERT_EQ(first.images.size(), 2u);
  EXPECT_TRUE(first.images[0].path.starts_with("img/l/cc/"));
  EXPECT_TRUE(first.images[1].path.starts_with("img/t/cc/"));
}

TEST_F(SiteWrite, NoWrittenFileHoldsAPrivateValue) {
  const Site site = written();
  quillex::testing::TempDir out;
  ASSERT_TRUE(place(site, out.path()));
  std::size_t files = 0;
  // The search covers the folder as placed on disk, images included, not just the files held in
  // memory.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream file(entry.path(), std::ios::binary);
    // Read in binary, so the bytes searched are the bytes stored.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(borrower), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(price), std::string::npos) << entry.path();
  }
  // Equality proves that each file and image was placed, and that nothing else was written to the
  // folder.
  EXPECT_EQ(files, site.files.size() + site.images.size());
  // Images are linked to their sources, or copied.
  std::ifstream image(out.path() / site.images[0].path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(image), {}), "large " + testing::image_name('c'));
  // Placing again over the same folder succeeds.
  EXPECT_TRUE(place(site, out.path()));
}

TEST_F(SiteWrite, AFailedContentReadIsTheStoresError) {
  // The fixture has already stored its lines, so the failure comes from reading the content and
  // must pass unchanged through the whole write.
  spoil_reads("val", {"card", "field", "v", "j", "extra", "at", "by"}, "v", "1");
  auto folder = images();
  auto site = site::write(store(), folder, everything(), {"Books", {}, {}, {}}, {}, "2026-05-01");
  ASSERT_FALSE(site);
  EXPECT_FALSE(site.error().message.empty());
}

// The rows of the lists copy each card's id and values from the cards files: the same bytes as the rows
// written from the values themselves, whatever the values hold and whichever the list keeps.
TEST(SiteListFiles, RowsCopiedFromTheCardsFilesAreTheRowsWritten) {
  content::SiteFamily books;
  books.title = 0;
  books.thumbnail = 3;
  for (const char* id : {"t", "n", "tags", "img", "link", "x"}) books.fields.emplace_back().id = id;
  content::SiteFamily other;
  other.title = 1;
  for (const char* id : {"a", "b"}) other.fields.emplace_back().id = id;
  const std::vector<content::SiteFamily> families{books, other};
  const json::Value address =
      json::object({{"link", "https://example.org/a?b=\"c\""}, {"text", "example.org"}});
  // These cards hold what is easy to copy wrongly: a backslash, negative zero, an empty text and
  // array, the text null beside real nulls, and a very large number. Two families have different
  // numbers of fields, so a position means another field in each.
  std::vector<SiteCard> cards = {
      {"b\"\u00e9\n",
       {json::Value("t\"1\u2028\\"), nullptr, json::array({"x", "y"}), nullptr, address, nullptr},
       {0},
       "",
       0},
      {"a",
       {nullptr, json::Value(2.5), nullptr, json::Value("n.jpg"), nullptr, json::Value(true)},
       {},
       "",
       0},
      {"c", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, {}, "", 0},
      {"d",
       {json::Value(""), json::Value(-0.0), json::array({}), nullptr, nullptr, json::Value(false)},
       {},
       "",
       0},
      {"e", {json::Value("null"), json::Value("n")}, {}, "", 1},
      {"f", {nullptr, json::Value(1e21)}, {}, "", 1},
  };
  // With the six above this makes 306 cards, more than the 256 of a single bucket, so copying has
  // to find texts in more than one cards file.
  for (int i = 0; i < 300; ++i)
    cards.push_back({"g" + std::to_string(i), {json::Value(std::to_string(i)), json::Value(i)}, {}, "", 1});

  const CardFiles written = write_card_files(cards);
  ASSERT_EQ(written.codes.size(), cards.size());
  // Every file made here is known as the cards' data that a publication flushes early; no other name is.
  for (const SiteFile& file : written.files) EXPECT_TRUE(is_card_data(file.path)) << file.path;
  for (const char* other : {"data/rows-0.js", "data/lists.js", "cards-0.js", "img/cards-0.jpg", "data"})
    EXPECT_FALSE(is_card_data(other)) << other;
  for (std::size_t c = 0; c < cards.size(); ++c) {
    // Gives access by card position to the id and values as already written in the cards files,
    // although those files are divided by bucket and sorted by id.
    const CardText text = written.text(c);
    EXPECT_EQ(text.id(), json::canonical(json::Value(cards[c].id)));
    // Counts the values up to the last that is not null, as the files do. Card c gives 0, and card
    // b gives 5 of its 6.
    std::size_t shown = cards[c].values.size();
    while (shown > 0 && cards[c].values[shown - 1].is_null()) --shown;
    ASSERT_EQ(text.written(), shown) << cards[c].id;
    for (std::size_t i = 0; i < shown; ++i) EXPECT_EQ(text.value(i), json::canonical(cards[c].values[i]));
  }

  std::vector<std::uint64_t> everyone(cards.size());
  // The order is reversed, card 305 first, so a mix-up of list position and card position cannot
  // go unnoticed.
  for (std::size_t c = 0; c < cards.size(); ++c) everyone[c] = cards.size() - 1 - c;
  model::views::Pane grid;
  grid.view = model::views::PaneView::Grid;
  grid.grouped = true;
  grid.group = {"x"};
  struct Case {
    const char* name;
    Strings columns;
    bool grouped;
  };
  for (const Case& shape :
       std::initializer_list<Case>{{"title and thumbnail", {}, false},
                                   {"columns", {"tags", "link", "b"}, false},
                                   {"every field", {"t", "n", "tags", "link", "x", "a", "b"}, false},
                                   {"grouped", {"n"}, true}}) {
    SiteList list;
    list.list.id = shape.name;
    list.order = everyone;
    list.view.columns = {shape.columns};
    if (shape.grouped) {
      list.view.panes = {grid};
      // The first 100 cards stand in both groups, giving 406 places. That takes several slices,
      // and the second group runs across their borders.
      std::vector<std::uint64_t> first(everyone.begin(), everyone.begin() + 100);
      list.groups = {std::vector<SiteGroup>{{"", first}, {"\"one\"", everyone}}};
    }
    // The last argument is the one difference between the two calls: with the cards files at hand
    // the rows copy their text, and without them they are written from the values.
    const auto copied = write_list_files(0, list, written.codes, cards, families, {}, {}, &written);
    const auto made = write_list_files(0, list, written.codes, cards, families, {});
    EXPECT_EQ(json::canonical(copied.first), json::canonical(made.first)) << shape.name;
    ASSERT_EQ(copied.second.size(), made.second.size()) << shape.name;
    for (std::size_t f = 0; f < made.second.size(); ++f) {
      // Paths hold digests, so equal paths already suggest equal bytes; comparing the bytes as
      // well shows where a difference lies.
      EXPECT_EQ(copied.second[f].path, made.second[f].path) << shape.name;
      EXPECT_EQ(copied.second[f].bytes, made.second[f].bytes) << shape.name;
    }
  }
}

}  // namespace
}  // namespace quillex::site::files
