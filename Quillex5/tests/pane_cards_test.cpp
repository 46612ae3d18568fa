// What the card area and its panes show of the source, worked out by the table's model: the page of the card
// area, and the message a pane lays over its cards.
#include "Quillex5/model/table/pane_cards.hpp"

#include "Quillex5/model/card/card_changes.hpp"
#include "Quillex5/model/library/new_items.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"

namespace quillex::app::testing {
namespace {

class PaneCardsTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf shelf;
    shelf.family("B", "Books", 1).field("T", "B", "Title", "text", 1);
    shelf.family("E", "Empty", 2).field("ET", "E", "Title", "text", 1);
    shelf.card("c1", "B", "2024-01-01T10:00:00.000Z", {{"T", "Dune"}});
    id = this->shelf("cards", shelf);
  }
  void show(SidebarKind kind, const std::string& shown = "") {
    model->set_sidebar_selection(SidebarItem{kind, shown});
    scheduler->run_until_idle();
  }

  std::string id;
};

TEST_F(PaneCardsTest, TheCardAreaShowsThePageOfTheFirstRuleThatHolds) {
  using Page = PaneCards::Page;
  PaneCards cards(model);
  EXPECT_EQ(cards.page(), Page::NoCollection);
  open(id);
  EXPECT_EQ(cards.page(), Page::Panes);
  // Reading with nothing shown yet, the progress; with rows still shown, the panes.
  model->rows().set_loading(true);
  EXPECT_EQ(cards.page(), Page::Panes);
  model->rows().set_shown({});
  EXPECT_EQ(cards.page(), Page::Progress);
  model->rows().set_loading(false);
  model->part<SourceStatistics>().set_shown(true);
  EXPECT_EQ(cards.page(), Page::Statistics);
  // A collection open without a source read: the statistics give way to the screen of no source.
  model->rows().collection_closed();
  EXPECT_EQ(cards.page(), Page::NoSource);
}

// While a collection is made, the progress under the status stands where no card is shown, and gives way
// to what the window shows once it is made, or was not.
TEST_F(PaneCardsTest, TheCardAreaShowsTheProgressOfACollectionBeingMade) {
  using Page = PaneCards::Page;
  PaneCards cards(model);
  AppLibrary::Created answer;
  const auto make = [&] {
    create_collection(*model, "Demo", 100'000,
                      [&](AppLibrary&, AppLibrary::Created done) { answer = std::move(done); });
    scheduler->run_until_idle();
    ASSERT_TRUE(answer);
  };
  make();
  EXPECT_EQ(cards.page(), Page::Progress);
  EXPECT_EQ(model->writing().status(), "Creating the cards (100,000)…");
  std::exchange(answer, nullptr)(std::unexpected(std::string("no room")));
  EXPECT_EQ(cards.page(), Page::NoCollection);
  make();
  std::exchange(answer, nullptr)(id);
  scheduler->run_until_idle();
  EXPECT_EQ(cards.page(), Page::Panes);
  // Another collection made while this one's cards are shown: they stay.
  make();
  EXPECT_EQ(cards.page(), Page::Panes);
}

TEST_F(PaneCardsTest, APaneSaysWhyItShowsNoCard) {
  using Kind = PaneCards::Overlay::Kind;
  using Overlay = PaneCards::Overlay;
  PaneCards cards(model);
  open(id);
  EXPECT_EQ(cards.overlay(0), Overlay{});
  model->showing().set_search("nothing like it");
  scheduler->advance(Milliseconds(1000));
  scheduler->run_until_idle();
  EXPECT_EQ(cards.overlay(1),
            (Overlay{Kind::search, "magnifyingglass", "No results for “nothing like it”", ""}));
  model->showing().set_search("");
  scheduler->advance(Milliseconds(1000));
  scheduler->run_until_idle();

  // An empty family: the upper pane shows the empty collection's view, the lower the source's message.
  show(SidebarKind::Family, "E");
  ASSERT_TRUE(model->rows().shown().empty());
  const Overlay source{Kind::empty_source, "rectangle.stack", empty_pane_title(*model),
                       empty_pane_hint(*model)};
  EXPECT_EQ(cards.overlay(0), (Overlay{Kind::empty_collection, "", source.title, source.hint}));
  EXPECT_EQ(cards.overlay(1), source);
  // The trash and a list keep their own symbol, in either pane.
  show(SidebarKind::Trash);
  EXPECT_EQ(cards.overlay(0).kind, Kind::empty_source);
  EXPECT_EQ(cards.overlay(0).symbol, "trash");
  CardList list = model->collection().new_list(model::lists::ListKind::Simple);
  list.name = "To read";
  model->lists().save_list(list, std::nullopt, true);
  scheduler->run_until_idle();
  EXPECT_EQ(cards.overlay(0).symbol, "line.3.horizontal.decrease.circle");

  // While the rows are read, the status, whatever the rows.
  model->rows().set_loading(true);
  EXPECT_EQ(cards.overlay(0), (Overlay{Kind::reading, "", model->writing().status(), ""}));
}

}  // namespace
}  // namespace quillex::app::testing
