/*
 * Pins mask_kind as an exact, case-sensitive lookup from three family names to a label and symbol
 * pair; near misses such as "books" or " book" give nullopt.
 */
#include "editions/kinds.hpp"

#include <gtest/gtest.h>

namespace quillex::import {
namespace {

TEST(MaskKinds, NameTheFamiliesOfTheOlderModels) {
  EXPECT_EQ(mask_kind("book"), (MaskKind{"Livre", "book"}));
  EXPECT_EQ(mask_kind("wine"), (MaskKind{"Vin", "wineglass"}));
  EXPECT_EQ(mask_kind("tcg_card"),
            (MaskKind{"Carte à collectionner", "rectangle.portrait.on.rectangle.portrait"}));
  for (const char* other : {"Book", "books", " book", "book.xml", ""}) {
    EXPECT_EQ(mask_kind(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace quillex::import
