/*
 * Turns file times, collection names and path pieces into the forms the readers share. Both time
 * overloads and modified_ms end in one double-precision calculation, so a clock value and a stat
 * result for the same instant agree. The name functions work on text alone, touching no file, and
 * the last two functions hand over to the disk layer. Nothing here keeps state between calls.
 */
#include "import/names.hpp"

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "foundation/disk.hpp"
#include "platform_text/paths.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::import {

// The order of the additions fixes the rounding, so regrouping them could shift a result by a
// millisecond. For 978307201 s and 500000000 ns, d goes 1.0, 1.5, 978307201.5, and the result is
// 978307201500.
std::int64_t foundation_ms(std::int64_t seconds, std::int64_t nanoseconds) {
  constexpr double since_2001 = 978307200.0;
  double d = static_cast<double>(seconds) - since_2001;
  d = static_cast<double>(nanoseconds) * 1e-9 + d;
  d = d + since_2001;
  d = d * 1000.0;
  if (std::isnan(d)) return 0;
  // As a double this bound rounds up to 2^63, the first value that does not fit, hence >=. Casting
  // a double out of range would be undefined.
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::int64_t foundation_ms(std::chrono::system_clock::time_point time) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  // Whole seconds toward minus infinity and a positive remainder, as the distance from 1970 gives them.
  std::int64_t seconds = since / 1'000'000'000;
  std::int64_t nanos = since % 1'000'000'000;
  // Division truncates toward zero, so -1 ns arrives as 0 s and -1 ns and leaves as -1 s and
  // 999999999 ns.
  if (nanos < 0) {
    seconds -= 1;
    nanos += 1'000'000'000;
  }
  return foundation_ms(seconds, nanos);
}

std::optional<std::int64_t> modified_ms(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return foundation_ms(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

std::string name_without_extension(std::string_view name, const std::vector<std::string>& extensions) {
  const std::size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".csv", is kept whole rather than cut to nothing.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  const std::string_view extension = name.substr(dot + 1);
  for (const std::string& known : extensions) {
    if (known.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size() && same; ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      same = lower(known[i]) == lower(extension[i]);
    }
    if (same) return std::string(name.substr(0, dot));
  }
  return std::string(name);
}

std::optional<std::size_t> dated_suffix(std::string_view name) {
  // The offsets of the scalars, so that the last 17 can be taken.
  std::vector<std::size_t> starts;
  std::vector<char32_t> scalars;
  // Both lists grow together, so starts[i] is the byte where scalars[i] begins.
  for (std::size_t at = 0; at < name.size();) {
    const auto decoded = platform_text::utf8::decode(name, at);
    starts.push_back(at);
    scalars.push_back(decoded.scalar);
    at += decoded.length;
  }
  constexpr std::size_t stamp = 17;
  if (scalars.size() < stamp) return std::nullopt;
  const std::size_t first = scalars.size() - stamp;
  for (std::size_t i = 0; i < stamp; ++i) {
    const char32_t c = scalars[first + i];
    bool fits = false;
    switch (i) {
      case 0:
        fits = c == U'_';
        break;
      case 5:
      case 8:
      case 11:
        fits = c == U'-';
        break;
      case 14:
        fits = c == U'h';
        break;
      default:
        fits = c < platform_text::utf8::kRawByteBase && platform_text::unicode::is_decimal_digit(c);
    }
    if (!fits) return std::nullopt;
  }
  // Digits may take several bytes, so the offset comes from the list, not from size minus 17.
  // "Deck_2024-01-05-10h30" gives 4.
  return starts[first];
}

// A '/' is not looked for; attached_file splits on it before asking.
bool safe_component(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  // Any backslash: a Windows separator must never reach a path, whatever follows it.
  return text.find('\\') == std::string_view::npos && text.find('\0') == std::string_view::npos;
}

std::string file_stem_text(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // Trailing slashes are gone by now, as they would leave an empty file name; "/" alone still
  // gives an empty text.
  const std::filesystem::path p{std::string(path)};
  if (!p.has_filename()) return {};
  return platform_text::utf8_lossy_text(p.stem().native());
}

std::string random_name() { return archive::disk::random_name(); }

std::expected<void, std::string> rename_durably(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
  return archive::disk::move_for_good(from, to);
}

}  // namespace quillex::import
