#pragma once

// How much of a field's text an editor holds and a card shows, in UTF-8 bytes. The two limits live in
// the embedded document "app/field-limits.json", which the application reads too.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillex::model::field_limits {

struct FieldLimits {
  // What a field's editor holds: beyond it a keystroke or a paste is not taken.
  std::uint64_t text_bytes = 0;
  // What a card shows of a field when it is read.
  std::uint64_t read_bytes = 0;

  // Nothing unless the bytes are a JSON object whose "textBytes" and "readBytes" are whole numbers from 0
  // to below 2^63.
  static std::optional<FieldLimits> from_file(std::string_view bytes);

  // The limits of the embedded document, read once at first use. A document without both limits stops
  // the core.
  static const FieldLimits& embedded();

  // The beginning of the text within `text_bytes` (`read_bytes`), cut where a code point begins.
  std::string_view shown(std::string_view text) const;
  std::string_view read(std::string_view text) const;
};

// The text whole when it has at most `limit` bytes, else its bytes before the last code point boundary
// at or below `limit`.
std::string_view cut(std::string_view text, std::uint64_t limit);

}  // namespace quillex::model::field_limits
