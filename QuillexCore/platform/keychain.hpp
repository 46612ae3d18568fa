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
// gives false or none (or no answer), after at most `wait_limit`; only `unlock` asks a locked keyring to
// unlock, with the keyring's own prompt. Each may wait: a window calls them off its main thread. A stored
// text is never logged nor shown.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace quillex::core_services {

class Keychain {
 public:
  static constexpr std::chrono::milliseconds wait_limit{5'000};
  // How long the keyring's prompt to unlock stays for someone to answer it.
  static constexpr std::chrono::milliseconds unlock_limit{120'000};

  // The item is out of reach: its collection is locked (the keyring said so), or no keyring answered or took
  // the text (none reached, a refusal, or no answer within `wait_limit`).
  struct NoAnswer {
    bool locked = false;
  };
  // Sets the text of the items of that service and account; when there is none, makes one labelled `label`.
  // An existing item keeps its label. True when the item now holds the text.
  static bool save(const std::string& text, const std::string& service, const std::string& account,
                   const std::string& label);
  // The same, saying whether a text not kept met a locked keyring.
  static std::expected<void, NoAnswer> store(const std::string& text, const std::string& service,
                                             const std::string& account, const std::string& label);
  // The text of the item; none when there is no such item or its text is not UTF-8.
  static std::expected<std::optional<std::string>, NoAnswer> look_up(const std::string& service,
                                                                     const std::string& account);
  // The same, with no answer read as none.
  static std::optional<std::string> read(const std::string& service, const std::string& account);
  // Asks the keyring to unlock the items of that service and account, or the collection a new one goes to
  // when there is none: the keyring shows its prompt and this waits for the answer, at most `unlock_limit`.
  // True when nothing of them is locked any more.
  static bool unlock(const std::string& service, const std::string& account);
  // Deletes the items of that service and account; true when none is left (also when there was none).
  static bool remove(const std::string& service, const std::string& account);
};

}  // namespace quillex::core_services
