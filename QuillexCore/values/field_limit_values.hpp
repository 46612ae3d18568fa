#pragma once

// The limits of what a field's editor holds and a card shows, from the one document the core embeds, and
// whether a text goes past them (the cut itself is the core's).
//
//   if (TextLimits::is_too_long(text)) say_that_only_the_beginning_is_shown();
//   editor.set(TextLimits::shown(text));

#include <string_view>

#include "model/field_limits.hpp"

namespace quillex::core_services::TextLimits {

inline const model::field_limits::FieldLimits& limits() {
  return model::field_limits::FieldLimits::embedded();
}

inline bool is_too_long(std::string_view text) { return text.size() > limits().text_bytes; }
inline bool is_too_long_to_read(std::string_view text) { return text.size() > limits().read_bytes; }
inline std::string_view shown(std::string_view text) { return limits().shown(text); }
inline std::string_view read(std::string_view text) { return limits().read(text); }

}  // namespace quillex::core_services::TextLimits
