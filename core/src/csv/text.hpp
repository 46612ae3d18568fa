#pragma once

#include <string>
#include <string_view>

namespace quillex::csv::text {

// The text of a whole file, without a byte-order mark: UTF-8 after its mark (each bad sequence U+FFFD),
// UTF-16 after its mark (little- or big-endian, a last odd byte dropped, a lone surrogate U+FFFD), valid
// UTF-8 as it is, anything else Windows-1252 (its five undefined bytes kept as U+0081, U+008D…). Every byte
// sequence decodes; UTF-16 is never guessed without its mark.
std::string decode(std::string_view bytes);
// The same, taking the bytes: valid UTF-8 without a mark, the common case, becomes the text without a copy.
std::string decode(std::string&& bytes);

}  // namespace quillex::csv::text
