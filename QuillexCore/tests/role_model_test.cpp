// The texts sent to a language model about a field's role, the answer format, the reading of canned replies
// (malformed ones included) and the run that settles a role given to several fields.
#include "QuillexCore/values/role_model.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace quillex::core_services::RoleModel {
namespace {

using model::schema::Field;

// Only "title" gets a label unlike its id, which lets the expected texts show which of the two is
// printed where. Definition and types follow a fixed pattern.
Role role(const std::string& id, std::vector<std::string> examples, std::vector<std::string> counters = {}) {
  Role made;
  made.id = id;
  made.label = id == "title" ? "Titre" : id;
  made.definition = "Ce que dit " + id + ".";
  made.types = {model::schema::FieldType::Text, model::schema::FieldType::Number};
  made.examples = std::move(examples);
  made.counter_examples = std::move(counters);
  return made;
}

// The type is set by its raw name, so a test can pass one that the schema does not know, such as
// "hologram".
Candidate candidate(const std::string& id, const std::string& label, const std::string& type,
                    std::vector<std::string> samples = {}) {
  Field field;
  field.id = id;
  field.family_id = "B";
  field.label = label;
  field.type_name = type;
  return {field, std::move(samples)};
}

// Replies in turn from a list; a reply of "!fail" is a failed request.
class CannedModel final : public LanguageModel {
 public:
  explicit CannedModel(std::deque<std::string> replies) : replies_(std::move(replies)) {}
  std::optional<Unavailable> unavailable() const override { return std::nullopt; }
  // Every request is recorded before a reply is looked for, so `asked` also counts requests that
  // fail. An exhausted list is a failure as well, not an empty answer.
  std::expected<std::string, std::string> respond(const std::string& instructions, const std::string& prompt,
                                                  const AnswerFormat& format) override {
    asked.push_back({instructions, prompt, format});
    if (replies_.empty()) return std::unexpected(std::string("nothing more"));
    std::string reply = replies_.front();
    // Removed before the "!fail" check, so that a failure uses up its place and the next request
    // gets the reply after it.
    replies_.pop_front();
    if (reply == "!fail") return std::unexpected(std::string("the model failed"));
    return reply;
  }
  struct Asked {
    std::string instructions, prompt;
    AnswerFormat format;
  };
  std::vector<Asked> asked;

 private:
  std::deque<std::string> replies_;
};

TEST(RoleModelTest, TheTextsPresentTheRolesAndTheFieldInFrench) {
  // Seven examples and five counter-examples go in; the line shows the first six and the first
  // four, so "g" and "y" are missing from it.
  const Role many = role("title", {"a", "b", "c", "d", "e", "f", "g"}, {"u", "v", "w", "x", "y"});
  EXPECT_EQ(role_line(many),
            "- title (Titre) : Ce que dit title. Par exemple : a, b, c, d, e, f. Pas : u, v, w, x.");
  // Without counter-examples the "Pas" part disappears, but the examples part stays even when it
  // is empty.
  EXPECT_EQ(role_line(role("year", {})), "- year (year) : Ce que dit year. Par exemple : .");
  // With no roles the text still ends in the heading and its line break; with roles, as below, no
  // line break follows the last one.
  EXPECT_TRUE(instructions({}).ends_with(
      "vraiment. La plupart des champs n'ont pas de rôle : dans le doute, « aucun »."
      "\nLes rôles :\n"));
  const std::string two = instructions({role("year", {"Année"}), role("number", {"Tome"})});
  EXPECT_NE(two.find("ou « aucun » si aucun ne convient vraiment"), std::string::npos);
  EXPECT_TRUE(
      two.ends_with("Les rôles :\n- year (year) : Ce que dit year. Par exemple : Année.\n"
                    "- number (number) : Ce que dit number. Par exemple : Tome."));

  // A known type is put into French words and a field without samples is called "vide". An unknown
  // type is printed by its raw name, and eight samples are cut to six.
  EXPECT_EQ(describe(candidate("R", "Note", "stars")), "« Note », une note en étoiles, vide");
  EXPECT_EQ(describe(candidate("X", "Odd", "hologram", {"1", "2", "3", "4", "5", "6", "7", "8"})),
            "« Odd », hologram, par exemple « 1 », « 2 », « 3 », « 4 », « 5 », « 6 »");
  // The label brings its own guillemets. They are kept, so the prompt shows them doubled.
  const Candidate only = candidate("T", "« Titre »", "text", {"Dune"});
  EXPECT_EQ(
      prompt("Livres", {only}, only),
      "La famille « Livres » a les champs « « Titre » ». Le champ : « « Titre » », un texte, par exemple "
      "« Dune ». Son rôle ?");
  // The values are the role ids in the order given, with "aucun" added last.
  EXPECT_EQ(answer_format({role("year", {}), role("number", {})}).values,
            (std::vector<std::string>{"year", "number", "aucun"}));
}

// A quoted JSON string and a bare word are both accepted, with blanks around them trimmed. The
// match is on the exact value, so "Year" fails, as does "series", which was not offered. An
// unclosed quote, an array, an object or a second string after the first gives no answer, rather
// than a guess from part of the reply.
TEST(RoleModelTest, ARepliesIsReadAsOneOfTheOfferedValuesOrNotAtAll) {
  const AnswerFormat format = answer_format({role("year", {}), role("title", {})});
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\"year\"", "year"},         {"year", "year"},
      {"  title\n", "title"},       {"\"aucun\"", "aucun"},
      {"\"Year\"", std::nullopt},   {"\"series\"", std::nullopt},
      {"", std::nullopt},           {"   ", std::nullopt},
      {"42", std::nullopt},         {"{\"role\":\"year\"}", std::nullopt},
      {"[\"year\"]", std::nullopt}, {"\"year", std::nullopt},
      {"null", std::nullopt},       {"\"year\" \"title\"", std::nullopt},
  };
  for (const auto& [reply, expected] : cases) EXPECT_EQ(read_answer(reply, format), expected) << reply;
}

TEST(RoleModelTest, ARoleGivenToSeveralFieldsGoesToTheOneLabelThatMatchesIt) {
  const std::vector<Role> roles = {role("year", {"Année", "Année de sortie"}, {"Année d'achat"}),
                                   role("number", {"Tome"})};
  const std::vector<Candidate> fields = {candidate("A", "Année", "number"),
                                         candidate("B", "Parution", "number"),
                                         candidate("C", "Tome", "number"), candidate("D", "Pages", "number")};
  // The model gives the year to A and B (only A's label matches), the number to D, nothing to C.
  CannedModel model({"\"year\"", "\"year\"", "\"aucun\"", "number"});
  // The year is claimed by A and B, and A keeps it because "Année" is one of the role's examples
  // while "Parution" is not. The number has D as its only claimant, so D keeps it although "Pages"
  // matches nothing.
  const auto proposals = by_model(fields, "Livres", {}, roles, std::nullopt, model);
  ASSERT_TRUE(proposals);
  EXPECT_EQ(*proposals, (std::vector<Proposal>{{"A", "year", false}, {"D", "number", false}}));
  // One request per field, in the order of the fields.
  ASSERT_EQ(model.asked.size(), 4u);
  // The second request still offers "year" after the first reply chose it: conflicts are settled
  // after the replies, not by shrinking the list.
  EXPECT_EQ(model.asked[1].format.values, (std::vector<std::string>{"year", "number", "aucun"}));

  // Both labels matching, or a failure on the third request, give nothing.
  CannedModel both({"year", "year"});
  // Two matching labels are a tie, which gives a successful but empty result, unlike the failure
  // below.
  EXPECT_TRUE(by_model({fields[0], candidate("E", "Année de sortie", "number")}, "Livres", {}, roles,
                       std::nullopt, both)
                  ->empty());
  CannedModel failing({"year", "number", "!fail"});
  // The third request fails, and the two answers already received are discarded with it.
  EXPECT_FALSE(by_model(fields, "Livres", {}, roles, std::nullopt, failing));
  // The run above used up all three replies, so this request fails too; ask_model turns that into
  // an empty list where by_model reports an error.
  EXPECT_TRUE(ask_model(fields, "Livres", {}, roles, {"A", "B", "C", "D"}, failing).empty());
  EXPECT_TRUE(ask_model(fields, "Livres", {}, roles, {}, model).empty());
}

TEST(RoleModelTest, TheWindowsRunDropsVetoedRolesAndNoModelLeavesTheLabelsAlone) {
  // "Année d'achat" is a counter-example of the year, so P's label rules that role out whatever
  // the model replies.
  const std::vector<Role> roles = {role("year", {"Année"}, {"Année d'achat"}), role("number", {"Tome"})};
  const std::vector<Candidate> fields = {candidate("P", "Année d'achat", "number"),
                                         candidate("T", "Tome", "number"),
                                         candidate("X", "Divers", "number")};
  CannedModel vetoed({"year", "number"});
  // Labels propose the number for T; the model is asked about P and X only, and P's year is vetoed.
  EXPECT_EQ(propose(fields, "Livres", {}, roles, true, vetoed),
            (std::vector<Proposal>{{"T", "number", false}}));
  // Two requests for three fields: T was settled by its label and is not sent. X is answered
  // "number", yet the expected list has that role on T alone.
  ASSERT_EQ(vetoed.asked.size(), 2u);
  EXPECT_NE(vetoed.asked[1].prompt.find("Le champ : « Divers »"), std::string::npos);

  NoLanguageModel none;
  EXPECT_EQ(none.unavailable(), Unavailable::System);
  // The model is asked for here, but an unavailable one leaves the labels' proposals standing
  // instead of failing the run.
  EXPECT_EQ(propose(fields, "Livres", {}, roles, true, none),
            (std::vector<Proposal>{{"T", "number", false}}));
  CannedModel kept({"year"});
  // "Parution" is neither an example nor a counter-example of the year, so the lone claim stands.
  // Proposals from ask_model carry true, those from the labels or by_model false.
  EXPECT_EQ(ask_model({candidate("Y", "Parution", "number")}, "Livres", {}, roles, {"Y"}, kept),
            (std::vector<Proposal>{{"Y", "year", true}}));
}

}  // namespace
}  // namespace quillex::core_services::RoleModel

namespace quillex::core_services::RoleModel {
namespace {

// A folder of collection model files, removed after the test.
struct ModelFolder {
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quillex-models-" + std::to_string(::getpid()));
  ModelFolder() { std::filesystem::create_directories(path); }
  ~ModelFolder() { std::filesystem::remove_all(path); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // evaluate reads the folder.
  void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
};

TEST(RoleEvaluationTest, TheLabelProposerIsCountedAgainstTheModelFilesRoles) {
  ModelFolder folder;
  NoLanguageModel none;
  const std::vector<Role> roles = {role("title", {"Titre"}, {"Sous-titre"}), role("year", {"Année"})};
  // An empty folder is no error: it gives a single line of zeros.
  EXPECT_EQ(*evaluate(folder.path.string(), roles, false, none),
            (std::vector<std::string>{"libellés : 0 retrouvés, 0 faux, 0 manqués, 0 donnés en trop"}));
  // By labels, "Titre" is found; "Sous-titre" is expected as a title but is a counter-example, so
  // it is missed; "Année" has no role in the file but gets the year, one too many. The trashed
  // field is left out, or its year would make two missed.
  folder.write("01_MODELE_livres.json", R"({"state":{"families":{"B":{"name":"Livres"}},"fields":{
      "t":{"familyId":"B","label":"Titre","type":"text","rank":1,"role":"title"},
      "s":{"familyId":"B","label":"Sous-titre","type":"text","rank":2,"role":"title"},
      "y":{"familyId":"B","label":"Année","type":"number","rank":3},
      "x":{"familyId":"B","label":"Gone","type":"text","rank":4,"role":"year","trashedAt":"2024-01-01T00:00:00.000Z"}}},
      "samples":{"values":{"1":{"fieldId":"t","value":"Dune"}}}})");
  // Neither this file nor the next is valid JSON. The report still succeeds, which shows that the
  // lower-case "modele" and the upper-case ".JSON" keep them from being read.
  folder.write("02_modele_skipped.json", "not json at all");
  folder.write("03_MODELE_other.JSON", "not json either");
  // Asking for the model gives three blocks: labels then model, labels alone, model alone. With no
  // model the first two have the same counts, and the third misses both titles.
  const auto report = evaluate(folder.path.string(), roles, true, none);
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (std::vector<std::string>{
                         "libellés, puis le modèle : 1 retrouvés, 0 faux, 1 manqués, 1 donnés en trop",
                         "  01_MODELE_livres › Livres › « Sous-titre » (text) : title attendu, — proposé",
                         "  01_MODELE_livres › Livres › « Année » (number) : — attendu, year proposé",
                         "libellés : 1 retrouvés, 0 faux, 1 manqués, 1 donnés en trop",
                         "  01_MODELE_livres › Livres › « Sous-titre » (text) : title attendu, — proposé",
                         "  01_MODELE_livres › Livres › « Année » (number) : — attendu, year proposé",
                         "le modèle : 0 retrouvés, 0 faux, 2 manqués, 0 donnés en trop",
                         "  01_MODELE_livres › Livres › « Titre » (text) : title attendu, — proposé",
                         "  01_MODELE_livres › Livres › « Sous-titre » (text) : title attendu, — proposé"}));
  // This name does match, so its broken JSON makes the whole evaluation fail instead of being
  // skipped.
  folder.write("04_MODELE_broken.json", "{");
  EXPECT_FALSE(evaluate(folder.path.string(), roles, false, none));
}

}  // namespace
}  // namespace quillex::core_services::RoleModel
