/*
 * Checks the manifest both ways: the text written from a sample reads back to the same text, and
 * altered texts are refused or filled with defaults. The sample comes from sample_manifest, and
 * with swaps one root member of its canonical text, so each case differs from a readable manifest
 * in one place. Refusals are compared by the kind of problem they give.
 */
#include "archive/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::archive::manifest {
namespace {

using quillex::archive::ArchivePart;
using quillex::archive::ArchivePartKind;
using quillex::archive::ArchiveProblem;
using Kind = ArchiveProblem::Kind;

const std::string hex(64, 'e');

Manifest sample_manifest() {
  auto line = quillex::json::decode(
      R"({"name":"Films","rank":3,"updatedAt":"2026-01-01T00:00:00.000Z","updatedBy":"d","unknownKey":[1]})");
  // collection_fields drops the line's own bookkeeping, such as rank and updatedBy, but keeps keys
  // it does not know, so unknownKey must survive writing and reading.
  Manifest manifest = Manifest::make("2026-02-03T04:05:06.789Z", "linux", "5.0",
                                     Manifest::collection_fields(*line->as_object()));
  manifest.parts.push_back({"lines/000001.json", ArchivePartKind::Structure, hex, 12, 0});
  manifest.parts.push_back({"lines/000002.json", ArchivePartKind::Cards, hex, 40, 10});
  manifest.counts = {10, 1, 20, 5, 3, 0};
  return manifest;
}

TEST(ArchiveManifest, ReadsBackTheTextItWrote) {
  Manifest manifest = sample_manifest();
  const std::string text = manifest.canonical();
  EXPECT_EQ(text.find("rank"), std::string::npos);
  EXPECT_EQ(text.find("updatedBy"), std::string::npos);
  EXPECT_NE(text.find(R"("unknownKey":[1])"), std::string::npos);
  EXPECT_NE(text.find(R"("images":0)"), std::string::npos);
  // An empty list of missing images is left out of the text, whereas a count of zero is written.
  EXPECT_EQ(text.find("imagesMissing"), std::string::npos);
  EXPECT_TRUE(text.starts_with(R"({"app":{"platform":"linux","version":"5.0"},"collection":)"));
  auto read = Manifest::from_json(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->canonical(), text);
  EXPECT_EQ(read->name(), "Films");
  EXPECT_EQ(read->parts, manifest.parts);

  manifest.images_missing = {hex};
  EXPECT_EQ(Manifest::from_json(manifest.canonical())->images_missing, manifest.images_missing);
}

// The sample's text with one member of the root replaced (or removed when the value is empty).
std::string with(const std::string& key, const std::string& value) {
  auto root = *quillex::json::decode(sample_manifest().canonical());
  root.as_object()->erase(key);
  std::string text = quillex::json::canonical(root);
  if (value.empty()) return text;
  // The closing brace is taken off and the member appended as raw text, so a spelling such as 1.0
  // reaches the reader unchanged. The member lands last, out of canonical order, which the reader
  // has to accept.
  text.pop_back();
  return text + ",\"" + key + "\":" + value + "}";
}

// The format is judged before the version: an object with version 2 and no format is NotAnArchive,
// not NewerVersion. Once the format matches, 2 is NewerVersion, while 1.5, 0, -1, a string or no
// version is Incomplete. A part needs a lowercase kind, a valid part path and a sha256.
TEST(ArchiveManifest, RefusesWhatItCannotRead) {
  const std::pair<std::string, Kind> cases[] = {
      {"not json", Kind::Incomplete},
      {"[]", Kind::Incomplete},
      {R"({"version":2})", Kind::NotAnArchive},
      {with("format", R"("quillex4.archive")"), Kind::NotAnArchive},
      {with("format", "1"), Kind::NotAnArchive},
      {with("version", "2"), Kind::NewerVersion},
      {with("version", "1.5"), Kind::Incomplete},
      {with("version", "0"), Kind::Incomplete},
      {with("version", "-1"), Kind::Incomplete},
      {with("version", R"("1")"), Kind::Incomplete},
      {with("version", ""), Kind::Incomplete},
      {with("exportedAt", ""), Kind::Incomplete},
      {with("counts", "[]"), Kind::Incomplete},
      {with("parts", R"([{"path":"lines/000001.json","kind":"Cards","sha256":"x"}])"), Kind::Incomplete},
      {with("parts", R"([{"path":"lines/00001.json","kind":"cards","sha256":"x"}])"), Kind::Incomplete},
      {with("parts", R"([{"path":"images/000001.json","kind":"cards","sha256":"x"}])"), Kind::Incomplete},
      {with("parts", R"([{"path":"lines/000001.json","kind":"cards"}])"), Kind::Incomplete},
  };
  for (const auto& [text, kind] : cases) {
    auto read = Manifest::from_json(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), ArchiveProblem::of(kind)) << text;
  }
}

TEST(ArchiveManifest, TakesDefaultsForWhatMayBeMissing) {
  // A version is judged by its value, so 1.0 counts as the whole number 1.
  auto read = Manifest::from_json(with("version", "1.0"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 1);

  const std::string upper(64, 'E');
  // Unusable items are dropped one by one, here the uppercase name and the number 7, without
  // refusing the manifest.
  auto missing = Manifest::from_json(with("imagesMissing", "[\"" + upper + "\",7,\"" + hex + "\"]"));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->images_missing, std::vector<std::string>{hex});

  // A fractional line count and an absent card count both become 0. The sha256 of x also passes,
  // so reading the manifest does not check the form of a digest.
  auto loose = Manifest::from_json(
      with("parts", R"([{"path":"lines/000001.json","kind":"cards","sha256":"x","lines":2.5}])"));
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->parts[0].lines, 0);
  EXPECT_EQ(loose->parts[0].cards, 0);

  // A name that is not a string reads as empty rather than making the manifest Incomplete.
  auto numbered = Manifest::from_json(with("collection", R"({"name":7})"));
  ASSERT_TRUE(numbered);
  EXPECT_EQ(numbered->name(), "");
}

}  // namespace
}  // namespace quillex::archive::manifest
