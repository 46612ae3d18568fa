#pragma once

// The application's settings window: one for the application, its tabs in a row (General here; the screens
// of later concerns add theirs with `add_settings_tab`), the last tab shown kept under "settingsTab", 560
// points wide at first, exactly as high as the tab shown and whole on the screen (settings_sizing.hpp); the
// user changes its width only. Every value is written at once to the user's settings,
// so it is there at the next launch. The program does not update itself (the system's package manager
// does): there are no update settings.

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quillex5/model/language/app_language.hpp"
#include "QuillexCore/platform/app_settings.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace quillex::app {

// The General tab: the interface language, the price currency and the usage count.
class GeneralSettings final : public QWidget {
 public:
  GeneralSettings(std::shared_ptr<core_services::Preferences> defaults,
                  std::shared_ptr<LanguagePlatform> languages);

  QComboBox* language() const { return language_; }
  QWidget* next_launch() const { return next_launch_; }
  QComboBox* currency() const { return currency_; }
  QLabel* example() const { return example_; }
  QCheckBox* usage() const { return usage_; }
  // The sentence under the switch while there is no usage service to count with; null otherwise.
  QLabel* usage_unavailable() const { return usage_unavailable_; }

 private:
  void show_language();
  void show_example();

  std::shared_ptr<core_services::AppSettings> settings_;
  AppLanguage language_choice_;
  QComboBox* language_ = nullptr;
  QWidget* next_launch_ = nullptr;
  QComboBox* currency_ = nullptr;
  QLabel* example_ = nullptr;
  QCheckBox* usage_ = nullptr;
  QLabel* usage_unavailable_ = nullptr;
};

class SettingsWindow final : public QWidget {
 public:
  static constexpr std::string_view tab_key = "settingsTab";

  SettingsWindow(std::shared_ptr<core_services::Preferences> defaults,
                 std::shared_ptr<LanguagePlatform> languages);
  QTabBar* tabs() const { return tabs_; }
  // The page of the tab shown.
  QWidget* page() const;
  GeneralSettings* general() const { return general_; }
  // The tab shown, by its tag.
  void show_tab(const std::string& tag);

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Shows the page of the current tab alone, and fits the window to it.
  void show_page();
  // The height of the window's content for the tab shown, at the window's width; measured again unless the
  // layout has just done so.
  int content_height(bool measure_again = true);
  void fit_height();

  std::shared_ptr<core_services::Preferences> defaults_;
  QTabBar* tabs_ = nullptr;
  std::vector<QWidget*> pages_;
  GeneralSettings* general_ = nullptr;
  // The content height the window was last fitted to.
  int fitted_content_ = -1;
};

// A tab of a later concern: its tag, its label, its symbol and what makes its content.
using SettingsTabMaker = std::function<QWidget*(const std::shared_ptr<core_services::Preferences>&)>;
void add_settings_tab(std::string tag, std::string label, std::string symbol, SettingsTabMaker make);

// How the language platform is reached (relaunching included); set once by the application.
void set_settings_languages(std::shared_ptr<LanguagePlatform> languages);
// What runs each time the user changes the usage switch (a run of the usage count); set by the application.
void set_settings_usage_switched(std::function<void()> switched);
// Shows the one settings window, made at the first call over `defaults`, on the tab kept.
SettingsWindow* show_settings_window(std::shared_ptr<core_services::Preferences> defaults);

}  // namespace quillex::app
