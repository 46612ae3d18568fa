// The collection window and its sheets on small screens, on the program's real launch offscreen: a first
// launch fits the window to the screen, the New collection sheet stands whole on it with its buttons, and
// the frame and sidebar a window was left at come back at the next launch, fitted to the nearest screen
// when theirs has gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/program_launch.hpp"
#include "Quillex5/ui/questions.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

struct ScreenArea {
  int x, y, width, height;
};

class WindowScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The probe's lines of one launch on these screens, the first the main one.
  std::vector<std::string> launch(
      const std::vector<ScreenArea>& screens, const std::string& leave = {},
      const std::vector<std::pair<QString, QString>>& variables = {{"QUILLEX_PROBE_SCREEN", "1"}},
      const QStringList& arguments = {}) {
    fs::create_directories(folder);
    std::ostringstream config;
    config << R"({"screens": [)";
    for (std::size_t at = 0; at < screens.size(); ++at)
      config << (at ? ", " : "") << R"({"name": "s)" << at << R"(", "x": )" << screens[at].x << R"(, "y": )"
             << screens[at].y << R"(, "width": )" << screens[at].width << R"(, "height": )"
             << screens[at].height << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
    config << "]}";
    std::ofstream(folder / "screens.json") << config.str();
    fs::remove(folder / "report");
    QProcessEnvironment environment = probe_environment(folder, folder / "report");
    environment.insert("QT_QPA_PLATFORM",
                       QString::fromStdString("offscreen:configfile=" + (folder / "screens.json").string()));
    for (const auto& [name, value] : variables) environment.insert(name, value);
    if (!leave.empty()) environment.insert("QUILLEX_PROBE_LEAVE", QString::fromStdString(leave));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QUILLEX_LAUNCH_PROBE,
                  QStringList{"-dataRoot", QString::fromStdString((folder / "library").string()),
                              "-usageCounting", "false"} +
                      arguments);
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    std::vector<std::string> written;
    QFile report(QString::fromStdString((folder / "report").string()));
    if (report.open(QIODevice::ReadOnly | QIODevice::Text))
      while (!report.atEnd()) written.push_back(report.readLine().chopped(1).toStdString());
    return written;
  }

  fs::path folder = fs::temp_directory_path() / ("quillex-window-screen-" + std::to_string(::getpid()));
};

TEST_F(WindowScreenTest, AFirstLaunchFitsTheWindowAndTheNewCollectionSheetToTheScreen) {
  const struct {
    ScreenArea screen;
    std::string window;
  } cases[] = {
      {{0, 0, 1024, 768}, "window 0 2 1024 764"},
      {{0, 0, 1024, 600}, "window 0 0 1024 600"},
      // A 1366 by 768 laptop at 150 %: smaller than the window's least size, which gives way to it.
      {{0, 0, 910, 512}, "window 0 0 910 512"},
      {{0, 0, 1920, 1080}, "window 358 158 1204 764"},  // the content 1200 by 760, in borders of 2
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::to_string(test.screen.width) + "x" + std::to_string(test.screen.height));
    fs::remove_all(folder);
    const std::vector<std::string> lines = launch({test.screen});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, lines[0].rfind(' ')), test.window);
    int x = 0, y = 0, width = 0, height = 0, lowest = 0;
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "sheet %d %d %d %d %d", &x, &y, &width, &height, &lowest), 5)
        << lines[1];
    EXPECT_GE(x, test.screen.x);
    EXPECT_GE(y, test.screen.y);
    EXPECT_LE(x + width, test.screen.x + test.screen.width) << lines[1];
    EXPECT_LE(y + height, test.screen.y + test.screen.height) << lines[1];
    EXPECT_LT(lowest, test.screen.y + test.screen.height) << lines[1];
  }
}

// At 125 % on a 1024 by 768 screen (819 by 614 points), or with a large font, the sidebar, the cards and
// the card pane do not fit side by side: the sidebar folds and the card pane stands whole on the window,
// and the sidebar comes back once the window is wide enough again. At 100 % with the usual font, all three
// stand. The View menu's command unfolds it in a narrow window, the cards yielding to it, and folds it in
// a wide one; either way the card pane stays whole.
TEST_F(WindowScreenTest, AWindowTooNarrowForItsColumnsFoldsItsSidebarAndKeepsTheCardPaneWhole) {
  const struct {
    const char* name;
    std::vector<std::pair<QString, QString>> variables;
    bool sidebar;
  } cases[] = {
      {"100 %", {}, true},
      {"125 %", {{"QT_SCALE_FACTOR", "1.25"}}, false},
      {"large font", {{"QT_FONT_DPI", "144"}}, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(folder);
    for (const QString then : {"widen", "toggle"}) {
      SCOPED_TRACE(then.toStdString());
      fs::remove_all(folder);
      auto variables = test.variables;
      variables.emplace_back("QUILLEX_PROBE_PANE", then);
      const std::vector<std::string> lines = launch({{0, 0, 1024, 768}}, {}, variables, {"-demo", "30"});
      ASSERT_EQ(lines.size(), 2u);
      for (std::size_t at = 0; at < lines.size(); ++at) {
        int right = 0, width = 0, stands = 0;
        ASSERT_EQ(std::sscanf(lines[at].c_str(), "pane %d %d %d", &right, &width, &stands), 3) << lines[at];
        EXPECT_LE(right, width) << lines[at];
        EXPECT_GE(right, width - 2) << lines[at];
        // Widened by 500 points, every window has room for its sidebar again; the command turns it over.
        const bool expected = at == 0 ? test.sidebar : then == "widen" || !test.sidebar;
        EXPECT_EQ(stands == 1, expected) << lines[at];
      }
    }
  }
}

TEST_F(WindowScreenTest, AWindowOpensWhereItWasLeftOnAScreenThereElseFittedToTheNearest) {
  const ScreenArea laptop{0, 0, 1024, 768};
  const ScreenArea beside{1024, 0, 1280, 1024};
  // The frame left, its borders included.
  const auto left = [this](const std::vector<ScreenArea>& screens, const std::string& leave) {
    const std::vector<std::string> lines = launch(screens, leave);
    return lines.size() == 2 ? "window" + lines[1].substr(4) : std::string("nothing left");
  };
  const std::string on_laptop = left({laptop}, "10 20 1000 650 300");
  EXPECT_EQ(on_laptop, "window 10 20 1004 654 300");
  EXPECT_EQ(launch({laptop}).front(), on_laptop);
  // Its screen smaller now: the frame is fitted into it, its sidebar kept.
  EXPECT_EQ(launch({{0, 0, 1024, 600}}).front(), "window 10 0 1004 600 300");

  // Left on a second screen: found there while it is there, else on the one that is.
  const std::string on_second = left({laptop, beside}, "1200 100 1100 800 250");
  EXPECT_EQ(on_second, "window 1200 100 1104 804 250");
  EXPECT_EQ(launch({laptop, beside}).front(), on_second);
  EXPECT_EQ(launch({laptop}).front(), "window 0 0 1024 768 250");
}

// Kept on the screen, a question or notice still opens where Qt puts it, centred over its window, not in the
// screen's corner.
TEST(DialogOnScreenTest, AQuestionOrANoticeOpensCentredOverItsWindow) {
  application();
  QWidget window;
  window.setGeometry(150, 120, 500, 360);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const auto notice = [&] {
    auto* box = new QMessageBox(QMessageBox::Information, "Guide", "No online guide configured.",
                                QMessageBox::Ok, &window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    return box;
  };
  const auto question = [&] {
    return open_destructive_question(
        {"Move this card to the trash?", "You can put it back until the trash is emptied.", "Move to Trash"},
        &window, [](bool) {});
  };
  for (const auto& opening :
       {std::function<QMessageBox*()>(notice), std::function<QMessageBox*()>(question)}) {
    QMessageBox* box = opening();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::qWait(100);
    const QPoint off = box->frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << box->text().toStdString() << ": " << off.x() << "," << off.y();
    box->close();
  }
}

}  // namespace
}  // namespace quillex::app
