/*
 * Checks that barcode text is recognised by its length and check digit, then converted between the
 * ISBN-10, ISBN-13 and EAN-13 forms. The conversions are tried both directly and through
 * search::web_code, which turns typed text into the code a search uses.
 */
#include "connectors/barcode.hpp"

#include <gtest/gtest.h>

#include "connectors/search.hpp"

namespace quillex::connectors::barcode {
namespace {

TEST(Barcode, ReadsCodesByLengthAndCheckDigit) {
  struct Case {
    std::string_view text;
    std::optional<Barcode> code;
  };
  // The check digit decides: 978123456789 weighted 1, 3, 1, 3 and so on sums to 133, so the last
  // digit must be 7 and the code ending in 0 is refused. Hyphens and outer blanks are dropped and
  // a small x becomes X, but a word in front makes the text no code.
  const Case cases[] = {
      {"978-1-234-56789-7", Barcode{"9781234567897", "isbn13"}},
      {"9781234567890", std::nullopt},
      {" 123456789X ", Barcode{"123456789X", "isbn10"}},
      {"123456789x", Barcode{"123456789X", "isbn10"}},
      {"036000291452", Barcode{"036000291452", "upc"}},
      {"12345670", Barcode{"12345670", "ean8"}},
      {"4006381333931", Barcode{"4006381333931", "ean13"}},
      {"ISBN 9781234567897", std::nullopt},
      {"123456789", std::nullopt},
      {"12345678901", std::nullopt},
      {"Le Petit Prince", std::nullopt},
      // The digit row of a French keyboard without shift: 9781234567897.
      {"\xC3\xA7\xC3\xA8!&\xC3\xA9\"'(-\xC3\xA8!\xC3\xA7\xC3\xA8", Barcode{"9781234567897", "isbn13"}},
      {"\xC3\xA7\xC3\xA8_&\xC3\xA9\"'(\xC2\xA7\xC3\xA8_\xC3\xA7\xC3\xA8", Barcode{"9781234567897", "isbn13"}},
      {"&781234567897", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.code) << c.text;
}

TEST(Barcode, ConvertsBetweenIsbnFormsAndEan13) {
  EXPECT_EQ(isbn13_of("123456789X"), "9781234567897");
  EXPECT_EQ(isbn10_of("9781234567897"), "123456789X");
  // The ISBN-10 is built from the nine digits after 978 with a new check character, hence the same
  // result as above.
  EXPECT_EQ(isbn10_of("9781234567890"), "123456789X") << "its own check digit is not looked at";
  // Only the 978 prefix has an ISBN-10 counterpart.
  EXPECT_EQ(isbn10_of("9791234567896"), std::nullopt);
  EXPECT_EQ(isbn13_of("12345678"), std::nullopt);
  // A UPC becomes an EAN-13 by a leading zero; an EAN-8 has no such form.
  EXPECT_EQ(read("036000291452")->ean13(), "0036000291452");
  EXPECT_EQ(read("123456789X")->ean13(), "9781234567897");
  EXPECT_EQ(read("12345670")->ean13(), std::nullopt);

  EXPECT_EQ(search::web_code("978-1-234-56789-7"),
            (search::WebCode{"isbn13", "9781234567897", "9781234567897"}));
  EXPECT_EQ(search::web_code("12345670"), (search::WebCode{"ean8", "12345670", std::nullopt}));
  EXPECT_EQ(search::web_code("Tintin"), std::nullopt);
}

}  // namespace
}  // namespace quillex::connectors::barcode
