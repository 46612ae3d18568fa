// The interface language a launch settles, on the program's own launch, offscreen, in a home and data folder
// of its own: the language chosen for the application, else the system's preferred languages as Qt reads
// them from the environment; and a language chosen in the settings' General tab, whose "Relaunch now" opens
// the program again in it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/program_launch.hpp"
#include "QuillexCore/platform/settings_preferences.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using Variables = std::vector<std::pair<QString, QString>>;

class LaunchLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The titles of a collection window's menus in the language, as the probe writes them.
  static std::string texts_in(const std::string& language) {
    phrases::use_locale({.language = language});
    std::string line;
    for (const char* key : {"menu.file", "menu.edit", "menu.view", "menu.collection", "menu.help"})
      line += (line.empty() ? "" : "|") + phrases::text(key);
    phrases::use_locale({});
    return line;
  }

  // The application's own settings store, where the program reads and writes them.
  core_services::SettingsPreferences settings() const {
    return core_services::SettingsPreferences::ini_file(probe_settings_file(folder).string());
  }

  // The lines the program (and the instances it starts) wrote once `lines` are there; the language variables
  // are the given ones alone.
  std::vector<std::string> launch(const Variables& variables, std::size_t lines = 1,
                                  const QStringList& arguments = {}) {
    const auto path = [this](const char* name) { return QString::fromStdString((folder / name).string()); };
    QProcessEnvironment environment = probe_environment(folder, folder / "report");
    for (const auto& [name, value] : variables) environment.insert(name, value);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QUILLEX_LAUNCH_PROBE,
                  QStringList{"-dataRoot", path("library"), "-usageCounting", "false"} + arguments);
    EXPECT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    std::vector<std::string> written;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QFile report(path("report"));
          written.clear();
          if (report.open(QIODevice::ReadOnly | QIODevice::Text))
            while (!report.atEnd()) written.push_back(report.readLine().chopped(1).toStdString());
          return written.size() >= lines;
        },
        60000));
    return written;
  }

  fs::path folder = fs::temp_directory_path() / ("quillex-launch-language-" + std::to_string(::getpid()));
};

TEST_F(LaunchLanguageTest, TheStoredChoiceElseTheSystemsLanguagesSettleTheWindowsTexts) {
  struct Case {
    std::optional<std::string> chosen;
    Variables variables;
    std::string language;
  };
  const Case cases[] = {
      {"fr", {{"LANG", "en_US.UTF-8"}}, "fr"},
      {std::nullopt, {{"LANG", "fr_FR.UTF-8"}}, "fr"},
      {std::nullopt, {{"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "en_GB.UTF-8"}}, "fr"},
      {std::nullopt, {{"LANGUAGE", "de:fr"}, {"LANG", "de_DE.UTF-8"}}, "fr"},
      {"en", {{"LANG", "fr_FR.UTF-8"}}, "en"},
      {std::nullopt, {{"LANG", "C"}}, "en"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE((test.chosen ? "chosen " + *test.chosen + ", " : std::string()) +
                 test.variables.front().first.toStdString() + "=" +
                 test.variables.front().second.toStdString());
    fs::remove(folder / "report");
    if (test.chosen)
      settings().set_text(AppLanguage::languages_key, "[\"" + *test.chosen + "\"]");
    else
      settings().remove(AppLanguage::languages_key);
    EXPECT_EQ(launch(test.variables), std::vector<std::string>{texts_in(test.language)});
  }
}

TEST_F(LaunchLanguageTest, FrenchChosenInTheSettingsRelaunchesTheProgramInFrench) {
  const std::vector<std::string> written =
      launch({{"LANG", "en_US.UTF-8"}, {"QUILLEX_PROBE_CHOOSE", "fr"}}, 2);
  EXPECT_EQ(written, (std::vector<std::string>{texts_in("en"), texts_in("fr")}));
  EXPECT_EQ(settings().text(AppLanguage::languages_key), "[\"fr\"]");
}

// Qt's own texts follow the interface language through Qt's catalogue: the standard menu of a text field
// and the import's open panel, with its standard Cancel.
TEST_F(LaunchLanguageTest, QtsOwnTextsFollowTheInterfaceLanguage) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"fr_FR.UTF-8",
       {"&Annuler|&Rétablir|Co&uper|Cop&ier|Co&ller|Supprimer|Tout sélectionner",
        "Voir dans :|Fichiers de type :|Annuler"}},
      {"en_US.UTF-8", {"&Undo|&Redo|Cu&t|&Copy|&Paste|Delete|Select All", "Look in:|Files of type:|Cancel"}},
  };
  for (const auto& [lang, texts] : cases) {
    SCOPED_TRACE(lang);
    fs::remove(folder / "report");
    EXPECT_EQ(launch({{"LANG", lang}, {"QUILLEX_PROBE_QT_TEXTS", "1"}}, 2), texts);
  }
}

// The status line counts the cards with the separators of the interface language in the system's region, as
// the amounts of the cards are written: in English in Germany with a point between thousands.
TEST_F(LaunchLanguageTest, TheStatusLineCountsInTheInterfaceLanguageAndTheSystemsRegion) {
  const std::pair<const char*, const char*> cases[] = {
      {"de_DE.UTF-8", "All cards: 1.234"},
      {"en_US.UTF-8", "All cards: 1,234"},
      {"fr_FR.UTF-8", "Toutes les fiches : 1\u202f234"},
  };
  for (const auto& [lang, count] : cases) {
    SCOPED_TRACE(lang);
    fs::remove_all(folder);
    const std::vector<std::string> written =
        launch({{"LANG", lang}, {"QUILLEX_PROBE_STATUS", "1"}}, 1, {"-demo", "1234"});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].substr(0, written[0].find(',', std::string_view(count).size())), count);
  }
}

}  // namespace
}  // namespace quillex::app
