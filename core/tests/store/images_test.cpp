/*
 * Checks which images a collection is found to cite: over the whole base, within a change not yet
 * written, and as the newest image of each card. Each test gathers lines in a FixtureBase, writes
 * them to the fixture's store and compares a query's answer with names written out by hand. The
 * image names are 64 equal characters, so a single letter in an expectation shows which line it
 * came from.
 */
#include "journal/images.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "journal/images_queries.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::journal::images {
namespace {

using store::testing::FixtureBase;
using store::testing::StoreTest;
using Texts = std::vector<std::string>;

// An image name made of one repeated digit or letter.
std::string name(char c) { return std::string(64, c); }
// Adds the quotes of a JSON text but escapes nothing, so it suits only texts without quotes,
// backslashes or control characters. Value lines need it because their helper decodes JSON; item
// lines take the bare text.
std::string quoted(const std::string& text) { return '"' + text + '"'; }

class ImageQueries : public StoreTest {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it. After the call `lines`
  // is empty, because writing starts a new change.
  void write(FixtureBase& lines) {
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }
};

TEST_F(ImageQueries, CitedImagesOfTheWholeBase) {
  FixtureBase lines;
  // For `img` only the lowercase 64-letter name counts: the uppercase name, the 63-letter one and
  // the number 12 are passed over. `old` is in the trash and still cites its image, while `txt` is
  // a text field and cites none.
  lines.field("img", "F", "Cover", "image")
      .field("old", "F", "Old cover", "image", 0, R"({"trashedAt":"2024-04-01T00:00:00.000Z"})")
      .field("gal", "F", "Photos", "gallery")
      .field("txt", "F", "Title", "text")
      .value("c1", "img", quoted(name('a')))
      .value("c2", "img", quoted(name('a')))
      .value("c3", "img", quoted(name('A')))
      .value("c4", "img", quoted(std::string(63, 'b')))
      .value("c5", "img", "12")
      .value("c1", "old", quoted(name('c')))
      .item("c1", "gal", "x", name('a'))
      .item("c1", "gal", "y", name('d'))
      .value("c1", "txt", quoted(name('e')))
      // Kept whole (its id names another card), yet cited the same way.
      .line(
          "values", "other.img",
          {{"cardId", json::Value("c9")}, {"fieldId", json::Value("img")}, {"value", json::Value(name('f'))}})
      .line(
          "items", "other.gal.z",
          {{"cardId", json::Value("c9")}, {"fieldId", json::Value("txt")}, {"text", json::Value(name('9'))}});
  lines.cards_of_lines("F");
  write(lines);
  // A field line that is no JSON is passed over, not a failure of the whole read.
  ASSERT_TRUE(
      store().db().run("INSERT INTO line (tbl, id, body, at, by) VALUES ('fields', 'broken', "
                       "'{\"type\":\"image\"', 'a', 'b')"));

  // The types come back in id order and hold image and gallery fields only, so `txt` is not among
  // them.
  auto types = image_field_types(store());
  ASSERT_TRUE(types) << types.error().message;
  std::vector<std::pair<std::string, std::string>> entries;
  for (auto [id, type] : *types) entries.emplace_back(id, type);
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"gal", "gallery"}, {"img", "image"}, {"old", "image"}}));

  auto cited = cited_images(store());
  ASSERT_TRUE(cited) << cited.error().message;
  // The name of a's stands here once though two values and a gallery item cite it. The line
  // `other.img` adds f; the name of nines is missing because its line belongs to the text field
  // `txt`.
  EXPECT_EQ(*cited, (std::set<std::string>{name('a'), name('c'), name('d'), name('f')}));
}

TEST_F(ImageQueries, ImagesCitedByAChange) {
  FixtureBase stored;
  stored.field("img", "F", "Cover", "image").field("was", "F", "Was an image", "image");
  write(stored);

  // This change is never written. Field types come from the base and the change together, and the
  // change wins: `img` is known only to the base, `new` only to the change, and `was` is an image
  // in the base but a text here, so its value cites nothing.
  FixtureBase change;
  change.field("new", "F", "Photos", "gallery")
      .field("was", "F", "Now a text", "text")
      .item("c1", "new", "x", name('b'))
      .item("c1", "new", "y", name('a'))
      .value("c1", "img", quoted(name('b')))
      .value("c2", "img", quoted(name('B')))
      .value("c1", "was", quoted(name('c')));
  auto cited = images_cited_by(store(), change.change());
  ASSERT_TRUE(cited) << cited.error().message;
  // The answer is sorted and without duplicates: b is cited by an item and by a value, and a was
  // added after it.
  EXPECT_EQ(*cited, (Texts{name('a'), name('b')}));
}

TEST_F(ImageQueries, RecentImagesNewestCardFirst) {
  FixtureBase lines;
  lines.family("F1", "Books", 0)
      .field("cover", "F1", "Cover", "image", 1)
      .field("main", "F1", "Main", "image", 2, R"({"role":"mainImage"})")
      .family("F2", "Films", 1)
      .field("pic", "F2", "Picture", "text", 0, R"({"role":"mainImage"})")
      .family("F3", "Notes", 2)
      .field("note", "F3", "Note", "text")
      .card("c1", "F1", "2024-01-01T00:00:00.000Z")
      .card("c2", "F1", "2024-03-01T00:00:00.000Z")
      .card("c3", "F1", "2024-03-01T00:00:00.000Z")
      .card("c4", "F1")
      .card("c5", "F1", "2024-12-01T00:00:00.000Z", "2024-12-02T00:00:00.000Z")
      .card("c6", "F2", "2024-02-01T00:00:00.000Z")
      .card("c7", "F2", "2024-06-01T00:00:00.000Z")
      .card("c8", "F3", "2024-07-01T00:00:00.000Z")
      .value("c1", "main", quoted(name('1')))
      .value("c2", "main", quoted(name('2')))
      .value("c3", "main", quoted(name('3')))
      .value("c4", "main", quoted(name('4')))
      .value("c5", "main", quoted(name('5')))
      .value("c2", "cover", quoted(name('e')))
      .value("c6", "pic", R"("plain text")")
      .value("c7", "pic", "[1]")
      .value("c8", "note", quoted(name('8')));
  write(lines);

  // A field with the role `mainImage` goes before another image field, so c2 shows its `main` and
  // not its `cover`. That role also lets the text field `pic` through, with whatever text it
  // holds, but c7 is left out since its value is a list. The trashed c5 and c8, whose family has
  // no such field, are left out too.
  auto all = recent_images(store(), 100);
  ASSERT_TRUE(all) << all.error().message;
  // c3 and c2 share their creation: the higher number first; c4 has none and comes last.
  EXPECT_EQ(*all, (Texts{name('3'), name('2'), "plain text", name('1'), name('4')}));
  auto two = recent_images(store(), 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (Texts{name('3'), name('2')}));
  // A limit of zero is a valid request with an empty answer, not an error.
  auto none = recent_images(store(), 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// More thumbnail fields than one statement binds: the newest of all of them still come first.
TEST_F(ImageQueries, RecentImagesOfManyFamilies) {
  FixtureBase lines;
  constexpr int families = 2001;
  for (int f = 0; f < families; ++f) {
    char id[16];
    std::snprintf(id, sizeof id, "F%04d", f);
    lines.family(id, id).field(std::string("img") + id, id, "Cover", "image");
  }
  // The cards lie in the first, middle and last family, so their fields cannot all be bound by the
  // same statement and the partial answers must be merged by creation time. With a limit of 3 the
  // undated d falls off; with 10 it comes last.
  lines.card("a", "F0000", "2024-01-01T00:00:00.000Z")
      .card("b", "F2000", "2024-02-01T00:00:00.000Z")
      .card("c", "F1000", "2024-03-01T00:00:00.000Z")
      .card("d", "F2000")
      .value("a", "imgF0000", quoted(name('a')))
      .value("b", "imgF2000", quoted(name('b')))
      .value("c", "imgF1000", quoted(name('c')))
      .value("d", "imgF2000", quoted(name('d')));
  write(lines);
  auto three = recent_images(store(), 3);
  ASSERT_TRUE(three) << three.error().message;
  EXPECT_EQ(*three, (Texts{name('c'), name('b'), name('a')}));
  auto all = recent_images(store(), 10);
  ASSERT_TRUE(all);
  EXPECT_EQ(*all, (Texts{name('c'), name('b'), name('a'), name('d')}));
}

}  // namespace
}  // namespace quillex::journal::images
