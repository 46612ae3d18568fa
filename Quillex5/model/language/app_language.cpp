/*
 * Settles which available language the interface should use and stores the user's pick. Stored
 * codes and the platform's preferences are cut to their primary subtag and looked up in
 * `available()`; at launch, a miss falls from the stored choice to the platform's list, then to
 * the running language. That last one is read from the phrase locale, so storing a choice leaves
 * it unchanged.
 */
#include "Quillex5/model/language/app_language.hpp"

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

namespace {

// "fr-CA", "fr_FR.UTF-8" and "FR" all give "fr".
std::string primary_subtag(std::string_view language) {
  // Without a separator the search gives npos and `substr` keeps the whole text.
  return platform_text::lowercased(language.substr(0, language.find_first_of("-_.@")));
}

}  // namespace

AppLanguage::AppLanguage(std::shared_ptr<core_services::Preferences> defaults,
                         std::shared_ptr<LanguagePlatform> platform)
    : defaults_(std::move(defaults)), platform_(std::move(platform)) {}

std::vector<std::string> AppLanguage::available() { return {"en", "fr"}; }

std::optional<std::string> AppLanguage::chosen() const {
  const std::optional<std::string> stored = defaults_->text(languages_key);
  if (!stored) return std::nullopt;
  const std::optional<json::Read> read = json::parse(*stored);
  const json::Read::Array* codes = read ? read->as_array() : nullptr;
  if (!codes || codes->empty()) return std::nullopt;
  // One entry that is not text discards the whole list: ["en", 3] counts as no choice.
  if (!std::ranges::all_of(*codes, [](const json::Read& code) { return code.as_string() != nullptr; }))
    return std::nullopt;
  return *codes->front().as_string();
}

void AppLanguage::choose(const std::optional<std::string>& code) {
  if (!code) {
    defaults_->remove(languages_key);
    return;
  }
  json::Array list;
  list.emplace_back(*code);
  defaults_->set_text(languages_key, json::canonical(json::Value(std::move(list))));
}

std::string AppLanguage::current() { return phrases::locale().language; }

std::optional<std::string> AppLanguage::available_match(const std::vector<std::string>& preferred) const {
  const std::vector<std::string> codes = available();
  // The caller's order decides, not that of `codes`: "de-DE", "fr-FR", "en" gives "fr".
  for (const std::string& language : preferred) {
    const std::string primary = primary_subtag(language);
    if (std::ranges::find(codes, primary) != codes.end()) return primary;
  }
  return std::nullopt;
}

std::string AppLanguage::system() const {
  // Until `use_locale` has been called, `current()` is the default "en".
  return available_match(platform_->preferred_languages()).value_or(current());
}

std::string AppLanguage::at_launch() const {
  // `chosen` does not check availability, so a stored "de" falls through to the system's language
  // here.
  if (const std::optional<std::string> code = chosen())
    if (const std::optional<std::string> match = available_match({*code})) return *match;
  return system();
}

std::string AppLanguage::name(std::string_view code) const {
  const std::string native = platform_->native_name(code);
  return platform_text::capitalized_first(native.empty() ? code : std::string_view(native));
}

bool AppLanguage::relaunch_needed() const { return chosen().value_or(system()) != current(); }

}  // namespace quillex::app
