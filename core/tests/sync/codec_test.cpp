/*
 * Checks that encode and inflate undo each other, and that inflate returns no value, rather than
 * part of a text, for damaged input and for output beyond the given limit.
 */
#include "sync/codec.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillex::sync {
namespace {

// The fixed seed gives the same text on every run, so a failure can be repeated; the last word is
// cut to reach the exact size.
std::string sample(std::size_t size) {
  std::mt19937 random(7);
  std::string text;
  const char* words[] = {"Tintin", "Astérix", "{\"updatedAt\":", "2026-01-01T00:00:00.000Z", ",", "cards"};
  while (text.size() < size) text += words[random() % 6];
  text.resize(size);
  return text;
}

}  // namespace

TEST(Codec, RawDeflateRoundTrips) {
  for (std::size_t size : {0u, 1u, 1000u, 300000u}) {
    const std::string text = sample(size);
    const std::string packed = codec::encode(text);
    // Even an empty text packs to at least one byte, which the read of packed[0] relies on.
    ASSERT_FALSE(packed.empty());
    // Raw deflate has no zlib header: a zlib stream would start with 0x78.
    EXPECT_NE(static_cast<unsigned char>(packed[0]), 0x78) << size;
    EXPECT_EQ(codec::inflate(packed, 1u << 20), text) << size;
  }
}

TEST(Codec, InflateRefusesDamagedInput) {
  const std::string packed = codec::encode(sample(5000));
  EXPECT_FALSE(codec::inflate("", 100).has_value());
  EXPECT_FALSE(codec::inflate(packed.substr(0, packed.size() / 2), 1u << 20).has_value()) << "truncated";
  EXPECT_FALSE(codec::inflate(packed + "x", 1u << 20).has_value()) << "a byte after the stream";
  EXPECT_FALSE(codec::inflate("not deflate at all \xff\xff", 1u << 20).has_value());
}

TEST(Codec, InflateHoldsToItsLimit) {
  const std::string text = sample(200000);
  const std::string packed = codec::encode(text);
  EXPECT_EQ(codec::inflate(packed, text.size()), text);
  // One byte less than the text needs is refused: the limit counts unpacked bytes and is
  // inclusive.
  EXPECT_FALSE(codec::inflate(packed, text.size() - 1).has_value());
  // A small bomb: many megabytes of one byte stop at the limit.
  const std::string bomb = codec::encode(std::string(50u << 20, 'a'));
  EXPECT_FALSE(codec::inflate(bomb, 8454144).has_value());
}

}  // namespace quillex::sync
