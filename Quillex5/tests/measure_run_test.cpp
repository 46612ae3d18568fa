// The measurement run: its report lines, the main thread's clock on virtual time, a collection that never
// opens, and the whole script played on a window over a small demo, offscreen, from its end to a stop.
#include "Quillex5/model/measure/measure_run.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Quillex5/model/measure/measure_report.hpp"
#include "Quillex5/model/measure/window_clock.hpp"
#include "Quillex5/model/statistics/source_statistics.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "Quillex5/tests/demo_window_test.hpp"
#include "Quillex5/tests/wait_for.hpp"
#include "Quillex5/ui/window/menu_bar.hpp"

namespace quillex::app {
namespace {

// A file that cannot be opened gives no lines, and the newline that ends the last line adds no
// empty one, so the size is the number of lines written.
std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Unlike the lines above, this keeps every newline, for comparing a report to the character. A
// file that cannot be opened gives an empty text.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MeasureReportTest, StepLinesAreJudgedByTheirUpperMedian) {
  struct Case {
    std::vector<std::int64_t> times;
    std::int64_t limit;
    std::vector<std::int64_t> computed;
    std::string line;
  };
  // The times are printed sorted, and the median is the one at index n / 2: 10, 20, 30, 40 gives
  // index 2, so 30, which is over 25 and reads NON. The computed times get their own median, 3 out
  // of 4, 1, 3, 2, and that part is left out when there are none. A median equal to the limit is
  // still OK, as 395 against 395 shows.
  const std::vector<Case> cases = {
      {{412, 380, 395},
       1000,
       {120, 131, 118},
       "OK  statistiques : médiane 395 ms, dont calcul 120 ms (380, 395, 412 ms ; seuil 1000 ms)"},
      {{412, 380, 395}, 395, {}, "OK  statistiques : médiane 395 ms (380, 395, 412 ms ; seuil 395 ms)"},
      {{1200, 900, 1500},
       1000,
       {},
       "NON statistiques : médiane 1200 ms (900, 1200, 1500 ms ; seuil 1000 ms)"},
      {{40, 10, 30, 20},
       25,
       {4, 1, 3, 2},
       "NON statistiques : médiane 30 ms, dont calcul 3 ms (10, 20, 30, 40 ms ; seuil 25 ms)"},
      {{7}, 100, {}, "OK  statistiques : médiane 7 ms (7 ms ; seuil 100 ms)"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(measure::step_line("statistiques", each.times, each.limit, each.computed), each.line);
}

TEST(MeasureReportTest, GalleryAndCardPaneLinesSayTheirVerdict) {
  const std::string tail = " de plus de 100 ms (seuil 100 ms)";
  // The limit itself is allowed: a gap of 100 ms is not counted, while 101 and 240 make two. One
  // gap over the limit is enough for NON, and no gaps at all read as a longest of 0 and OK.
  EXPECT_EQ(measure::gallery_line("galerie de fiches", {5, 100, 6}),
            "OK  galerie de fiches, 60 couvertures : plus long blocage 100 ms, 0" + tail);
  EXPECT_EQ(measure::gallery_line("galerie de groupes", {5, 101, 240, 5}),
            "NON galerie de groupes, 60 couvertures : plus long blocage 240 ms, 2" + tail);
  EXPECT_EQ(measure::gallery_line("galerie de fiches", {}),
            "OK  galerie de fiches, 60 couvertures : plus long blocage 0 ms, 0" + tail);

  // It begins with a space, so after "OK " there are two and after "NON" one, which keeps the text
  // of both verdicts in the same column.
  const std::string subject = " fiches posées, barres qui prennent de la place, ";
  struct Case {
    std::int64_t tries;
    std::int64_t refused;
    double share;
    std::string line;
  };
  // The share is cut, not rounded, to a whole percentage: 0.127 prints 12. Exactly 30 % still
  // passes. A low share is not enough by itself: no tries at all, or 4 heights refused for 3
  // tries, gives NON.
  const std::vector<Case> cases = {
      {26, 2, 0.127,
       "OK " + subject + "26 essais, 2 hauteurs refusées : fil de la fenêtre occupé au plus 12 %"},
      {5, 0, 0.30, "OK " + subject + "5 essais, 0 hauteurs refusées : fil de la fenêtre occupé au plus 30 %"},
      {5, 0, 0.31, "NON" + subject + "5 essais, 0 hauteurs refusées : fil de la fenêtre occupé au plus 31 %"},
      {3, 4, 0.05, "NON" + subject + "3 essais, 4 hauteurs refusées : fil de la fenêtre occupé au plus 5 %"},
      {0, 0, 0, "NON" + subject + "0 essais, 0 hauteurs refusées : fil de la fenêtre occupé au plus 0 %"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(measure::card_pane_line(each.tries, each.refused, each.share), each.line + " (seuil 30 %)");
}

TEST(MeasureReportTest, TheFileEndsWithWhatIsUnderWayUntilItsLastWrite) {
  // The process number in the name keeps two runs of the tests at the same time out of each
  // other's folder.
  const auto folder =
      std::filesystem::temp_directory_path() / ("quillex-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  measure::MeasureReport report((folder / "measure.txt").string(), {"Mesure"});
  // Recording a step writes the file at once, without waiting for the end of the run, so the file
  // can be read while later steps are still under way.
  report.record("ouvrir la collection", {3, 1, 2}, 1000);
  EXPECT_EQ(file_text(folder / "measure.txt"),
            "Mesure\nOK  ouvrir la collection : médiane 2 ms (1, 2, 3 ms ; seuil 1000 ms)\n… en cours\n");
  // With nothing under way the closing line goes, leaving the title and the one step.
  report.write(std::nullopt);
  EXPECT_EQ(file_lines(folder / "measure.txt").size(), 2u);
  std::filesystem::remove_all(folder);

  // A folder that is not there: nothing is written, nothing is thrown, and the run goes on.
  measure::MeasureReport lost((folder / "gone" / "measure.txt").string(), {"Mesure"});
  // The folder was removed just above, so this write cannot succeed; the check after it also shows
  // that the report does not create the folder it lacks.
  lost.record("ouvrir la collection", {1}, 1000);
  EXPECT_FALSE(std::filesystem::exists(folder));
}

// The clock reads the injected time: a main thread held 300 ms shows as one gap of 305.
TEST(WindowClockTest, NotesTheGapsBetweenItsTicks) {
  const auto scheduler = std::make_shared<ManualScheduler>();
  // Time here is the queue's time plus what is held. Raising the held part moves the clock without
  // letting a tick run, as a blocked main thread would.
  struct HeldClock final : Clock {
    const ManualScheduler* queue = nullptr;
    std::int64_t held = 0;
    std::int64_t now() const override { return queue->now() + held; }
  };
  const auto clock = std::make_shared<HeldClock>();
  clock->queue = scheduler.get();
  Scheduling scheduling = scheduler->scheduling();
  scheduling.clock = clock;

  // Stopped before its first tick, it has no gap to give: the time up to the stop is not counted
  // as one.
  measure::WindowClock unticked(scheduling);
  EXPECT_TRUE(unticked.stop().empty());

  measure::WindowClock ticking(scheduling);
  scheduler->advance(Milliseconds(10));
  // The ticks are 5 ms apart. Two of them run in the first 10 ms; the next reads 15 + 300 = 315
  // after a tick at 10, a gap of 305; the last reads 320, a gap of 5 again.
  clock->held = 300;
  scheduler->advance(Milliseconds(5));
  scheduler->advance(Milliseconds(5));
  EXPECT_EQ(ticking.stop(), (std::vector<std::int64_t>{5, 5, 305, 5}));
  // Stopping ends the ticks and hands over the gaps: 50 ms later there is nothing more to return,
  // and neither clock has left a delayed task in the queue.
  scheduler->advance(Milliseconds(50));
  EXPECT_TRUE(ticking.stop().empty());
  EXPECT_EQ(scheduler->delayed_count(), 0u);
}

// A screen with no window at all, for a run that never reaches the windows.
struct NoScreen final : MeasureScreen {
  // With no host name the report's title says "cet ordinateur" instead, as the test below expects.
  std::string host_name() const override { return {}; }
  // Fixed, so that the title line can be compared in full.
  std::string date_time() const override { return "18/12/2026 10:00"; }
  void settle() override {}
  bool focus_gallery() override { return false; }
  void press_right() override {}
  bool scroll_bars_take_room() const override { return true; }
  bool take_window() override { return false; }
  void set_window_height(double) override {}
  void restore_window() override {}
  std::optional<CardPane> card_pane() const override { return std::nullopt; }
  std::optional<std::string> test_picture(double, double) const override { return std::nullopt; }
  std::int64_t thread_cpu_nanoseconds() const override { return 0; }
  void save_statistics_pictures(const std::string&) override {}
};

class MeasureWaitTest : public testing::WindowTest {};

TEST_F(MeasureWaitTest, ACollectionNeverOpenedEndsTheRunAfterTenMinutes) {
  int ended = 0;
  const std::string path = (std::filesystem::path(library->data_folder()) / "measure.txt").string();
  // The folder has to exist before the run starts, since the report does not create it.
  std::filesystem::create_directories(library->data_folder());
  const auto run = MeasureRun::start({model, std::make_shared<NoScreen>(), path, [&] { ++ended; }});
  // Only the work already due is done here; the collection stays unopened, and the report names
  // the demo as what it is waiting for.
  scheduler->run_until_idle();
  EXPECT_EQ(file_lines(path), (std::vector<std::string>{"Mesure de J6 sur cet ordinateur, 18/12/2026 10:00",
                                                        "… en cours : la démonstration"}));
  // 600,000 ms is ten minutes. At that very moment the run is still waiting; the 10 ms that follow
  // end it, and its callback is called once.
  scheduler->advance(Milliseconds(600'000));
  EXPECT_EQ(ended, 0);
  scheduler->advance(Milliseconds(10));
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(run->running());
  // The failure takes the place of the line that said what was under way, so the file still has
  // two lines.
  EXPECT_EQ(file_lines(path).back(), "NON la démonstration ne s'est pas ouverte");
  EXPECT_EQ(file_lines(path).size(), 2u);
  EXPECT_EQ(scheduler->delayed_count(), 0u);
}

// A window over a demo of 40 cards; the run plays its pauses at a fiftieth of their length.
class MeasureWindowTest : public DemoWindowTest {
 protected:
  MeasureWindowTest() : DemoWindowTest("measure", 40, 1100, 700) {}
  std::filesystem::path report() const { return folder_ / "measure.txt"; }
  static constexpr double kPace = 0.02;
};

TEST_F(MeasureWindowTest, TheWholeRunReportsEveryStepInOrderAndPutsTheWindowBack) {
  WAIT_FOR(!model().rows().shown().empty() && !model().rows().loading(), 30'000);
  // Taken before the run, which changes the window's size as it plays, to be compared once it is
  // over.
  const QRect frame = window_->geometry();
  bool ended = false;
  window_->start_measuring([&] { ended = true; }, kPace);
  WAIT_FOR(ended, 120'000);

  // How long a step takes depends on the computer, so either verdict is accepted and times are
  // matched as digits. What the demo settles is fixed: 40 cards, none found for "zq", at least one
  // group.
  const std::vector<std::string> patterns = {
      "Mesure de J6 sur .+, .+",
      ".+ : 40 fiches",
      "(OK |NON) ouvrir la collection : médiane \\d+ ms \\(\\d+, \\d+, \\d+ ms ; seuil 1000 ms\\)",
      "(OK |NON) trier sur la 1re colonne : médiane \\d+ ms, dont calcul \\d+ ms \\(.+ ; seuil 100 ms\\)",
      "(OK |NON) trier dans l'autre sens : médiane \\d+ ms, dont calcul \\d+ ms \\(.+ ; seuil 100 ms\\)",
      "(OK |NON) trier sur la 2e colonne : médiane \\d+ ms, dont calcul \\d+ ms \\(.+ ; seuil 100 ms\\)",
      "(OK |NON) chercher « ma » \\(fréquent\\), \\d+ fiches sur 40 : médiane .+",
      "(OK |NON) chercher « zq » \\(rare\\), 0 fiches sur 40 : médiane .+",
      "(OK |NON) filtrer \\(Policier, depuis 1980\\), \\d+ fiches : médiane \\d+ ms \\(.+ ; seuil 100 ms\\)",
      "(OK |NON) grouper par série, [1-9]\\d* groupes : médiane \\d+ ms \\(.+ ; seuil 1000 ms\\)",
      "(OK |NON) galerie de fiches, 60 couvertures : plus long blocage \\d+ ms, \\d+ de plus de 100 ms "
      "\\(seuil 100 ms\\)",
      "(OK |NON) galerie de groupes, 60 couvertures : plus long blocage \\d+ ms, \\d+ de plus de 100 ms "
      "\\(seuil 100 ms\\)",
      "(OK |NON) fiches posées, barres qui prennent de la place, \\d+ essais, \\d+ hauteurs refusées : fil "
      "de "
      "la fenêtre occupé au plus \\d+ % \\(seuil 30 %\\)",
      "(OK |NON) statistiques : médiane \\d+ ms, dont calcul \\d+ ms \\(.+ ; seuil 1000 ms\\)",
  };
  const std::vector<std::string> lines = file_lines(report());
  // The loop below uses one index for both lists, so a different count has to stop the test here.
  // An equal count also shows that no line about work under way is left at the end.
  ASSERT_EQ(lines.size(), patterns.size()) << file_text(report());
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << lines[i];

  // The window is as a user would leave it: one table pane, ungrouped, unsorted, nothing searched or chosen.
  EXPECT_FALSE(window_->measure_run()->running());
  // Stops the test if there is no pane, as the lines below read the first one.
  ASSERT_EQ(model().rows().panes().size(), 1u);
  EXPECT_EQ(model().rows().panes().front().view, model::views::PaneView::Table);
  EXPECT_FALSE(model().rows().panes().front().grouped);
  EXPECT_TRUE(model().rows().search().empty());
  EXPECT_TRUE(model().rows().sort_order().empty());
  EXPECT_TRUE(model().chosen().selected().empty());
  EXPECT_FALSE(model().part<SourceStatistics>().shown());
  EXPECT_EQ(window_->geometry(), frame);

  // The statistics, pictured light and dark on their own grey, twice as many pixels as points.
  const QImage light(QString::fromStdString((folder_ / "statistiques.png").string()));
  const QImage dark(QString::fromStdString((folder_ / "statistiques-sombre.png").string()));
  ASSERT_FALSE(light.isNull());
  ASSERT_FALSE(dark.isNull());
  // 2360 pixels are 1180 points at two pixels each.
  EXPECT_EQ(light.width(), 2360);
  EXPECT_EQ(dark.width(), 2360);
  // A pixel close to the bottom left corner, where only the background is expected: 245 is the
  // light grey and 33 the dark one.
  EXPECT_EQ(qGray(light.pixel(1, light.height() - 2)), 245);
  EXPECT_EQ(qGray(dark.pixel(1, dark.height() - 2)), 33);
}

TEST_F(MeasureWindowTest, ARunStoppedMidWayLeavesItsReportSayingWhereItWas) {
  WAIT_FOR(!model().rows().shown().empty(), 30'000);
  // The callback at the end may be left out.
  window_->start_measuring(nullptr, kPace);
  // Four lines put the run past its start but well short of the 14 it writes when complete, so the
  // close falls in the middle.
  WAIT_FOR(window_->measure_run()->report().lines().size() >= 4, 60'000);
  // Closing the window stops the run before returning: the next line checks it without waiting.
  window_->close();
  EXPECT_FALSE(window_->measure_run()->running());
  const std::vector<std::string> lines = file_lines(report());
  ASSERT_FALSE(lines.empty());
  // Which step was under way depends on the moment of the close, so only the start of the line is
  // compared.
  EXPECT_TRUE(lines.back().starts_with("… en cours")) << lines.back();
}

// The run starts from its setting or launch argument only: no menu item plays it.
TEST_F(MeasureWindowTest, NoMenuItemStartsTheRun) {
  // The search goes through all the window's descendants, so actions inside submenus are found
  // too. Only the object name is compared; the text is there to identify the item if the check
  // fails.
  for (QAction* item : window_->findChildren<QAction*>())
    EXPECT_NE(item->objectName(), "measure") << item->text().toStdString();
}

}  // namespace
}  // namespace quillex::app
