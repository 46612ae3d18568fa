/*
 * Pins how a site's settings are read from settings.json, written back and judged before use.
 * Reading is strict about the whole and lenient about the parts: bytes that are no JSON object, or
 * of another format, are refused, while a single key of the wrong form falls back to its default.
 * Saving is checked byte for byte and by reading the file again, and disk failures have to come
 * out as Io. The remaining tests cover the problems listed for a sheet or a trial, the form of
 * addresses, and which fields start out private.
 */
#include "site/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quillex::site::settings {
namespace {

using Problems = std::vector<SiteSettingsProblem>;
using P = SiteSettingsProblem;

// On a refusal the failure is recorded with the bytes and default-built settings are returned, so
// the calling test goes on without reading an empty result.
SiteSettings read(std::string_view bytes, std::string_view language = "fr") {
  auto settings = settings_from_bytes(bytes, language);
  EXPECT_TRUE(settings) << bytes;
  return settings ? *settings : SiteSettings{};
}

// A language that is not offered, such as "de" or an empty one, gives "fr". A file holding nothing
// but its format counts like an absent one, and 1.0 is accepted as format 1.
TEST(SiteSettings, AbsentFileGivesTheDefaultsInTheCallersLanguage) {
  quillex::testing::TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_EQ(site_settings(folder, "en")->language, "en");
  EXPECT_EQ(site_settings(folder, "de")->language, "fr");
  EXPECT_EQ(site_settings(folder, "")->language, "fr");
  EXPECT_EQ(*site_settings(folder, "fr"), default_settings("fr"));
  EXPECT_EQ(read(R"({"format":1})", "en"), default_settings("en"));
  EXPECT_EQ(read(R"({"format":1.0})"), default_settings("fr"));
}

// Whether the bytes are a JSON object is settled before the format: {} is an object without a
// format, while the last case has format 1 but a byte that is not valid UTF-8, and so gets the
// message about the object.
TEST(SiteSettings, RefusesWhatIsNoSettingsOfThisVersion) {
  const std::string format = "settings.json: a format this version does not read";
  const std::string object = "settings.json: not a JSON object";
  for (const auto& [bytes, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"format":2})", format},
           {R"({"format":"1"})", format},
           {"{}", format},
           {"[]", object},
           {"null", object},
           {"{not json", object},
           {"{\"format\":1,\"host\":\"\xff\"}", object},
       }) {
    auto read = settings_from_bytes(bytes, "fr");
    ASSERT_FALSE(read) << bytes;
    EXPECT_EQ(read.error(), (SiteProblem{SiteProblem::Kind::Unreadable, message})) << bytes;
  }
}

// Names are matched exactly, including case: "Folder" is not "folder" and gives the default,
// Server.
TEST(SiteSettings, KeysOfAnotherFormTakeTheirDefaults) {
  EXPECT_EQ(read(R"({"format":1,"destination":"Folder"})").destination, SiteDestination::Server);
  EXPECT_EQ(read(R"({"format":1,"destination":"folder"})").destination, SiteDestination::Folder);
  EXPECT_EQ(read(R"({"format":1,"server":{"transfer":"ftpsImplicit"}})").server.transfer, SiteTransfer::Ftps);
  EXPECT_EQ(read(R"({"format":1,"server":{"transfer":"sftp"}})").server.transfer, SiteTransfer::Sftp);
  EXPECT_EQ(read(R"({"format":1,"server":{"authentication":"Key"}})").server.authentication,
            SiteAuthentication::Password);
  // A port has to be a whole JSON number that is not 0 and fits 16 bits: 70000 is above 65535,
  // 21.5 is not whole and "21" is a text, but 21.0 is read as 21.
  for (const auto& [port, expected] :
       std::vector<std::pair<std::string, std::optional<std::uint16_t>>>{{"0", std::nullopt},
                                                                         {"70000", std::nullopt},
                                                                         {"21.5", std::nullopt},
                                                                         {"\"21\"", std::nullopt},
                                                                         {"2121", 2121},
                                                                         {"21.0", 21}}) {
    EXPECT_EQ(read(R"({"format":1,"server":{"port":)" + port + "}}").server.port, expected) << port;
  }
  // Elements that are no texts are dropped one by one and the others keep their order; a value
  // that is no array gives an empty list.
  EXPECT_EQ(read(R"({"format":1,"lists":["a",3,null,"b"]})").lists, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(read(R"({"format":1,"lists":"a"})").lists.empty());
  // An unknown language in the file gives "fr" even when the caller asks for "en"; the caller's
  // language counts when the key is absent.
  EXPECT_EQ(read(R"({"format":1,"language":"de"})", "en").language, "fr");
  EXPECT_EQ(read(R"({"format":1})", "en").language, "en");
  EXPECT_EQ(read(R"({"format":1,"language":"en","indexable":true,"everything":false})"), ([] {
              SiteSettings s = default_settings("en");
              s.indexable = true;
              s.everything = false;
              return s;
            }()));
}

TEST(SiteSettings, SavedDurablyAsCanonicalTextAndReadBack) {
  quillex::testing::TempDir dir;
  // Neither "sites" nor "c1" exists yet, so saving has to create the whole path.
  const std::string folder = (dir.path() / "sites" / "c1").string();
  ASSERT_TRUE(save_site_settings(folder, default_settings("fr")));
  std::ifstream file(std::filesystem::path(folder) / "settings.json", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The exact bytes are the contract: keys in sorted order, no spaces, null for a value not set
  // and "" for an empty text.
  EXPECT_EQ(
      bytes,
      R"({"address":null,"destination":"server","everything":true,"excluded":[],"folder":null,"format":1,)"
      R"("included":[],"indexable":false,"language":"fr","lists":[],"server":{"authentication":"password",)"
      R"("folder":"","host":"","keyFile":null,"port":null,"transfer":"ftps","user":""}})");

  SiteSettings changed = default_settings("en");
  changed.destination = SiteDestination::Folder;
  changed.folder = "/srv/site";
  changed.server = {SiteTransfer::Sftp, "h", 2222, "u", SiteAuthentication::Key, "~/.ssh/id", "www"};
  changed.address = "https://example.org";
  changed.lists = {"l1", "l2"};
  changed.excluded = {"f1"};
  changed.included = {"f2"};
  ASSERT_TRUE(save_site_settings(folder, changed));
  // Read with "fr" although "en" was saved: the caller's language must not override the one in the
  // file.
  EXPECT_EQ(*site_settings(folder, "fr"), changed);
  // Only the settings file is left: no temporary beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
}

TEST(SiteSettings, DiskFailuresAreIo) {
  quillex::testing::TempDir dir;
  // A plain file stands where a folder is needed, so creating the folder fails whatever rights the
  // test runs with.
  const std::filesystem::path blocker = dir.path() / "file";
  std::ofstream(blocker) << "x";
  auto saved = save_site_settings((blocker / "site").string(), default_settings("fr"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, SiteProblem::Kind::Io);
  EXPECT_FALSE(saved.error().message.empty());

  // A folder named settings.json exists but cannot be read as a file. This must be Io, not the
  // defaults that an absent file gives.
  std::filesystem::create_directories(dir.path() / "unreadable" / "settings.json");
  auto read = site_settings((dir.path() / "unreadable").string(), "fr");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, SiteProblem::Kind::Io);
}

TEST(SiteSettings, ProblemsInTheOrderOfTheSheet) {
  SiteSettings server = default_settings("fr");
  // A host of one space counts as blank. No port is no problem, but signing in by key over SFTP
  // without a key file is.
  server.server = {SiteTransfer::Sftp, " ", std::nullopt, "u", SiteAuthentication::Key, std::nullopt, ""};
  EXPECT_EQ(site_settings_problems(server), (Problems{P::NoHost, P::NoKeyFile}));
  server.everything = false;
  EXPECT_EQ(site_settings_problems(server), (Problems{P::NoHost, P::NoKeyFile, P::NoList}));
  // A trial leaves out the choice of lists, so NoList is gone while the server's problems stay.
  EXPECT_EQ(trial_problems(server), (Problems{P::NoHost, P::NoKeyFile}));

  // With a folder as destination the blank server settings are not reported; a folder name of
  // spaces counts as none.
  SiteSettings folder = default_settings("fr");
  folder.destination = SiteDestination::Folder;
  folder.folder = "  ";
  EXPECT_EQ(site_settings_problems(folder), (Problems{P::NoFolder}));

  SiteSettings filled = default_settings("fr");
  // The key file is asked for with SFTP and not here with FTPS, though the authentication is Key
  // as well. The address lacks its scheme, which matters to the sheet but not to a trial.
  filled.server = {SiteTransfer::Ftps, "h", std::nullopt, "u", SiteAuthentication::Key, std::nullopt, ""};
  filled.address = "example.org";
  filled.everything = false;
  EXPECT_EQ(site_settings_problems(filled), (Problems{P::BadAddress, P::NoList}));
  EXPECT_TRUE(trial_problems(filled).empty());
}

// Accepted are lower-case http and https with a host, which may be a bracketed IPv6 address or
// hold non-ASCII letters. An empty host, or one with a space, an underscore or a percent sign, is
// refused.
TEST(SiteSettings, Addresses) {
  for (std::string_view good : {"https://example.org/collection", "http://www.example.org",
                                "http://[::1]:8080/", "https://bücher.example/", "https://x.org?q#f"}) {
    EXPECT_TRUE(is_site_address(good)) << good;
  }
  for (std::string_view bad : {"HTTPS://example.org", "ftp://example.org", "https://", "https:///a",
                               "https://exa mple.org", "https://ex_ample.org", "https://a%20b"}) {
    EXPECT_FALSE(is_site_address(bad)) << bad;
  }
  SiteSettings blank = default_settings("fr");
  blank.server.host = "h";
  blank.server.user = "u";
  // An address of spaces counts as no address, not as a bad one.
  blank.address = "   ";
  EXPECT_TRUE(site_settings_problems(blank).empty());
}

// Either argument can make a field private: the type "loan" without a measure, or the measures
// value, purchasePrice and purchaseDate, shown for value with two types. Type names are matched by
// case, so "Loan" is not private.
TEST(SiteSettings, PrivateByDefaultPortsAndLanguages) {
  EXPECT_TRUE(site_field_private_by_default(std::nullopt, "loan"));
  EXPECT_TRUE(site_field_private_by_default("value", "number"));
  EXPECT_TRUE(site_field_private_by_default("purchasePrice", "price"));
  EXPECT_TRUE(site_field_private_by_default("purchaseDate", "date"));
  EXPECT_TRUE(site_field_private_by_default("value", "rating"));
  EXPECT_FALSE(site_field_private_by_default("title", "text"));
  EXPECT_FALSE(site_field_private_by_default(std::nullopt, "text"));
  EXPECT_FALSE(site_field_private_by_default(std::nullopt, "Loan"));
  EXPECT_EQ(site_default_port(SiteTransfer::Sftp), 22);
  EXPECT_EQ(site_default_port(SiteTransfer::Ftps), 21);
  EXPECT_EQ(site_default_port(SiteTransfer::Ftp), 21);
  EXPECT_EQ(SITE_LANGUAGES[0], "fr");
  EXPECT_EQ(SITE_LANGUAGES[1], "en");
}

}  // namespace
}  // namespace quillex::site::settings
