/*
 * Checks how a site's manifest is written, read back and compared with an older one, since that
 * comparison decides which files are sent and which erased. The first tests build small manifests
 * by hand and compare exact bytes, errors and plans. The last one writes a whole demo site,
 * changes one card, writes it again and plans the second manifest against the first.
 */
#include "site/manifest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "site/site_fixture.hpp"
#include "store/demo.hpp"
#include "store/schema_queries.hpp"

namespace quillex::site::manifest {
namespace {

using Paths = std::vector<std::string>;

// The generator and the time are fixed, so that bytes() can be compared as a whole.
Manifest of(std::initializer_list<std::pair<const std::string, Entry>> files, Paths erase = {}) {
  return Manifest{"Quillex 5.0", "2026-05-01T10:00:00.000Z", std::move(erase), files};
}

// A path must be relative, with no empty, "." or ".." segment and no backslash or colon. A name
// that merely starts with a dot, as in "a/.b", is allowed.
TEST(SiteManifest, SafePaths) {
  for (std::string_view safe : {"index.html", "img/t/0f/x.jpg", "a/.b"}) EXPECT_TRUE(is_safe(safe)) << safe;
  for (std::string_view unsafe : {"", "/index.html", "a//b", "a/", "./a", "a/../b", "a\\b", "c:d", ".."}) {
    EXPECT_FALSE(is_safe(unsafe)) << unsafe;
  }
}

TEST(SiteManifest, WrittenAndReadBack) {
  const Manifest manifest =
      of({{"index.html", {hexadecimal("page"), 4}}, {"img/l/aa/a.jpg", {std::nullopt, 10}}}, {"old.js"});
  // Keys come out sorted, so "img/l/aa/a.jpg" precedes "index.html" although it was given second,
  // and an entry without a hash has no "sha256" key at all.
  EXPECT_EQ(manifest.bytes(),
            R"({"erase":["old.js"],"files":{"img/l/aa/a.jpg":{"size":10},"index.html":{"sha256":")" +
                hexadecimal("page") +
                R"(","size":4}},"format":1,"generator":"Quillex 5.0","writtenAt":)"
                R"("2026-05-01T10:00:00.000Z"})");
  EXPECT_EQ(*Manifest::read(manifest.bytes()), manifest);
  // Pins the hash to the known SHA-256 of "abc"; the bytes above are built with the same function
  // and could not show a wrong one.
  EXPECT_EQ(hexadecimal("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SiteManifest, RefusesWhatItCannotProve) {
  const ManifestProblem unreadable{ManifestProblem::Kind::Unreadable};
  // One bad entry refuses the whole manifest. Unsafe paths are refused in "files" and in "erase"
  // alike.
  for (std::string_view bytes :
       {"[]", "not json", R"({"files":{}})", R"({"format":1.5,"files":{}})", R"({"format":"1","files":{}})",
        R"({"format":0,"files":{}})", R"({"format":1})", R"({"format":1,"files":[]})",
        R"({"format":1,"files":{"a":{"size":-1}}})", R"({"format":1,"files":{"a":{"size":1.5}}})",
        R"({"format":1,"files":{"a":{"size":"12"}}})", R"({"format":1,"files":{"a":3}})",
        R"({"format":1,"files":{"../a":{"size":1}}})", R"({"format":1,"files":{},"erase":"a.js"})",
        R"({"format":1,"files":{},"erase":["/etc/passwd"]})"}) {
    EXPECT_EQ(Manifest::read(bytes), std::unexpected(unreadable)) << bytes;
  }
  // The format is judged before the rest: "files" is no object here, yet the answer is Newer with
  // the number found, not Unreadable.
  EXPECT_EQ(Manifest::read(R"({"format":2,"files":"anything"})"),
            std::unexpected(ManifestProblem{ManifestProblem::Kind::Newer, 2}));
  // What can be done without is tolerated: 1.0 counts as format 1, a hash that is no string reads
  // as absent, an erase item that is no string is skipped, and a missing generator is empty.
  auto lenient = Manifest::read(R"({"format":1.0,"files":{"a":{"size":3,"sha256":7}},"erase":[1,"a.js"]})");
  ASSERT_TRUE(lenient);
  EXPECT_EQ(lenient->files.at("a"), (Entry{std::nullopt, 3}));
  EXPECT_EQ(lenient->erase, Paths{"a.js"});
  EXPECT_EQ(lenient->generator, "");
}

TEST(SiteManifest, PlansWhatToSendAndErase) {
  const Manifest fresh = of({{"assets/x.js", {"d2", 5}},
                             {"data/c.js", {"d3", 5}},
                             {"img/l/aa/a.jpg", {std::nullopt, 9}},
                             {"index.html", {"d1", 5}}});
  // With no earlier manifest everything is sent and nothing erased; against itself a manifest
  // plans nothing.
  EXPECT_EQ(Manifest::plan(fresh, std::nullopt),
            (ManifestPlan{{"assets/x.js", "data/c.js", "img/l/aa/a.jpg", "index.html"}, {}}));
  EXPECT_EQ(Manifest::plan(fresh, fresh), ManifestPlan{});

  const Manifest old = of({{"data/z.js", {"d9", 5}},
                           {"assets/x.js", {"d2", 5}},
                           {"data/c.js", {"old", 5}},
                           {"img/l/aa/a.jpg", {std::nullopt, 1}},
                           {"index.html", {std::nullopt, 5}},
                           {"quillex-site.json", {"m", 5}}},
                          {"data/z.js", "assets/gone.js", "quillex-site.json"});
  // "data/c.js" is sent for its different hash and "index.html" because the old entry has none to
  // compare. The image has no hash on either side and stays, although its size went from 1 to 9.
  // "data/z.js" is erased once though listed twice, "assets/gone.js" is carried over from the old
  // erase list, and the manifest's own file is never erased.
  EXPECT_EQ(Manifest::plan(fresh, old),
            (ManifestPlan{{"data/c.js", "index.html"}, {"assets/gone.js", "data/z.js"}}));
}

// A collection of 600 cards over three buckets: after one card changes, only that card's files and the
// files that cite them are sent.
class SiteManifestPlan : public testing::SiteTest {};

TEST_F(SiteManifestPlan, OneChangedCardSendsItsFilesAndTheIndexesCitingThem) {
  ASSERT_TRUE(model::demo::write(store(), 600, "mac-1", 7, {}));
  auto folder = images();
  // Writes into the same folder each time with the same date and generator, so the two manifests
  // differ only through the store.
  auto write = [&] {
    auto site = site::write(store(), folder, everything(), {"Demo", {}, {}, {}}, {}, "2026-05-01");
    EXPECT_TRUE(site) << site.error().message;
    return Manifest::of(site->first, "Quillex 5.0", "2026-05-01T10:00:00.000Z");
  };
  const Manifest before = write();

  // Ordered by number, so the same position, the 301st card, is taken on each run.
  auto card = store().db().first("SELECT n FROM card ORDER BY n LIMIT 1 OFFSET 300", {});
  const std::string id(*store().uuid(*store::sqlite::as_integer((**card)[0])));
  auto fields = model::schema::families(store());
  auto family_fields = model::schema::fields(store(), fields->at(0).id, false);
  const auto summary = std::find_if(family_fields->begin(), family_fields->end(),
                                    [](const auto& f) { return f.type_name == "longText"; });
  ASSERT_NE(summary, family_fields->end());
  store::testing::FixtureBase change;
  // The value is JSON text, so the inner quotes belong to it.
  change.value(id, summary->id, R"("A new summary that no list shows")");
  ASSERT_TRUE(change.write(store()));

  const ManifestPlan plan = Manifest::plan(write(), before);
  const std::string bucket = std::to_string(files::bucket_of(id, 4));
  Paths kinds;
  // Cut at the first dot, so the rest of the name, which may differ from run to run, stays out of
  // the comparison.
  for (const std::string& path : plan.send) kinds.push_back(path.substr(0, path.find('.')));
  EXPECT_EQ(kinds, (Paths{"data/cards-" + bucket, "data/search-" + bucket, "index", "quillex-site"}));
  EXPECT_EQ(plan.erase.size(), 2u);
}

}  // namespace
}  // namespace quillex::site::manifest
