/*
 * Checks sha256 against known digests and shows that it takes raw bytes, without trimming.
 */
#include "fingerprint/fingerprint.hpp"

#include <gtest/gtest.h>

#include <string>

using quillex::fingerprint::sha256;

TEST(Sha256, AgreesWithTheStandardsVectors) {
  EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // At 56 bytes the message leaves no room in its 64-byte block for the padding and length, so a
  // second block is hashed.
  EXPECT_EQ(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, DigestsBytesAsTheyAre) {
  using namespace std::string_literals;
  EXPECT_NE(sha256(" abc"), sha256("abc"));
  // The s suffix keeps the zero byte and what follows it.
  EXPECT_NE(sha256("a\0b"s), sha256("a"));
  EXPECT_EQ(sha256("a\0b"s).size(), 64u);
}
