/*
 * Reads two byte limits from an embedded JSON document and cuts UTF-8 text to them without
 * splitting a code point. from_file checks the document, embedded keeps the result for later
 * calls, and shown and read each hand their limit to cut, which returns a view into the caller's
 * text.
 */
#include "model/field_limits.hpp"

#include <cmath>

#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "json/reader.hpp"

namespace quillex::model::field_limits {

namespace {

// A whole number from 0 to below 2^63, written as an integer or without a fractional part.
std::optional<std::uint64_t> byte_count(const json::Value& document, std::string_view key) {
  const json::Value* value = json::field(document, key);
  const std::optional<double> number = value ? value->as_double() : std::nullopt;
  // The bounds are tested before the cast, since converting a double outside the target's range is
  // undefined. A NaN differs from its own truncation, and positive infinity fails the upper bound.
  if (!number || std::trunc(*number) != *number || *number < 0 || *number >= 9223372036854775808.0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::optional<FieldLimits> FieldLimits::from_file(std::string_view bytes) {
  const std::optional<json::Value> document = json::decode(bytes);
  if (!document || !document->is_object()) return std::nullopt;
  const std::optional<std::uint64_t> text_bytes = byte_count(*document, "textBytes");
  if (!text_bytes) return std::nullopt;
  const std::optional<std::uint64_t> read_bytes = byte_count(*document, "readBytes");
  if (!read_bytes) return std::nullopt;
  return FieldLimits{*text_bytes, *read_bytes};
}

const FieldLimits& FieldLimits::embedded() {
  static MadeOnce<FieldLimits> limits(
      [] {
        const std::optional<std::string_view> bytes = embedded::document("app/field-limits.json");
        return bytes ? from_file(*bytes) : std::nullopt;
      },
      "shared/app/field-limits.json says both limits");
  return limits.get();
}

std::string_view FieldLimits::shown(std::string_view text) const { return cut(text, text_bytes); }

std::string_view FieldLimits::read(std::string_view text) const { return cut(text, read_bytes); }

std::string_view cut(std::string_view text, std::uint64_t limit) {
  if (text.size() <= limit) return text;
  // The byte at end is the first one left out; a continuation byte there means that the cut falls
  // within a code point. "aé" has three bytes, so a limit of 2 steps back to 1 and gives "a".
  std::size_t end = static_cast<std::size_t>(limit);
  // A code point has at most three continuation bytes.
  for (int back = 0; back < 3 && end > 0 && is_continuation(text[end]); ++back) --end;
  return text.substr(0, end);
}

}  // namespace quillex::model::field_limits
