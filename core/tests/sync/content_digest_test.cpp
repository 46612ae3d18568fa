/*
 * Pins down the small text rules the cloud code relies on: the digest header and its base64, the
 * HTTP date, header lookup, the limits read from a contract, and the wording of errors. The
 * readers among them give an empty optional for a text they cannot take, and fixed tables of
 * inputs show where that line runs.
 */
#include "journal/content_digest.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cloud/http.hpp"
#include "journal/errors.hpp"
#include "journal/storage.hpp"

namespace quillex::journal {
namespace {

TEST(ContentDigestTest, HeaderAndBase64) {
  EXPECT_EQ(content_digest::header("abc"), "sha-256=:ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=:");
  // Nine characters of "sha-256=:", 44 of base64 for the 32 digest bytes and the closing colon
  // make 54, whatever the input.
  EXPECT_EQ(content_digest::header("").size(), 54u);
  for (const auto& [bytes, text] : std::vector<std::pair<std::string, std::string>>{{"", ""},
                                                                                    {"f", "Zg=="},
                                                                                    {"fo", "Zm8="},
                                                                                    {"foo", "Zm9v"},
                                                                                    {"foob", "Zm9vYg=="},
                                                                                    {"\xff\xfe", "//4="}}) {
    EXPECT_EQ(content_digest::base64(bytes), text);
    EXPECT_EQ(content_digest::base64_decode(text), bytes) << text;
  }
  // Spare bits of the last character are not checked.
  EXPECT_EQ(content_digest::base64_decode("Zh=="), "f");
  // Refused are a length that is no multiple of four, padding out of place or too long, white
  // space, and the - and _ of the URL alphabet.
  for (const std::string text : {"Zg=", "Z===", "Zg==Zm8=", "Zm 9", "Zm-v", "Zm_v", "Zg=a"}) {
    EXPECT_EQ(content_digest::base64_decode(text), std::nullopt) << text;
  }
}

TEST(HttpDateTest, FixedFormOnly) {
  const std::int64_t example = 784111777000;  // Sun, 06 Nov 1994 08:49:37 GMT
  // The weekday is not checked and runs of spaces are accepted, but month and zone must be written
  // exactly. A second of 60 rolls over: 08:48:60 is 08:49:00, 37 seconds before the example.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", example},
      {"  Xyz,   06 Nov  1994 08:49:37   GMT ", example},
      {"Sun, 6 Nov 1994 8:49:37 GMT", example},
      {"Sun, 06 Nov 1994 08:49:36 GMT", example - 1000},
      {"Sun, 06 Nov 1994 08:48:60 GMT", example - 37000},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sun Nov  6 08:49:37 1994", std::nullopt},
      {"Sun, 06 Nov 99999999999999 08:49:37 GMT", std::nullopt},
      {"Sat, 01 Jan 0000 00:00:00 GMT", -62167219200000},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(cloud::http_date(text), ms) << text;
  // The day is held only to 1 to 31, not to its month: February 2025 has 28 days, so the 31st
  // lands on 3 March.
  EXPECT_EQ(cloud::http_date("x, 31 Feb 2025 10:00:00 GMT"), cloud::http_date("x, 03 Mar 2025 10:00:00 GMT"));
}

TEST(PassErrorTest, Texts) {
  EXPECT_EQ(CloudError::of("journal_unreadable", 500).detail(), "journal_unreadable (HTTP 500)");
  EXPECT_EQ(CloudError::of("network", 0).detail(), "network");
  EXPECT_EQ((CloudError{"storage_full", 507, std::nullopt, "full"}).detail(),
            "storage_full (HTTP 507), full");
  EXPECT_EQ(PassError(CloudError{"network", 0, std::nullopt, "offline"}).display(), "network, offline");
  EXPECT_EQ(PassError(store::sqlite::StoreError::refusal("locked")).display(), "locked");
  EXPECT_EQ(PassError(Disk{"no room"}).display(), "disk: no room");
  EXPECT_EQ(PassError(Cancelled{}).display(), "cancelled");
}

TEST(HeaderLookupTest, FirstMatchIgnoringAsciiCase) {
  const std::vector<cloud::HttpHeader> headers = {
      {"Retry-After ", "1"}, {"RETRY-AFTER", "2"}, {"retry-after", "3"}, {"\xc3\x89t\xc3\xa9", "4"}};
  // The first entry has a trailing space in its name and does not match, so the second one wins.
  EXPECT_EQ(cloud::header(headers, "retry-after"), "2");
  EXPECT_EQ(cloud::header(headers, "\xc3\x89t\xc3\xa9"), "4");
  // Only ASCII letters are folded: the UTF-8 bytes of an accented capital and its small letter
  // stay different.
  EXPECT_EQ(cloud::header(headers, "\xc3\xa9t\xc3\xa9"), std::nullopt);
  EXPECT_EQ(cloud::header(headers, "date"), std::nullopt);
}

TEST(JournalLimitsTest, ReadFromTheContract) {
  EXPECT_EQ(JournalLimits::embedded(), (JournalLimits{1048576, 1000}));
  // 2.0 is a whole number and reads as 2, while a limit written as text or left out gives no
  // limits at all.
  EXPECT_EQ(
      JournalLimits::of_contract(R"({"info":{"x-limits":{"maxBatchBytes":10,"maxImagesPerRequest":2.0}}})"),
      (JournalLimits{10, 2}));
  for (const std::string text : {R"({"info":{"x-limits":{"maxBatchBytes":10}}})",
                                 R"({"info":{"x-limits":{"maxBatchBytes":"10","maxImagesPerRequest":2}}})",
                                 R"({"info":{}})", "[]", ""}) {
    EXPECT_EQ(JournalLimits::of_contract(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quillex::journal
