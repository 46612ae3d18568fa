#pragma once

// Unicode 16.0 properties of scalars, read from the generated tables (unicode_tables.cpp, made by
// tools/unicode/generate_tables.py). Every lookup takes any char32_t: values past U+10FFFF (the raw bytes
// of utf8::decode among them) have no property: class 0, NFC_Quick_Check Yes, category Cn.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform_text/unicode_tables.hpp"

namespace quillex::platform_text::unicode {

// The Unicode version of the tables: "16.0".
inline constexpr std::string_view kVersion = tables::kUnicodeVersion;

// clang-format off
enum class GeneralCategory : std::uint8_t {
  Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf,
  Po, Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn,
};
// clang-format on

enum class QuickCheck : std::uint8_t { yes = 0, no = 1, maybe = 2 };

namespace detail {

inline const tables::Record& record(char32_t c) {
  using namespace tables;
  if (c >= kPropertyLimit) return records[0];
  const std::uint32_t block = property_stage1[c >> kPropertyShift];
  return records[property_stage2[(block << kPropertyShift) | (c & ((1u << kPropertyShift) - 1))]];
}

inline constexpr std::uint8_t kAttaching = 0x01;
inline constexpr std::uint8_t kAlphabetic = 0x02;
inline constexpr std::uint8_t kWhiteSpace = 0x04;
inline constexpr unsigned kQuickCheckShift = 3;

// A packed sequence of the tables (see unicode_tables.hpp); `delta_from` is the code point of a case
// mapping, whose single scalars are stored as differences.
struct Sequence {
  char32_t single;
  const std::uint32_t* many;
  std::uint32_t length;
};
inline Sequence unpack(std::uint32_t packed, char32_t delta_from, bool is_delta) {
  const std::uint32_t n = packed & 7;
  if (n == 0) return {0, nullptr, 0};
  if (n == 1) {
    const std::uint32_t x = packed >> 3;
    return {is_delta ? static_cast<char32_t>(delta_from + x - tables::kCaseDeltaBias) : x, nullptr, 1};
  }
  return {0, tables::sequence_pool + (packed >> 3), n};
}

}  // namespace detail

// Canonical_Combining_Class.
inline std::uint8_t combining_class(char32_t c) { return detail::record(c).combining_class; }

// NFC_Quick_Check.
inline QuickCheck nfc_quick_check(char32_t c) {
  return static_cast<QuickCheck>((detail::record(c).flags >> detail::kQuickCheckShift) & 3);
}

inline GeneralCategory general_category(char32_t c) {
  return static_cast<GeneralCategory>(detail::record(c).category);
}

// General_Category Mn, Mc or Me.
inline bool is_mark(char32_t c) {
  const auto g = general_category(c);
  return g == GeneralCategory::Mn || g == GeneralCategory::Mc || g == GeneralCategory::Me;
}

// The attaching scalars (those that join the character before them): General_Category Mn, Mc or Me, a nonzero combining class,
// U+200C, U+200D, U+FE00–U+FE0F, U+E0100–U+E01EF, U+1F3FB–U+1F3FF and U+E0020–U+E007F.
inline bool is_attaching(char32_t c) { return c >= 0x300 && (detail::record(c).flags & detail::kAttaching); }

// The Alphabetic property.
inline bool is_alphabetic(char32_t c) { return detail::record(c).flags & detail::kAlphabetic; }

// The White_Space property.
inline bool is_white_space(char32_t c) { return detail::record(c).flags & detail::kWhiteSpace; }

// Whether a text may be cut before this scalar for normalisation: class 0 and NFC_Quick_Check Yes
// (nothing before it composes with it or reorders around it).
inline bool is_composition_boundary(char32_t c) {
  const auto& r = detail::record(c);
  return r.combining_class == 0 && ((r.flags >> detail::kQuickCheckShift) & 3) == 0;
}

// A scalar sequence of the tables; a view of 0 to 3 scalars (the full canonical decomposition may
// reach 4).
class Scalars {
 public:
  Scalars() = default;
  explicit Scalars(detail::Sequence s) : s_(s) {}
  std::size_t size() const { return s_.length; }
  bool empty() const { return s_.length == 0; }
  char32_t operator[](std::size_t i) const { return s_.many ? s_.many[i] : s_.single; }

 private:
  detail::Sequence s_{0, nullptr, 0};
};

// The full canonical decomposition of c, empty when c has none (Hangul syllables included: they are
// decomposed by arithmetic in normalization.cpp).
inline Scalars canonical_decomposition(char32_t c) {
  using namespace tables;
  if (c >= kDecompositionLimit) return {};
  const std::uint32_t block = decomposition_stage1[c >> kDecompositionShift];
  const auto entry =
      decomposition_stage2[(block << kDecompositionShift) | (c & ((1u << kDecompositionShift) - 1))];
  if (entry == 0) return {};
  return Scalars(detail::unpack(decomposition_entries[entry], c, false));
}

namespace detail {
inline const tables::CaseEntry& case_entry(char32_t c) {
  using namespace tables;
  if (c >= kCaseLimit) return case_entries[0];
  const std::uint32_t block = case_stage1[c >> kCaseShift];
  return case_entries[case_stage2[(block << kCaseShift) | (c & ((1u << kCaseShift) - 1))]];
}
}  // namespace detail

// The full lower-case mapping of c (UnicodeData and the unconditional SpecialCasing entries); empty
// when c maps to itself.
inline Scalars lowercase_mapping(char32_t c) {
  return Scalars(detail::unpack(detail::case_entry(c).lower, c, true));
}

// The full upper-case mapping of c; empty when c maps to itself.
inline Scalars uppercase_mapping(char32_t c) {
  return Scalars(detail::unpack(detail::case_entry(c).upper, c, true));
}

// The primary composite of the pair (first, second), or 0 when there is none; Hangul syllables are
// composed by arithmetic in normalization.cpp, not here.
char32_t compose(char32_t first, char32_t second);

// General_Category Nd, by a linear scan of its 71 runs.
bool is_decimal_digit(char32_t c);

struct Run {
  char32_t first;
  char32_t last;
};
// The runs of consecutive Nd scalars, in order.
std::span<const Run> decimal_digit_runs();

}  // namespace quillex::platform_text::unicode
