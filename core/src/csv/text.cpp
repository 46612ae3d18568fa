/*
 * Turns the bytes of a file into UTF-8 text, choosing the encoding by byte-order mark first and by
 * validity second. Both `decode` overloads must agree on that choice: the one that takes the bytes
 * only handles unmarked valid UTF-8 itself, and leaves the rest to the other.
 */
#include "csv/text.hpp"

#include <cstdint>
#include <optional>

#include "platform_text/paths.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::csv::text {

namespace {

namespace utf8 = platform_text::utf8;

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 with every byte that starts no valid sequence replaced; `valid` tells whether none was. The valid
// stretches between such bytes are copied whole.
std::string lossy_utf8(std::string_view bytes, bool& valid) {
  std::string out;
  out.reserve(bytes.size());
  valid = true;
  // Start of the stretch not yet copied. It moves past each bad byte once the text before it and
  // the replacement are written, so the append after the loop adds just the tail.
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    at = utf8::skip_ascii(bytes, at);
    if (at == bytes.size()) break;
    const utf8::Decoded d = utf8::decode(bytes, at);
    if (d.scalar >= utf8::kRawByteBase) {
      valid = false;
      out.append(bytes.substr(kept, at - kept));
      utf8::append_scalar(out, kReplacement);
      kept = at + d.length;
    }
    at += d.length;
  }
  out.append(bytes.substr(kept));
  return out;
}

std::string utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t i) -> char32_t {
    // Without the cast to unsigned, a byte of 0x80 or more could be negative where `char` is
    // signed and spoil the combined unit.
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return little_endian ? (b << 8 | a) : (a << 8 | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit_at(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of `i`
        // passes the low half, which would otherwise be replaced as a lone surrogate.
        utf8::append_scalar(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    utf8::append_scalar(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

// Windows-1252, its five undefined bytes taken as the C1 characters of the same numbers.
std::string windows_1252(std::string_view bytes) {
  // The byte-by-byte walk below runs only when converting the whole text at once gives nothing.
  if (std::optional<std::string> text = platform_text::cp1252_text(bytes)) return std::move(*text);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) {
      utf8::append_scalar(out, byte);
    } else if (auto one = platform_text::cp1252_text(bytes.substr(at, 1))) {
      out.append(*one);
    }
  }
  return out;
}

// Makes the same test as `lossy_utf8` without building a string; the two must change together.
bool valid_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    at = utf8::skip_ascii(bytes, at);
    if (at == bytes.size()) break;
    const utf8::Decoded d = utf8::decode(bytes, at);
    if (d.scalar >= utf8::kRawByteBase) return false;
    at += d.length;
  }
  return true;
}

}  // namespace

std::string decode(std::string&& bytes) {
  const std::string_view view = bytes;
  // The mark is tested first because the UTF-8 one is itself valid UTF-8 and would otherwise stay
  // at the head of the text.
  const bool marked =
      view.starts_with("\xEF\xBB\xBF") || view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF");
  if (!marked && valid_utf8(view)) return std::move(bytes);
  return decode(view);
}

// After a UTF-8 mark, bad bytes are replaced and `valid` is ignored. Without a mark, one bad byte
// discards the lossy text and the whole file is read as Windows-1252: "caf" followed by the byte
// E9 becomes "café".
std::string decode(std::string_view bytes) {
  bool valid = true;
  if (bytes.starts_with("\xEF\xBB\xBF")) return lossy_utf8(bytes.substr(3), valid);
  if (bytes.starts_with("\xFF\xFE")) return utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return utf16(bytes.substr(2), false);
  std::string text = lossy_utf8(bytes, valid);
  if (valid) return text;
  return windows_1252(bytes);
}

}  // namespace quillex::csv::text
