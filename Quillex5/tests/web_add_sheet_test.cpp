// The add-from-the-web sheet offscreen, over its model on virtual time and a local HTTPS server.
#include "Quillex5/ui/web/web_add_sheet.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/tests/web_add_fixture.hpp"

namespace quillex::app {
namespace {

class WebAddSheetTest : public testing::WebAddTest {
 protected:
  void SetUp() override {
    application();
    WebAddTest::SetUp();
  }
  std::unique_ptr<WebAddSheet> sheet(const std::string& family = "B") {
    auto made = std::make_unique<WebAddSheet>(model, services(family), nullptr);
    made->show();
    return made;
  }
  static QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
  }
  void search(WebAddSheet& shown, const QString& text) {
    shown.search_field()->setFocus();
    QTest::keyClick(shown.search_field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shown.search_field(), text);
    QTest::keyClick(shown.search_field(), Qt::Key_Return);
    scheduler->run_until_idle();
  }
};

TEST_F(WebAddSheetTest, ASearchFillsTheResultsInTheChosenOrderAndAFailingSourceSaysSo) {
  auto shown = sheet();
  EXPECT_TRUE(rows(shown->results_list()).first().contains("Type a title"));
  search(*shown, "Dune");
  const QStringList texts = rows(shown->results_list());
  ASSERT_GE(texts.size(), 3);
  EXPECT_TRUE(texts[0].startsWith("Dune Messiah\n1969")) << texts[0].toStdString();
  EXPECT_TRUE(texts[1].startsWith("Dune\n1965"));
  EXPECT_TRUE(texts.contains("BnF answered with an error (500).")) << "the other source still shows";
  EXPECT_FALSE(shown->results_list()->item(0)->icon().isNull());
  EXPECT_EQ(shown->focusWidget(), shown->search_field()) << "the search field keeps the focus";

  search(*shown, "Markup");
  ASSERT_TRUE(shown->hit_at(0));
  EXPECT_TRUE(rows(shown->results_list()).first().startsWith("<b>Bold</b> & <i>co</i>"))
      << "web text stays plain";
  shown->preview(0);
  ASSERT_TRUE(shown->preview_bubble());
  EXPECT_WAIT_FOR(shown->preview_bubble()->isVisible(), 2000);
  const auto labels = shown->preview_bubble()->findChildren<QLabel*>();
  ASSERT_FALSE(labels.empty());
  for (const QLabel* label : labels)
    if (!label->text().isEmpty())
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(WebAddSheetTest, ChosenResultsAndACodeGoToTheBasketAndAreAddedInOneStep) {
  auto shown = sheet();
  search(*shown, "Dune");
  QListWidget* results = shown->results_list();
  results->setCurrentRow(0);
  QTest::keyClick(results, Qt::Key_Return);
  EXPECT_TRUE(rows(results).first().contains("Chosen"));
  search(*shown, "9782203001015");
  EXPECT_EQ(shown->search_field()->text(), "") << "a code goes to the basket, not to the results";
  EXPECT_EQ(shown->basket_list()->count(), 2);
  EXPECT_EQ(shown->add_button()->text(), "Add the cards (2)");

  const std::int64_t before = model->collection().store()->card_count("B");
  QTest::mouseClick(shown->add_button(), Qt::LeftButton);
  EXPECT_FALSE(shown->add_button()->isEnabled()) << "one add at a time";
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store()->card_count("B"), before + 2);
  EXPECT_EQ(shown->result(), QDialog::Accepted) << "everything was added: the sheet closes";
  EXPECT_EQ(manager->undo_action_name(), "Add from the Web");
}

TEST_F(WebAddSheetTest, TheSelectionButtonChoosesTheSelectedResultsThenRemovesThem) {
  auto shown = sheet();
  search(*shown, "Dune");
  QListWidget* results = shown->results_list();
  QPushButton* button = shown->selection_button();
  results->setFocus();
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualItemRect(results->item(0)).center());
  EXPECT_FALSE(button->isVisible()) << "one result selected";
  shown->state().toggle_choice(*shown->hit_at(0));
  QTest::keyClick(results, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Choose the selection (2)");
  std::unique_ptr<QMenu> menu(shown->results_menu(1));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().first()->text(), "Choose the selection (2)");

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(shown->state().chosen().size(), 2u);
  EXPECT_EQ(button->text(), "Remove the selection (2)") << "the selection outlives the redraw";
  EXPECT_EQ(results->selectedItems().size(), 2);
  QTest::keyClick(results, Qt::Key_Return);
  EXPECT_TRUE(shown->state().chosen().empty()) << "Return acts on the whole selection";
  EXPECT_EQ(button->text(), "Choose the selection (2)");
}

TEST_F(WebAddSheetTest, BadgesNarrowTheSearchToTheirSource) {
  bridge::WebBadge badge{};
  badge.source = "openlibrary";
  badge.kind = "author";
  badge.id = "OL1A";
  badge.name = "Frank Herbert";
  auto shown = sheet();
  shown->state().take_badge(badge);
  scheduler->run_until_idle();
  EXPECT_TRUE(shown->badge_row()->isVisible());
  ASSERT_EQ(shown->state().results().size(), 1u) << "only the badge's source is searched";
  EXPECT_EQ(shown->state().results()[0].source.id, "openlibrary");
  EXPECT_EQ(shown->state().searched_badges().size(), 1u);
  const auto chips = shown->badge_row()->findChildren<QPushButton*>();
  ASSERT_FALSE(chips.empty());
  QTest::mouseClick(chips.first(), Qt::LeftButton);
  EXPECT_TRUE(shown->state().badges().empty());
  EXPECT_EQ(shown->state().results().size(), 2u);
}

TEST_F(WebAddSheetTest, AFilmIsShownCompletedByTheSecondSourceWhichCanBeTakenAway) {
  auto shown = sheet("V");
  search(*shown, "Alien");
  int row = 0;
  while (row < shown->results_list()->count() &&
         !shown->results_list()->item(row)->text().contains("BnF + TMDB"))
    ++row;
  ASSERT_LT(row, shown->results_list()->count()) << rows(shown->results_list()).join(" | ").toStdString();
  std::unique_ptr<QMenu> menu(shown->completion_menu(row));
  ASSERT_TRUE(menu);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions().first()->text().toStdString(),
            "Remove what TMDB adds: the poster, the film's year and what the record lacked.");
  menu->actions().first()->trigger();
  EXPECT_FALSE(rows(shown->results_list()).join("|").contains("BnF + TMDB"));
}

TEST_F(WebAddSheetTest, AFilmInDoubtOffersItsSeveralCandidates) {
  auto shown = sheet("V");
  search(*shown, "Nostromo");
  const QString texts = rows(shown->results_list()).join(" | ");
  EXPECT_TRUE(texts.contains("3 possible films in TMDB: choose the poster…")) << texts.toStdString();
}

TEST_F(WebAddSheetTest, AFamilyWithoutCategoryIsAskedWhatItHolds) {
  auto shown = sheet("X");
  auto* comics = shown->findChild<QPushButton*>("webCategory.comics");
  ASSERT_TRUE(comics);
  EXPECT_TRUE(comics->isVisible());
  QTest::mouseClick(comics, Qt::LeftButton);
  scheduler->run_until_idle();
  EXPECT_EQ(web_category(*model, "X"), "comics");
  EXPECT_EQ(shown->state().category(), "comics");
  EXPECT_TRUE(shown->search_field()->isVisible());
}

}  // namespace
}  // namespace quillex::app
