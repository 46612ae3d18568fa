#pragma once

// Helpers of the platform_text tests: texts written as lists of scalars.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform_text/utf8.hpp"

namespace quillex::platform_text::text_testing {

// The UTF-8 text of the scalars.
inline std::string utf(std::initializer_list<char32_t> scalars) {
  std::string out;
  for (const char32_t c : scalars) utf8::append_scalar(out, c);
  return out;
}

inline std::string utf(const std::vector<char32_t>& scalars) {
  std::string out;
  for (const char32_t c : scalars) utf8::append_scalar(out, c);
  return out;
}

// The scalars of a text, written as U+XXXX, for failure messages.
inline std::string scalars_of(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto d = utf8::decode(text, pos);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%sU+%04X", out.empty() ? "" : " ", static_cast<unsigned>(d.scalar));
    out += buffer;
    pos += d.length;
  }
  return out;
}

// "é" as its one precomposed scalar, and as "e" followed by the combining acute accent: two canonically
// equivalent texts.
inline const std::string e_acute = utf({0xE9});
inline const std::string e_decomposed = utf({0x65, 0x301});

inline std::vector<std::string> strings(std::initializer_list<std::string_view> views) {
  return {views.begin(), views.end()};
}

template <class Views>
std::vector<std::string> to_strings(const Views& views) {
  return {views.begin(), views.end()};
}

}  // namespace quillex::platform_text::text_testing
