/*
 * Checks how list_entries cleans raw pieces: character references are decoded even without their
 * semicolon, ends are trimmed, empty and lower-case null pieces drop out, and repeats keep their
 * first place.
 */
#include "editions/list_entries.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace quillex::import {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> entries_of(std::vector<std::string_view> pieces) { return list_entries(pieces); }

TEST(ListEntries, GiveEachCleanedEntryOnce) {
  EXPECT_THAT(entries_of({"a&#59b", " a;b ", "c"}), ElementsAre("a;b", "c"));
  EXPECT_THAT(entries_of({"&#59"}), ElementsAre(";"));
  EXPECT_THAT(entries_of({" null ", "", "  \n"}), IsEmpty());
  EXPECT_THAT(entries_of({"NULL", "Null"}), ElementsAre("NULL", "Null"));
  // Composed and decomposed spellings count as one entry, and the first is kept.
  EXPECT_THAT(entries_of({"caf\xC3\xA9", "cafe\xCC\x81"}), ElementsAre("caf\xC3\xA9"));
}

}  // namespace
}  // namespace quillex::import
