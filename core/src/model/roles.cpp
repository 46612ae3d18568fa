#include "model/roles.hpp"

#include "platform_text/characters.hpp"

namespace quillex::model::roles {

namespace {

const std::string* under(std::string_view language, const LanguageTexts& texts) {
  for (const auto& [code, text] : texts) {
    if (platform_text::equal(code, language)) return &text;
  }
  return nullptr;
}

}  // namespace

bool Role::is_offered(std::optional<std::string_view> category) const {
  if (categories.empty()) return true;
  if (!category) return false;
  for (const std::string& own : categories) {
    if (platform_text::equal(own, *category)) return true;
  }
  return false;
}

std::string_view text_in(std::string_view language, const LanguageTexts& texts, std::string_view fallback) {
  if (const std::string* text = under(language, texts)) return *text;
  if (const std::string* text = under("fr", texts)) return *text;
  return fallback;
}

}  // namespace quillex::model::roles
