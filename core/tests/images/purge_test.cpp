#include "images/purge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QuillexCore/services/image_codec.hpp"
#include "images/names.hpp"
#include "store/fixture_base.hpp"
#include "store/store_fixture.hpp"

namespace quillex::images::purge {
namespace {

namespace fs = std::filesystem;
using folder::ImageFolder;
using folder::ImagesPurged;
using store::testing::FixtureBase;
using Names = std::vector<std::string>;

// An image name made of one repeated digit or letter.
std::string name(char c) { return std::string(64, c); }
std::string quoted(const std::string& text) { return '"' + text + '"'; }

class Purge : public store::testing::StoreTest {
 protected:
  void write(FixtureBase& lines) {
    auto written = lines.write(store());
    ASSERT_TRUE(written) << written.error().message;
  }

  // Both sizes of each image, or the one named.
  void hold(const Names& names, std::string_view sizes = "both") {
    fs::create_directories(folder_.directory());
    for (const std::string& n : names) {
      if (sizes != "thumbnail") std::ofstream(folder_.path(n, false)) << "large";
      if (sizes != "large") std::ofstream(folder_.path(n, true)) << "thumbnail";
    }
  }

  Names entries() const {
    Names found;
    for (const auto& entry : fs::directory_iterator(folder_.directory()))
      found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

  ImageFolder folder_{dir_ / "b.images", std::make_shared<core_services::VipsImageCodec>()};
};

TEST_F(Purge, RemovesExactlyTheImagesThatNoStoredTextNames) {
  // Cited by an image value, a gallery element, a long text value, a layout line, the account's copy of a
  // deleted card, and in upper case only.
  const std::string value = name('a'), element = name('b'), in_text = name('c'), in_layout = name('d'),
                    in_copy = name('e'), unnamed = name('f'), upper_only = std::string(60, '7') + "abcd";
  const std::string upper = std::string(60, '7') + "ABCD";
  FixtureBase lines;
  lines.family("F", "Books")
      .field("img", "F", "Cover", "image")
      .field("gal", "F", "Photos", "gallery")
      .field("t", "F", "Notes", "text")
      .card("c1", "F")
      .value("c1", "img", quoted(value))
      .item("c1", "gal", "fp1", element)
      .value("c1", "t", quoted("see " + in_text + " again"))
      .line("layouts", "F.wide", {{"familyId", json::Value("F")}, {"note", json::Value(in_layout)}})
      .line("families", "G", {{"name", json::Value(upper)}});
  write(lines);
  ASSERT_TRUE(store().db().run("INSERT INTO copy (tbl, id, body) VALUES ('values', 'c9.img', ?)",
                               {R"({"cardId":"c9","fieldId":"img","value":")" + in_copy + R"("})"}));

  hold({value, element, in_text, unnamed, upper_only});
  hold({in_layout}, "thumbnail");
  hold({in_copy}, "large");
  std::ofstream(folder_.directory() / (value + ".jpg.6F9619FF-8B86-D011-B42D-00C04FC964FF.partial")) << "x";
  std::ofstream(folder_.directory() / "notes.txt") << "kept";
  fs::create_directories(folder_.directory() / (unnamed + ".jpg.partial") / "inside");
  fs::create_directories(folder_.directory() / "sub");

  auto purged = run(path(), folder_);
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->removed, 5u);
  EXPECT_EQ(purged->lacking_thumbnail, Names{in_copy});
  EXPECT_EQ(entries(), (Names{value + "-256.jpg", value + ".jpg", element + "-256.jpg", element + ".jpg",
                              in_text + "-256.jpg", in_text + ".jpg", in_layout + "-256.jpg",
                              in_copy + ".jpg", unnamed + ".jpg.partial", "notes.txt", "sub"}));
}

TEST_F(Purge, ABaseHoldingOnlyTombstonesKeepsNoImage) {
  model::lines::LineState change;
  change.tombstones.insert(model::lines::LineState::key("cards", "c1"),
                           model::lines::Tombstone{std::string(store::testing::fixture_at),
                                                   std::string(store::testing::fixture_by), true});
  ASSERT_TRUE(store().write(change, store::testing::fixture_at, store::testing::fixture_by));
  hold({name('a'), name('b')});

  auto purged = run(path(), folder_);
  ASSERT_TRUE(purged);
  EXPECT_EQ(*purged, (ImagesPurged{4, {}}));
  EXPECT_TRUE(entries().empty());
}

// A text that is not UTF-8 fails nothing, and the images it names are kept.
TEST_F(Purge, ATextThatIsNotUtf8StillKeepsWhatItNames) {
  FixtureBase lines;
  lines.family("F", "Books");
  write(lines);
  // The name of f written in hexadecimal, then a byte that is no UTF-8.
  ASSERT_TRUE(store().db().execute("INSERT INTO line (tbl, id, body, at, by) VALUES ('notes', 'n', CAST(x'" +
                                   std::string(128, '6') + "FF' AS TEXT), 'a', 'b')"));
  hold({name('f'), name('a')});

  auto purged = run(path(), folder_);
  ASSERT_TRUE(purged);
  EXPECT_EQ(purged->removed, 2u);
  EXPECT_EQ(entries(), (Names{name('f') + "-256.jpg", name('f') + ".jpg"}));
}

TEST_F(Purge, TouchesNothingWhenTheBaseCannotTellWhatItNames) {
  hold({name('a')});
  const Names held = entries();

  // A new collection: the base exists and holds nothing.
  EXPECT_FALSE(run(path(), folder_));
  // No base, or a folder where the base should be.
  EXPECT_FALSE(run((dir_ / "absent.quillex").string(), folder_));
  EXPECT_FALSE(run(dir_.path().string(), folder_));
  // A file that is no SQLite base.
  const fs::path text = dir_ / "text.quillex";
  std::ofstream(text) << "not a base";
  EXPECT_FALSE(run(text.string(), folder_));
  // A base that holds lines but lacks a table read.
  FixtureBase lines;
  lines.family("F", "Books");
  write(lines);
  ASSERT_TRUE(store().db().execute("DROP TABLE member"));
  EXPECT_FALSE(run(path(), folder_));

  EXPECT_EQ(entries(), held);
}

}  // namespace
}  // namespace quillex::images::purge
