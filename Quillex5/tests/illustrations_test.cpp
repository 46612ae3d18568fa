// The illustrations of collections: the catalogue over real resource folders (the shipped one included), the
// rule of what an illustration id draws and of the file it may name, the credits file with its lines as rich
// text, and the sidebar's rules of frames and sizes.
#include "Quillex5/model/illustrations/illustrations.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Quillex5/model/illustrations/appearance.hpp"
#include "Quillex5/model/illustrations/credit_line.hpp"
#include "Quillex5/model/illustrations/image_credits.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// The real resource folder, its path compiled in as a macro. The tests that read it depend on the
// files shipped there; the others write their own under `root`.
const fs::path shipped = QUILLEX_SHIPPED_RESOURCES;

class IllustrationsTest : public ::testing::Test {
 protected:
  // The folder's name holds the process id, so test processes running at once don't share it. An
  // id can come round again after a run that was killed, hence the removal before the folders are
  // made.
  void SetUp() override {
    phrases::use_locale({});
    root = fs::temp_directory_path() / ("quillex-illustrations-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "illustrations/en");
  }
  void TearDown() override { fs::remove_all(root); }
  // Takes a path relative to `root` and replaces what the file held. The stream is a temporary,
  // closed at the end of the statement, so the next read finds every byte. It makes no folder and
  // reports no failure: the parent must exist, and SetUp makes only illustrations/en.
  void write(const fs::path& path, const std::string& bytes) { std::ofstream(root / path) << bytes; }

  fs::path root;
};

TEST_F(IllustrationsTest, TheCatalogueIsReadInTheLanguageOnceAndAnythingOutOfShapeLeavesItEmpty) {
  write("illustrations/index.json", R"([{"id":"books","name":"Livres"},{"id":"wines","name":"Vins"}])");
  write("illustrations/en/index.json", R"([{"id":"books","name":"Books"},{"id":"wines","name":"Wines"}])");
  // French comes from the index directly under illustrations, English from its own subfolder.
  const Illustrations french(root.string(), "fr");
  EXPECT_EQ(french.catalogue(), (std::vector<IllustrationEntry>{{"books", "Livres"}, {"wines", "Vins"}}));
  const Illustrations english(root.string(), "en");
  EXPECT_EQ(english.catalogue().front(), (IllustrationEntry{"books", "Books"}));
  // Read once: a later change of the file is seen at the next start only.
  write("illustrations/en/index.json", "[]");
  // The catalogue was already asked for above, so it keeps its two entries although the file now
  // holds an empty list.
  EXPECT_EQ(english.catalogue().size(), 2u);
  // The pictures are shared by every language.
  EXPECT_EQ(english.picture_file("books"), (root / "illustrations/books.png").string());

  // In turn: an empty file, an object instead of a list, a missing name, a number as id, an id
  // that climbs out of the folder, an unclosed list, and a byte that is not UTF-8. A single bad
  // entry empties the whole catalogue.
  for (const char* broken : {"", "{}", R"([{"id":"books"}])", R"([{"id":3,"name":"x"}])",
                             R"([{"id":"../etc","name":"x"}])", "[{\"id\":\"a\",\"name\":\"b\"}", "\xff"}) {
    write("illustrations/en/index.json", broken);
    // A new object each time, since one that has read its index would not see the next text.
    EXPECT_TRUE(Illustrations(root.string(), "en").catalogue().empty()) << broken;
  }
  // A language with no folder gets an empty catalogue, not the French one.
  EXPECT_TRUE(Illustrations(root.string(), "de").catalogue().empty());
  // Joined as a path, this language would lead back to illustrations/index.json, which still holds
  // two good entries. An empty result therefore shows that the name was refused, not that a file
  // was lacking.
  EXPECT_TRUE(Illustrations(root.string(), "../illustrations").catalogue().empty());
  EXPECT_TRUE(Illustrations("", "en").catalogue().empty());
}

TEST_F(IllustrationsTest, WhatAnIllustrationDrawsAndTheFilesAnIdMayName) {
  write("illustrations/en/index.json",
        R"([{"id":"quillex","name":"Classic"},{"id":"books","name":"Books"}])");
  const Illustrations illustrations(root.string(), "en");
  // No id draws the default "quillex", while "none" and "covers" draw no catalogue picture. Any
  // other id must match an entry exactly, case included: "Books" falls back to "quillex" though
  // "books" is there.
  const struct {
    std::optional<std::string> id;
    std::optional<std::string> shown;
  } cases[] = {{std::nullopt, "quillex"}, {"none", std::nullopt}, {"covers", std::nullopt},
               {"books", "books"},        {"Books", "quillex"},   {"vinyls", "quillex"},
               {"../books", "quillex"},   {"", "quillex"}};
  for (const auto& [id, shown] : cases) EXPECT_EQ(illustrations.shown(id), shown) << id.value_or("(none)");

  // An id read from a synced line reaches a path only as a plain file name.
  for (const char* refused : {"", ".", "..", "../books", "/etc/passwd", "a/b", "a\\b", ".hidden", "a\nb"})
    EXPECT_FALSE(illustrations.picture_file(refused)) << refused;
  EXPECT_FALSE(illustrations.picture_file(std::string(101, 'a')));
  EXPECT_FALSE(Illustrations("", "en").picture_file("books"));
  // A space and an apostrophe are allowed. No such picture was written, so the answer depends on
  // the name and not on the file being there.
  EXPECT_TRUE(illustrations.picture_file("livres d'or"));
}

TEST_F(IllustrationsTest, TheShippedCatalogueHasEveryIdTheOlderEditionsGiveWithItsPictureInEachLanguage) {
  const Illustrations english(shipped.string(), "en");
  const Illustrations french(shipped.string(), "fr");
  ASSERT_FALSE(english.catalogue().empty());
  // Must stop the test when it fails: the loop below indexes the French catalogue with the English
  // one's positions.
  ASSERT_EQ(english.catalogue().size(), french.catalogue().size());
  std::set<std::string> ids;
  for (std::size_t i = 0; i < english.catalogue().size(); ++i) {
    const std::string& id = english.catalogue()[i].id;
    EXPECT_EQ(french.catalogue()[i].id, id);
    EXPECT_NE(french.catalogue()[i].name, "");
    // `file_size` throws when the picture is missing, which also fails the test; the lower bound
    // catches an empty or stub file.
    EXPECT_TRUE(fs::file_size(*english.picture_file(id)) > 1000) << id;
    ids.insert(id);
  }
  for (const char* expected : {"quillex", "books", "comics", "manga", "movies", "cds", "vinyls", "multimedia",
                               "toys", "coins", "stamps", "postcards", "phonecards", "seashells", "perfumes",
                               "wines", "caps", "labels", "advertising"})
    EXPECT_TRUE(ids.contains(expected)) << expected;
}

TEST(ImageCreditsTest, AnythingOutOfShapeGivesNoCreditsAtAll) {
  // Unknown keys are ignored. An author given as null reads as none, but an empty one is kept as
  // an empty text, and the credit line treats the two differently.
  const ImageCredits read = read_image_credits(
      R"({"images":[{"title":"Books","model":"Shelf","author":"Ann","licence":"CC0","source":"https://a.org/b",
                    "extra":1},
                   {"title":"Wines","model":"Cellar","author":null,"licence":"MIT","source":null},
                   {"title":"Coins","model":"Box","author":"","licence":"MIT"}],
          "notices":["Icons: MIT"],"more":true})");
  ASSERT_EQ(read.images.size(), 3u);
  EXPECT_EQ(read.images[0], (ImageCredits::Image{"Books", "Shelf", "Ann", "CC0", "https://a.org/b"}));
  EXPECT_EQ(read.images[1].author, std::nullopt);
  EXPECT_EQ(read.images[2].author, "");
  EXPECT_EQ(read.notices, std::vector<std::string>{"Icons: MIT"});

  for (const char* broken :
       {R"({"images":[{"title":"a","model":"b"}],"notices":[]})", R"({"images":[]})", R"({"notices":[]})",
        R"({"images":[{"title":"a","model":"b","licence":3}],"notices":[]})",
        R"({"images":[{"title":"a","model":"b","licence":"c","author":7}],"notices":[]})",
        R"({"images":[],"notices":[1]})", R"([])", "", "\xff\xfe"})
    EXPECT_EQ(read_image_credits(broken), ImageCredits{}) << broken;
  EXPECT_EQ(load_image_credits("/nowhere", "en"), ImageCredits{});
}

TEST(ImageCreditsTest, ALineLinksOnlyItsLastLicenceToAWebAddressAndEscapesEveryText) {
  phrases::use_locale({});
  EXPECT_EQ(image_credit_line({"Books", "Shelf", "Ann", "CC0", std::nullopt}),
            "Books (Shelf): Ann, CC0");
  // An empty author still takes its place and its comma; only an absent one drops both.
  EXPECT_EQ(image_credit_line({"Books", "Shelf", "", "CC0", std::nullopt}),
            "Books (Shelf): , CC0");
  EXPECT_EQ(image_credit_line({"Books", "Shelf", std::nullopt, "CC0", std::nullopt}),
            "Books (Shelf): CC0");

  // "MIT" occurs twice and only the last is linked, so a title that contains the licence's name
  // stays plain. The address is escaped too, its & becoming &amp;.
  EXPECT_EQ(credit_line_html("MIT books (Shelf): MIT", "MIT", "https://a.org/x?y=1&z=2"),
            R"(MIT books (Shelf): <a href="https://a.org/x?y=1&amp;z=2">MIT</a>)");
  EXPECT_EQ(credit_line_html("<b>x</b> & 'y': \"L\"", "\"L\"", std::nullopt),
            "&lt;b&gt;x&lt;/b&gt; &amp; &#39;y&#39;: &quot;L&quot;");
  EXPECT_EQ(credit_line_html("x: L", "M", "https://a.org"), "x: L");
  // An empty licence would be found anywhere in the line, so it has to be ruled out separately.
  EXPECT_EQ(credit_line_html("x: L", "", "https://a.org"), "x: L");

  for (const char* linked :
       {"https://a.org", "HTTP://a.org/p", "https://user@a.org:8080/p#f", "http://[::1]/"})
    EXPECT_TRUE(is_credit_link(linked)) << linked;
  // Refused are other schemes, addresses without a host even when a port or an @ is given, and
  // quotes, spaces or angle brackets, which could end the href early.
  for (const char* refused : {"javascript:alert(1)", "https://", "http:///path", "https://@/", "ftp://a.org",
                              "https://a.org/\"onmouseover=x", "https://a b.org", "https://a.org/<x>",
                              "https://:80/", "https://[]/", "file:///etc/passwd", "a.org"})
    EXPECT_FALSE(is_credit_link(refused)) << refused;
  EXPECT_EQ(credit_line_html("x: L", "L", "javascript:alert(1)"), "x: L");
}

TEST(ImageCreditsTest, TheShippedCreditsNameEachIllustrationInTheLanguage) {
  const ImageCredits english = load_image_credits(shipped.string(), "en");
  const ImageCredits french = load_image_credits(shipped.string(), "fr");
  const Illustrations catalogue(shipped.string(), "en");
  ASSERT_EQ(english.images.size(), catalogue.catalogue().size());
  EXPECT_EQ(english.images.front().title, catalogue.catalogue().front().name);
  EXPECT_EQ(french.images.size(), english.images.size());
  // The model's description is translated as well, so equal texts would mean that both languages
  // read the same credits.
  EXPECT_NE(french.images.front().model, english.images.front().model);
  EXPECT_FALSE(english.notices.empty());
}

TEST(AppearanceRulesTest, TheSidebarFramesAndSizesItsIllustration) {
  using appearance::fitted_size;
  using appearance::Size;
  using Frame = model::appearance::IllustrationFrame;
  // The height is 130 and the width 130 × 1.25 = 162.5, within the 200 available. With only 100
  // available, the width becomes 100 and the height 100 / 1.25 = 80.
  EXPECT_EQ(fitted_size(1.25, 130, 200), (Size{162.5, 130}));
  EXPECT_EQ(fitted_size(1.25, 130, 100), (Size{100, 80}));
  EXPECT_EQ(fitted_size(1.25, 130, std::nullopt), (Size{162.5, 130}));
  EXPECT_EQ(appearance::print_aspect(std::pair{400, 200}), 2);
  // A height of zero can't be divided by, so the aspect falls back to 1.25, as it does with no
  // size at all.
  EXPECT_EQ(appearance::print_aspect(std::pair{400, 0}), 1.25);
  EXPECT_EQ(appearance::print_aspect(std::nullopt), 1.25);

  AppLibrary::Entry entry{"c", "Shelf", 3, std::nullopt, std::nullopt, Frame::Print};
  EXPECT_EQ(appearance::sidebar_style(entry, false), Frame::Print);
  EXPECT_EQ(appearance::sidebar_style(entry, true), Frame::Thumbnail);
  entry.frame = Frame::None;
  EXPECT_TRUE(appearance::sidebar_draws_nothing(entry, appearance::sidebar_style(entry, false)));
  entry.frame = Frame::Thumbnail;
  EXPECT_FALSE(appearance::sidebar_draws_nothing(entry, appearance::sidebar_style(entry, true)));
  entry.illustration = "none";
  // The illustration "none" draws nothing even in a frame that drew something just above.
  EXPECT_TRUE(appearance::sidebar_draws_nothing(entry, entry.frame));
  // Only covers are read again when the rows change.
  EXPECT_EQ(appearance::covers_version(entry, 4, 30), "");
  entry.illustration = "covers";
  EXPECT_EQ(appearance::covers_version(entry, 4, 30), "4 30");
  // For 600 the limit lies between the two values tried: 400 is about 66.7% of it, 396 exactly
  // 66%.
  EXPECT_TRUE(appearance::lists_crowded(400, 600));
  EXPECT_FALSE(appearance::lists_crowded(396, 600));
}

}  // namespace
}  // namespace quillex::app
