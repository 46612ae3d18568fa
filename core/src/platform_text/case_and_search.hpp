#pragma once

// Case mapping, character classes, trimming, searching, replacing and splitting.
//
// Texts, views, characters and attaching scalars are those of characters.hpp. An aligned
// match of a needle is a byte-exact occurrence that starts at offset 0 or at a scalar that does not
// attach, and ends at the text's end or before a scalar that does not attach.

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::platform_text {

// Every scalar mapped to its full lower-case (upper-case) mapping of Unicode 16.0, without context or
// locale: capital sigma always becomes the ordinary small sigma; U+00DF becomes "SS".
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The text with its first part upper-cased: the first scalar (CR LF taken as one) and the scalars after it
// that have a nonzero combining class or lie in U+200C–U+200D, U+FE00–U+FE0F, U+E0100–U+E01EF or
// U+1F3FB–U+1F3FF.
std::string capitalized_first(std::string_view text);

// Classes of a character, by its first scalar; an empty text is in no class.
// Letters: ASCII A–Z and a–z, no other scalar below U+00AA, above it the Alphabetic property.
bool is_letter_character(std::string_view character);
// The Unicode White_Space property (U+200B is not white space).
bool is_whitespace_character(std::string_view character);
// General_Category Nd of Unicode 16.0.
bool is_decimal_digit(char32_t scalar);

// The text without the scalars of the trimming set (White_Space and U+200B) at either end; a view.
std::string_view trim_whitespace(std::string_view text);

// The start offsets of the aligned matches of the needle, leftmost first, never overlapping; none for an
// empty needle.
std::vector<std::size_t> match_offsets(std::string_view text, std::string_view needle);

// Whether the NFC needle occurs in the NFC text on character boundaries; never for an empty needle.
bool ns_contains(std::string_view text, std::string_view needle);

// The text with every aligned match of the target replaced (no normalisation: U+00E9 is not found in
// U+0065 U+0301).
std::string ns_replacing(std::string_view text, std::string_view target, std::string_view replacement);

// Like ns_replacing, matching scalar by scalar, where U+037E, U+1FEF and U+212A also match U+003B, U+0060
// and U+004B (and the other way round).
std::string ns_replacing_ascii(std::string_view text, std::string_view target, std::string_view replacement);

// The pieces of the text between the aligned matches of the separator, empty pieces kept: always one more
// than the matches (the whole text for an empty separator).
std::vector<std::string_view> ns_components(std::string_view text, std::string_view separator);

inline constexpr std::size_t kNoMaximum = std::numeric_limits<std::size_t>::max();

// The parts of the text between characters `equal` to the separator scalar. After `max_splits` parts
// (empty omitted parts not counted), the rest of the text is the last part. An empty text, or a
// maximum of 0, gives the whole text as the only part (no part for an empty text with omit).
std::vector<std::string_view> split(std::string_view text, char32_t separator, std::size_t max_splits,
                                    bool omit_empty);

// `split` with no maximum, empty parts omitted.
std::vector<std::string_view> split_omitting(std::string_view text, char32_t separator);

}  // namespace quillex::platform_text
