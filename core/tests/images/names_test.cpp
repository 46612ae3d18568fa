/*
 * Checks how images are named: a name is the SHA-256 of the bytes, spelled as 64 lower-case
 * hexadecimal digits. name_of makes it, is_name and bytes_of refuse the same malformed texts, and
 * names_in collects the names that occur inside longer texts.
 */
#include "images/names.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quillex::images {
namespace {

const std::string digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(ImageNames, AreSixtyFourLowerCaseHexadecimalDigits) {
  EXPECT_TRUE(is_name(digest));
  std::string upper = digest;
  upper[10] = 'A';
  for (const std::string& text :
       {upper, digest.substr(1), digest + "0", digest.substr(1) + "g", digest.substr(1) + " ",
        std::string("../../") + digest.substr(6), std::string()}) {
    EXPECT_FALSE(is_name(text)) << text;
    EXPECT_FALSE(bytes_of(text)) << text;
  }
}

TEST(ImageNames, NameTheSha256OfTheBytesAndSpellItsDigest) {
  const std::string name = name_of("abc");
  EXPECT_EQ(name, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto bytes = bytes_of(name);
  ASSERT_TRUE(bytes);
  // Two digits make one byte: "ba" at the start gives byte 0 and "ad" at the end gives byte 31.
  EXPECT_EQ((*bytes)[0], 0xba);
  EXPECT_EQ((*bytes)[1], 0x78);
  EXPECT_EQ((*bytes)[31], 0xad);
}

TEST(ImageNames, AreFoundInTextsOnlyAsWholeRuns) {
  const std::string other(64, 'e');
  struct Case {
    std::string text;
    std::set<std::string> found;
  };
  // A run of hexadecimal digits counts only at exactly 64: runs of 128, 65 or 63 give nothing,
  // while quotes, "/", "-" and "," end a run.
  const Case cases[] = {
      {digest, {digest}},
      {"images/" + digest + "-256.jpg", {digest}},
      {R"({"a":")" + digest + R"(","b":[")" + other + R"("]})", {digest, other}},
      {digest + digest, {}},
      {"a" + digest, {}},
      {digest.substr(1), {}},
      {"x" + digest.substr(1) + "x", {}},
      {digest + "," + digest, {digest}},
  };
  for (const Case& c : cases) {
    std::set<std::string> names;
    names_in(c.text, names);
    EXPECT_EQ(names, c.found) << c.text;
  }
  std::string upper = digest;
  // The capital F ends the run, leaving 63 digits, one too few.
  upper[0] = 'F';
  std::set<std::string> names;
  names_in(upper, names);
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace quillex::images
