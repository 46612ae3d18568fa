// Where the maker's services are: each address is a setting, an https one or a plain one to this computer
// alone; without it each feature has its own sentence, and a refused value is named with why.
#include "Quillex5/model/maker/maker_services.hpp"

#include <gtest/gtest.h>

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app {
namespace {

using core_services::MemoryPreferences;

TEST(MakerServices, AnAddressIsHttpsOrPlainHttpToThisComputerAlone) {
  for (const char* usable : {"https://news.example", "https://news.example:8443/blog/",
                             "https://[2001:db8::1]/guide", "http://127.0.0.1:8000", "http://localhost/guide/",
                             "http://LocalHost:9", "http://[::1]:8444/"})
    EXPECT_TRUE(maker_services::usable(usable)) << usable;
  for (const char* refused : {"http://news.example", "HTTPS://news.example", "http://127.0.0.1.example/", "http://localhost@news.example/",
                              "http://127.0.0.2/", "ftp://news.example", "file:///etc/passwd", "news.example",
                              "javascript:alert(1)", "https://", "https://:8443", "https://user@news.example",
                              "https://news.example/?q=1", "https://news.example/#top", "https://news.example:",
                              "https://news.example:0", "https://news.example:65536", "https://news.example:x",
                              " https://news.example", "https://news.example/a b", "https://news.example/{lang}",
                              "https://news]/", "https://[::1/", "https://[]/", "https://news.example/[x]",
                              "https://news.example\\@evil.example/"})
    EXPECT_FALSE(maker_services::usable(refused)) << refused;
}

TEST(MakerServices, WithoutItsSettingEachServiceSaysSoAndARefusedValueIsNamed) {
  // The language is shared by the whole process, so it is set before the English sentences are
  // compared and put back at the end for the tests that follow.
  phrases::use_locale({});
  const struct {
    const maker_services::Service& service;
    std::string none;
  } services[] = {
      {maker_services::news, "No news service configured."},
      {maker_services::usage, "No usage count service configured: nothing is sent."},
      {maker_services::guide, "No online guide configured."},
      {maker_services::contact, "No contact page configured."},
      {maker_services::scanner, "No phone scanner service configured."},
  };
  for (const auto& [service, none] : services) {
    // New preferences for each service, so that no address set for the one before is read here.
    MemoryPreferences defaults;
    EXPECT_EQ(maker_services::address(defaults, service), std::unexpected(none)) << service.key;
    // A setting that is present but empty counts as no setting: same sentence, not the refusal.
    defaults.set_text(service.key, "");
    EXPECT_EQ(maker_services::address(defaults, service), std::unexpected(none)) << service.key;
    defaults.set_text(service.key, "http://news.example");
    // The refusal quotes both the key and the value as typed, so the user can find which setting
    // to correct.
    EXPECT_EQ(maker_services::address(defaults, service),
              std::unexpected("The setting " + std::string(service.key) +
                              " is not an address the app may call: http://news.example. Give an address that "
                              "begins with https://, or with http:// for this computer only (127.0.0.1 or "
                              "localhost)."));
    // This computer may be reached by https as well, and an accepted address comes back unchanged,
    // its last slash included.
    defaults.set_text(service.key, "https://127.0.0.1:8443/x/");
    EXPECT_EQ(maker_services::address(defaults, service), "https://127.0.0.1:8443/x/") << service.key;
  }
  phrases::use_locale({"fr", " ", "-", ","});
  EXPECT_EQ(maker_services::address(MemoryPreferences(), maker_services::news),
            std::unexpected(std::string("Aucun service d'actualités n'est configuré.")));
  phrases::use_locale({});
}

TEST(MakerServices, TheGuideOpensInTheInterfaceLanguageWhereItIsWritten) {
  phrases::use_locale({});
  MemoryPreferences defaults;
  EXPECT_EQ(maker_services::guide_page(defaults, "en"), std::unexpected(std::string("No online guide configured.")));
  defaults.set_text(maker_services::guide.key, "https://guide.example/quillex");
  // The setting has no last slash here, so one is put in before the language; the address ending
  // in a slash further down must not get a second one.
  EXPECT_EQ(maker_services::guide_page(defaults, "en"), "https://guide.example/quillex/en/index.html");
  EXPECT_EQ(maker_services::guide_page(defaults, "fr"), "https://guide.example/quillex/fr/index.html");
  // No guide is written in German, so the address comes back as set, with neither a language
  // folder nor index.html added.
  EXPECT_EQ(maker_services::guide_page(defaults, "de"), "https://guide.example/quillex") << "its root";
  defaults.set_text(maker_services::guide.key, "https://guide.example/");
  EXPECT_EQ(maker_services::guide_page(defaults, "en"), "https://guide.example/en/index.html");
}

}  // namespace
}  // namespace quillex::app
