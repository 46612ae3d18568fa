/*
 * Brings UTF-8 text to NFC and tells whether it is there already. nfc walks the text once and
 * hands only the stretches that fail the quick check to normalize_segment, which decomposes,
 * reorders and composes them, in that order, in a buffer kept per thread. is_nfc and
 * canonical_form ask the quick check first, so a clear yes costs no normalisation, and a maybe is
 * settled by comparing the normalised text with the input.
 */
#include "platform_text/normalization.hpp"

#include <cstdint>
#include <vector>

#include "platform_text/utf8.hpp"

namespace quillex::platform_text {

namespace {

using unicode::QuickCheck;

// Hangul syllables (The Unicode Standard, section 3.12).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

// The work buffer holds one scalar per entry with its combining class in the top byte: (class << 24) |
// scalar (the raw bytes of utf8::decode stay below 2^24 too).
constexpr std::uint32_t kScalarMask = 0xFFFFFF;

inline std::uint32_t entry(char32_t c) {
  return (static_cast<std::uint32_t>(unicode::combining_class(c)) << 24) | c;
}

void decompose(std::string_view segment, std::vector<std::uint32_t>& buffer) {
  for (std::size_t pos = 0; pos < segment.size();) {
    const auto d = utf8::decode(segment, pos);
    pos += d.length;
    const char32_t c = d.scalar;
    // The subtraction is unsigned, so a scalar below kSBase wraps to a huge value and one
    // comparison tests both ends. U+D55C gives s = 10588, which splits into U+1112, U+1161 and
    // U+11AB. These have class 0, so they go in without entry().
    if (c - kSBase < kSCount) {
      const char32_t s = c - kSBase;
      buffer.push_back(kLBase + s / kNCount);
      buffer.push_back(kVBase + (s % kNCount) / kTCount);
      if (s % kTCount != 0) buffer.push_back(kTBase + s % kTCount);
      continue;
    }
    const auto parts = unicode::canonical_decomposition(c);
    if (parts.empty()) {
      buffer.push_back(entry(c));
    } else {
      // The parts are not looked up again, so the table has to give full decompositions.
      for (std::size_t i = 0; i < parts.size(); ++i) buffer.push_back(entry(parts[i]));
    }
  }
}

// Canonical ordering: a stable sort of each run of non-starters by combining class.
void reorder(std::vector<std::uint32_t>& buffer) {
  for (std::size_t i = 1; i < buffer.size(); ++i) {
    const std::uint32_t x = buffer[i];
    const std::uint32_t cc = x >> 24;
    if (cc == 0) continue;
    std::size_t j = i;
    // The strict comparison keeps equal classes in their order and stops at a starter, since class
    // 0 is never greater. Classes 0, 230, 220 become 0, 220, 230.
    while (j > 0 && (buffer[j - 1] >> 24) > cc) {
      buffer[j] = buffer[j - 1];
      --j;
    }
    buffer[j] = x;
  }
}

// Returns 0 when the pair does not compose. Hangul is computed: U+1112 and U+1161 give U+D558,
// which with U+11AB gives U+D55C.
char32_t compose_pair(char32_t first, char32_t second) {
  if (first - kLBase < kLCount) {
    if (second - kVBase < kVCount) return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
    return 0;
  }
  if (first - kSBase < kSCount && (first - kSBase) % kTCount == 0) {
    // The extra 1 shuts out kTBase itself, the index for no trailing consonant; smaller values
    // wrap and fail too.
    if (second - kTBase - 1 < kTCount - 1) return first + (second - kTBase);
    return 0;
  }
  // Only a scalar with NFC_Quick_Check Maybe is ever the second of a composition.
  if (unicode::nfc_quick_check(second) != QuickCheck::maybe) return 0;
  return unicode::compose(first, second);
}

// Canonical composition, in place (UAX #15, the composition algorithm of section 3.11 of the Standard).
void compose(std::vector<std::uint32_t>& buffer) {
  if (buffer.empty()) return;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t starter = (buffer[0] >> 24) == 0 ? 0 : kNone;
  std::uint32_t last_class = starter == 0 ? 0 : 256;
  std::size_t write = 1;
  for (std::size_t i = 1; i < buffer.size(); ++i) {
    const std::uint32_t x = buffer[i];
    const std::uint32_t cc = x >> 24;
    // A scalar reaches the starter only if the last entry kept after the starter has a lower
    // class, or if nothing was kept between them. A composition leaves last_class alone because
    // the absorbed entry is gone, so a, U+0323, U+0302 compose in two steps to U+1EAD.
    if (starter != kNone && (last_class < cc || last_class == 0)) {
      // Every primary composite is a starter, so its entry has class 0.
      const char32_t composite = compose_pair(buffer[starter] & kScalarMask, x & kScalarMask);
      if (composite != 0) {
        buffer[starter] = composite;
        continue;
      }
    }
    if (cc == 0) starter = write;
    last_class = cc;
    // write never passes i, so no entry is overwritten before it is read.
    buffer[write++] = x;
  }
  buffer.resize(write);
}

void normalize_segment(std::string_view segment, std::string& out) {
  thread_local std::vector<std::uint32_t> buffer;
  buffer.clear();
  decompose(segment, buffer);
  reorder(buffer);
  compose(buffer);
  for (const std::uint32_t x : buffer) utf8::append_scalar(out, x & kScalarMask);
  // clear() keeps the capacity, so one very long segment would otherwise hold its memory for as
  // long as the thread lives.
  if (buffer.capacity() > 4096) std::vector<std::uint32_t>().swap(buffer);
}

}  // namespace

std::string nfc(std::string_view text) {
  const std::size_t n = text.size();
  std::string out;
  bool changed = false;
  std::size_t copied = 0;    // text[0, copied) is in `out` already
  std::size_t boundary = 0;  // the last offset at or before `pos` where the text may be cut
  std::uint32_t last_class = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t ascii_end = utf8::skip_ascii(text, pos);
    if (ascii_end != pos) {
      // The last ASCII byte may combine with a mark after it, so the cut goes before that byte. In
      // "abe" followed by U+0301 the boundary is 2, and only the e and its mark are normalised.
      boundary = ascii_end - 1;
      last_class = 0;
      pos = ascii_end;
    }
    if (pos >= n) break;
    const auto d = utf8::decode(text, pos);
    const std::uint32_t cc = unicode::combining_class(d.scalar);
    if (unicode::nfc_quick_check(d.scalar) == QuickCheck::yes && (cc == 0 || cc >= last_class)) {
      if (cc == 0) boundary = pos;
      last_class = cc;
      pos += d.length;
      continue;
    }
    // The quick check fails here: normalise from the last boundary to the next one.
    std::size_t end = pos + d.length;
    while (end < n) {
      if (static_cast<unsigned char>(text[end]) < 0x80) break;
      const auto next = utf8::decode(text, end);
      if (unicode::is_composition_boundary(next.scalar)) break;
      end += next.length;
    }
    if (!changed) {
      out.reserve(n + n / 8 + 8);
      changed = true;
    }
    // boundary only moves forward and starts again at copied after each segment, so this length
    // cannot wrap below zero.
    out.append(text.substr(copied, boundary - copied));
    normalize_segment(text.substr(boundary, end - boundary), out);
    copied = boundary = pos = end;
    last_class = 0;
  }
  if (!changed) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string detail::nfc_whole(std::string_view text) {
  std::string out;
  normalize_segment(text, out);
  return out;
}

unicode::QuickCheck nfc_quick_check(std::string_view text) {
  bool maybe = false;
  std::uint32_t last_class = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t ascii_end = utf8::skip_ascii(text, pos);
    if (ascii_end != pos) {
      last_class = 0;
      pos = ascii_end;
    }
    if (pos >= text.size()) break;
    const auto d = utf8::decode(text, pos);
    const std::uint32_t cc = unicode::combining_class(d.scalar);
    if (cc != 0 && cc < last_class) return QuickCheck::no;
    const auto check = unicode::nfc_quick_check(d.scalar);
    if (check == QuickCheck::no) return QuickCheck::no;
    // A maybe cannot return at once, because a later scalar may still turn the answer into no.
    if (check == QuickCheck::maybe) maybe = true;
    last_class = cc;
    pos += d.length;
  }
  return maybe ? QuickCheck::maybe : QuickCheck::yes;
}

bool is_nfc(std::string_view text) {
  switch (nfc_quick_check(text)) {
    case QuickCheck::yes:
      return true;
    case QuickCheck::no:
      return false;
    case QuickCheck::maybe:
      break;
  }
  return nfc(text) == text;
}

FormText canonical_form(std::string_view text) {
  switch (nfc_quick_check(text)) {
    case QuickCheck::yes:
      // The result views the caller's bytes, which must outlive it.
      return FormText::borrowed(text);
    case QuickCheck::no:
      return FormText::owned(nfc(text));
    case QuickCheck::maybe:
      break;
  }
  std::string normal = nfc(text);
  if (normal == text) return FormText::borrowed(text);
  return FormText::owned(std::move(normal));
}

}  // namespace quillex::platform_text
