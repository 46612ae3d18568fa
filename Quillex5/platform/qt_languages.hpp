#pragma once

// The interface language's platform side on Qt: the user's languages and their names from the system
// locale, the locale's region and number separators, and a relaunch that lets the process quit first.

#include <functional>
#include <memory>

#include "Quillex5/model/language/app_language.hpp"
#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {

class QtLanguages final : public LanguagePlatform {
 public:
  // `quit_then_relaunch` ends the running instance by the normal quit path; once the data folder is let go,
  // the application starts the new one (`start_new_instance`).
  explicit QtLanguages(std::function<void()> quit_then_relaunch)
      : quit_then_relaunch_(std::move(quit_then_relaunch)) {}

  std::vector<std::string> preferred_languages() const override;
  std::string native_name(std::string_view code) const override;
  void relaunch() override { quit_then_relaunch_(); }

 private:
  std::function<void()> quit_then_relaunch_;
};

// The phrases' locale: the interface language with the number conventions that amounts and dates are
// written in (`card_display::formatting_locale`).
phrases::Locale system_locale(const std::string& language);
// The region of the system's locale ("FR"), empty when it names none (the POSIX locale).
std::string system_region();

// Settles the interface language for the life of the process, before any text is read: the language chosen
// for this application when the tables carry it, else the first of the system's preferred languages they
// carry (on Linux from LANGUAGE, LC_ALL, LC_MESSAGES and LANG). Qt's own texts (the file panels, the text
// fields' standard menu, the standard buttons) follow it through Qt's catalogue of that language. Once the
// application object is made.
void use_launch_language(std::shared_ptr<core_services::Preferences> defaults);

// Starts this program again with the same arguments, detached; false when it does not start.
bool start_new_instance();

}  // namespace quillex::app
