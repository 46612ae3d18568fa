/*
 * Recognises a code by stripping or translating the typed text, then letting its length pick the
 * check that applies. read does this and gives nothing when the check fails; Barcode::ean13 then
 * brings an accepted code to thirteen digits, by way of isbn13_of for an ISBN-10, and isbn10_of
 * goes the other way. The check-digit helpers subtract '0' from each character they weigh, so the
 * digits must be verified before their result means anything.
 */
#include "connectors/barcode.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::barcode {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// The GS1 check digit of the digits before the last one.
char gs1_check(std::string_view body) {
  // The weights run 3, 1, 3 and so on from the right. For 978030640615 the sum is 93, 93 % 10 is 3
  // and the check digit is 7.
  int sum = 0;
  int weight = 3;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 3 ? 1 : 3;
  }
  // The outer % 10 turns the 10 that a sum divisible by ten would give into 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Needs a non-empty code, since back() is undefined on an empty one; read calls it for 8, 12 or 13
// characters.
bool gs1_valid(std::string_view code) {
  return all_digits(code) && gs1_check(code.substr(0, code.size() - 1)) == code.back();
}

// Weighs the first nine characters from 10 down to 2 and ignores what follows, so read can pass
// all ten. For 030640615 the sum is 130, 130 % 11 is 9 and the character is 2; a rest of 1 would
// need the value 10, written X.
char isbn10_check(std::string_view nine) {
  int sum = 0;
  for (std::size_t i = 0; i < 9; ++i) sum += (nine[i] - '0') * static_cast<int>(10 - i);
  const int rest = sum % 11;
  if (rest == 0) return '0';
  if (rest == 1) return 'X';
  return static_cast<char>('0' + 11 - rest);
}

// The digit row of a French keyboard without shift, by the text of each key.
constexpr std::array<std::pair<std::string_view, char>, 13> kFrenchRow = {{{"&", '1'},
                                                                           {"\xC3\xA9", '2'},
                                                                           {"\"", '3'},
                                                                           {"'", '4'},
                                                                           {"(", '5'},
                                                                           {"-", '6'},
                                                                           {"\xC2\xA7", '6'},
                                                                           {"\xC3\xA8", '7'},
                                                                           {"!", '8'},
                                                                           {"_", '8'},
                                                                           {"\xC3\xA7", '9'},
                                                                           {"\xC3\xA0", '0'},
                                                                           {"", 0}}};

std::string from_french_row(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [typed, digit] : kFrenchRow) {
      // The empty entry must be skipped: any text starts with it and `at` would not advance, so
      // the loop would not end.
      if (!typed.empty() && text.substr(at).starts_with(typed)) {
        out += digit;
        at += typed.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[at++];
  }
  return out;
}

}  // namespace

std::optional<Barcode> read(std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  std::string code;
  // One digit anywhere means the text holds real digits, and a hyphen is then a separator. Without
  // any digit, a hyphen is the key for 6 and has to reach the translation.
  if (std::any_of(trimmed.begin(), trimmed.end(), is_digit)) {
    for (const char c : trimmed) {
      if (c == ' ' || c == '-' || c == '.') continue;
      code += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  } else {
    code = from_french_row(trimmed);
  }
  // Past this test each character is one byte, so size() below counts characters.
  if (std::any_of(code.begin(), code.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  switch (code.size()) {
    case 8:
      if (gs1_valid(code)) return Barcode{code, "ean8"};
      break;
    case 12:
      if (gs1_valid(code)) return Barcode{code, "upc"};
      break;
    case 13:
      if (gs1_valid(code)) {
        const bool isbn = code.starts_with("978") || code.starts_with("979");
        return Barcode{code, isbn ? "isbn13" : "ean13"};
      }
      break;
    case 10:
      // The tenth character may be X, so only the first nine must be digits; a typed x was raised
      // to X above.
      if (all_digits(std::string_view(code).substr(0, 9)) && isbn10_check(code) == code[9]) {
        return Barcode{code, "isbn10"};
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> Barcode::ean13() const {
  if (kind == "ean13" || kind == "isbn13") return digits;
  if (kind == "isbn10") return isbn13_of(digits);
  // A leading zero keeps the check digit valid, because the weights are counted from the right.
  if (kind == "upc") return "0" + digits;
  return std::nullopt;
}

std::optional<std::string> isbn13_of(std::string_view isbn10) {
  if (isbn10.size() < 9) return std::nullopt;
  std::string body = "978" + std::string(isbn10.substr(0, 9));
  if (!all_digits(body)) return std::nullopt;
  return body + gs1_check(body);
}

std::optional<std::string> isbn10_of(std::string_view isbn13) {
  // Twelve characters are enough: the thirteenth is the GS1 check digit, which plays no part in
  // the ISBN-10.
  if (!isbn13.starts_with("978") || isbn13.size() < 12) return std::nullopt;
  const std::string_view nine = isbn13.substr(3, 9);
  if (!all_digits(nine)) return std::nullopt;
  return std::string(nine) + isbn10_check(nine);
}

}  // namespace quillex::connectors::barcode
