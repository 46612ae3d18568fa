// The add-from-the-web sheet offscreen, over its model on virtual time and a local HTTPS server.
#include "Quillex5/ui/web/web_add_sheet.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/tests/accessible_reading.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/question_keys.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/tests/web_add_fixture.hpp"
#include "Quillex5/ui/secondary_text.hpp"
#include "Quillex5/ui/web/web_source_views.hpp"

namespace quillex::app {
namespace {

// Drives the sheet by keys and clicks, then compares what it shows with the state beneath. Work
// that the sheet schedules waits for the virtual clock, so a test can look at the moment between a
// click and its answer before it lets the scheduler run.
class WebAddSheetTest : public testing::WebAddTest {
 protected:
  void SetUp() override {
    // Comes first because Qt allows no widget before its application object exists.
    application();
    WebAddTest::SetUp();
  }
  std::unique_ptr<WebAddSheet> sheet(const std::string& family = "B") { return sheet(services(family)); }
  // Takes the services ready made, for a test that changes one of them first. The sheet has no
  // parent, so the test owns it, and it is shown at once because isVisible() is false for every
  // child of a hidden window.
  std::unique_ptr<WebAddSheet> sheet(WebAddServices with) {
    auto made = std::make_unique<WebAddSheet>(std::make_shared<WebAddState>(model, std::move(with)), nullptr);
    made->show();
    return made;
  }
  // Takes in every line of the list, headers and "More results" lines too, so an index here is
  // also the row to give to hit_at and hit_row.
  static QStringList rows(const WebAddSheet& shown) {
    QStringList texts;
    for (int row = 0; row < shown.results_list()->count(); ++row) texts << shown.row_text(row);
    return texts;
  }
  // Widgets added to a shown sheet show, and those taken out go, once the event loop has turned.
  static void settle() {
    QCoreApplication::sendPostedEvents();
    // With no event loop running, the plain call leaves deferred deletions in the queue; they go
    // only when asked for by type. Without this a removed label would still be found among the
    // children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Looks at all depths and asks for visibility relative to the parent, so the result does not
  // depend on whether the parent itself is on screen. Labels without text, such as pictures, are
  // left out.
  static QStringList labels(const QWidget* parent) {
    settle();
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>())
      if (label->isVisibleTo(parent) && !label->text().isEmpty()) texts << label->text();
    return texts;
  }
  // Gives the first row that contains the text, or -1. Check the result before passing it on as a
  // row. Rows can move when the list is redrawn, so look again after each change.
  static int row_saying(const WebAddSheet& shown, const QString& text) {
    const QStringList texts = rows(shown);
    for (int row = 0; row < texts.size(); ++row)
      if (texts[row].contains(text)) return row;
    return -1;
  }
  void search(WebAddSheet& shown, const QString& text) {
    shown.search_field()->setFocus();
    // Selects what the field holds so that the typed text replaces it; a second search would
    // otherwise be appended to the first.
    QTest::keyClick(shown.search_field(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shown.search_field(), text);
    QTest::keyClick(shown.search_field(), Qt::Key_Return);
    // Plays out the search and what follows from it, such as covers and completions, so callers
    // see the settled sheet.
    scheduler->run_until_idle();
  }
};

// The server fails the BnF for "Dune" and lists the uncovered 1965 work before the covered 1969
// one, so the order seen below is the sheet's own and not the answer's.
TEST_F(WebAddSheetTest, ASearchFillsTheResultsWithTalliesAndAFailingSourceSaysSo) {
  auto shown = sheet();
  EXPECT_TRUE(shown->results_message()->isVisible());
  EXPECT_EQ(shown->results_message()->text(), "Type a title then Return: the results show here.");
  EXPECT_TRUE(shown->tallies()->findChildren<QWidget*>().isEmpty()) << "no tally before a search";
  search(*shown, "Dune");
  EXPECT_FALSE(shown->results_message()->isVisible());
  const QStringList texts = rows(*shown);
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], "Dune Messiah\n1969 \u00B7 Open Library") << "the covered result first";
  EXPECT_EQ(texts[1], "Dune\n1965 \u00B7 Open Library");
  // Only the second work has a cover number, so only its picture is fetched; the other row keeps
  // its placeholder.
  EXPECT_EQ(shown->hit_row(0)->findChild<QLabel*>("webThumbnail")->property("loaded"), true);
  EXPECT_EQ(shown->hit_row(1)->findChild<QLabel*>("webThumbnail")->property("loaded"), false);
  EXPECT_EQ(shown->tallies()->findChild<QWidget*>("webTally.openlibrary")->accessibleName(),
            "Open Library 2");
  EXPECT_EQ(shown->tallies()->findChild<QWidget*>("webTally.bnf")->accessibleName(), "BnF")
      << "a source that failed has no count";
  EXPECT_EQ(labels(shown->troubles()), QStringList{"BnF answered with an error (500)."});
  // The window's own focusWidget() is asked, which holds even when the offscreen window is not the
  // active one.
  EXPECT_EQ(shown->focusWidget(), shown->search_field()) << "the search field keeps the focus";

  shown->sort_menu()->setCurrentIndex(shown->sort_menu()->findData("source"));
  // Setting the index from code does not emit activated(), which Qt keeps for a choice made by the
  // user, so the signal is sent by hand.
  emit shown->sort_menu()->activated(shown->sort_menu()->currentIndex());
  EXPECT_EQ(defaults->text("webSort"), "source");
  // Two headers, then two results. Within a section the source's own order returns, 1965 before
  // 1969, and the lines no longer name the source that the header gives.
  EXPECT_EQ(rows(*shown), (QStringList{"BnF", "Open Library", "Dune\n1965", "Dune Messiah\n1969"}))
      << "a section per source; a source that failed shows its header alone";
  // Rows 0 and 1 are headers and hold no result; the first result is at row 2.
  EXPECT_FALSE(shown->hit_at(0));
  EXPECT_TRUE(shown->hit_at(2));

  // The answer is one byte over the limit, and the message must speak of an unreadable answer. The
  // BnF fails here as it did for "Dune".
  search(*shown, "Huge");
  EXPECT_EQ(labels(shown->troubles()), (QStringList{"BnF answered with an error (500).",
                                                    "The answer of Open Library could not be read."}))
      << "an answer larger than a page is read no further, and is no lost connection";
}

// A QLabel left on automatic format would take this title for markup and show it in bold. The
// title is followed through every place that displays it: row, preview, tooltip and shortened
// line.
TEST_F(WebAddSheetTest, TextsFromTheWebStayPlainInRowsAndPreview) {
  auto shown = sheet();
  search(*shown, "Markup");
  ASSERT_TRUE(shown->hit_at(0));
  EXPECT_TRUE(rows(*shown).first().startsWith("<b>Bold</b> & <i>co</i>"));
  EXPECT_EQ(testing::spoken_button(shown->hit_row(0)->findChild<QWidget*>("webPreviewEye")),
            "What will be written");
  for (const QLabel* label : shown->hit_row(0)->findChildren<QLabel*>()) {
    // Labels without text are skipped, as their format has no effect on what is shown.
    if (!label->text().isEmpty()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
  }
  shown->preview(0);
  ASSERT_TRUE(shown->preview_bubble());
  // Waits in real time, up to two seconds, since the bubble's appearance is not driven by the
  // virtual clock.
  EXPECT_WAIT_FOR(shown->preview_bubble()->isVisible(), 2000);
  EXPECT_FALSE(shown->preview_bubble()->findChild<QLabel*>("webThumbnail")) << "no image, no image block";
  const auto values = shown->preview_bubble()->findChildren<QLabel*>("webPreviewValue");
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.first()->text(), "<b>Bold</b> & <i>co</i>");
  EXPECT_EQ(values.first()->textFormat(), Qt::PlainText);
  // Four line heights and two pixels: with a line spacing of 15 the limit is 62.
  EXPECT_EQ(values.first()->maximumHeight(), values.first()->fontMetrics().lineSpacing() * 4 + 2)
      << "a value is cut at four lines";
  shown->preview_bubble()->close();

  // A tooltip shows a name from the web as it is too, and so does a line cut to its room.
  bridge::WebBadge badge{};
  badge.source = "openlibrary";
  badge.kind = "author";
  badge.id = "OL2A";
  // Markup again, this time in a name that reaches the screen through a badge and its tooltip.
  badge.name = "<i>Co</i>";
  shown->state().badges().take_badge(badge);
  scheduler->run_until_idle();
  settle();
  const auto chips = shown->badge_row()->findChildren<QFrame*>("webBadgeChip");
  ASSERT_EQ(chips.size(), 1);
  // Reads a tooltip the way Qt does: text that looks like markup is rendered as HTML, other text
  // is shown as it is. The test so accepts an escaped tooltip or a plain one, as long as the
  // reader sees the name unchanged.
  const auto shown_as = [](const QString& tip) {
    QTextDocument document;
    document.setHtml(tip);
    return Qt::mightBeRichText(tip) ? document.toPlainText() : tip;
  };
  EXPECT_EQ(shown_as(static_cast<WebBadgeChip*>(chips.first())->remove_button()->toolTip()),
            "Remove \u201C<i>Co</i>\u201D");
  WebLineLabel line("<b>Bold</b> & a long line", nullptr, true);
  line.show();
  // Half the width it asks for, so the text cannot fit and has to end in an ellipsis, while the
  // tooltip still gives it whole.
  line.resize(line.sizeHint().width() / 2, line.sizeHint().height());
  EXPECT_TRUE(line.text().endsWith(QChar(0x2026))) << line.text().toStdString();
  EXPECT_EQ(shown_as(line.toolTip()), "<b>Bold</b> & a long line");
}

// Follows one card chosen by hand and one found by its code through the basket, the adding and the
// undo.
TEST_F(WebAddSheetTest, ChosenResultsAndACodeGoToTheBasketAndAreAddedInOneStep) {
  auto shown = sheet();
  EXPECT_EQ(shown->basket_title()->text(), "To add: 0");
  EXPECT_EQ(shown->add_button()->text(), "Add");
  EXPECT_FALSE(shown->add_button()->isEnabled());
  search(*shown, "Dune");
  QListWidget* results = shown->results_list();
  results->setCurrentRow(0);
  // Return in the results chooses the current row instead of adding; further down, the same key in
  // the basket starts the adding.
  QTest::keyClick(results, Qt::Key_Return);
  EXPECT_EQ(shown->hit_row(0)->choose_button()->text(), "Chosen");
  // The BnF fails for this code and Open Library knows one book, so there is a single result and
  // it is chosen without a question. That makes two cards with the one from "Dune".
  search(*shown, "9782203001015");
  EXPECT_EQ(shown->search_field()->text(), "") << "a code goes to the basket, not to the results";
  EXPECT_EQ(shown->basket_list()->count(), 2);
  EXPECT_EQ(shown->basket_title()->text(), "To add: 2");
  EXPECT_EQ(shown->add_button()->text(), "Add the cards (2)");

  // Taken before the adding, so that the checks hold whatever the collection already contains.
  const std::int64_t before = model->collection().store()->card_count("B");
  shown->basket_list()->setFocus();
  QTest::keyClick(shown->basket_list(), Qt::Key_Return);
  EXPECT_FALSE(shown->add_button()->isVisible()) << "the progress stands instead while adding";
  EXPECT_TRUE(shown->progress_bar()->isVisible());
  // The scheduler has not run since the key press, so the count still stands at 0 of 2.
  EXPECT_EQ(shown->progress_text()->text(), "Adding: 0 of 2");
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store()->card_count("B"), before + 2);
  EXPECT_EQ(shown->result(), QDialog::Accepted) << "everything was added with its cover: the sheet closes";
  // Both covers are the server's one picture: one image, its large file and its thumbnail.
  std::size_t stored = 0;
  // The walk also yields directories, so only regular files are counted. The folder bears the name
  // the fixture opened the collection under.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder_ / "collections" / "web.images"))
    stored += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(stored, 2u) << "the covers are stored";
  EXPECT_EQ(manager->undo_action_name(), "Add from the Web");
  // A single call has to take back both cards; an undo step per card would leave one behind.
  manager->undo();
  scheduler->run_until_idle();
  EXPECT_EQ(model->collection().store()->card_count("B"), before) << "one undo step takes both away";
}

// Closing with cards chosen asks first; no key forgets them.
TEST_F(WebAddSheetTest, TheCloseQuestionKeepsTheChosenCardsOnAnyKey) {
  // A fresh sheet for each way of answering, so that no chosen card or open question carries over
  // to the next round.
  for (const auto keys : question_keys::every_way) {
    SCOPED_TRACE(question_keys::named(keys));
    auto shown = sheet();
    search(*shown, "Dune");
    shown->results_list()->setCurrentRow(0);
    QTest::keyClick(shown->results_list(), Qt::Key_Return);
    ASSERT_EQ(shown->basket_list()->count(), 1);
    // The answer has to be arranged before Escape is pressed, because that key press is what
    // brings up the question.
    question_keys::answer_next_question(keys);
    QTest::keyClick(shown.get(), Qt::Key_Escape);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->basket_list()->count(), 1);
  }
}

// Takes a basket with two lines, a text that is no code and a code with one result, through
// settling, unchoosing, adding and scanning the same code again.
TEST_F(WebAddSheetTest, BasketLinesShowTheirCodesOutcomeAndAJustSettledOneFlashes) {
  auto shown = sheet();
  shown->state().scans().add_scan("Not a code", false);
  search(*shown, "9782203001015");
  ASSERT_EQ(shown->basket_list()->count(), 2);
  WebBasketRow* text = shown->basket_row(0);
  EXPECT_EQ(text->text(), "This is not a barcode.\nNot a code");
  EXPECT_FALSE(text->action_button()) << "a text that is no code can only be removed";
  EXPECT_TRUE(text->remove_button());
  WebBasketRow* settled = shown->basket_row(1);
  EXPECT_TRUE(settled->text().contains("Objectif Lune")) << settled->text().toStdString();
  EXPECT_TRUE(settled->text().endsWith("9782203001015")) << "the digits it was read as";
  EXPECT_TRUE(settled->lit()) << "a code that has just settled flashes";
  EXPECT_FALSE(settled->warns());
  // On the virtual clock the line is lit at 0 ms, dark at 150 and lit again at 750. The row is
  // fetched anew each time instead of keeping the earlier pointer, since a redraw may replace it.
  scheduler->advance(Milliseconds(150));
  EXPECT_FALSE(shown->basket_row(1)->lit());
  scheduler->advance(Milliseconds(600));
  EXPECT_TRUE(shown->basket_row(1)->lit()) << "twice";

  // The one choice is the code's own result. Taking it back leaves the line in the basket, now
  // with a button to choose it again.
  shown->state().choice().toggle_choice(shown->state().choice().chosen().front());
  WebBasketRow* unchosen = shown->basket_row(1);
  ASSERT_TRUE(unchosen->action_button());
  EXPECT_EQ(unchosen->action_button()->text(), "Choose");
  QTest::mouseClick(unchosen->action_button(), Qt::LeftButton);
  EXPECT_EQ(shown->state().choice().chosen().size(), 1u);

  // Only the code's card can be added. The text that is no code stays behind, so the sheet must
  // stay open and not end as accepted.
  QTest::mouseClick(shown->add_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  EXPECT_NE(shown->result(), QDialog::Accepted) << "a code is left in the basket";
  // The same code again, but its book now stands in the collection from the adding just above, so
  // it is held back instead of being chosen by itself.
  search(*shown, "9782203001015");
  // The new line comes last, after the text that is still in the basket.
  WebBasketRow* held = shown->basket_row(shown->basket_list()->count() - 1);
  ASSERT_TRUE(held->action_button());
  EXPECT_EQ(held->action_button()->text(), "Choose anyway") << "its one result is already in the collection";
  EXPECT_TRUE(shown->state().choice().chosen().empty());
  QTest::mouseClick(held->action_button(), Qt::LeftButton);
  EXPECT_EQ(shown->state().choice().chosen().size(), 1u);
  // Removes the text that is no code; the line of the held code, now chosen, is the one left.
  QTest::mouseClick(shown->basket_row(0)->remove_button(), Qt::LeftButton);
  EXPECT_EQ(shown->basket_list()->count(), 1);
}

// Both sources know this code, so nothing is chosen by itself: the line waits until the user picks
// a result in the pane.
TEST_F(WebAddSheetTest, ACodeOfSeveralResultsShowsThemInTheResultsPaneToChooseFrom) {
  auto shown = sheet();
  // Taken as a scanner hands it over: a Return typed at once after a scanned code is the scanner's own.
  shown->state().scans().add_scan("9782070360024", false);
  scheduler->run_until_idle();
  ASSERT_EQ(shown->basket_list()->count(), 1);
  WebBasketRow* line = shown->basket_row(0);
  EXPECT_TRUE(line->text().startsWith("Several results: choose.")) << line->text().toStdString();
  EXPECT_TRUE(line->warns());
  ASSERT_TRUE(line->action_button());
  EXPECT_EQ(line->action_button()->text(), "Show");
  EXPECT_FALSE(shown->hit_at(0)) << "the code's results wait in its line";

  // The click puts the code in the search field and fills the pane with its results; up to then
  // the pane held none.
  QTest::mouseClick(line->action_button(), Qt::LeftButton);
  scheduler->run_until_idle();
  EXPECT_EQ(shown->search_field()->text(), "9782070360024");
  // The sources in their order (the BnF's two books, then Open Library's), those with a cover first.
  const QStringList texts = rows(*shown);
  // Three results and the line that offers more from the BnF. One of the BnF's two books has no
  // cover and so falls behind Open Library's.
  ASSERT_EQ(texts.size(), 4) << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts[0].startsWith("Les Aventures de Tintin\n")) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].endsWith(" \u00B7 BnF"));
  EXPECT_TRUE(texts[1].startsWith("Objectif Lune\n")) << texts[1].toStdString();
  EXPECT_TRUE(texts[1].endsWith(" \u00B7 Open Library"));
  EXPECT_TRUE(texts[2].startsWith("Second \u00E9t\u00E9\n")) << "no cover: last";
  EXPECT_EQ(texts[3], "More results from BnF");
  EXPECT_EQ(shown->state().completions().has_image(*shown->hit_at(0)), true);
  EXPECT_EQ(shown->state().completions().has_image(*shown->hit_at(2)), false);
  EXPECT_EQ(shown->tallies()->findChild<QWidget*>("webTally.bnf")->accessibleName(), "BnF 2");

  QListWidget* results = shown->results_list();
  results->setFocus();
  // A click on the viewport, where the items are drawn, both selects the row and makes it current,
  // so Return has exactly one result to act on.
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                    results->visualItemRect(results->item(0)).center());
  QTest::keyClick(results, Qt::Key_Return);
  ASSERT_EQ(shown->state().choice().chosen().size(), 1u);
  EXPECT_EQ(shown->state().choice().chosen()[0].source, "bnf");
  // The choice settles the line that was waiting; a second line would mean two entries for one
  // code.
  ASSERT_EQ(shown->basket_list()->count(), 1) << "the code's line now holds the result chosen";
  EXPECT_FALSE(shown->basket_row(0)->warns());
  EXPECT_EQ(shown->add_button()->text(), "Add the cards (1)");
}

// With two results selected, the button offers to choose as long as one of them is not chosen, and
// to remove once both are: 1 of 2 chosen gives Choose, 2 of 2 Remove, 0 of 2 Choose again.
TEST_F(WebAddSheetTest, TheSelectionButtonChoosesTheSelectedResultsThenRemovesThem) {
  auto shown = sheet();
  search(*shown, "Dune");
  QListWidget* results = shown->results_list();
  QPushButton* button = shown->selection_button();
  results->setFocus();
  QTest::mouseClick(results->viewport(), Qt::LeftButton, {},
                    results->visualItemRect(results->item(0)).center());
  EXPECT_FALSE(button->isVisible()) << "one result selected";
  // One of the two is chosen beforehand, so the selection below is mixed; the button must then
  // complete it and not undo the choice already made.
  shown->state().choice().toggle_choice(*shown->hit_at(0));
  QTest::keyClick(results, Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), "Choose the selection (2)");
  // The menu is handed over to the caller, so the test deletes it. It must offer the same action
  // and count as the button, here with a mnemonic.
  std::unique_ptr<QMenu> menu(shown->results_menu(1));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->actions().first()->text(), "&Choose the selection (2)");

  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(shown->state().choice().chosen().size(), 2u);
  EXPECT_EQ(button->text(), "Remove the selection (2)") << "the selection outlives the redraw";
  // Choosing redraws the rows, and the selection must survive that, or the Return below would act
  // on less than both.
  EXPECT_EQ(results->selectedItems().size(), 2);
  QTest::keyClick(results, Qt::Key_Return);
  EXPECT_TRUE(shown->state().choice().chosen().empty()) << "Return acts on the whole selection";
  EXPECT_EQ(button->text(), "Choose the selection (2)");
}

// An author known to one source narrows the search to that source; removing the chip widens it
// again.
TEST_F(WebAddSheetTest, BadgesNarrowTheSearchToTheirSourceAndShowAsChips) {
  bridge::WebBadge badge{};
  badge.source = "openlibrary";
  badge.kind = "author";
  badge.id = "OL1A";
  badge.name = "Laurel & Hardy";
  auto shown = sheet();
  // No text has been typed: the badge alone is enough to start a search.
  shown->state().badges().take_badge(badge);
  scheduler->run_until_idle();
  EXPECT_TRUE(shown->badge_row()->isVisible());
  // There is one entry per source searched, not per work found, so 1 here means that the BnF was
  // left out.
  ASSERT_EQ(shown->state().searching().results().size(), 1u) << "only the badge's source is searched";
  EXPECT_EQ(shown->state().searching().results()[0].source.id, "openlibrary");
  EXPECT_TRUE(
      labels(shown->badge_row()).contains("Within an author or a series, only Open Library searches."));
  settle();
  // The chip has no meta-object of its own: it is found by its name.
  const auto chips = shown->badge_row()->findChildren<QFrame*>("webBadgeChip");
  ASSERT_EQ(chips.size(), 1);
  auto* chip = static_cast<WebBadgeChip*>(chips.first());
  EXPECT_TRUE(labels(chip).contains("Laurel & Hardy")) << "an ampersand is no shortcut";
  EXPECT_EQ(chip->remove_button()->toolTip(), "Remove \u201CLaurel & Hardy\u201D");
  EXPECT_EQ(testing::spoken_button(chip->remove_button()), "Remove \u201CLaurel & Hardy\u201D");
  QTest::mouseClick(chip->remove_button(), Qt::LeftButton);
  EXPECT_TRUE(shown->state().badges().taken().empty());
  // Both sources are listed again at once, before the scheduler runs and their answers come in.
  EXPECT_EQ(shown->state().searching().results().size(), 2u);
}

// Opens the list of authors without the search field, then checks typing in it, taking a name with
// Return, and closing it with Escape.
TEST_F(WebAddSheetTest, TheBadgeListOffersItsNamesAndAFieldToSearchAnother) {
  // Family X has no category of its own. It is made one of comics and BDGest is switched on before
  // the sheet is built, so that this source takes part.
  set_web_category(*model, "comics", "X");
  save_web_source_choice(*defaults, "bdgest", true);
  WebAddServices with_token = services("X");
  // The fixture gives a key for TMDB only; here every source gets one, so BDGest can be asked.
  with_token.key = [](const std::string&) -> std::optional<std::string> { return "a-token"; };
  auto shown = sheet(std::move(with_token));
  shown->state().searching().set_query("Tintin");
  shown->state().badges().narrow("author");
  scheduler->run_until_idle();
  WebBadgeList* list = shown->badge_list();
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->filter()) << "a list not opened from the search field has its own";
  EXPECT_EQ(list->filter()->text(), "Tintin");
  // The server's answer holds three authors, and the collective among them is left out.
  EXPECT_EQ(list->badges()->count(), 2) << "a collective is no author";
  // Two rows of 44 pixels and 8 more give 96: the list is as high as its names need.
  EXPECT_EQ(list->badges()->height(), 2 * 44 + 8);
  EXPECT_EQ(list->badges()->item(0)->data(Qt::AccessibleTextRole).toString().section('\n', 0, 0), "Hergé");
  // The letter joins the text carried over from the query, which makes "Tintinx".
  QTest::keyClicks(list->filter(), "x");
  // The virtual clock moves on by 350 ms so that the new text can take effect; the list must still
  // be the same object afterwards, or the field being typed in would be lost.
  scheduler->advance(Milliseconds(350));
  EXPECT_EQ(shown->badge_list(), list) << "the list stays while its choice is open";
  EXPECT_EQ(shown->state().badges().choosing()->text, "Tintinx");
  EXPECT_EQ(list->filter()->text(), "Tintinx");

  // Something must be chosen first, or the check below that Return starts no adding would prove
  // nothing.
  bridge::WebHit album{};
  album.source = "bdgest";
  album.id = "1";
  album.title = "Tintin au Tibet";
  shown->state().choice().toggle_choice(album);
  list->badges()->setFocus();
  list->badges()->setCurrentRow(0);
  // The key is pressed in the badge list while a card waits in the basket: it has to stop at the
  // list and not reach the sheet as a wish to add.
  QTest::keyClick(list->badges(), Qt::Key_Return);
  EXPECT_FALSE(shown->state().adding().progress()) << "Return takes the badge, and adds nothing";
  EXPECT_FALSE(shown->state().badges().choosing());
  ASSERT_EQ(shown->state().badges().taken().size(), 1u);
  EXPECT_EQ(shown->state().badges().taken()[0].name, "Hergé");

  // The list is a popover: closed without a badge, it ends its choice and the narrowing.
  shown->state().badges().narrow("series");
  scheduler->run_until_idle();
  ASSERT_TRUE(shown->badge_list());
  EXPECT_TRUE(shown->badge_list()->isWindow());
  // Escape closes only the popover. The choice and the narrowing must both end with it, as no
  // author or series was picked.
  QTest::keyClick(shown->badge_list()->filter(), Qt::Key_Escape);
  EXPECT_FALSE(shown->state().badges().choosing());
  EXPECT_FALSE(shown->state().badges().narrowing());
}

// The BnF supplies the film and TMDB its poster; the addition can be removed and restored while
// the BnF's record stays.
TEST_F(WebAddSheetTest, AFilmIsShownCompletedByTheSecondSourceWhichCanBeTakenAwayAndBack) {
  auto shown = sheet("V");
  search(*shown, "Alien");
  // The row is found by the pair of sources it names, which appears only once the completion has
  // come in.
  const int row = row_saying(*shown, "BnF + TMDB");
  ASSERT_GE(row, 0) << rows(*shown).join(" | ").toStdString();
  auto* remove = shown->hit_row(row)->findChild<QToolButton*>("webFillRemove");
  ASSERT_TRUE(remove);
  EXPECT_EQ(remove->toolTip().toStdString(),
            "Remove what TMDB adds: the poster, the film's year and what the record lacked.");
  EXPECT_EQ(testing::spoken_button(remove), remove->toolTip().toStdString());
  shown->preview(row);
  ASSERT_TRUE(shown->preview_bubble());
  EXPECT_TRUE(shown->preview_bubble()->findChild<QLabel*>("webThumbnail")) << "the poster's block";
  const auto* note = shown->preview_bubble()->findChild<QLabel*>("webPreviewImageNote");
  ASSERT_TRUE(note);
  EXPECT_EQ(note->text(), "TMDB") << "the poster comes from the second source";
  // The first label of the preview names no source, unlike the poster's note above, which credits
  // TMDB.
  const auto* title = shown->preview_bubble()->findChild<QLabel*>("webPreviewLabel");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "Title") << "the title comes from the result's own source alone";
  shown->preview_bubble()->close();

  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(row_saying(*shown, "BnF + TMDB"), -1);
  // Searched again, because the earlier row number may no longer hold once the line has changed.
  const int removed = row_saying(*shown, "Use the poster from TMDB again");
  ASSERT_GE(removed, 0);
  QTest::mouseClick(shown->hit_row(removed)->findChild<QPushButton*>("webFillRestore"), Qt::LeftButton);
  // The scheduler is not run after the click: what was taken away comes back at once, without
  // waiting for an answer.
  EXPECT_GE(row_saying(*shown, "BnF + TMDB"), 0);
}

// The BnF's title is "Nostromo" and TMDB offers "Nostromo I", "II" and "III". None is the same
// title, so no film is taken by itself and the user has to decide.
TEST_F(WebAddSheetTest, AFilmInDoubtOffersItsCandidatesToChooseFrom) {
  auto shown = sheet("V");
  search(*shown, "Nostromo");
  const int row = row_saying(*shown, "3 possible films in TMDB: choose the poster…");
  ASSERT_GE(row, 0) << rows(*shown).join(" | ").toStdString();
  QTest::mouseClick(shown->hit_row(row)->findChild<QPushButton*>("webFillChoose"), Qt::LeftButton);
  WebFilmChoice* choice = shown->film_choice();
  ASSERT_TRUE(choice);
  EXPECT_TRUE(
      labels(choice).contains("No film from TMDB has exactly this title. If the one on your edition is "
                              "among these, click it: its poster and what the record lacks will come "
                              "from it."));
  EXPECT_EQ(choice->findChildren<QFrame*>("webFilm").size(), 3);
  // Copied before the choice, as the row may be redrawn by it; the key of this copy finds the
  // completion afterwards.
  const bridge::WebHit film = *shown->hit_at(row);
  choice->choose(1);
  // The popup may already be gone or only hidden; both count as closed.
  EXPECT_TRUE(!shown->film_choice() || !shown->film_choice()->isVisible())
      << "a film chosen closes the choice";
  // The chosen film's details are still being asked for, since the scheduler has not run since the
  // choice.
  EXPECT_EQ(shown->state().completions().fills().at(web_hit_key(film)).step, WebFill::Step::Asking);
}

// The BnF knows this film while TMDB answers 500 every time, so the second try fails like the
// first and can be told from it only by the number of requests.
TEST_F(WebAddSheetTest, AFailedCompletionSaysWhyAndIsTriedAgain) {
  auto shown = sheet("V");
  search(*shown, "Sulaco");
  const int row = row_saying(*shown, "TMDB did not answer: the card will be added without a poster.");
  ASSERT_GE(row, 0) << rows(*shown).join(" | ").toStdString();
  // Counted just before the click, so that searches already made do not matter.
  const std::size_t asked_before = asked("/3/search/movie").size();
  auto* retry = shown->hit_row(row)->findChild<QPushButton*>("webFillRetry");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->text(), "Try again");
  QTest::mouseClick(retry, Qt::LeftButton);
  // Seen before the scheduler runs: the line says that it is looking until the new answer arrives.
  EXPECT_GE(row_saying(*shown, "Looking for the poster in TMDB\u2026"), 0);
  scheduler->run_until_idle();
  EXPECT_EQ(asked("/3/search/movie").size(), asked_before + 1) << "asked once more";
  EXPECT_GE(row_saying(*shown, "TMDB did not answer"), 0);
}

// The keyboard starts on the page shown, its first category, then on the search field once one is chosen,
// never on the Cancel that follows the hidden field.
TEST_F(WebAddSheetTest, AFamilyWithoutCategoryIsAskedWhatItHolds) {
  auto shown = sheet("X");
  // The application reports no focused widget while none of its windows is active, and offscreen
  // nothing else makes the sheet active.
  QApplication::setActiveWindow(shown.get());
  auto* comics = shown->findChild<QPushButton*>("webCategory.comics");
  ASSERT_TRUE(comics);
  EXPECT_TRUE(comics->isVisible());
  // findChild gives the first button of the question page, the one the keyboard must start on.
  EXPECT_EQ(QApplication::focusWidget(),
            shown->findChild<QWidget*>("webCategoryQuestion")->findChild<QPushButton*>());
  QTest::mouseClick(comics, Qt::LeftButton);
  scheduler->run_until_idle();
  // The answer is stored with the collection and also taken up by the open sheet, so the family
  // need not be asked again.
  EXPECT_EQ(web_category(*model, "X"), "comics");
  EXPECT_EQ(shown->state().sources().category(), "comics");
  EXPECT_TRUE(shown->search_field()->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), shown->search_field());

  // A family that has its category skips the question, and the keyboard starts in the search
  // field.
  auto with_category = sheet("B");
  QApplication::setActiveWindow(with_category.get());
  EXPECT_EQ(QApplication::focusWidget(), with_category->search_field());
}

// The strongest mark of a drawn sign, composed over the window's colour: its contrast with it.
double sign_contrast(const QPixmap& sign, const QColor& window) {
  // Brought to a format with an alpha channel, so that every pixel's opacity can be compared.
  const QImage image = sign.toImage().convertToFormat(QImage::Format_ARGB32);
  // Starts fully transparent. A blank sign leaves it so, and composed over the window it is the
  // window's own colour, which has no contrast and fails the test.
  QColor strongest(0, 0, 0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > strongest.alpha()) strongest = pixel;
  return contrast_over(strongest, window);
}

// On a dark palette, the signs of the basket's lines (what a line is, the mark that removes it) and the
// placeholder of a result without a picture are drawn in the palette's text colour, not in a black that
// vanishes into the dark window.
TEST_F(WebAddSheetTest, OnADarkPaletteTheLinesSignsAndRemoveMarksStandOut) {
  // The palette belongs to the whole application and would carry over into later tests, so it is
  // kept here and put back at the end.
  const QPalette before = QApplication::palette();
  QPalette dark(QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, Qt::white);
  // Set before the sheet is made, so that its signs are drawn with these colours from the start.
  QApplication::setPalette(dark);
  {
    // The sheet lives in its own block and is gone before the old palette returns.
    auto shown = sheet();
    shown->state().scans().add_scan("Not a code", false);
    scheduler->run_until_idle();
    ASSERT_EQ(shown->basket_list()->count(), 1);
    WebBasketRow* line = shown->basket_row(0);
    const QColor window = line->palette().color(QPalette::Window);
    const auto* remove = qobject_cast<QToolButton*>(line->remove_button());
    ASSERT_TRUE(remove);
    // By the usual luminance formula, black on this grey reaches about 1.7 and white about 12, so
    // a limit of 3 tells a sign drawn in the text colour from a black one.
    EXPECT_GE(sign_contrast(remove->icon().pixmap(18, 18), window), 3.0) << "the remove mark";
    const auto* block = line->findChild<QLabel*>("webStatusBlock");
    ASSERT_TRUE(block);
    EXPECT_GE(sign_contrast(block->pixmap(), window), 3.0) << "the line's sign";
  }
  QApplication::setPalette(before);
}

}  // namespace
}  // namespace quillex::app
