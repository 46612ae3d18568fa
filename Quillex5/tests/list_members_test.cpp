// The cards of simple lists and of the trash through the window model, on real bases and virtual time:
// adding and removing members as one undo step each, the Delete key by source, putting back, emptying the
// trash once the queued changes are written, and the text a drag of cards carries.
#include "Quillex5/model/browsing/list_members.hpp"

#include "Quillex5/model/browsing/card_drag.hpp"
#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/table/trash_questions.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/store/undo_manager.hpp"

namespace quillex::app::testing {
namespace {

using model::lists::ListKind;

class ListMembersTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf shelf;
    shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1);
    shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}})
        .card("c2", "B", "2024-01-02T10:00:00.000Z", {{"T", "Emma"}})
        .card("c3", "B", "2024-01-03T10:00:00.000Z", {{"T", "Ubik"}});
    open(this->shelf("members", shelf));
    keep_undo();
    list = model->collection().new_list(ListKind::Simple);
    list.name = "To read";
    model->lists().save_list(list, std::nullopt, false);
    scheduler->run_until_idle();
  }

  void show(SidebarKind kind, const std::string& id = "") {
    model->set_sidebar_selection(SidebarItem{kind, id});
    scheduler->run_until_idle();
  }
  double rank_of(const std::string& card) {
    const auto line = model->collection().store()->line("listMembers", list.id + "." + card);
    const double* rank = line ? line->find("rank")->as_number() : nullptr;
    return rank ? *rank : -1;
  }

  CardList list;
};

TEST_F(ListMembersTest, AddingRanksCardsByIdAfterTheInstantAndIsOneUndoStep) {
  const std::int64_t ms = scheduler->now();
  list_members::add_cards(*model, {"c3", "c1"}, list);
  scheduler->run_until_idle();
  EXPECT_EQ(rank_of("c1"), static_cast<double>(ms));
  EXPECT_EQ(rank_of("c3"), static_cast<double>(ms + 1));
  EXPECT_EQ(model->writing().status(), "Cards added to “To read”: 2");
  EXPECT_EQ(manager->undo_action_name(), "adding to “To read”");
  show(SidebarKind::List, list.id);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c3"}));

  // Added again later, a member moves to the end and still counts.
  scheduler->advance(Milliseconds(1000));
  list_members::add_cards(*model, {"c1"}, list);
  scheduler->run_until_idle();
  EXPECT_EQ(rank_of("c1"), static_cast<double>(ms + 1000));
  EXPECT_EQ(model->writing().status(), "Cards added to “To read”: 1");

  manager->undo();
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_TRUE(shown_ids().empty());
}

TEST_F(ListMembersTest, RemovedMembersLeaveTheChoiceAndMayJoinAgain) {
  list_members::add_cards(*model, {"c1", "c2"}, list);
  show(SidebarKind::List, list.id);
  model->set_selected_cards({"c1", "c2"});
  list_members::remove_cards(*model, {"c1"}, list);
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c2"}));
  EXPECT_EQ(model->chosen().selected(), (std::set<std::string>{"c2"}));
  EXPECT_EQ(model->writing().status(), "Cards removed from “To read”: 1");
  const auto tomb = model->collection().store()->tombstone("listMembers", list.id + ".c1");
  ASSERT_TRUE(tomb);
  EXPECT_FALSE(tomb->final);
  list_members::add_cards(*model, {"c1"}, list);
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(ListMembersTest, TheDeleteKeyActsByTheSourceShown) {
  auto& questions = model->part<CardQuestions>();
  // No card chosen: the key is not used.
  EXPECT_FALSE(list_members::delete_chosen_cards(*model, false));

  // In a simple list, Delete takes the cards out at once; with trash asked, it asks.
  list_members::add_cards(*model, {"c1", "c2"}, list);
  show(SidebarKind::List, list.id);
  model->set_selected_cards({"c1"});
  EXPECT_TRUE(list_members::delete_chosen_cards(*model, false));
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c2"}));
  EXPECT_TRUE(questions.trashing().empty());
  model->set_selected_cards({"c2"});
  EXPECT_TRUE(list_members::delete_chosen_cards(*model, true));
  EXPECT_EQ(questions.trashing(), (std::set<std::string>{"c2"}));
  questions.ask_trashing({});

  // In a family, the trash question opens.
  show(SidebarKind::Family, "B");
  model->set_selected_cards({"c1", "c3"});
  EXPECT_TRUE(list_members::delete_chosen_cards(*model, false));
  EXPECT_EQ(questions.trashing(), (std::set<std::string>{"c1", "c3"}));

  // In the trash the key is passed on.
  card_changes::trash(*model, {"c1"});
  scheduler->run_until_idle();
  show(SidebarKind::Trash);
  model->set_selected_cards({"c1"});
  EXPECT_FALSE(list_members::delete_chosen_cards(*model, false));
}

// The questions say what they are asked about; confirming does the work, any other answer only closes them.
TEST_F(ListMembersTest, TheTrashQuestionsActOnlyWhenConfirmed) {
  TrashQuestions questions(model);
  auto& asked = model->part<CardQuestions>();
  EXPECT_EQ(questions.trashing(), std::nullopt);
  asked.ask_trashing({"c1"});
  EXPECT_EQ(questions.trashing(),
            (TrashQuestions::Question{"Move this card to the trash?", phrases::text("trash.messageOne"),
                                      "Move to trash"}));
  asked.ask_trashing({"c1", "c2"});
  EXPECT_EQ(questions.trashing()->title, phrases::trash_question(2));
  EXPECT_EQ(questions.trashing()->message, phrases::text("trash.message"));
  questions.answer_trashing(false);
  scheduler->run_until_idle();
  EXPECT_EQ(questions.trashing(), std::nullopt);
  EXPECT_EQ(list_members::trashed_count(*model), 0);
  asked.ask_trashing({"c1", "c2"});
  questions.answer_trashing(true);
  scheduler->run_until_idle();
  EXPECT_EQ(questions.trashing(), std::nullopt);
  EXPECT_EQ(list_members::trashed_count(*model), 2);

  EXPECT_EQ(questions.emptying(), std::nullopt);
  list_members::ask_empty_trash(*model);
  EXPECT_EQ(questions.emptying()->button, phrases::trash_erase(2));
  questions.answer_emptying(false);
  scheduler->run_until_idle();
  EXPECT_EQ(questions.emptying(), std::nullopt);
  EXPECT_EQ(list_members::trashed_count(*model), 2);
  list_members::ask_empty_trash(*model);
  questions.answer_emptying(true);
  scheduler->run_until_idle();
  EXPECT_EQ(list_members::trashed_count(*model), 0);
}

TEST_F(ListMembersTest, PuttingBackIsOneUndoStepAndCountsTheFamilyAgain) {
  show(SidebarKind::Family, "B");
  card_changes::trash(*model, {"c1", "c2"});
  scheduler->run_until_idle();
  EXPECT_EQ(list_members::family_card_count(*model), 1);
  show(SidebarKind::Trash);
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
  model->set_selected_cards({"c1"});
  list_members::restore_from_trash(*model, {"c1"});
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c2"}));
  EXPECT_TRUE(model->chosen().selected().empty());
  EXPECT_EQ(manager->undo_action_name(), "taking out of the trash");
  EXPECT_EQ(list_members::family_card_count(*model), 2);
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(ListMembersTest, EmptyingTheTrashWaitsForTheQueuedChangesFirst) {
  // An empty trash: nothing happens, and the command shows the trash instead of asking.
  const std::string before = model->writing().status();
  list_members::empty_trash(*model);
  scheduler->run_until_idle();
  EXPECT_EQ(model->writing().status(), before);
  list_members::ask_empty_trash(*model);
  scheduler->run_until_idle();
  EXPECT_EQ(model->rows().source()->kind, SourceKind::Trash);
  EXPECT_FALSE(model->part<CardQuestions>().emptying_trash());

  card_changes::trash(*model, {"c1", "c2"});
  scheduler->run_until_idle();
  list_members::ask_empty_trash(*model);
  EXPECT_TRUE(model->part<CardQuestions>().emptying_trash());

  // A change held back by another connection keeps the erasure waiting.
  {
    WriteHold hold(model->context().collection_file("members"));
    list_members::add_cards(*model, {"c3"}, list);
    ASSERT_FALSE(model->writing().unsaved().empty());
    list_members::empty_trash(*model);
  }
  // The queue is written, but the erasure looks again only 2 seconds after it began to wait.
  scheduler->run_until_idle();
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_EQ(model->collection().store()->trashed_cards().size(), 2U);
  scheduler->advance(Milliseconds(2000));
  EXPECT_TRUE(model->writing().unsaved().empty());
  EXPECT_TRUE(model->collection().store()->trashed_cards().empty());
  EXPECT_EQ(model->writing().status(), "Cards erased: 2");
  EXPECT_TRUE(shown_ids().empty());
  EXPECT_FALSE(model->sheets().busy());
}

TEST(CardDragText, ReadsOnlyTheCardsPayload) {
  struct Case {
    std::vector<std::string> dropped;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {{"quillex5-cards:a\nb\n"}, {"a", "b"}},
      {{"quillex5-cards:"}, {}},
      {{"a\nb"}, {}},
      {{"quillex5-cards:\n\na\n\nb", "plain", "quillex5-cards:a"}, {"a", "b", "a"}},
      {{card_drag::text_of({"c1", "c2"}), card_drag::text_of({"c3"})}, {"c1", "c2", "c3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(card_drag::card_ids(c.dropped), c.ids) << c.dropped.front();
}

}  // namespace
}  // namespace quillex::app::testing
