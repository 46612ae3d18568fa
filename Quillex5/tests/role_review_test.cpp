// The review of field roles: it opens with the roles the labels propose, choices move a field between roles,
// saving writes the changed "role" keys as one undo step, no language model is offered here, and a model
// plugged in is offered, asked once and its suggestions placed.
#include "Quillex5/model/roles/role_review.hpp"

#include "Quillex5/model/roles/roles_offered.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app::testing {
namespace {

// Family "B" has eight fields and "F" one, none given a role by these calls. Neither card fills Y,
// D or S; P has a value only in c1 and V only in c2, while both cards carry a title, so T has two
// samples to show.
Shelf books_without_roles() {
  Shelf shelf;
  shelf.family("B", "Livres", 1)
      .field("T", "B", "Titre", "text", 1)
      .field("A", "B", "Auteurs", "tags", 2)
      .field("Y", "B", "Année", "number", 3)
      .field("P", "B", "Prix d'achat", "price", 4)
      .field("V", "B", "Cote", "price", 5)
      .field("D", "B", "Date d'achat", "date", 6)
      .field("S", "B", "Sous-titre", "text", 7)
      .field("I", "B", "ISBN", "text", 8)
      .card("c1", "B", "2024-01-03T10:00:00.000Z", {{"T", "Dune"}, {"A", "Herbert"}, {"P", 12}, {"I", "978"}})
      .card("c2", "B", "2024-01-04T10:00:00.000Z", {{"T", "Solaris"}, {"V", 30}});
  shelf.lines.tables["fields"]["I"].as_object()->set("role", core_services::JSONValue("barcode"));
  shelf.family("F", "Films", 2).field("FT", "F", "Titre", "text", 1);
  return shelf;
}

class RoleReviewTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("books", books_without_roles()));
    keep_undo();
  }
  RoleReview& review() { return model->part<RoleReview>(); }
  // Looks in the current proposals, so propose() must have been called and apply() not yet, since
  // applying drops them. An unknown family or role throws, which fails the test at once instead of
  // comparing against an empty slot.
  const RoleSlot& slot(const std::string& family, const std::string& role) {
    for (const RoleGroup& group : review().proposals()->groups)
      if (group.family.id == family)
        for (const RoleSlot& held : group.role_slots)
          if (held.role.id == role) return held;
    throw std::runtime_error("no slot " + role);
  }
  // Opens its own store on the collection file, so the answer is what was really written and not
  // what the model holds in memory. A missing line, a missing "role" key and a role that is not a
  // string all give nullopt.
  std::optional<std::string> role_in_base(const std::string& field) {
    const auto line = core_services::CollectionStore(model->context().collection_file("books"), false)
                          .line("fields", field);
    const auto* role = line ? line->find("role") : nullptr;
    return role && role->as_string() ? std::optional(*role->as_string()) : std::nullopt;
  }
};

TEST_F(RoleReviewTest, TheReviewOpensWithTheLabelProposalsAndSavingIsOneUndoStep) {
  EXPECT_EQ(review().source_families(), (std::vector<std::string>{"B", "F"}));
  // The families are asked for out of order and with an unknown one between them. The groups come
  // back as B then F, in the source's order, and "nowhere" gets no group.
  review().propose({"F", "nowhere", "B"});
  ASSERT_TRUE(review().proposals());
  // propose() returns before the groups are ready: `working` stays true until the scheduler has
  // run, but whether a model can be used is already known.
  EXPECT_TRUE(review().proposals()->working);
  EXPECT_EQ(review().proposals()->unavailable, core_services::RoleModel::Unavailable::System);
  scheduler->run_until_idle();
  const auto& proposals = *review().proposals();
  ASSERT_FALSE(proposals.working);
  ASSERT_EQ(proposals.groups.size(), 2u);
  EXPECT_EQ(proposals.groups[0].family.id, "B");
  EXPECT_EQ(proposals.groups[0].samples.at("T"), (std::vector<std::string>{"Dune", "Solaris"}));

  // The slots hold exactly what the label proposer gives for the family's fields, in the managed order.
  core_services::CollectionStore store(model->context().collection_file("books"), false);
  const auto fields = store.fields("B", false);
  const auto by_labels = core_services::RoleProposal::by_labels(fields, {"barcode"}, shipped_roles());
  // Without any label proposal the loop below would only compare empty slots with nothing, and
  // would pass without testing anything.
  ASSERT_FALSE(by_labels.empty());
  std::vector<std::string> slot_roles;
  for (const RoleSlot& held : proposals.groups[0].role_slots) {
    slot_roles.push_back(held.role.id);
    const auto proposed =
        std::ranges::find_if(by_labels, [&](const auto& p) { return p.role == held.role.id; });
    EXPECT_EQ(held.chosen, proposed == by_labels.end() ? std::nullopt : std::optional(proposed->field))
        << held.role.id;
    EXPECT_EQ(held.proposed, held.chosen.has_value());
    EXPECT_FALSE(held.current);
  }
  EXPECT_EQ(slot_roles, RoleReview::managed_roles());
  EXPECT_EQ(slot("B", "title").chosen, "T");
  EXPECT_EQ(slot("B", "purchasePrice").chosen, "P");
  // Counted before the choices below. They move T to the series and back again, so the same number
  // is expected in the status once saved.
  const auto changes = proposals.change_count();
  // Labels may name roles the review does not manage; those get no slot. The films' title is proposed too.
  EXPECT_EQ(changes, 1 + std::ranges::count_if(by_labels, [](const auto& p) {
                       return std::ranges::find(RoleReview::managed_roles(), p.role) !=
                              RoleReview::managed_roles().end();
                     }));

  // Choosing the title's field for the series takes it from the title.
  review().choose_field("T", "series", "B");
  EXPECT_FALSE(slot("B", "title").chosen);
  EXPECT_FALSE(slot("B", "series").proposed);
  review().choose_field("T", "title", "B");
  EXPECT_FALSE(slot("B", "series").chosen);
  // T is back where the labels had put it, yet the slot no longer counts as proposed: a choice
  // made by hand clears the mark, even when it picks the same field.
  EXPECT_FALSE(slot("B", "title").proposed);
  // No model here: asking does nothing.
  review().ask_model();
  EXPECT_FALSE(review().proposals()->asking);

  review().apply();
  // apply() drops the proposals at once, but the scheduler must run before the file is read.
  EXPECT_FALSE(review().proposals());
  scheduler->run_until_idle();
  EXPECT_EQ(role_in_base("T"), "title");
  EXPECT_EQ(role_in_base("P"), "purchasePrice");
  EXPECT_EQ(role_in_base("I"), "barcode");
  EXPECT_FALSE(role_in_base("S"));
  EXPECT_EQ(model->writing().status(), "Roles changed: " + std::to_string(changes));
  EXPECT_EQ(manager->undo_action_name(), "what the fields hold");
  // A single undo takes back the roles of both T and P, which shows they were saved as one step.
  // The barcode was there before the save and stays.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_FALSE(role_in_base("T"));
  EXPECT_FALSE(role_in_base("P"));
  EXPECT_EQ(role_in_base("I"), "barcode");
}

TEST_F(RoleReviewTest, MovingARoleClearsTheOldFieldAndAFieldOfAnotherRoleLosesIt) {
  review().propose({"B"});
  scheduler->run_until_idle();
  // This first save stores the roles proposed by the labels, so that the second review starts from
  // roles already in the file.
  review().apply();
  scheduler->run_until_idle();
  ASSERT_EQ(role_in_base("V"), "value");

  review().propose({"B"});
  scheduler->run_until_idle();
  EXPECT_EQ(slot("B", "value").current, "V");
  // The slots now open on the stored roles, and a choice equal to the stored one is no change.
  EXPECT_EQ(review().proposals()->change_count(), 0);
  // The ISBN field, carrying the barcode, now carries the number; the value moves from Cote to the price.
  review().choose_field("I", "number", "B");
  review().choose_field("P", "value", "B");
  EXPECT_FALSE(slot("B", "purchasePrice").chosen);
  EXPECT_EQ(review().proposals()->change_count(), 3);
  review().apply();
  scheduler->run_until_idle();
  EXPECT_EQ(role_in_base("I"), "number");
  EXPECT_EQ(role_in_base("P"), "value");
  EXPECT_FALSE(role_in_base("V"));
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(role_in_base("I"), "barcode");
  EXPECT_EQ(role_in_base("P"), "purchasePrice");
  EXPECT_EQ(role_in_base("V"), "value");
}

TEST_F(RoleReviewTest, SavingWithoutAChangeWritesNothingAndAReviewOfNoFamilyIsEmpty) {
  review().propose({"nowhere"});
  scheduler->run_until_idle();
  // The proposals exist but hold no group: an unknown family ends the search normally and is not
  // an error.
  EXPECT_TRUE(review().proposals()->groups.empty());
  EXPECT_FALSE(review().proposals()->working);
  const std::string status = model->writing().status();
  review().propose({"F"});
  scheduler->run_until_idle();
  review().choose_field(std::nullopt, "title", "F");
  review().choose_field("FT", "title", "F");
  // Changes are measured against the file, where FT has no role. Choosing FT for the title is
  // therefore one change, and emptying the slot again brings the count back to 0, although the
  // labels had proposed FT.
  EXPECT_EQ(review().proposals()->change_count(), 1);
  review().choose_field(std::nullopt, "title", "F");
  EXPECT_EQ(review().proposals()->change_count(), 0);
  review().apply();
  EXPECT_EQ(model->writing().status(), status);
  EXPECT_FALSE(manager->can_undo());
}

// A model that answers from canned replies: the reply for the field the prompt asks about, else none.
class CannedModel final : public core_services::RoleModel::LanguageModel {
 public:
  explicit CannedModel(std::map<std::string, std::string> replies) : replies_(std::move(replies)) {}
  // No reason for being unavailable means the model can be used, which is what lets the review
  // offer it.
  std::optional<core_services::RoleModel::Unavailable> unavailable() const override { return std::nullopt; }
  std::expected<std::string, std::string> respond(const std::string&, const std::string& prompt,
                                                  const core_services::RoleModel::AnswerFormat&) override {
    // The label is matched with its guillemets, so a reply for "Titre" would not answer a question
    // about "Sous-titre". The match depends on the exact French wording of the prompt: if that
    // changes, no canned reply is found.
    for (const auto& [label, answer] : replies_)
      if (prompt.find("Le champ : « " + label + " »") != std::string::npos) return answer;
    // "aucun" is returned as a successful answer, not as the error side of `expected`, and does
    // not count as a suggestion found.
    return std::string("aucun");
  }

 private:
  std::map<std::string, std::string> replies_;
};

TEST(RoleProposalsModelArea, FollowsTheStateOfTheSearch) {
  using Area = RoleProposals::ModelArea;
  // Each case starts from a finished search with everything else at its default, so a lambda
  // states only what differs.
  const auto area = [](auto change) {
    RoleProposals proposals;
    proposals.working = false;
    change(proposals);
    return proposals.model_area();
  };
  EXPECT_EQ(area([](RoleProposals& p) { p.working = true; }), Area::None);
  // An unavailable model hides the area even while `asking` is set.
  EXPECT_EQ(area([](RoleProposals& p) {
              p.unavailable = core_services::RoleModel::Unavailable::System;
              p.asking = true;
            }),
            Area::None);
  EXPECT_EQ(area([](RoleProposals& p) { p.asking = true; }), Area::Searching);
  EXPECT_EQ(area([](RoleProposals& p) { p.asked = true, p.model_found = 2; }), Area::Found);
  EXPECT_EQ(area([](RoleProposals& p) { p.asked = true; }), Area::NothingMore);
  // Not asked, and no role left that a free field could fill.
  EXPECT_EQ(area([](RoleProposals&) {}), Area::None);
}

TEST(RoleGroupSamples, TheFirstThreeValuesQuoted) {
  phrases::use_locale({});
  RoleGroup group;
  group.samples = {{"many", {"Dune", "Emma", "Ubik", "Watchmen"}}, {"one", {"Dune"}}, {"none", {}}};
  // The fourth value, "Watchmen", is dropped with no mark that more exist.
  EXPECT_EQ(group.samples_text("many"), "“Dune”, “Emma”, “Ubik”");
  EXPECT_EQ(group.samples_text("one"), "“Dune”");
  EXPECT_EQ(group.samples_text("none"), "");
  // A field with no entry in the samples reads the same as one whose list is empty.
  EXPECT_EQ(group.samples_text("unread"), "");
}

TEST_F(RoleReviewTest, APluggedModelIsOfferedAskedOnceAndItsSuggestionIsUsed) {
  review().set_language_model(
      std::make_shared<CannedModel>(std::map<std::string, std::string>{{"Sous-titre", "series"}}));
  review().propose({"B"});
  scheduler->run_until_idle();
  EXPECT_EQ(review().proposals()->model_area(), RoleProposals::ModelArea::Offer);
  // The labels must leave the series free here, otherwise the choice checked at the end would not
  // prove that the suggestion was used.
  ASSERT_FALSE(slot("B", "series").chosen);
  review().ask_model();
  EXPECT_EQ(review().proposals()->model_area(), RoleProposals::ModelArea::Searching);
  scheduler->run_until_idle();
  EXPECT_EQ(review().proposals()->model_area(), RoleProposals::ModelArea::Found);
  // Only the question about "Sous-titre" has a canned reply, hence a single find.
  EXPECT_EQ(review().proposals()->model_found, 1);
  // The suggestion is kept beside the slot's choice and fills it only through use_suggestion().
  EXPECT_EQ(slot("B", "series").suggestion, "S");
  review().ask_model();
  EXPECT_FALSE(review().proposals()->asking) << "asked once per sheet";
  review().use_suggestion("series", "B");
  EXPECT_EQ(slot("B", "series").chosen, "S");
}

TEST(RolesOffered, FollowTheTypeAndTheCategoryAndKeepTheCurrentRoleInItsPlace) {
  using model::schema::FieldType;
  const auto role = [](std::string id, std::vector<FieldType> types, std::vector<std::string> categories) {
    Role made;
    made.id = std::move(id);
    made.types = std::move(types);
    made.categories = std::move(categories);
    return made;
  };
  // A role without categories suits any category. One with categories needs a match, so "pages" is
  // offered for a book but not for music, nor when the category is unknown.
  const std::vector<Role> catalogue = {
      role("title", {FieldType::Text}, {}), role("number", {FieldType::Number}, {}),
      role("people", {FieldType::Tags, FieldType::Text}, {}),
      role("pages", {FieldType::Number, FieldType::Text}, {"book", "comics"}),
      role("performer", {FieldType::Text}, {"music"})};
  struct Case {
    std::optional<std::string> category;
    std::optional<FieldType> type;
    std::optional<std::string> current;
    std::vector<std::string> offered;
  };
  // In the first case "number" does not fit a text field, but it is the current role, so it stays,
  // second as in the catalogue and not added at the end. With no type only the current role is
  // left, and "gone", which the catalogue does not hold, gives nothing.
  const std::vector<Case> cases = {
      {"music", FieldType::Text, "number", {"title", "number", "people", "performer"}},
      {"book", FieldType::Text, std::nullopt, {"title", "people", "pages"}},
      {std::nullopt, FieldType::Text, std::nullopt, {"title", "people"}},
      {"book", FieldType::Number, "pages", {"number", "pages"}},
      {"video", std::nullopt, "gone", {}},
      {"video", std::nullopt, "performer", {"performer"}},
  };
  for (const Case& tried : cases) {
    std::vector<std::string> ids;
    for (const Role& offered : roles_offered(catalogue, tried.category, tried.type, tried.current))
      ids.push_back(offered.id);
    EXPECT_EQ(ids, tried.offered) << tried.category.value_or("none") << " " << tried.current.value_or("none");
  }
  // Offers are drawn from the catalogue alone, so an empty one does not even keep the current
  // role.
  EXPECT_TRUE(roles_offered({}, "music", FieldType::Text, "title").empty());
}

}  // namespace
}  // namespace quillex::app::testing
