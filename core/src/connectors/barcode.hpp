#pragma once

// Barcodes as a scanner types them or a person copies them: EAN-13, ISBN-13, ISBN-10, UPC-A and EAN-8,
// told apart by length and check digit, with the digit row of a French keyboard typed without shift read
// as digits. Codes are compared in their EAN-13 form.

#include <optional>
#include <string>
#include <string_view>

namespace quillex::connectors::barcode {

struct Barcode {
  std::string digits;  // the normalised text of the code
  std::string kind;    // "ean13", "isbn13", "isbn10", "upc" or "ean8"

  // The EAN-13 form; nothing for an EAN-8.
  std::optional<std::string> ean13() const;
  bool operator==(const Barcode&) const = default;
};

// The code a text is, or nothing for a title or a code whose check fails.
std::optional<Barcode> read(std::string_view text);
// "978", the first nine characters of the ISBN-10 and the GS1 check digit; its own check is not looked at.
std::optional<std::string> isbn13_of(std::string_view isbn10);
// The nine characters after "978" and their ISBN-10 check character.
std::optional<std::string> isbn10_of(std::string_view isbn13);

}  // namespace quillex::connectors::barcode
