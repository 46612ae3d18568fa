#include "json/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/fatal.hpp"
#include "json/reader.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::json {

namespace {

constexpr std::string_view not_read = "not a JSON these rules read (docs/sync.md §3)";

template <typename Integer>
void append_integer(Integer value, std::string& out) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), result.ptr);
}

// A number below a billion of one to three decimals, as prices and measures mostly are, as its shortest
// digits: the first k whose integer y nearest to x * 10^k gives back x as y / 10^k, which IEEE division
// rounds as a reading of those digits would. A shorter reading would have been found at a smaller k, and
// below a billion two readings of k decimals are never one double. False for any other number.
bool append_few_decimals(double x, std::string& out) {
  if (!(std::fabs(x) < 1e9)) return false;
  constexpr std::array<double, 3> scales = {10, 100, 1000};
  for (std::size_t k = 0; k < scales.size(); ++k) {
    const double scaled = std::round(x * scales[k]);
    if (scaled / scales[k] != x) continue;
    const auto y = static_cast<std::int64_t>(std::fabs(scaled));
    const auto scale = static_cast<std::int64_t>(scales[k]);
    if (x < 0) out.push_back('-');
    append_integer(y / scale, out);
    out.push_back('.');
    std::array<char, 3> fraction;
    std::int64_t rest = y % scale;
    for (std::size_t d = k + 1; d-- > 0;) {
      fraction[d] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    }
    out.append(fraction.data(), k + 1);
    return true;
  }
  return false;
}

void append_number(double x, std::string& out) {
  if (std::isnan(x)) {
    out += "NaN";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-Infinity" : "Infinity";
    return;
  }
  if (x == 0) {
    out.push_back('0');
    return;
  }
  if (std::fabs(x) < 9007199254740992.0 && x == std::trunc(x)) {
    append_integer(static_cast<std::int64_t>(x), out);
    return;
  }
  if (append_few_decimals(x, out)) return;
  // A fraction from a millionth on is written as its shortest digits around their point, which std::to_chars
  // gives at once in fixed form; a number with a fraction stands far below the 10^21 from which ECMAScript
  // writes an exponent. Prices and measures are mostly such numbers.
  if (std::fabs(x) >= 1e-6 && std::fabs(x) < 9007199254740992.0) {
    std::array<char, 64> buffer;
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
    if (result.ec == std::errc()) return void(out.append(buffer.data(), result.ptr));
  }
  const auto shortest = platform_text::shortest_digits(x);
  const std::string& digits = shortest.digits;
  const auto k = static_cast<std::int64_t>(digits.size());
  const std::int64_t n = shortest.exponent + 1;
  if (x < 0) out.push_back('-');
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out.push_back(digits.front());
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    append_integer(n - 1 >= 0 ? n - 1 : 1 - n, out);
  }
}

// Bytes written as an escape: the control characters, the quotation mark and the backslash.
constexpr std::array<bool, 256> escaped = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

// The eight bytes at `p` with the high bit of each byte that may be escaped set, in memory order: zero when
// none is, and the lowest bit set, when one is, always marks the first escaped byte. A borrow of the
// subtractions only runs upward from a byte that is itself marked, so it can mark bytes after the first,
// never before it.
std::uint64_t escaped_marks(const char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
  const auto zero_in = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
  return control | zero_in(word ^ (ones * '"')) | zero_in(word ^ (ones * '\\'));
}

void append_escape(unsigned char c, std::string& out) {
  switch (c) {
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default: {
      constexpr char hex[] = "0123456789abcdef";
      const char text[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      out.append(text, sizeof text);
    }
  }
}

// The canonical order moves only the bytes EE to F4 (see canonical_order): keys without them are
// already in order in the byte-ordered map.
bool needs_reordering(const Object& members) {
  return std::any_of(members.begin(), members.end(), [](const auto& member) {
    return std::any_of(member.first.begin(), member.first.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte >= 0xEE && byte <= 0xF4;
    });
  });
}

void write_member(const Object::value_type& member, std::string& out) {
  write_canonical_text(member.first, out);
  out.push_back(':');
  write(member.second, out);
}

// The members in canonical order, those whose key is among `left_out` left out.
void write_object(const Object& members, std::string& out,
                  std::initializer_list<std::string_view> left_out = {}) {
  out.push_back('{');
  bool first = true;
  const auto separate = [&] {
    if (!first) out.push_back(',');
    first = false;
  };
  const auto kept = [&](const Object::value_type& member) {
    return std::find(left_out.begin(), left_out.end(), member.first) == left_out.end();
  };
  if (needs_reordering(members)) {
    std::vector<const Object::value_type*> order;
    order.reserve(members.size());
    for (const auto& member : members) order.push_back(&member);
    // Distinct keys never compare equal in this order, so no sort can leave ties in another order.
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return canonical_order(a->first, b->first) < 0; });
    for (const auto* member : order) {
      if (!kept(*member)) continue;
      separate();
      write_member(*member, out);
    }
  } else {
    for (const auto& member : members) {
      if (!kept(member)) continue;
      separate();
      write_member(member, out);
    }
  }
  out.push_back('}');
}

// The rank of a byte in the canonical order. UTF-8 bytes order texts by code point; UTF-16 units
// differ from that only in putting U+10000 and above (lead bytes F0 to F4, written as surrogates
// D800 to DBFF) before U+E000 to U+FFFF (lead bytes EE and EF). Every other byte keeps its place.
constexpr unsigned rank(unsigned char byte) {
  if (byte >= 0xF0 && byte <= 0xF4) return byte - 0xF0 + 0xEE;
  if (byte == 0xEE || byte == 0xEF) return byte + 5;
  return byte;
}

// The length of the value's canonical form when none of its texts needs an escape, its numbers counted at
// their longest: room for the whole form of most values in one allocation. A large line (a field of
// 80,000 choices, 1 MB) grown by doubling held twice its bytes.
std::size_t unescaped_size(const Value& value) {
  constexpr std::size_t longest_number = 24;  // "-1.2345678901234567e-308"
  switch (value.kind()) {
    case Value::Kind::Null:
    case Value::Kind::Bool:
      return 5;
    case Value::Kind::Number:
      return longest_number;
    case Value::Kind::String:
      return value.as_string()->size() + 2;
    case Value::Kind::Array: {
      std::size_t size = 2 + value.as_array()->size();
      for (const Value& item : *value.as_array()) size += unescaped_size(item);
      return size;
    }
    case Value::Kind::Object: {
      std::size_t size = 2 + value.as_object()->size();
      for (const auto& [key, member] : *value.as_object()) size += key.size() + 3 + unescaped_size(member);
      return size;
    }
  }
  return 0;
}

}  // namespace

void write(const Value& value, std::string& out) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Bool:
      out += *value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Number:
      append_number(value.as_number()->to_double(), out);
      return;
    case Value::Kind::String:
      write_canonical_text(*value.as_string(), out);
      return;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : *value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write(item, out);
      }
      out.push_back(']');
      return;
    }
    case Value::Kind::Object:
      write_object(*value.as_object(), out);
      return;
  }
}

std::string canonical(const Value& value) {
  std::string out;
  write(value, out);
  return out;
}

std::string canonical_without(const Object& object, std::initializer_list<std::string_view> left_out) {
  std::string out;
  std::size_t room = 2;
  for (const auto& [key, member] : object) room += key.size() + 4 + unescaped_size(member);
  out.reserve(room);
  write_object(object, out, left_out);
  return out;
}

std::string canonical_around(const Object& object, std::string_view key, std::string value_text,
                             std::initializer_list<std::string_view> left_out) {
  std::vector<const Object::value_type*> kept;
  for (const auto& member : object) {
    if (member.first != key && std::find(left_out.begin(), left_out.end(), member.first) == left_out.end())
      kept.push_back(&member);
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto* a, const auto* b) { return canonical_order(a->first, b->first) < 0; });
  const auto after = std::find_if(
      kept.begin(), kept.end(), [&](const auto* member) { return canonical_order(member->first, key) > 0; });
  std::string before = "{";
  for (auto member = kept.begin(); member != after; ++member) {
    write_member(**member, before);
    before.push_back(',');
  }
  write_canonical_text(key, before);
  before.push_back(':');
  std::string rest;
  for (auto member = after; member != kept.end(); ++member) {
    rest.push_back(',');
    write_member(**member, rest);
  }
  rest.push_back('}');
  // Within the room the text was made with, the members go around it in place.
  value_text.reserve(before.size() + value_text.size() + rest.size());
  value_text.insert(0, before);
  value_text.append(rest);
  return value_text;
}

void write_canonical_text(std::string_view text, std::string& out) {
  out.push_back('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  const char* p = run;
  // Eight bytes at a time, straight to the next escaped byte: a text with a few line feeds (a card's search
  // text has one a field) is scanned as fast as one without.
  while (end - p >= 8) {
    const std::uint64_t marks = escaped_marks(p);
    if (marks == 0) {
      p += 8;
      continue;
    }
    p += std::countr_zero(marks) / 8;
    out.append(run, p);
    append_escape(static_cast<unsigned char>(*p), out);
    run = ++p;
  }
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!escaped[c]) continue;
    out.append(run, p);
    append_escape(c, out);
    run = p + 1;
  }
  out.append(run, end);
  out.push_back('"');
}

std::string ecmascript_number(double value) {
  std::string out;
  append_number(value, out);
  return out;
}

Value number(double value) { return Value(value); }

std::optional<Value> try_number(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return Value(value);
}

std::strong_ordering canonical_order(std::string_view a, std::string_view b) {
  // The first differing byte decides; ids often share long prefixes, so it is looked for eight bytes at
  // a time, the lowest differing bit of a little-endian word marking the first differing byte.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  for (; at + 8 <= common; at += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    if (x == y) continue;
    if constexpr (std::endian::native == std::endian::little) {
      at += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
      return rank(static_cast<unsigned char>(a[at])) <=> rank(static_cast<unsigned char>(b[at]));
    }
    break;
  }
  while (at < common && a[at] == b[at]) ++at;
  if (at == common) return a.size() <=> b.size();
  return rank(static_cast<unsigned char>(a[at])) <=> rank(static_cast<unsigned char>(b[at]));
}

std::uint64_t canonical_prefix(std::string_view key) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    number <<= 8;
    if (i < key.size()) number |= rank(static_cast<unsigned char>(key[i]));
  }
  return number;
}

std::expected<std::string, import::ImportProblem> canonical_json(std::string_view text) {
  const auto value = json::decode(text);
  if (!value) return std::unexpected(import::ImportProblem::io(std::string(not_read)));
  return canonical(*value);
}

}  // namespace quillex::json
