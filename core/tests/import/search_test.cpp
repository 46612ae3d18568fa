/*
 * Checks how collections are found on a computer: expanding paths from the environment, reading
 * paths out of settings files, ordering names, and the walk that combines them. The first tests
 * try the helpers alone; a later one builds a home folder and a catalogue and runs import_find
 * over them with marker_formats. The last reads the catalogue of the source tree, so an edit to
 * that file can fail here.
 */
#include "import/search.hpp"

#include <gtest/gtest.h>

#include "import/names.hpp"
#include "import_support.hpp"
#include "json/reader.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::search {
namespace {

using quillex::testing::put_bytes;
using quillex::testing::TempDir;

// Reads "plist:" files as the JSON that follows; nothing for the rest.
struct PlistReader : quillex::boundary::SettingsReader {
  // Counts the calls, so that a test can show that plain JSON is parsed without asking the reader.
  int asked = 0;
  std::optional<std::string> as_json(std::string_view data) override {
    ++asked;
    if (data.starts_with("plist:")) return std::string(data.substr(6));
    return std::nullopt;
  }
};

// A collection of the test format is a folder holding "marker" or a ".qlx" file; its name is in the marker.
const Format marker_formats[] = {
    {"kept",
     [](const std::string& path) {
       return std::filesystem::exists(std::filesystem::path(path) / "marker") || path.ends_with(".qlx");
     },
     [](const std::string& path) {
       return path.ends_with(".qlx") ? std::filesystem::path(path).stem().string()
                                     : quillex::testing::file_bytes(std::filesystem::path(path) / "marker");
     },
     nullptr, nullptr},
};

TEST(ImportSearch, ExpandsOnlyWhatTheEnvironmentGives) {
  const Environment environment{{"HOME", "/home/u"}, {"APPDATA", "C:\\Users\\u\\AppData"}, {"EMPTY", ""}};
  // A tilde counts alone or before a slash, which leaves ~other/x as it is, and a lone percent
  // sign stays. A variable that is empty or absent voids the whole path. Backslashes come out as
  // slashes.
  for (auto [path, result] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"~", "/home/u"},
           {"~/Documents", "/home/u/Documents"},
           {"~other/x", "~other/x"},
           {"%APPDATA%\\Quillex", "C:/Users/u/AppData/Quillex"},
           {"%HOME%%HOME%", "/home/u/home/u"},
           {"50% off", "50% off"},
           {"%EMPTY%/x", std::nullopt},
           {"%MISSING%/x", std::nullopt}}) {
    EXPECT_EQ(expanded(path, environment), result) << path;
  }
  EXPECT_EQ(expanded("~/x", {}), std::nullopt);
  EXPECT_EQ(expanded("~/x", {{"HOME", ""}}), std::nullopt);
}

TEST(ImportSearch, FindsThePathsThatSettingsNote) {
  PlistReader reader;
  const std::vector<std::string> keys{"lastPath", "recent"};
  // Keys are found inside nested objects and arrays, but their value must be a text: the array
  // under the outer lastPath and the empty recent give nothing.
  EXPECT_EQ(noted_paths(R"({"z":{"recent":"/b"},"a":[{"lastPath":"/a"}],"lastPath":["/no"],"recent":""})",
                        keys, reader),
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(reader.asked, 0);
  EXPECT_EQ(noted_paths(R"(plist:{"lastPath":"/p"})", keys, reader), (std::vector<std::string>{"/p"}));
  // Element names must match in full, so lastPathX is out. The attribute is val, with or without a
  // namespace prefix, which rules out xval. Entities are decoded.
  EXPECT_EQ(
      noted_paths(
          R"(<x><lastPath val="/a &amp; b"/><lastPathX val="/no"/><recent xval="/no" ns:val="/r"/></x>)",
          keys, reader),
      (std::vector<std::string>{"/a & b", "/r"}));
  // Not UTF-8: read as ISO 8859-1.
  EXPECT_EQ(noted_paths("<recent val=\"/caf\xe9\">", keys, reader), (std::vector<std::string>{"/caf\u00e9"}));
}

TEST(ImportSearch, OrdersNamesAsAFileBrowserDoes) {
  // Runs of digits compare as numbers, so 9 comes before 10 and 007 equals 7; case and accents do
  // not count.
  EXPECT_EQ(standard_order("Livre 9", "livre 10"), std::strong_ordering::less);
  EXPECT_EQ(standard_order("\u00c9t\u00e9 007", "ete 7"), std::strong_ordering::equal);
  EXPECT_EQ(standard_order("ab", "abc"), std::strong_ordering::less);
  EXPECT_EQ(standard_order("b", "a"), std::strong_ordering::greater);
}

TEST(ImportSearch, WalksTheCataloguesPlacesOneLevelDeep) {
  TempDir dir;
  const auto home = dir / "home";
  // A collection noted by the settings, beside another one and a file of the format.
  put_bytes(home / "Noted" / "Books" / "marker", "Livres 10");
  put_bytes(home / "Noted" / "Comics" / "marker", "livres 9");
  put_bytes(home / "Noted" / "Old.qlx", "");
  put_bytes(home / "Noted" / "Old.txt", "");
  // Roots: a plain folder, and a prefix with a star; what is skipped, hidden or linked is not returned.
  put_bytes(home / "Documents" / "Films" / "marker", "\u00c9t\u00e9");
  put_bytes(home / "Documents" / "Temp films" / "marker", "skipped");
  put_bytes(home / "Documents" / ".Hidden" / "marker", "hidden");
  put_bytes(home / "Documents" / "deep" / "inner" / "marker", "too deep");
  std::filesystem::create_directory_symlink(home / "Noted" / "Books", home / "Documents" / "Link");
  put_bytes(home / "Quillex Data" / "Toys" / "marker", "ete");
  put_bytes(home / "quillex archive" / "marker", "");
  put_bytes(home / "settings.plist", "plist:{\"recent\":\"" + (home / "Noted" / "Books").string() + "\"}");

  // The root ~/Noted/../Noted leads to the folder that the settings also point to, and its
  // collections must still appear once. The pattern ~/quillex* matches "Quillex Data" despite the
  // capital. An entry with an unset variable is dropped and the search goes on with the others.
  put_bytes(dir / "resources" / "import-formats.json", R"({"formats":[
    {"id":"other","search":{"linux":{"roots":["~"]}}},
    {"id":"kept","choose":{"extensions":["qlx"]},"search":{"linux":{
      "settings":["~/settings.plist","%NOWHERE%/s.plist"],"settingsKeys":["recent"],
      "roots":["~/Documents","~/Noted/../Noted","~/quillex*","%NOWHERE%"],"skip":["Temp"]}}}]})");

  PlistReader reader;
  const auto found = import_find(marker_formats, "kept", "linux", (dir / "resources").string(),
                                 {{"HOME", home.string()}}, reader);
  std::vector<std::pair<std::string, std::string>> names;
  // Cuts off the home folder, whose temporary path is not known in advance.
  for (const ImportFound& f : found) names.emplace_back(f.name, f.path.substr(home.string().size()));
  // The names follow standard_order: the two spellings of ete are equal and come first, and
  // "livres 9" precedes "Livres 10".
  EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"\u00c9t\u00e9", "/Documents/Films"},
                                                                     {"ete", "/Quillex Data/Toys"},
                                                                     {"livres 9", "/Noted/Comics"},
                                                                     {"Livres 10", "/Noted/Books"},
                                                                     {"Old", "/Noted/Old.qlx"}}));
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].modified, modified_ms(home / "Documents" / "Films"));

  // The catalogue has no places for this system, and the next call finds no catalogue at all: both
  // give an empty result.
  EXPECT_TRUE(import_find(marker_formats, "kept", "mac", (dir / "resources").string(),
                          {{"HOME", home.string()}}, reader)
                  .empty());
  EXPECT_TRUE(import_find(marker_formats, "kept", "linux", (dir / "nowhere").string(),
                          {{"HOME", home.string()}}, reader)
                  .empty());
}

// The shipped catalogue knows no place of the older programs on Linux: only the home and its usual folders.
TEST(ImportSearch, TheShippedCatalogueSearchesLinuxFoldersOnly) {
  const auto catalogue = quillex::json::decode(
      quillex::testing::file_bytes(QUILLEX_SOURCE_DIR "/shared/app/import-formats.json"));
  ASSERT_TRUE(catalogue);
  for (const char* format : {"quillex4", "quillex1", "deliciouslibrary3"}) {
    const auto search = Search::of(*catalogue, format, "linux");
    ASSERT_TRUE(search) << format;
    EXPECT_TRUE(search->settings.empty());
    EXPECT_EQ(search->roots, (std::vector<std::string>{"~", "~/Documents", "~/Desktop", "~/Downloads"}));
  }
  // A format without places to search gives no Search at all, which differs from a Search whose
  // settings are empty.
  EXPECT_FALSE(Search::of(*catalogue, "csv", "linux"));
  EXPECT_EQ(Search::of(*catalogue, "quillex4", "linux")->extensions,
            (std::vector<std::string>{"qlx", "zip"}));
}

}  // namespace
}  // namespace quillex::import::search
