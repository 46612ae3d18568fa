#pragma once

// A Secret Service of its own for a test: a session bus (dbus-daemon) and an unlocked GNOME Keyring on it,
// both children of the test, with their files in a temporary folder. While it lives, the process's session
// bus is this one (DBUS_SESSION_BUS_ADDRESS); it stops both and gives the variable back when it goes.
//
//   SecretServicePeer keyring;
//   ASSERT_TRUE(keyring.ready()) << keyring.failure();
//   Keychain::save("token", "service", "account", "Quillex");
//   EXPECT_EQ(keyring.items("service", "account").size(), 1u);

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillex::core_services::testing {

class SecretServicePeer {
 public:
  // Also starts the keyring unless `with_keyring` is false: a bus where no Secret Service answers.
  explicit SecretServicePeer(bool with_keyring = true);
  ~SecretServicePeer();
  SecretServicePeer(const SecretServicePeer&) = delete;
  SecretServicePeer& operator=(const SecretServicePeer&) = delete;

  bool ready() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }

  // What the keyring holds under a service and account, read over the bus without the code under test.
  struct Item {
    std::string label;
    std::string secret;
    bool operator==(const Item&) const = default;
  };
  std::vector<Item> items(const std::string& service, const std::string& account) const;

  // Freezes or thaws the keyring: a frozen one takes calls and never answers.
  void freeze(bool frozen) const;
  // Locks the default collection, as a session's keyring is before the user unlocks it, or unlocks it with
  // its password as the user would. True when done.
  bool lock(bool locked) const;
  // Starts the keyring's own prompter (GCR's, on an X server of its own), so that an unlocking asked of the
  // keyring shows its prompt; without it the keyring dismisses the prompt at once. True when it is ready.
  bool start_prompter();
  // Waits for the prompt to unlock and answers it with the keyring's password, as the user would (any
  // thread). False when no prompt came within 10 seconds.
  bool answer_prompt() const;

 private:
  bool start_bus();
  bool start_keyring();
  bool wait_for_default_keyring() const;

  std::filesystem::path folder_;
  std::string address_;
  std::optional<std::string> previous_address_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  pid_t x_server_ = -1;
  pid_t prompter_ = -1;
  std::string display_;
  std::string failure_;
};

}  // namespace quillex::core_services::testing
