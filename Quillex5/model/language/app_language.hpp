#pragma once

// The interface language: the languages the string tables carry, the one chosen for this application alone
// (kept in the user defaults under "AppleLanguages" as a JSON list of codes), the system's, and their names
// for the language setting. The language is fixed at launch: a new choice takes effect at the next one.
//
//   AppLanguage language(defaults, platform);
//   language.choose("en");                   // stored now; the interface keeps its language until relaunch
//   if (language.relaunch_needed()) ...       // offer "settings.languageRelaunch"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuillexCore/platform/app_settings.hpp"

namespace quillex::app {

// What the platform knows of languages.
class LanguagePlatform {
 public:
  virtual ~LanguagePlatform() = default;
  // The user's preferred languages for every application, most wanted first ("fr-FR", "en_GB.UTF-8").
  virtual std::vector<std::string> preferred_languages() const = 0;
  // The name of the language written in itself ("français"); empty when the platform knows none.
  virtual std::string native_name(std::string_view code) const = 0;
  // Ends this process by the normal quit path and starts a new one once the data folder is let go.
  virtual void relaunch() = 0;
};

class AppLanguage {
 public:
  static constexpr std::string_view languages_key = "AppleLanguages";

  AppLanguage(std::shared_ptr<core_services::Preferences> defaults,
              std::shared_ptr<LanguagePlatform> platform);

  // The languages of the interface string tables, each once, in ascending order: "en", "fr".
  static std::vector<std::string> available();
  // The first code of the stored list; nothing when absent, not a JSON list of texts, or empty.
  std::optional<std::string> chosen() const;
  // Stores a list of the one code, or takes the key out so that the application follows the system.
  void choose(const std::optional<std::string>& code);
  // The language the interface runs in: the one the phrases use.
  static std::string current();
  // The language the application would run in following the system: the first preferred language that is
  // available (matched by its primary subtag, "fr-CA" giving "fr"); `current()` when none is.
  std::string system() const;
  // What to run in at launch: the chosen language when available, else the system's.
  std::string at_launch() const;
  // The language's own name with its first letter upper-cased ("Français"); the code itself when the
  // platform has no name for it.
  std::string name(std::string_view code) const;
  // Whether the effective choice (chosen, else the system's) differs from the language running.
  bool relaunch_needed() const;
  void relaunch() { platform_->relaunch(); }

 private:
  std::optional<std::string> available_match(const std::vector<std::string>& preferred) const;

  std::shared_ptr<core_services::Preferences> defaults_;
  std::shared_ptr<LanguagePlatform> platform_;
};

}  // namespace quillex::app
