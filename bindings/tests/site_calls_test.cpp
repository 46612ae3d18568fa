// A collection site's settings through the shared library: saved and read back whole, refused files and
// disks with their problems, what keeps settings from being used, and the rules the site sheet shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quillex/bridge/generated/bridge.hpp"

namespace quillex::bridge {
namespace {

namespace fs = std::filesystem;

// Each test gets an empty folder of its own, which holds whatever the calls write and goes when
// the test ends.
class SiteSettingsThroughBindings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs in parallel apart. Tests of one process share the path, which
    // is why it is wiped before it is created.
    dir_ = fs::temp_directory_path() / ("quillex-site-bridge-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a call that must throw and returns the problem by value, so several cases can be compared
  // in a row. A call that returns normally records a failure and yields a default problem; an
  // exception of another type passes through and fails the test.
  static SiteProblem refusal(const std::function<void()>& call) {
    try {
      call();
    } catch (const SiteProblem& problem) {
      return problem;
    }
    ADD_FAILURE() << "no problem";
    return {};
  }

  fs::path dir_;
};

TEST_F(SiteSettingsThroughBindings, SavedAndReadBackWhole) {
  const std::string folder = (dir_ / "site").string();
  // The folder does not exist yet, and reading from it gives the defaults of the language asked
  // for.
  EXPECT_EQ(siteSettings(folder, "en"), siteDefaultSettings("en"));
  EXPECT_EQ(siteDefaultSettings("en").language, "en");
  // German is not among the site languages, so the defaults fall back to French.
  EXPECT_EQ(siteDefaultSettings("de").language, "fr");

  SiteSettings settings = siteDefaultSettings("fr");
  settings.destination = SiteDestination::server;
  // The host has a non-ASCII letter, so its text encoding is tested in both directions too.
  settings.server = {SiteTransfer::sftp,      "h\u00f4te.example",          2222, "anne",
                     SiteAuthentication::key, "/home/anne/.ssh/id_ed25519", "www"};
  settings.address = "https://example.org/livres";
  settings.everything = false;
  settings.lists = {"L1", "L2"};
  settings.excluded = {"f1"};
  settings.included = {"loan"};
  settings.language = "en";
  settings.indexable = true;
  saveSiteSettings(folder, settings);
  // The settings are read with "fr" although "en" was saved: the stored language wins over the
  // argument.
  EXPECT_EQ(siteSettings(folder, "fr"), settings);

  // Absent options cross as absent, not as empty texts or a port of zero.
  settings.server.port = std::nullopt;
  // This second save replaces the first file, so the earlier key file, port 2222 and address must
  // not survive in it.
  settings.server.keyFile = std::nullopt;
  settings.address = std::nullopt;
  saveSiteSettings(folder, settings);
  EXPECT_EQ(siteSettings(folder, "fr"), settings);
}

TEST_F(SiteSettingsThroughBindings, ARefusedFileOrDiskGivesItsProblem) {
  const fs::path folder = dir_ / "site";
  fs::create_directories(folder);
  const struct {
    std::string bytes;
    std::string message;
  } files[] = {
      {"[]", "settings.json: not a JSON object"},
      {"{\"format\":2}", "settings.json: a format this version does not read"},
  };
  for (const auto& file : files) {
    // The stream is a temporary: it is closed at the end of the statement, so the bytes are on
    // disk before the read below.
    std::ofstream(folder / "settings.json", std::ios::binary) << file.bytes;
    EXPECT_EQ(refusal([&] { siteSettings(folder.string(), "fr"); }),
              (SiteProblem{SiteProblem::Case::Unreadable, file.message}))
        << file.bytes;
  }

  // A folder that is a file: nothing can be saved into it, and the system says why.
  const fs::path blocked = dir_ / "blocked";
  std::ofstream(blocked) << "a file";
  const SiteProblem io = refusal([&] { saveSiteSettings(blocked.string(), siteDefaultSettings("fr")); });
  // The wording comes from the system and varies between platforms, so the test pins just the kind
  // and that some text came.
  EXPECT_EQ(io.kind, SiteProblem::Case::Io);
  EXPECT_FALSE(io.message.empty());
}

TEST_F(SiteSettingsThroughBindings, ProblemsInTheOrderOfTheSheet) {
  using P = SiteSettingsProblem;
  const SiteSettings defaults = siteDefaultSettings("fr");
  // Works on a fresh copy of the defaults, so no change leaks from one case into the next.
  auto with = [&](auto change) {
    SiteSettings settings = defaults;
    change(settings);
    return siteSettingsProblems(settings);
  };
  EXPECT_EQ(with([](SiteSettings&) {}), (std::vector<P>{P::noHost, P::noUser}));
  EXPECT_EQ(with([](SiteSettings& s) {
              s.server.transfer = SiteTransfer::sftp;
              s.server.authentication = SiteAuthentication::key;
              s.address = "ftp://example.org";
              s.everything = false;
            }),
            (std::vector<P>{P::noHost, P::noUser, P::noKeyFile, P::badAddress, P::noList}));
  // A folder made of blanks counts as none. The missing host and user are no longer reported,
  // since the destination is not a server.
  EXPECT_EQ(with([](SiteSettings& s) {
              s.destination = SiteDestination::folder;
              s.folder = " ";
            }),
            std::vector<P>{P::noFolder});
  EXPECT_TRUE(with([](SiteSettings& s) {
                s.destination = SiteDestination::folder;
                s.folder = "/srv/site";
                s.address = "https://example.org";
              }).empty());
}

TEST(SiteRules, PortsLanguagesAndPrivateFields) {
  EXPECT_EQ(siteDefaultPort(SiteTransfer::sftp), 22);
  EXPECT_EQ(siteDefaultPort(SiteTransfer::ftps), 21);
  EXPECT_EQ(siteDefaultPort(SiteTransfer::ftp), 21);
  EXPECT_EQ(siteLanguages(), (std::vector<std::string>{"fr", "en"}));

  // The role may be absent. A loan is private by its type alone, while the role "value" makes even
  // an unknown type private.
  const struct {
    std::optional<std::string> role;
    std::string type;
    bool private_;
  } fields[] = {
      {std::nullopt, "loan", true}, {"value", "number", true},     {"purchasePrice", "price", true},
      {"title", "text", false},     {std::nullopt, "text", false}, {"value", "no such type", true},
  };
  for (const auto& field : fields) {
    EXPECT_EQ(siteFieldPrivateByDefault(field.role, field.type), field.private_)
        << field.role.value_or("none") << " " << field.type;
  }
}

}  // namespace
}  // namespace quillex::bridge
