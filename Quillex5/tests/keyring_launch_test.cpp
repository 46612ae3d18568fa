// The whole program launched over a stored session whose keyring does not answer: the GNOME Keyring the tests
// start on a private bus, its collection locked or its process stopped. The window comes first, its account
// status says that the keyring is locked or did not answer, nothing stored about the session goes, and later
// launches on the same data folder hand over to the running program, during its start as after it. Unlocked
// while the program runs, the keyring gives the session to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "Quillex5/model/account/account_session.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/tests/offscreen_application.hpp"
#include "Quillex5/tests/program_launch.hpp"
#include "QuillexCore/platform/keychain.hpp"
#include "QuillexCore/platform/settings_preferences.hpp"
#include "QuillexCore/testing/secret_service.hpp"

namespace quillex::app {
namespace {

namespace fs = std::filesystem;
using core_services::Keychain;
using core_services::testing::SecretServicePeer;

constexpr const char* kDevice = "pc-keyring-test";
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class KeyringLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    phrases::use_locale({});
    fs::remove_all(folder);
    ASSERT_TRUE(keyring.ready()) << keyring.failure();
    // A session signed in and reviewed on an earlier run.
    ASSERT_TRUE(Keychain::save(kToken, AccountSession::keychain_service, session_account(), "Quillex"));
    auto settings = core_services::SettingsPreferences::ini_file(probe_settings_file(folder).string());
    settings.set_text("deviceId", kDevice);
    settings.set_text(email_key, "ann@example.org");
    settings.set_boolean(email_key + ".review", false);
  }
  void TearDown() override {
    for (QProcess* program : {&first, &later}) {
      program->kill();
      program->waitForFinished();
    }
    keyring.freeze(false);
    fs::remove_all(folder);
  }

  static std::string session_account() { return std::string("session.") + kDevice; }

  void start(QProcess& program) {
    QProcessEnvironment environment = probe_environment(folder, report);
    environment.insert("QUILLEX_PROBE_ACCOUNT", "1");
    program.setProcessEnvironment(environment);
    program.start(QUILLEX_LAUNCH_PROBE, {"-dataRoot", QString::fromStdString((folder / "library").string()),
                                         "-usageCounting", "false"});
    ASSERT_TRUE(program.waitForStarted());
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> read;
    QFile file(QString::fromStdString(report.string()));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
      while (!file.atEnd()) read.push_back(file.readLine().chopped(1).toStdString());
    return read;
  }
  bool has_line(const std::string& wanted) const { return std::ranges::count(lines(), wanted) > 0; }
  // Waits for a line of the report; false when it did not come within `limit` milliseconds.
  bool wait_for_line(const std::string& wanted, int limit = 60'000) const {
    return QTest::qWaitFor([&] { return has_line(wanted); }, limit);
  }

  // A later launch on the same folder: handed over, it ends at once with 0 and says nothing.
  void launch_later() {
    start(later);
    ASSERT_TRUE(later.waitForFinished(30'000));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
  }

  fs::path folder = fs::temp_directory_path() / ("quillex-keyring-launch-" + std::to_string(::getpid()));
  fs::path report = folder / "report";
  std::string email_key = std::string("cloudEmail.") + kDevice;
  SecretServicePeer keyring;
  QProcess first;
  QProcess later;
};

TEST_F(KeyringLaunchTest, AKeyringLockedOrSilentLeavesTheWindowFirstAndTheSessionKeptForWhenItAnswers) {
  const std::string silent = "status " + phrases::text("sync.keyringSilentLine");
  const std::string locked = "status " + phrases::text("sync.keyringLockedLine");
  for (const bool frozen : {false, true}) {
    SCOPED_TRACE(frozen ? "stopped keyring" : "locked keyring");
    fs::remove(report);
    fs::remove_all(folder / "library");
    if (frozen) {
      keyring.freeze(true);
    } else {
      ASSERT_TRUE(keyring.lock(true));
    }
    QElapsedTimer since_start;
    since_start.start();
    start(first);
    // A launch while the first still starts waits for it, and gets a window of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(folder / "library/meta.sqlite"); }, 60'000));
    launch_later();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines().empty(); }, 60'000));
    // The window did not wait for the keyring, which answers nothing before its limit when stopped.
    EXPECT_LT(since_start.elapsed(), Keychain::wait_limit.count());
    EXPECT_TRUE(wait_for_line("windows 2"));
    EXPECT_TRUE(wait_for_line(frozen ? silent : locked));
    // So does one once the program runs.
    launch_later();
    EXPECT_TRUE(wait_for_line("windows 3"));

    const std::vector<std::string> said = lines();
    EXPECT_EQ(std::ranges::count(said, "status " + phrases::text("sync.notConnectedLine")), 0);
    if (!frozen) {
      // Unlocked outside the program, the keyring gives it the session: a pass is tried, with no service
      // here.
      ASSERT_TRUE(keyring.lock(false));
      EXPECT_TRUE(wait_for_line("status " + phrases::text("sync.waitingShort")));
    }
    first.kill();
    ASSERT_TRUE(first.waitForFinished());

    keyring.freeze(false);
    ASSERT_TRUE(keyring.lock(false));
    const auto settings = core_services::SettingsPreferences::ini_file(probe_settings_file(folder).string());
    EXPECT_EQ(settings.text(email_key), "ann@example.org");
    EXPECT_EQ(settings.boolean(email_key + ".review"), false);
    EXPECT_EQ(settings.text(email_key + ".reason"), std::nullopt);
    EXPECT_EQ(keyring.items(AccountSession::keychain_service, session_account()),
              (std::vector<SecretServicePeer::Item>{{"Quillex", kToken}}));
  }
}

}  // namespace
}  // namespace quillex::app
