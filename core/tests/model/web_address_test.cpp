#include "model/web_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillex::model::web_address {
namespace {

struct Case {
  std::string typed;
  std::string completed;
  std::optional<std::string> link;
  std::string shown;
};

}  // namespace

TEST(WebAddress, CompletesLinksAndShows) {
  const Case cases[] = {
      {"  example.com \n", "https://example.com", "https://example.com", "example.com"},
      {"www.Example.COM/Page/", "https://www.Example.COM/Page/", "https://www.example.com/Page/",
       "example.com/Page"},
      {"www.com", "https://www.com", "https://www.com", "www.com"},
      {"www.example", "https://www.example", "https://www.example", "www.example"},
      {"example.com:8080/x", "https://example.com:8080/x", "https://example.com:8080/x",
       "example.com:8080/x"},
      {"//example.com/x", "https://example.com/x", "https://example.com/x", "example.com/x"},
      {"example.com/a:b", "https://example.com/a:b", "https://example.com/a:b", "example.com/a:b"},
      {" localhost:3000 ", "localhost:3000", std::nullopt, "localhost:3000"},
      {"hello", "hello", std::nullopt, "hello"},
      {"ftp://example.com", "ftp://example.com", std::nullopt, "ftp://example.com"},
      {"mailto:someone@example.com", "mailto:someone@example.com", std::nullopt,
       "mailto:someone@example.com"},
      {"javascript:alert(1)", "javascript:alert(1)", std::nullopt, "javascript:alert(1)"},
      {"HTTP://Example.com", "HTTP://Example.com", "http://example.com", "example.com"},
      {"hTTpS://example.com", "hTTpS://example.com", "https://example.com", "example.com"},
      {"caf\u00e9.fr", "https://caf\u00e9.fr", "https://xn--caf-dma.fr", "caf\u00e9.fr"},
      {"CAF\u00c9.FR", "https://CAF\u00c9.FR", "https://xn--caf-dma.fr", "caf\u00e9.fr"},
      {"cafe\u0301.fr", "https://cafe\u0301.fr", "https://xn--caf-dma.fr", "caf\u00e9.fr"},
      {"M\u00fcnchen.de/B\u00fccher", "https://M\u00fcnchen.de/B\u00fccher",
       "https://xn--mnchen-3ya.de/B%C3%BCcher", "m\u00fcnchen.de/B\u00fccher"},
      {"https://example.com/a b", "https://example.com/a b", "https://example.com/a%20b", "example.com/a b"},
      {"https://example.com/?q=1", "https://example.com/?q=1", "https://example.com/?q=1",
       "example.com\u2026"},
      {"https://example.com/page?", "https://example.com/page?", "https://example.com/page?",
       "example.com/page"},
      {"https://example.com/page?#", "https://example.com/page?#", "https://example.com/page?#",
       "example.com/page"},
      {"https://example.com/a#top", "https://example.com/a#top", "https://example.com/a#top",
       "example.com/a\u2026"},
      {"https://example.com/%C3%A9t%C3%A9", "https://example.com/%C3%A9t%C3%A9",
       "https://example.com/%C3%A9t%C3%A9", "example.com/\u00e9t\u00e9"},
      {"https://example.com/%FF", "https://example.com/%FF", "https://example.com/%FF", "example.com/%FF"},
      {"https://example.com/%e2%80%ae", "https://example.com/%e2%80%ae", "https://example.com/%e2%80%ae",
       "example.com/%e2%80%ae"},
      {"https://example.com/100%", "https://example.com/100%", "https://example.com/100%",
       "example.com/100%"},
      {"https://example.com./x", "https://example.com./x", "https://example.com/x", "example.com/x"},
      {"https://192.168.1.10:8080/", "https://192.168.1.10:8080/", "https://192.168.1.10:8080/",
       "192.168.1.10:8080"},
      {"10.0.0.1", "https://10.0.0.1", "https://10.0.0.1", "10.0.0.1"},
      {"https://my_site.example.org", "https://my_site.example.org", "https://my_site.example.org",
       "my_site.example.org"},
      {"https://example.com:+80", "https://example.com:+80", "https://example.com:+80", "example.com:+80"},
      {"HTTPS://WWW.Example.COM:80///", "HTTPS://WWW.Example.COM:80///", "https://www.example.com:80///",
       "example.com:80"},
      {"https://Sub.Caf\u00e9.fr/x/", "https://Sub.Caf\u00e9.fr/x/", "https://sub.xn--caf-dma.fr/x/",
       "sub.caf\u00e9.fr/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(completed(c.typed), c.completed);
    EXPECT_EQ(web_address_completed(c.typed), c.completed);
    EXPECT_EQ(link(c.typed), c.link);
    EXPECT_EQ(opens(c.typed), c.link.has_value());
    EXPECT_EQ(shown(c.typed), c.shown);
    const WebAddress address = web_address(c.typed);
    EXPECT_EQ(address.link, c.link);
    EXPECT_EQ(address.shown, c.shown);
  }
  EXPECT_EQ(completed(" \t\n "), "");
  EXPECT_EQ(shown(" \t "), "");
}

// Every refusal rule keeps a value from opening, and such a value shows as typed, trimmed.
TEST(WebAddress, RefusesWhatCouldMisleadOrEscape) {
  const std::string label63(63, 'a');
  const std::string label64(64, 'a');
  const std::string long_host =
      label63 + "." + label63 + "." + label63 + "." + label63 + ".com";  // 259 bytes
  const std::string host253 = label63 + "." + label63 + "." + label63 + "." + std::string(57, 'a') + ".com";
  ASSERT_EQ(host253.size(), 253u);
  ASSERT_TRUE(opens("https://" + label63 + ".com"));
  ASSERT_TRUE(opens("https://" + host253));
  std::string accents;
  for (int i = 0; i < 50; ++i) accents += "\u00e9";
  ASSERT_TRUE(opens("https://" + accents + ".fr"));  // xn-- and 52 bytes
  std::string too_many_accents = accents;
  for (int i = 0; i < 9; ++i) too_many_accents += "\u00e9";

  const std::string refused[] = {
      // Characters refused anywhere.
      "https://example.com/\x01",
      "https://example.com/a\x1f",
      "https://example.com/\x7f",
      "https://example.com/\u0085x",
      "https://example.com/\u009f",
      "https://example.com/\u200e",
      "https://example.com/\u200f",
      "https://example.com/\u202a",
      "https://example.com/\u202egpj.exe",
      "https://example.com/?q=\u2066x\u2069",
      "https://exam\u202eple.com",
      "https://example.com/\xff",
      // User information, IPv6 literals, backslashes.
      "https://user@example.com",
      "https://user:pass@example.com/",
      "https://evil.com@example.com",
      "https://[::1]/",
      "https://[::1]:80/",
      "https://example.com\\@evil.com",
      "https://example.com/a\\b",
      "https://example.com?\\",
      // Schemes other than http and https.
      "ftp://example.com",
      "javascript://example.com/%0aalert(1)",
      "file://example.com/etc/passwd",
      "data:text/html,<script>alert(1)</script>",
      "httpx://example.com",
      "https:/example.com",
      // Labels and hosts.
      "https://" + label64 + ".com",
      "https://" + too_many_accents + ".fr",
      "https://" + long_host,
      "https://example",
      "https://example.c",
      "https://example.123",
      "https://-example.com",
      "https://example-.com",
      "https://example..com",
      "https://.example.com",
      "https://exa mple.com",
      "https://exa%41mple.com",
      "https://exa\u200dmple.com",
      "https://exa\u200cmple.com",
      "https://\u2603.com",
      "https://example.com..",
      "https://",
      // IPv4 addresses.
      "https://256.1.1.1",
      "https://1.2.3",
      "https://1.2.3.4.5",
      "https://1.2.3.1000",
      "https://010.0.0.1",
      // Ports.
      "https://example.com:65536",
      "https://example.com:123456",
      "https://example.com:",
      "https://example.com:8a",
      "https://example.com:+",
      "https://example.com:-80",
      "https://example.com:80:80",
  };
  for (const std::string& value : refused) {
    SCOPED_TRACE(value);
    EXPECT_EQ(link(value), std::nullopt);
    EXPECT_FALSE(opens(value));
    EXPECT_EQ(shown("  " + value + " "), value);
  }
  EXPECT_TRUE(opens("https://example.com:65535"));
  EXPECT_TRUE(opens("https://255.255.255.255"));
  EXPECT_TRUE(opens("https://0.0.0.0"));
}

TEST(WebAddress, CompletesOnlyWhatReadsAsAHost) {
  EXPECT_EQ(completed("exa mple.com"), "exa mple.com");
  EXPECT_EQ(completed("user@example.com"), "user@example.com");
  EXPECT_EQ(completed("[::1]:8080"), "[::1]:8080");
  EXPECT_EQ(completed("1.2.3"), "1.2.3");
  EXPECT_EQ(completed("3.14"), "3.14");
  EXPECT_EQ(completed("tel:+33123456789"), "tel:+33123456789");
  EXPECT_EQ(completed(":example.com"), ":example.com");
  EXPECT_EQ(completed("example.com:99999"), "example.com:99999");
  EXPECT_EQ(completed("example.com:8080?x=1"), "https://example.com:8080?x=1");
}

TEST(WebAddress, ShownTextIsCutAtSixtyScalars) {
  const std::string sixty = "https://example.com/" + std::string(48, 'a');  // example.com/ + 48 = 60
  EXPECT_EQ(shown(sixty), "example.com/" + std::string(48, 'a'));
  const std::string sixty_one = "https://example.com/" + std::string(49, 'a');
  EXPECT_EQ(shown(sixty_one), "example.com/" + std::string(47, 'a') + "\u2026");
  // Scalars, not bytes: sixty-one "é" in the path.
  std::string accents;
  for (int i = 0; i < 49; ++i) accents += "\u00e9";
  std::string expected = "example.com/";
  for (int i = 0; i < 47; ++i) expected += "\u00e9";
  EXPECT_EQ(shown("https://example.com/" + accents), expected + "\u2026");
}

// A cell's text is put after the cells before it: the cut at sixty scalars, the composed form and the
// trimmed text of what is no address count from where the shown text starts, not from the start of `out`.
TEST(WebAddress, ShownTextAppendedAfterOtherTextIsTheSame) {
  std::string accents;
  for (int i = 0; i < 49; ++i) accents += "e\u0301";
  const std::string before = "Text of another cell " + std::string(50, 'x');
  for (const std::string& value :
       {std::string("https://www.example.com/books/1/"), "https://example.com/" + std::string(49, 'a'),
        "https://example.com/" + std::string(47, 'a'), "https://example.com/" + accents,
        std::string("https://ex\u00e4mple.com:8080/a%20b?q"), std::string("  not an address  ")}) {
    std::string out = before;
    append_shown(value, out);
    EXPECT_EQ(out, before + shown(value)) << value;
  }
}

TEST(Punycode, EncodesTheReferenceSamples) {
  EXPECT_EQ(punycode(U"caf\u00e9"), "caf-dma");
  EXPECT_EQ(punycode(U"b\u00fccher"), "bcher-kva");
  EXPECT_EQ(punycode(U"\u4ed6\u4eec\u4e3a\u4ec0\u4e48\u4e0d\u8bf4\u4e2d\u6587"), "ihqwcrb4cv8a8dqg056pqjye");
  EXPECT_EQ(punycode(U"3\u5e74B\u7d44\u91d1\u516b\u5148\u751f"), "3B-ww4c5e180e575a65lsy2b");
  EXPECT_EQ(punycode(U"\u0644\u064a\u0647\u0645\u0627\u0628\u062a\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
                     U"\u0628\u064a\u061f"),
            "egbpdaj6bu4bxfgehfvwxn");
  EXPECT_EQ(punycode(U"-> $1.00 <-"), "-> $1.00 <--");
  EXPECT_EQ(punycode(U""), "");
}

TEST(Punycode, RefusesAnOverflow) {
  std::u32string huge(40000, U'a');
  huge += U'\U00030000';
  EXPECT_EQ(punycode(huge), std::nullopt);
  EXPECT_FALSE(opens("https://" + std::string(40000, 'a') + "\U00030000.com"));
}

}  // namespace quillex::model::web_address
