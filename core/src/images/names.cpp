/*
 * Checks image names, makes them from bytes and finds them in longer texts, without keeping any
 * state. One digit test and one length serve the check, the decoding and the search, so they agree
 * on what a name is.
 */
#include "images/names.hpp"

#include <algorithm>

#include "fingerprint/fingerprint.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::images {

namespace {

constexpr std::size_t name_length = 64;

bool is_name_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool is_name(std::string_view text) {
  return text.size() == name_length && std::all_of(text.begin(), text.end(), is_name_digit);
}

std::string name_of(std::string_view bytes) { return fingerprint::sha256(bytes); }

std::optional<std::array<std::uint8_t, 32>> bytes_of(std::string_view text) {
  if (!is_name(text)) return std::nullopt;
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Two digits make a byte, the high half first: "a3" gives 10 * 16 + 3 = 163.
    bytes[i] = static_cast<std::uint8_t>(*platform_text::hex_digit(text[2 * i]) << 4 |
                                         *platform_text::hex_digit(text[2 * i + 1]));
  }
  return bytes;
}

void names_in(std::string_view text, std::set<std::string>& names) {
  std::size_t run = 0;
  // Goes one step past the end, to close a run that the text ends with.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && is_name_digit(text[i])) {
      ++run;
      continue;
    }
    if (run == name_length) names.emplace(text.substr(i - run, run));
    run = 0;
  }
}

}  // namespace quillex::images
