/*
 * Tests version 4 identifiers and random filling, partly against the system's randomness and
 * partly against a replaced entropy source. The replacement is global, so the CountedEntropy
 * fixture installs it before each of its tests and puts the previous one back afterwards. The fake
 * source writes a counting pattern and records each request, which makes both the output and the
 * sizes of the calls predictable.
 */
#include "uuid/uuid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <regex>
#include <set>
#include <vector>

#include "connectors/account.hpp"

namespace quillex::uuid {
namespace {

// An entropy call that records the sizes asked and gives bytes of a known pattern.
std::mutex calls_mutex;
std::vector<std::size_t> calls;
std::uint8_t pattern_start = 0;

int counting_source(void* buffer, std::size_t length) {
  std::lock_guard lock(calls_mutex);
  calls.push_back(length);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  // The pattern restarts with every call and wraps after 255.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(pattern_start + i);
  return 0;
}

int failing_source(void*, std::size_t) {
  // The death test below expects the text of this error in the stop message.
  errno = ENOSYS;
  return -1;
}

}  // namespace

class CountedEntropy : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive a test, so each one starts from an empty record and pattern 0.
    calls.clear();
    pattern_start = 0;
    previous_ = uuid::replace_entropy_source(&counting_source);
  }
  void TearDown() override { uuid::replace_entropy_source(previous_); }

 private:
  uuid::EntropySource previous_ = nullptr;
};

TEST(Uuid, MakesVersion4IdentifiersFromTheSystem) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = uuid::new_();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST_F(CountedEntropy, WritesTheBitsMostSignificantFirstWithVersionAndVariantSet) {
  // The bytes 00 to 0F appear last byte first. Byte 09 becomes 49, as its high four bits give way
  // to version 4, and byte 07 becomes 87, as its top two bits are set to the variant 10.
  EXPECT_EQ(uuid::new_(), "0f0e0d0c-0b0a-4908-8706-050403020100");
  pattern_start = 0xF0;  // bytes F0 … FF
  EXPECT_EQ(uuid::new_(), "fffefdfc-fbfa-49f8-b7f6-f5f4f3f2f1f0");
  EXPECT_THAT(calls, ::testing::ElementsAre(16, 16));
}

TEST_F(CountedEntropy, RandomBitsAreTheSystemsBytesUnchanged) {
  const auto bits = uuid::random_bits();
  for (std::size_t i = 0; i < bits.size(); ++i) EXPECT_EQ(bits[i], i);
  EXPECT_THAT(calls, ::testing::ElementsAre(16));
}

TEST_F(CountedEntropy, FillRandomAsksAtMost256BytesPerCall) {
  // The filler differs from what the pattern puts at the places checked, so a byte left unwritten
  // there would show.
  std::vector<std::uint8_t> buffer(600, 0xAA);
  connectors::account::fill_random(buffer);
  // 600 bytes are asked for as 256 + 256 + 88. The pattern restarts with each call, so byte 256 is
  // 0 again and byte 599 is 599 - 512 = 87.
  EXPECT_THAT(calls, ::testing::ElementsAre(256, 256, 88));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[255], 255);
  EXPECT_EQ(buffer[256], 0);
  EXPECT_EQ(buffer[599], 87);

  calls.clear();
  // An empty buffer asks for nothing, and an exact multiple of 256 ends without a further call for
  // zero bytes.
  connectors::account::fill_random({});
  std::vector<std::uint8_t> exact(512);
  connectors::account::fill_random(exact);
  EXPECT_THAT(calls, ::testing::ElementsAre(256, 256));
}

TEST(Uuid, FillRandomFillsFromTheSystem) {
  std::vector<std::uint8_t> first(1000), second(1000);
  connectors::account::fill_random(first);
  connectors::account::fill_random(second);
  EXPECT_NE(first, second);
}

TEST(UuidDeathTest, StopsWhenTheSystemGivesNoRandomness) {
  // The statement runs in a child process, so the failing source is never installed in the test
  // program itself.
  EXPECT_DEATH(
      {
        uuid::replace_entropy_source(&failing_source);
        uuid::new_();
      },
      "the system's randomness: Function not implemented");
  EXPECT_DEATH(
      {
        uuid::replace_entropy_source(&failing_source);
        std::vector<std::uint8_t> buffer(10);
        connectors::account::fill_random(buffer);
      },
      "the system's randomness");
}

}  // namespace quillex::uuid
