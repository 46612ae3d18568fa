/*
 * Holds two preferences in memory over a key-value store. Both are read at construction, and
 * getters answer from memory, so a later change made directly in the store goes unseen. A setter
 * updates memory, then the store, then tells the observers, who therefore find the new value in
 * both.
 */
#include "QuillexCore/platform/app_settings.hpp"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quillex::core_services {

namespace {

// The ISO 4217 code of the system's monetary locale; nothing in the C locale or when it names none.
std::optional<std::string> locale_currency() {
  locale_t locale = newlocale(LC_MONETARY_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return std::nullopt;
  // Copied into a string before the locale is freed, since the returned pointer may not outlive
  // it.
  std::string code = nl_langinfo_l(INT_CURR_SYMBOL, locale);
  freelocale(locale);
  // The symbol carries a separator after its letters: "USD " becomes "USD", while the C locale's
  // empty text fails the length check.
  code.erase(std::remove_if(code.begin(), code.end(), [](unsigned char c) { return !std::isalpha(c); }),
             code.end());
  if (code.size() != 3) return std::nullopt;
  return code;
}

}  // namespace

bool boolean_reading(const std::string& text) {
  // Case matters for the words, and `atoi` reads leading digits: "1" and "2x" are true, "0",
  // "TRUE" and "" are false.
  return text == "true" || text == "YES" || text == "yes" || std::atoi(text.c_str()) != 0;
}

std::optional<std::string> MemoryPreferences::text(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
  return std::nullopt;
}

std::optional<bool> MemoryPreferences::boolean(std::string_view key) const {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (const auto* value = std::get_if<bool>(&it->second)) return *value;
  // The variant holds either a Boolean or a text, so this `get` finds the text.
  return boolean_reading(std::get<std::string>(it->second));
}

void MemoryPreferences::set_text(std::string_view key, std::string value) {
  values_.insert_or_assign(std::string(key), std::move(value));
  ++writes_;
}

void MemoryPreferences::set_boolean(std::string_view key, bool value) {
  values_.insert_or_assign(std::string(key), value);
  ++writes_;
}

void MemoryPreferences::remove(std::string_view key) {
  if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  // Counted even when the key was absent.
  ++writes_;
}

// `defaults_` is declared first, so the other members can read through it; it must not be null. An
// absent currency becomes "", meaning no choice, and an absent switch counts as on.
AppSettings::AppSettings(std::shared_ptr<Preferences> defaults)
    : defaults_(std::move(defaults)),
      currency_choice_(defaults_->text(currency_key).value_or("")),
      usage_counting_(defaults_->boolean(usage_key).value_or(true)) {}

void AppSettings::set_currency_choice(std::string code) {
  // Compared before the move empties `code`.
  const bool changed = code != currency_choice_;
  currency_choice_ = std::move(code);
  defaults_->set_text(currency_key, currency_choice_);
  if (changed) tell(Property::CurrencyChoice);
}

void AppSettings::set_usage_counting(bool allowed) {
  const bool changed = allowed != usage_counting_;
  usage_counting_ = allowed;
  defaults_->set_boolean(usage_key, allowed);
  if (changed) tell(Property::UsageCounting);
}

std::string AppSettings::currency() const {
  return currency_choice_.empty() ? default_currency() : currency_choice_;
}

const std::string& AppSettings::default_currency() {
  static const std::string code = locale_currency().value_or("EUR");
  return code;
}

void AppSettings::tell(Property property) const {
  // Runs in order of registration, before the setter returns.
  for (const auto& observer : observers_) observer(property);
}

}  // namespace quillex::core_services
