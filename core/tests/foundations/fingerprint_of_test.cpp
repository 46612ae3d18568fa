/*
 * Pins of as the sha256 of a text trimmed at both ends and brought to its composed canonical form.
 */
#include <gtest/gtest.h>

#include "fingerprint/fingerprint.hpp"

using quillex::fingerprint::of;
using quillex::fingerprint::sha256;

TEST(FingerprintOf, IgnoresSurroundingWhiteSpaceAndCanonicalSpelling) {
  EXPECT_EQ(of("word"), sha256("word"));
  EXPECT_EQ(of("  word\n"), of("word"));
  // U+200B is trimmed too, though Unicode does not class it as white space.
  EXPECT_EQ(of("\u200B\u00A0word\r\n\u3000"), of("word"));
  EXPECT_EQ(of("caf\u00E9"), of("cafe\u0301"));
  EXPECT_EQ(of("caf\u00E9"), sha256("caf\u00E9"));
  EXPECT_EQ(of(""), sha256(""));
  EXPECT_EQ(of(" \t\n\r "), sha256(""));
}

TEST(FingerprintOf, KeepsCaseInnerWhiteSpaceAndCompatibilityForms) {
  EXPECT_NE(of("Word"), of("word"));
  EXPECT_NE(of("a b"), of("a  b"));
  // The ligature is only compatibility-equivalent to "fi", so it stays distinct.
  EXPECT_NE(of("\uFB01"), of("fi"));
  EXPECT_EQ(of("\u212B"), of("\u00C5"));
}
