/*
 * Trims the text of a source's item before it is stored and, when it is read, keeps "nothing kept"
 * apart from "no answer" until a caller chooses to merge the two.
 */
#include "Quillex5/model/web/web_keys.hpp"

#include "Quillex5/model/language/shared_texts.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer> look_up_web_key(
    const std::string& source) {
  auto kept = core_services::Keychain::look_up(web_key_service, source);
  // An item that holds an empty text reads as no item, while a keyring without an answer still
  // passes through as the error.
  if (kept && *kept && (*kept)->empty()) return std::nullopt;
  return kept;
}

std::optional<std::string> read_web_key(const std::string& source) {
  return look_up_web_key(source).value_or(std::nullopt);
}

bool save_web_key(const std::string& value, const std::string& source) {
  const std::string trimmed(platform_text::trim_whitespace(value));
  // Tested after the trim, so a value of blanks alone also deletes the item.
  if (trimmed.empty()) {
    core_services::Keychain::remove(web_key_service, source);
    return true;
  }
  return core_services::Keychain::save(trimmed, web_key_service, source, shared_texts::app_name());
}

std::shared_ptr<KeyringQueue> web_key_queue(const std::string& source) {
  return keyring_queue(web_key_service, source);
}

}  // namespace quillex::app
