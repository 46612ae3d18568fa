// The application's preferences kept in a real settings file.
#include "QuillexCore/platform/settings_preferences.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillex::core_services {
namespace {

class SettingsPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("quillex-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The settings store caches a file by its size and time, so a rewrite within the same second can go
  // unseen: cases that rewrite a file take a name of their own.
  std::string file(const std::string& name = "prefs") const { return (dir_ / (name + ".ini")).string(); }
  void write_file(const std::string& contents, const std::string& name = "prefs") const {
    std::ofstream(file(name)) << contents;
  }

  std::filesystem::path dir_;
};

TEST_F(SettingsPreferencesTest, AssignmentsSurviveANewInstance) {
  {
    AppSettings settings(std::make_shared<SettingsPreferences>(SettingsPreferences::ini_file(file())));
    settings.set_currency_choice("USD");
    settings.set_usage_counting(false);
  }
  AppSettings reread(std::make_shared<SettingsPreferences>(SettingsPreferences::ini_file(file())));
  EXPECT_EQ(reread.currency_choice(), "USD");
  EXPECT_FALSE(reread.usage_counting());

  // Going back to the system's currency keeps the key, holding the empty text.
  reread.set_currency_choice("");
  reread.set_usage_counting(true);
  const auto stored = SettingsPreferences::ini_file(file());
  EXPECT_EQ(stored.text(AppSettings::currency_key), "");
  EXPECT_EQ(stored.boolean(AppSettings::usage_key), true);
  EXPECT_EQ(
      AppSettings(std::make_shared<SettingsPreferences>(SettingsPreferences::ini_file(file()))).currency(),
      AppSettings::default_currency());
}

TEST_F(SettingsPreferencesTest, AbsentKeysAndValuesOfAnotherKindGiveTheDefaults) {
  write_file("");
  AppSettings fresh(std::make_shared<SettingsPreferences>(SettingsPreferences::ini_file(file())));
  EXPECT_EQ(fresh.currency_choice(), "");
  EXPECT_TRUE(fresh.usage_counting());

  // A list is no text; a list read as a Boolean is false, as the user defaults read it.
  write_file("[General]\npriceCurrency=USD, EUR\nusageCounting=a, b\n", "lists");
  const auto lists = SettingsPreferences::ini_file(file("lists"));
  EXPECT_EQ(lists.text(AppSettings::currency_key), std::nullopt);
  EXPECT_EQ(lists.boolean(AppSettings::usage_key), false);
  EXPECT_EQ(AppSettings(std::make_shared<SettingsPreferences>(SettingsPreferences::ini_file(file("lists"))))
                .currency_choice(),
            "");

  const struct {
    const char* stored;
    bool read;
  } cases[] = {{"true", true}, {"false", false}, {"yes", true}, {"0", false}, {"2", true}, {"", false}};
  for (const auto& c : cases) {
    const std::string name = std::string("case-") + c.stored;
    write_file(std::string("[General]\nusageCounting=") + c.stored + "\n", name);
    EXPECT_EQ(SettingsPreferences::ini_file(file(name)).boolean(AppSettings::usage_key), c.read) << c.stored;
  }
}

TEST_F(SettingsPreferencesTest, TheStandardStoreIsTheApplicationsOwn) {
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir_.string()));
  QCoreApplication::setOrganizationName("QuillexTest");
  QCoreApplication::setApplicationName("Prefs");
  SettingsPreferences().set_text(AppSettings::currency_key, "CHF");
  EXPECT_EQ(SettingsPreferences().text(AppSettings::currency_key), "CHF");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "QuillexTest" / "Prefs.conf"));
}

}  // namespace
}  // namespace quillex::core_services
