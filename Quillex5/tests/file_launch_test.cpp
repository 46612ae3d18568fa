// A file given to the program, on its real launch offscreen: named on the command line it is offered for
// import in the first window, as the File menu's Import offers it, or refused in words; named to a later
// launch on the same data folder it goes to the running program's window, and no window is made for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/program_launch.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;

// The texts of a language, the one the tests run in left as it was.
std::string in_language(const std::string& language, const char* key, const std::string& name) {
  phrases::use_locale({.language = language});
  const std::string text = phrases::filled(key, {{"name", name}});
  phrases::use_locale({});
  return text;
}

class FileLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    fs::remove_all(folder);
    fs::create_directories(files);
    fs::copy_file(fs::path(QUILLEX_SOURCE_DIR) / "core/fuzz/corpus/archive/whole.quillex",
                  files / "Films à voir.quillex");
    std::ofstream(files / "notes.quillex") << "a few words, no collection";
  }
  void TearDown() override {
    for (QProcess* program : {&first, &later}) {
      program->kill();
      program->waitForFinished();
    }
    fs::remove_all(folder);
  }

  // The program on the test's data folder, following what files open, in the language of `lang`.
  void start(QProcess& program, const QStringList& files_named, const char* lang = "en_US.UTF-8") {
    QProcessEnvironment environment = probe_environment(folder, folder / "report");
    environment.insert("LANG", lang);
    environment.insert("QUILLEX_PROBE_FILES", "1");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(QString::fromStdString(files.string()));
    program.start(QUILLEX_LAUNCH_PROBE,
                  QStringList{"-dataRoot", QString::fromStdString((folder / "library").string()),
                              "-usageCounting", "false"} +
                      files_named);
    ASSERT_TRUE(program.waitForStarted());
  }

  // The report's lines once there are `count` of them.
  std::vector<std::string> lines(std::size_t count) const {
    std::vector<std::string> written;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QFile report(QString::fromStdString((folder / "report").string()));
          written.clear();
          if (report.open(QIODevice::ReadOnly | QIODevice::Text))
            while (!report.atEnd()) written.push_back(report.readLine().chopped(1).toStdString());
          return written.size() >= count;
        },
        60000))
        << "written: " << written.size();
    return written;
  }

  void stop(QProcess& program) {
    program.kill();
    program.waitForFinished();
    fs::remove(folder / "report");
  }

  fs::path folder = fs::temp_directory_path() / ("quillex-file-launch-" + std::to_string(::getpid()));
  fs::path files = folder / "files";
  QProcess first;
  QProcess later;
};

TEST_F(FileLaunchTest, AFileNamedAtLaunchIsOfferedForImportOrRefusedInWords) {
  const struct {
    QString file;
    const char* lang;
    std::string said;
  } cases[] = {
      {"Films à voir.quillex", "en_US.UTF-8",
       "preview " + in_language("en", "archive.previewTitle", "Films")},
      {"Films à voir.quillex", "fr_FR.UTF-8",
       "preview " + in_language("fr", "archive.previewTitle", "Films")},
      {QString::fromStdString((files / "notes.quillex").string()), "en_US.UTF-8",
       "notice This file is not a Quillex collection."},
      {"gone.quillex", "en_US.UTF-8",
       "notice " + in_language("en", "archive.problem.unreadable", "gone.quillex")},
      {"gone.quillex", "fr_FR.UTF-8",
       "notice " + in_language("fr", "archive.problem.unreadable", "gone.quillex")},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.file.toStdString() + " in " + test.lang);
    start(first, {test.file}, test.lang);
    EXPECT_EQ(lines(2), (std::vector<std::string>{"windows 1", test.said}));
    stop(first);
  }

  // Each import asks its own question: two files are refused before any window.
  start(first, {"Films à voir.quillex", "notes.quillex"});
  ASSERT_TRUE(first.waitForFinished(30000));
  EXPECT_EQ(first.exitCode(), 2);
  EXPECT_EQ(first.readAllStandardError().toStdString(),
            "quillex5: one file at a time, not Films à voir.quillex and notes.quillex\n"
            "Try 'quillex5 --help' for the launch arguments.\n");
}

TEST_F(FileLaunchTest, ALaterLaunchHandsItsFileToTheRunningWindow) {
  start(first, {});
  ASSERT_EQ(lines(1), std::vector<std::string>{"windows 1"});
  // Named from the later launch's own folder, which the running program need not share.
  start(later, {"Films à voir.quillex"});
  ASSERT_TRUE(later.waitForFinished(30000));
  EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  const std::string preview = "preview " + in_language("en", "archive.previewTitle", "Films");
  EXPECT_EQ(lines(2), (std::vector<std::string>{"windows 1", preview}));
  // A launch without a file opens a window: the file made none before it.
  start(later, {});
  ASSERT_TRUE(later.waitForFinished(30000));
  EXPECT_EQ(lines(3), (std::vector<std::string>{"windows 1", preview, "windows 2"}));
}

}  // namespace
}  // namespace quillex::app
