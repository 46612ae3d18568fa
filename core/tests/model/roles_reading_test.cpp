/*
 * Reads role descriptions from JSON for a chosen language, then proposes roles for fields by
 * comparing their labels with the example texts of those roles. The reading half decodes the
 * embedded document, small hand-made entries and a temporary folder; the proposal half takes the
 * French catalogue from the same embedded document. The expected counts, lists and scores
 * therefore depend on the content and order of app/roles.json, and editing that document can move
 * results in both halves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/embedded.hpp"
#include "model/role_proposal.hpp"
#include "model/roles.hpp"

namespace quillex::model::roles {
namespace {

using Texts = std::vector<std::string>;

std::string shipped_document() { return std::string(*embedded::document("app/roles.json")); }

// The id must be in the list, as the search result is dereferenced directly. The reference points
// into the vector passed in, so a temporary list may be used only within the same full expression.
const Role& by_id(const std::vector<Role>& roles, std::string_view id) {
  return *std::find_if(roles.begin(), roles.end(), [&](const Role& role) { return role.id == id; });
}

TEST(RoleReading, ReadsTheShippedDocumentInEachLanguage) {
  const auto base = Role::decode(shipped_document(), std::nullopt, "fr");
  ASSERT_TRUE(base);
  ASSERT_EQ(base->size(), 11u);
  const Role& title = by_id(*base, "title");
  EXPECT_EQ(title.label, "Titre");
  // The order is part of the result: French texts come before the English ones, and the scores
  // further down fall with a text's position in this list.
  EXPECT_EQ(title.examples,
            (Texts{"Titre", "Nom", "Intitulé", "Titre de l'album", "Titre du film", "Title", "Name"}));
  EXPECT_EQ(title.counter_examples, (Texts{"Sous-titre", "Titre original", "Titre de la série",
                                           "Nom de l'éditeur", "Subtitle", "Original title"}));
  EXPECT_EQ(by_id(*base, "barcode").examples,
            (Texts{"Code-barres", "Code barre", "EAN", "Code EAN", "ISBN", "UPC", "Barcode"}));
  EXPECT_EQ(by_id(*base, "year").types,
            (std::vector<schema::FieldType>{schema::FieldType::Number, schema::FieldType::Date}));

  // The import roles are a second list in the same document with its own decoder: 20 entries
  // against the 11 above, which together make the 31 of the folder test.
  const auto imported = Role::decode_import(shipped_document(), "fr");
  ASSERT_TRUE(imported);
  ASSERT_EQ(imported->size(), 20u);
  const Role& writer = by_id(*imported, "writer");
  EXPECT_EQ(writer.examples,
            (Texts{"Scénario", "Scénariste", "Scénaristes", "Writer", "Writers", "Script", "Story"}));
  EXPECT_EQ(writer.counter_examples, (Texts{"Dessin", "Dessinateur", "Couleurs", "Artist", "Colours"}));
  EXPECT_EQ(writer.categories, (Texts{"comics"}));
  EXPECT_EQ(writer.parent, "people");
  EXPECT_EQ(by_id(*imported, "genre").counter_examples,
            (Texts{"Format", "Type de vidéo", "Public", "Audience"}));

  // Without German texts the two parts fall back differently: the label takes the French "Titre",
  // while the examples begin with the English "Title".
  const auto german = Role::decode(shipped_document(), std::nullopt, "de");
  EXPECT_EQ(by_id(*german, "title").label, "Titre");
  EXPECT_EQ(by_id(*german, "title").examples.front(), "Title") << "en before fr";
  EXPECT_TRUE(by_id(*base, "title").fits(schema::FieldType::Text));
  EXPECT_FALSE(by_id(*base, "title").fits(std::nullopt));
}

TEST(RoleReading, FailsWholeOnAnEntryOfTheWrongForm) {
  // Puts the entry in both lists, so that one text serves decode and decode_import alike.
  const auto one = [](std::string entry) {
    return R"({"roles":[)" + entry + R"(],"importRoles":[)" + entry + "]}";
  };
  const std::string good = R"({"id":"r","label":{"en":"R"},"definition":{},"types":["text","nope"]})";
  const auto read = Role::decode(one(good), std::nullopt, "fr");
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].label, "r") << "neither the language nor French: the id";
  EXPECT_EQ((*read)[0].types.size(), 1u) << "an unknown type is skipped";
  EXPECT_TRUE(
      Role::decode_import(one(R"({"id":"r","label":{},"definition":{},"types":[],"parent":null})"), "fr"));
  // Each entry breaks one rule: a type that is no text, a parent that is a number, examples not
  // keyed by language, no label. Unlike an unknown type name, which is skipped, one of these makes
  // the whole decoding fail.
  for (const std::string bad : {
           R"({"id":"r","label":{},"definition":{},"types":[1]})",
           R"({"id":"r","label":{},"definition":{},"types":[],"parent":3})",
           R"({"id":"r","label":{},"definition":{},"types":[],"examples":["a"]})",
           R"({"id":"r","definition":{},"types":[]})",
       }) {
    EXPECT_FALSE(Role::decode(one(bad), std::nullopt, "fr")) << bad;
  }
  EXPECT_FALSE(Role::decode(one(good), R"({"examples":{}})", "fr")) << "the older file needs both keys";
  // The older file adds to the entry: examples A, then B and a repeated A, give A, B. Its
  // counter-examples B, C lose B, which is already an example, and leave C.
  const auto older =
      Role::decode(one(R"({"id":"r","label":{},"definition":{},"types":[],"examples":{"fr":["A"]}})"),
                   R"({"examples":{"r":{"fr":["B","A"]}},"counterExamples":{"r":{"fr":["B","C"]}}})", "fr");
  ASSERT_TRUE(older);
  EXPECT_EQ((*older)[0].examples, (Texts{"A", "B"}));
  EXPECT_EQ((*older)[0].counter_examples, (Texts{"C"}));
}

TEST(RoleReading, ReadsAFolderWithOrWithoutTheOlderFile) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("roles-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(Role::shipped(folder.string(), "fr").error().io.has_value()) << "no roles.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the next one reads it.
  std::ofstream(folder / "roles.json") << shipped_document();
  EXPECT_EQ(Role::shipped(folder.string(), "fr")->size(), 11u);
  EXPECT_EQ(Role::shipped_with_import(folder.string(), "fr")->size(), 31u);
  std::ofstream(folder / "roles-quillex4.json")
      << R"({"examples":{"title":{"fr":["Nom du livre"]}},"counterExamples":{}})";
  EXPECT_EQ(by_id(*Role::shipped(folder.string(), "fr"), "title").examples.back(), "Nom du livre");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quillex::model::roles

namespace quillex::model::role_proposal {
namespace {

// The type is given as a raw name, so a test can also build a field whose type is unknown.
schema::Field field(std::string id, std::string label, std::string type = "text") {
  schema::Field f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type_name = std::move(type);
  return f;
}

std::vector<roles::Role> catalogue() {
  return *roles::Role::decode(*embedded::document("app/roles.json"), std::nullopt, "fr");
}

TEST(RoleProposal, ScoresExactBeforePartialMatches) {
  // Relies on "title" being the first entry of the document.
  const roles::Role title = catalogue()[0];
  EXPECT_EQ(score("Titre", title), 2000);
  // An exact match scores 2000 less the position of the example: "Titre du film" is at index 4, so
  // 1996. A label that merely contains an example starts from 1000: "Nom" at index 1 gives 999.
  EXPECT_EQ(score("TITRE DU FILM", title), 1996);
  EXPECT_EQ(score("Sous-titre", title), 0) << "a counter-example is in the label";
  EXPECT_EQ(score("Le nom complet", title), 999);
  EXPECT_EQ(score("Intitule", title), 1998) << "accents do not count";
  EXPECT_EQ(score("Titres", title), 0) << "a longer word does not hold the example";
  EXPECT_EQ(words("l'œuvre-d'art 3°"), (std::vector<std::string>{"l", "oeuvre", "d", "art", "3"}));
  EXPECT_TRUE(holds({"a", "b", "c"}, {"b", "c"}));
  EXPECT_FALSE(holds({"a", "b"}, {}));
}

TEST(RoleProposal, ProposesOneRolePerFieldAndOneFieldPerRole) {
  std::vector<schema::Field> fields = {
      field("a", "Titre du film"),    field("b", "Titre"),
      field("c", "Auteurs", "tags"),  field("d", "Code-barres"),
      field("e", "Année", "number"),  field("f", "Sous-titre"),
      field("g", "Image", "gallery"), field("h", "Code barre", "unknownType")};
  fields.push_back(field("i", "Série"));
  fields.back().role = "series";
  HeldRoles held;
  held.insert("barcode");
  // Field a (1996) loses "title" to b (2000), the role of d is already held, f meets a
  // counter-example and i has a role of its own. The proposals come in the order of the fields.
  const std::vector<Proposal> proposals = by_labels(fields, held, catalogue());
  EXPECT_EQ(proposals,
            (std::vector<Proposal>{{"b", "title", false}, {"c", "people", false}, {"e", "year", false}}));
  EXPECT_TRUE(by_labels({}, HeldRoles(), catalogue()).empty());
  EXPECT_EQ(by_labels({field("x", "Titre"), field("y", "Titre")}, HeldRoles(), catalogue()),
            (std::vector<Proposal>{{"x", "title", false}}))
      << "on equal scores the earlier field keeps the role";
}

}  // namespace
}  // namespace quillex::model::role_proposal
