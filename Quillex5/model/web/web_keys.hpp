#pragma once

// The user's key of a catalogue source, or the account text of a source reached through a linked account:
// one keychain item per source (service "com.lanternwick.quillex5.web", account the source's id). A source
// takes a key or an account, never both, so the two uses share the item. The text is never logged nor shown.
//
//   save_web_key("  abc123\n", "tmdb");   // stored as "abc123"
//   read_web_key("tmdb");                 // "abc123"
//   save_web_key("", "tmdb");             // the item is deleted

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "Quillex5/model/keyring_queue.hpp"
#include "QuillexCore/platform/keychain.hpp"

namespace quillex::app {

inline constexpr const char* web_key_service = "com.lanternwick.quillex5.web";

// The kept text; none without an item or when it is empty; no answer when the keyring gave none. May wait the
// keyring's limit: a window asks it in the background.
std::expected<std::optional<std::string>, core_services::Keychain::NoAnswer> look_up_web_key(
    const std::string& source);
// The same, with no answer read as none.
std::optional<std::string> read_web_key(const std::string& source);
// Stores the value without white space and line ends at either end; an empty value deletes the item and
// counts as stored. True when the keychain took it.
bool save_web_key(const std::string& value, const std::string& source);
// The queue of the keyring calls of the source's item, shared by all that read or write it (the key field,
// the account's link, renewal and unlinking): a read sees every write asked before it, and a write run late
// never undoes a later one. Main thread only.
std::shared_ptr<KeyringQueue> web_key_queue(const std::string& source);

}  // namespace quillex::app
