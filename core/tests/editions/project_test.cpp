/*
 * Exercises the reading of a project file into a JSON tree, and the helpers that work on such
 * trees. project::read takes the text of an XML or a JSON file and gives the same shape for both;
 * text, list and strings then take what find returns on that tree. labels stands apart: it reads a
 * file from disk by its path and picks one language.
 */
#include "editions/project.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.hpp"
#include "support/json_text.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import::quillex4 {
namespace {

using quillex::testing::parsed;

TEST(ProjectFile, ReadsXmlAndJsonIntoOneTree) {
  // In the second case the repeated a keeps its last val, "z", while b has a child and so loses
  // its own val. Children of items become array entries without their val, and a child named
  // reserved_class wins over the class attribute.
  const struct {
    const char* file;
    // nullopt marks a file that must be refused as a whole.
    std::optional<const char*> tree;
  } cases[] = {
      {R"(<p><items><ITEM class="K" val="x"/><ITEM val="y"/></items></p>)",
       R"({"items":[{"reserved_class":"K"},{}]})"},
      {R"(<p><a val="x"/><b val="x"><sub/></b><a val="z"/></p>)", R"({"a":"z","b":{"sub":{}}})"},
      {R"(<p class="C" id="I"><reserved_class val="own"/></p>)",
       R"({"reserved_class":"own","reserved_id":"I"})"},
      {" \n {\"ProjectData\": {\"a\": [1, true]}}", R"({"a":[1,true]})"},
      {R"({"Other": {}})", std::nullopt},
      {"[1]", std::nullopt},
      {"<p><a></p>", std::nullopt},
      {"", std::nullopt},
      {R"(<!DOCTYPE p [<!ENTITY e "x">]><p a="&e;"/>)", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto tree = project::read(c.file);
    if (c.tree) {
      ASSERT_TRUE(tree) << c.file;
      EXPECT_EQ(*tree, parsed(*c.tree)) << c.file;
    } else {
      EXPECT_FALSE(tree) << c.file;
    }
  }
}

TEST(ProjectFile, AccessorsReadTextsListsAndBracketedStrings) {
  const json::Value tree = parsed(R"({"n": 1.5, "b": false, "o": {"items": [1, true, "x", null, [2], {}]},
                                      "s": "[a&sepb,,c]", "e": "[]", "t": "abc"})");
  EXPECT_EQ(project::text(tree.find("n")), "1.5");
  EXPECT_EQ(project::text(tree.find("b")), "false");
  EXPECT_EQ(project::text(tree.find("o")), std::nullopt);
  // All six members count here, null, list and object included; strings keeps only the number, the
  // boolean and the text.
  EXPECT_EQ(project::list(tree.find("o")).size(), 6u);
  EXPECT_TRUE(project::list(tree.find("n")).empty());
  EXPECT_EQ(project::strings(tree.find("o")), (std::vector<std::string>{"1", "true", "x"}));
  // The split at commas comes before &sepb is turned into a comma, so "a,b" stays one entry; the
  // empty piece between the two commas is dropped.
  EXPECT_EQ(project::strings(tree.find("s")), (std::vector<std::string>{"a,b", "c"}));
  EXPECT_TRUE(project::strings(tree.find("e")).empty());
  EXPECT_TRUE(project::strings(tree.find("t")).empty());
}

TEST(ProjectFile, LabelsFallBackToFrenchAndRefuseWhatIsNoObject) {
  testing::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed out.
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  };
  const std::string both = write("both.json", R"({"fr": {"k": "fr", "n": 3}, "EN": {"k": "en"}})");
  // The key "EN" does not answer a request for "en", so the French labels are given.
  EXPECT_EQ(*project::labels(both, "en")->get("k"), "fr");
  EXPECT_FALSE(project::labels(both, "fr")->contains("n"));
  EXPECT_EQ(*project::labels(write("en.json", R"({"fr": {"k": "fr"}, "en": {"k": "en"}})"), "en")->get("k"),
            "en");
  // With neither the asked language nor French, the result is an empty set and not an error.
  EXPECT_TRUE(project::labels(write("none.json", R"({"de": {"k": "de"}})"), "en")->empty());
  const std::string list = write("list.json", "[]");
  EXPECT_EQ(project::labels(list, "en").error(), ImportProblem::io(list + ": not a JSON object"));
  EXPECT_EQ(project::labels((dir / "missing.json").string(), "en").error().kind, ImportProblem::Kind::Io);
}

}  // namespace
}  // namespace quillex::import::quillex4
