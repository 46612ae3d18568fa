// The secret store against a real GNOME Keyring on a session bus of the test's own.
#include "QuillexCore/platform/keychain.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::core_services {
namespace {

using testing::SecretServicePeer;
using Item = SecretServicePeer::Item;

// Drives the secret store through its public calls and checks the outcome against a keyring the
// test controls. The peer lists the stored items directly, so what a save left behind is verified
// without relying on the store's own reading. It can also run without a keyring, be locked or be
// frozen, which gives the failing cases. A peer has to report itself ready before the store is
// called, and the tests keep apart three answers: a secret, no such item, and no answer from the
// keyring.
constexpr const char* service = "com.lanternwick.quillex5.test";

TEST(KeychainTest, SavingAgainChangesOnlyTheTextAndKeepsOneItemWithItsFirstLabel) {
  SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  EXPECT_TRUE(Keychain::save("first", service, "session.pc-1", "Quillex"));
  EXPECT_TRUE(Keychain::save("second", service, "session.pc-1", "Another name"));
  EXPECT_TRUE(Keychain::save("other", service, "session.pc-2", "Quillex"));
  // Comparing the whole list proves there is one item for this account: the second save changed
  // its secret and ignored the new label.
  EXPECT_EQ(keyring.items(service, "session.pc-1"), (std::vector<Item>{{"Quillex", "second"}}));
  EXPECT_EQ(Keychain::read(service, "session.pc-1"), "second");
  EXPECT_EQ(Keychain::read(service, "session.pc-2"), "other");
  // The account exists, but under another service; both have to match.
  EXPECT_EQ(Keychain::read("com.lanternwick.quillex5.elsewhere", "session.pc-1"), std::nullopt);
  // No such item is an answer, unlike a keyring that gives none.
  const auto missing = Keychain::look_up("com.lanternwick.quillex5.elsewhere", "session.pc-1");
  // The outer result says whether the keyring answered, the inner one whether it held an item.
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, std::nullopt);

  EXPECT_TRUE(Keychain::remove(service, "session.pc-1"));
  EXPECT_TRUE(keyring.items(service, "session.pc-1").empty());
  EXPECT_EQ(Keychain::read(service, "session.pc-1"), std::nullopt);
  // Nothing left to delete counts as deleted; the other account's item stays.
  EXPECT_TRUE(Keychain::remove(service, "session.pc-1"));
  EXPECT_EQ(Keychain::read(service, "session.pc-2"), "other");
}

TEST(KeychainTest, TextsComeBackByteForByteAndBytesThatAreNoTextComeBackAsNone) {
  SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"", ""},
      {"pass word with spaces", "pass word with spaces"},
      {"mot de passe é ✓ 𝄞", "mot de passe é ✓ 𝄞"},
      {"\xff\xfe broken", std::nullopt},
      {"cut \xe2\x82", std::nullopt}};
  // The cases share one account, so each save replaces the one before and the first item is the
  // current one.
  for (const auto& [stored, read] : cases) {
    EXPECT_TRUE(Keychain::save(stored, service, "case", "Quillex"));
    // Saving accepts any of these bytes and stores them unchanged; the check for valid UTF-8 comes
    // on reading. The byte 0xff never occurs in UTF-8, and e2 82 is a three-byte character short
    // of its last byte.
    EXPECT_EQ(keyring.items(service, "case").at(0).secret, stored);
    EXPECT_EQ(Keychain::read(service, "case"), read) << stored;
  }
}

TEST(KeychainTest, WithoutAnAnsweringKeyringEveryOperationFailsQuietlyAndInBoundedTime) {
  // Used for a bus with no keyring and for an address with no bus. In both, the error must not
  // claim a locked keyring, since unlocking would not help.
  const auto fails = [] {
    EXPECT_FALSE(Keychain::save("secret", service, "account", "Quillex"));
    EXPECT_EQ(Keychain::read(service, "account"), std::nullopt);
    EXPECT_FALSE(Keychain::remove(service, "account"));
    EXPECT_FALSE(Keychain::unlock(service, "account"));
    const auto answer = Keychain::look_up(service, "account");
    ASSERT_FALSE(answer.has_value());
    EXPECT_FALSE(answer.error().locked);
  };
  {
    SecretServicePeer bus_alone(false);
    ASSERT_TRUE(bus_alone.ready()) << bus_alone.failure();
    fails();
  }
  const char* was = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because the setenv call below may invalidate the pointer getenv returned.
  const std::string previous = was ? was : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillex-bus", 1);
  fails();
  // A variable that was not set is removed again rather than left empty, so later tests see the
  // environment as it was.
  if (was)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

  // A locked keyring with nobody to unlock it keeps what it holds, hands none of it out and says it is
  // locked; its prompt to unlock is asked for only when asked, and nobody answers it here.
  {
    SecretServicePeer keyring;
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    // The item has to be saved before locking, as a locked keyring refuses it.
    ASSERT_TRUE(Keychain::save("kept", service, "account", "Quillex"));
    ASSERT_TRUE(keyring.lock(true));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(Keychain::save("secret", service, "account", "Quillex"));
    EXPECT_FALSE(Keychain::remove(service, "account"));
    EXPECT_EQ(Keychain::read(service, "account"), std::nullopt);
    const auto answer = Keychain::look_up(service, "account");
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().locked);
    // One account has an item and the other has none, so both replacing and creating must report
    // the lock.
    for (const std::string account : {"account", "another account"}) {
      const auto stored = Keychain::store("new", service, account, "Quillex");
      ASSERT_FALSE(stored.has_value()) << account;
      EXPECT_TRUE(stored.error().locked) << account;
      EXPECT_FALSE(Keychain::unlock(service, account)) << account;
    }
    // One limit covers the whole series of calls, so the refusals come from the keyring's reply
    // and not from waiting each one out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, Keychain::wait_limit);
    ASSERT_TRUE(keyring.lock(false));
    EXPECT_TRUE(keyring.items(service, "another account").empty());
    // The refused save and removal left no trace: the old secret is still there after unlocking.
    EXPECT_EQ(keyring.items(service, "account"), (std::vector<Item>{{"Quillex", "kept"}}));
    // Unlocking a keyring that is already open succeeds.
    EXPECT_TRUE(Keychain::unlock(service, "account"));
    EXPECT_EQ(Keychain::read(service, "account"), "kept");
  }

  // A keyring that takes the call and never answers is given up on.
  SecretServicePeer keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  keyring.freeze(true);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(Keychain::look_up(service, "account").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3 * Keychain::wait_limit);
  keyring.freeze(false);
  // Giving up on the frozen keyring does not spoil later calls: once it answers again, a save goes
  // through.
  EXPECT_TRUE(Keychain::save("secret", service, "account", "Quillex"));
}

}  // namespace
}  // namespace quillex::core_services
