/*
 * Turns short JSON texts into states and values for tests: the marks are expanded first, then the
 * text is decoded, and bad text adds a test failure and yields an empty result, so the caller goes
 * on.
 */
#pragma once

// States written as JSON text in tests. "@N" stands for the mark instant 2026-03-01T10:00:00.00NZ, so
// that marks one millisecond apart read as @1, @2 ...

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "model/lines.hpp"

namespace quillex::testing {

inline std::string instant_at(int n) {
  std::string text = "2026-03-01T10:00:00.000Z";
  text[20] = static_cast<char>('0' + n / 100 % 10);
  text[21] = static_cast<char>('0' + n / 10 % 10);
  text[22] = static_cast<char>('0' + n % 10);
  return text;
}

// Takes one digit only: "@12" becomes the instant of @1 followed by a 2, so marks from 10 on need
// instant_at. An @ with no digit after it stays as it is.
inline std::string expand(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '@' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += instant_at(text[i + 1] - '0');
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline model::lines::LineState state(std::string_view text) {
  const std::string expanded = expand(text);
  auto value = json::decode(expanded);
  auto read = value ? model::lines::LineState::from_owned(std::move(*value)) : std::nullopt;
  if (!read) ADD_FAILURE() << "not a state: " << expanded;
  return read ? std::move(*read) : model::lines::LineState();
}

inline json::Value value(std::string_view text) {
  const std::string expanded = expand(text);
  auto read = json::decode(expanded);
  if (!read) ADD_FAILURE() << "not JSON: " << expanded;
  return read ? std::move(*read) : json::Value();
}

}  // namespace quillex::testing
