// The chosen cards of a window: the lead card as the choice grows and shrinks, moving the choice along the
// rows, the values of the single chosen card, its edition and the card commands.
#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

Shelf ten_cards() {
  Shelf shelf;
  shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1).field("G", "B", "Genres", "tags", 2);
  for (int i = 1; i <= 10; ++i)
    shelf.card("c" + std::to_string(i), "B", "2024-01-01T10:00:00.000Z",
               {{"T", "Book " + std::to_string(i)}});
  return shelf;
}

class ChoiceTest : public WindowTest {
 protected:
  void SetUp() override {
    open(shelf("ten", ten_cards()));
    ASSERT_EQ(model->rows().shown().size(), 10u);
  }
  // The card of the row at that position (from 1, as the rows show them).
  std::string row(int n) const { return model->rows().shown()[n - 1].id; }
  std::set<std::string> rows_from(int first, int last) const {
    std::set<std::string> cards;
    for (int n = first; n <= last; ++n) cards.insert(row(n));
    return cards;
  }
};

TEST_F(ChoiceTest, TheLeadCardFollowsTheEndOfTheChoiceThatMoved) {
  model->set_selected_cards({row(4)});
  model->set_selected_cards({row(3), row(4)});
  EXPECT_EQ(model->chosen().lead(), row(3));
  model->chosen().set_lead(row(4));

  model->set_selected_cards(rows_from(3, 8));
  EXPECT_EQ(model->chosen().lead(), row(8));
  model->set_selected_cards(rows_from(3, 7));
  EXPECT_EQ(model->chosen().lead(), row(7));
  // Taking out a card that is not the lead keeps the lead.
  model->set_selected_cards(rows_from(4, 7));
  EXPECT_EQ(model->chosen().lead(), row(7));

  // With no lead card, the added card farthest down the rows leads.
  model->set_selected_cards({});
  EXPECT_EQ(model->chosen().lead(), std::nullopt);
  model->set_selected_cards({row(2), row(9), row(5)});
  EXPECT_EQ(model->chosen().lead(), row(9));
}

TEST_F(ChoiceTest, MovingTheChoiceStopsAtTheEndsAndNeedsAShownLead) {
  model->set_selected_cards({row(1)});
  EXPECT_EQ(model->showing().choose_row(-1), 0u);
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{row(1)});
  EXPECT_EQ(model->showing().choose_row(3), 3u);
  EXPECT_EQ(model->showing().choose_row(40), 9u);
  const std::string last = row(10);
  EXPECT_EQ(model->chosen().lead(), last);

  // The lead card hidden by the search, the choice stays.
  model->showing().set_search(last == "c2" ? "Book 3" : "Book 2");
  scheduler->advance(Milliseconds(250));
  ASSERT_EQ(model->rows().shown().size(), 1u);
  EXPECT_EQ(model->showing().choose_row(1), std::nullopt);
  EXPECT_EQ(model->chosen().selected(), std::set<std::string>{last});
}

TEST_F(ChoiceTest, TheSingleChosenCardIsReadAndEditedAgainstItsSnapshot) {
  model->set_selected_cards({"c3"});
  EXPECT_EQ(model->chosen().values().at("T"), JSONValue("Book 3"));
  EXPECT_EQ(phrases::without_access_key(model->chosen().edit_title()), "Edit");
  EXPECT_TRUE(model->part<CardCommands>().can_toggle_editing());

  model->chosen().start_editing("T");
  EXPECT_TRUE(model->chosen().editing());
  EXPECT_TRUE(library->editing);
  ASSERT_TRUE(model->chosen().edition());
  EXPECT_EQ(model->chosen().edition()->card, "c3");
  EXPECT_EQ(phrases::without_access_key(model->chosen().edit_title()), "Done");
  // Nothing differs from the snapshot yet.
  EXPECT_FALSE(model->part<CardCommands>().can_toggle_editing());
  auto values = model->chosen().values();
  values.insert_or_assign("T", JSONValue("Book three"));
  model->chosen().take_content(values, model->chosen().items());
  EXPECT_TRUE(model->part<CardCommands>().can_toggle_editing());

  // Choosing the same set again runs nothing; another choice ends the edition.
  model->set_selected_cards({"c3"});
  EXPECT_TRUE(model->chosen().editing());
  model->set_selected_cards({"c4"});
  EXPECT_FALSE(model->chosen().editing());
  EXPECT_FALSE(model->chosen().edition());
  EXPECT_FALSE(library->editing);

  // A card the base does not hold shows nothing and says nothing.
  model->set_selected_cards({"nowhere"});
  EXPECT_TRUE(model->chosen().values().empty());
  EXPECT_EQ(model->writing().status(), "All cards: 10, in 0 ms");
}

TEST_F(ChoiceTest, SeveralChosenCardsStartTheEditOfSeveralCards) {
  model->set_selected_cards({"c1", "c2"});
  EXPECT_EQ(phrases::without_access_key(model->chosen().edit_title()), "Edit the cards (2)…");
  EXPECT_EQ(phrases::without_access_key(model->chosen().chosen_cards_phrase()), "Edit the cards (2)…");
  EXPECT_TRUE(model->chosen().values().empty());
  scheduler->run_until_idle();
  ASSERT_TRUE(model->chosen().families());
  EXPECT_EQ(model->chosen().families()->size(), 1u);

  model->part<CardCommands>().edit_command();
  EXPECT_TRUE(model->chosen().multi_editing());
  EXPECT_TRUE(library->editing);
  model->set_selected_cards({"c1"});
  EXPECT_FALSE(model->chosen().multi_editing());
  EXPECT_FALSE(model->chosen().families());
  EXPECT_EQ(phrases::without_access_key(model->chosen().chosen_cards_phrase()), "Open in a panel");
}

}  // namespace
}  // namespace quillex::app::testing
