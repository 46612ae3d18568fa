#pragma once

// The application's secret store: generic-password items of the user's keyring, each found by two texts, its
// service and its account, and holding one text. On Linux the keyring is the Secret Service of the session
// bus (GNOME Keyring, KWallet), reached through libsecret. Not through qtkeychain: it sets an item's
// attributes (`server`, `user`, `type`) and label (the service) itself, and runs only under a Qt event loop.
//
//   Keychain::save(token, "com.lanternwick.quillex5.site", "site." + id, SharedTexts::app_name());
//   std::optional<std::string> token = Keychain::read("com.lanternwick.quillex5.site", "site." + id);
//
// The operations hold no state and never throw: a session bus or keyring that is missing, locked or slow
// gives false or none, after at most `wait_limit`. A stored text is never logged nor shown.

#include <chrono>
#include <optional>
#include <string>

namespace quillex::core_services {

class Keychain {
 public:
  static constexpr std::chrono::milliseconds wait_limit{5'000};

  // Sets the text of the items of that service and account; when there is none, makes one labelled `label`.
  // An existing item keeps its label. True when the item now holds the text.
  static bool save(const std::string& text, const std::string& service, const std::string& account,
                   const std::string& label);
  // The text of the item; none when there is no such item, it cannot be read or it is not UTF-8.
  static std::optional<std::string> read(const std::string& service, const std::string& account);
  // Deletes the items of that service and account; true when none is left (also when there was none).
  static bool remove(const std::string& service, const std::string& account);
};

}  // namespace quillex::core_services
