#pragma once

// Unicode Normalization Form C (UAX #15) over the Unicode 16.0 tables, and the NFC quick check that the
// key form `Canonical` uses.

#include <string>
#include <string_view>
#include <utility>

#include "platform_text/unicode.hpp"

namespace quillex::platform_text {

// The NFC of a text, as a new text. ASCII runs and runs that pass the quick check are copied as they
// are; only the stretches around a scalar that fails it are decomposed, reordered and composed.
std::string nfc(std::string_view text);

// The same operation under the name used for keys.
inline std::string key(std::string_view text) { return nfc(text); }

// The NFC quick check of UAX #15 over a whole text: no when a scalar has
// NFC_Quick_Check No or a nonzero combining class below the class before it, else maybe when a scalar
// has NFC_Quick_Check Maybe, else yes (the text is in NFC).
unicode::QuickCheck nfc_quick_check(std::string_view text);

// Whether the text is in NFC (the quick check, settled by normalising when it answers maybe).
bool is_nfc(std::string_view text);

// A form of a key text: either the key itself (borrowed) or a new text (owned).
class FormText {
 public:
  static FormText borrowed(std::string_view text) { return FormText(text); }
  static FormText owned(std::string text) { return FormText(std::move(text)); }

  std::string_view view() const { return owned_ ? std::string_view(text_) : borrowed_; }
  bool is_borrowed() const { return !owned_; }
  // The form as a text of its own (a copy when borrowed).
  std::string to_string() && { return owned_ ? std::move(text_) : std::string(borrowed_); }

 private:
  explicit FormText(std::string_view text) : borrowed_(text) {}
  explicit FormText(std::string text) : text_(std::move(text)), owned_(true) {}

  std::string text_;
  std::string_view borrowed_;
  bool owned_ = false;
};

// The canonical form of a text: its NFC, borrowed whenever the text is already in NFC, so
// that ASCII and normalised texts never allocate.
FormText canonical_form(std::string_view text);

namespace detail {
// The NFC of the whole text in one piece, without the quick check: the reference that `nfc` must agree
// with (tests).
std::string nfc_whole(std::string_view text);
}  // namespace detail

}  // namespace quillex::platform_text
