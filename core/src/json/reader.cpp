/*
 * Turns JSON text into a tree and answers questions about values: nesting depth, equality, lookup
 * by key. `parse` checks the bytes as UTF-8 and hands them to `value_at`, which picks a reader by
 * the first character; arrays and objects call `value_at` again for what they hold. The readers
 * share one position that moves forward through the text, and a refusal at any level comes back as
 * an empty result, without a partial document. The tree is a `Read`, whose objects keep the order
 * of the text; `into_value` and `value` make a `Value` of it, by moving or by copying.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::json {

namespace {

// The most arrays and objects open at once. The outermost value stands at depth 0 and a bracket
// met at depth 512 is refused, so 512 nested arrays are read and a 513th fails the document. This
// bounds the recursion of the readers.
constexpr unsigned max_depth = 512;

bool valid_utf8(std::string_view text) {
  namespace utf8 = platform_text::utf8;
  for (std::size_t i = utf8::skip_ascii(text, 0); i < text.size(); i = utf8::skip_ascii(text, i)) {
    const auto decoded = utf8::decode(text, i);
    // Refused here once for the whole text, so that `read_string` can copy runs of bytes without
    // decoding them.
    if (decoded.scalar >= utf8::kRawByteBase) return false;
    i += decoded.length;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view text, std::size_t& p) {
  while (p < text.size() && is_space(text[p])) ++p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool literal(std::string_view text, std::size_t& p, std::string_view word) {
  // `substr` stops at the end of the text, so a cut-off "nul" compares unequal instead of being
  // read past its end. The position moves only on a match.
  if (text.substr(p, word.size()) != word) return false;
  p += word.size();
  return true;
}

// Reads the longest number at the position and leaves what follows to the caller: "01" gives 0 and
// stops at the 1, which the enclosing array or object, or `parse`, then refuses. A plus sign or a
// bare point at the start gives nothing.
std::optional<double> read_number(std::string_view text, std::size_t& p) {
  const std::size_t start = p;
  const std::size_t n = text.size();
  const bool negative = p < n && text[p] == '-';
  if (negative) ++p;
  if (p >= n) return std::nullopt;
  if (text[p] == '0') {
    ++p;
  } else if (text[p] >= '1' && text[p] <= '9') {
    while (p < n && is_digit(text[p])) ++p;
  } else {
    return std::nullopt;
  }
  // Stays true only without a point and an exponent; "1.0" and "1e3" take the general parser
  // although their values are whole.
  bool whole = true;
  if (p < n && text[p] == '.') {
    whole = false;
    const std::size_t first = ++p;
    while (p < n && is_digit(text[p])) ++p;
    if (p == first) return std::nullopt;
  }
  if (p < n && (text[p] == 'e' || text[p] == 'E')) {
    whole = false;
    ++p;
    if (p < n && (text[p] == '+' || text[p] == '-')) ++p;
    const std::size_t first = p;
    while (p < n && is_digit(text[p])) ++p;
    if (p == first) return std::nullopt;
  }
  const std::string_view number = text.substr(start, p - start);
  const std::size_t digits = number.size() - (negative ? 1 : 0);
  if (whole && digits <= 18) {
    // Fits a signed 64-bit number, whose conversion to double rounds to nearest like the parser.
    std::int64_t magnitude = 0;
    for (char c : number.substr(negative ? 1 : 0)) magnitude = magnitude * 10 + (c - '0');
    const auto value = static_cast<double>(magnitude);
    // The sign is applied to the double, not to the integer, so "-0" keeps its negative zero.
    return negative ? -value : value;
  }
  return platform_text::parse_double(number);
}

std::optional<unsigned> read_hex4(std::string_view text, std::size_t& p) {
  // The subtraction is unsigned and relies on the position never being past the end of the text.
  if (text.size() - p < 4) return std::nullopt;
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const auto digit = platform_text::hex_digit(text[p++]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return value;
}

// After the backslash of a u escape; reads a surrogate pair as one scalar.
bool read_unicode_escape(std::string_view text, std::size_t& p, std::string& out) {
  const auto unit = read_hex4(text, p);
  if (!unit) return false;
  // A low surrogate with no high one before it stands for no character and cannot be written as
  // UTF-8, so the whole string is refused.
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) return false;
  if (*unit < 0xD800 || *unit > 0xDBFF) {
    platform_text::utf8::append_scalar(out, *unit);
    return true;
  }
  if (text.substr(p, 2) != "\\u") return false;
  p += 2;
  const auto low = read_hex4(text, p);
  if (!low || *low < 0xDC00 || *low > 0xDFFF) return false;
  // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  platform_text::utf8::append_scalar(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
  return true;
}

// At the opening quotation mark; leaves the position after the closing one.
bool read_string(std::string_view text, std::size_t& p, std::string& out) {
  ++p;
  // The start of the bytes read but not yet copied. They are appended in one piece at an escape or
  // at the closing quotation mark, so in a\nb the "a" is copied at the backslash and the run
  // starts again at the "b".
  std::size_t run = p;
  while (p < text.size()) {
    const auto c = static_cast<unsigned char>(text[p]);
    if (c == '"') {
      out.append(text, run, p - run);
      ++p;
      return true;
    }
    // Control characters may stand in a string only as escapes; a raw line feed or tab refuses the
    // document.
    if (c < 0x20) return false;
    if (c != '\\') {
      ++p;
      continue;
    }
    out.append(text, run, p - run);
    if (++p >= text.size()) return false;
    switch (text[p++]) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '/':
        out.push_back('/');
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u':
        if (!read_unicode_escape(text, p, out)) return false;
        break;
      default:
        return false;
    }
    run = p;
  }
  return false;
}

// Drops every member whose key bytes an earlier member already has, keeping the text order.
void drop_later_duplicates(Read::Object& members) {
  const std::size_t n = members.size();
  if (n < 2) return;
  std::vector<bool> dropped(n, false);
  bool any = false;
  // Up to 16 members take at most 120 comparisons of pairs, which spares the sort and its index
  // list; larger objects are sorted so that the work does not grow with the square of their size.
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i && !dropped[i]; ++j) {
        if (!dropped[j] && members[j].first == members[i].first) dropped[i] = any = true;
      }
    }
  } else {
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Equal keys are ordered by their place in the text, so the first of each group is the
    // earliest and survives. A key at places 3, 9 and 20 is listed in that order, and 9 and 20 are
    // dropped.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int c = members[a].first.compare(members[b].first);
      return c != 0 ? c < 0 : a < b;
    });
    for (std::size_t i = 1; i < n; ++i) {
      if (members[order[i]].first == members[order[i - 1]].first) dropped[order[i]] = any = true;
    }
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    // The check keeps a member from being moved onto itself, which could empty its key.
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.resize(kept);
}

std::optional<Read> read_array(std::string_view text, std::size_t& p, unsigned depth) {
  Read::Array items;
  ++p;
  skip_space(text, p);
  if (p < text.size() && text[p] == ']') {
    ++p;
    return Read(std::move(items));
  }
  while (true) {
    auto item = value_at(text, p, depth);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    skip_space(text, p);
    if (p >= text.size()) return std::nullopt;
    const char c = text[p++];
    if (c == ']') return Read(std::move(items));
    if (c != ',') return std::nullopt;
    // After a comma a value must follow: in "[1,]" the next `value_at` meets the closing bracket
    // and refuses it.
    skip_space(text, p);
  }
}

std::optional<Read> read_object(std::string_view text, std::size_t& p, unsigned depth) {
  Read::Object members;
  ++p;
  skip_space(text, p);
  if (p < text.size() && text[p] == '}') {
    ++p;
    return Read(std::move(members));
  }
  while (true) {
    // Checked on each round, so a trailing comma before the closing brace is refused as well as a
    // key without quotation marks.
    if (p >= text.size() || text[p] != '"') return std::nullopt;
    std::string key;
    if (!read_string(text, p, key)) return std::nullopt;
    skip_space(text, p);
    if (p >= text.size() || text[p] != ':') return std::nullopt;
    ++p;
    skip_space(text, p);
    auto member = value_at(text, p, depth);
    if (!member) return std::nullopt;
    members.emplace_back(std::move(key), std::move(*member));
    skip_space(text, p);
    if (p >= text.size()) return std::nullopt;
    const char c = text[p++];
    if (c == '}') break;
    if (c != ',') return std::nullopt;
    skip_space(text, p);
  }
  drop_later_duplicates(members);
  return Read(std::move(members));
}

}  // namespace

std::optional<bool> Read::as_bool() const {
  if (const auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<double> Read::as_number() const {
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  return std::nullopt;
}

// Moves the texts and keys out, so the document must not be read afterwards. The case numbers are
// the places of the alternatives in `data_`, null falling to the default: reordering the variant
// means renumbering here and in `value`.
Value Read::into_value() && {
  switch (data_.index()) {
    case 1:
      return Value(std::get<bool>(data_));
    case 2:
      return Value(std::get<double>(data_));
    case 3:
      return Value(std::move(std::get<std::string>(data_)));
    case 4: {
      quillex::json::Array items;
      auto& documents = std::get<Array>(data_);
      items.reserve(documents.size());
      for (auto& document : documents) items.push_back(std::move(document).into_value());
      return Value(std::move(items));
    }
    case 5: {
      // Later duplicates are already dropped; the members come in text order, sorted once.
      auto& documents = std::get<Object>(data_);
      quillex::json::Object::Members members;
      members.reserve(documents.size());
      for (auto& [key, document] : documents)
        members.emplace_back(std::move(key), std::move(document).into_value());
      return Value(quillex::json::Object::from_members(std::move(members)));
    }
    default:
      return Value();
  }
}

// The copying twin of `into_value`, for a document that is still needed; a new alternative has to
// be added to both.
Value Read::value() const {
  switch (data_.index()) {
    case 1:
      return Value(std::get<bool>(data_));
    case 2:
      return Value(std::get<double>(data_));
    case 3:
      return Value(std::get<std::string>(data_));
    case 4: {
      quillex::json::Array items;
      const auto& documents = std::get<Array>(data_);
      items.reserve(documents.size());
      for (const auto& document : documents) items.push_back(document.value());
      return Value(std::move(items));
    }
    case 5: {
      const auto& documents = std::get<Object>(data_);
      quillex::json::Object::Members members;
      members.reserve(documents.size());
      for (const auto& [key, document] : documents) members.emplace_back(key, document.value());
      return Value(quillex::json::Object::from_members(std::move(members)));
    }
    default:
      return Value();
  }
}

// A linear search through the members in text order, comparing key bytes exactly, unlike `field`.
// Nothing when this is not an object or lacks the key.
const Read* Read::get(std::string_view key) const {
  const auto* members = as_object();
  if (members == nullptr) return nullptr;
  const auto it =
      std::find_if(members->begin(), members->end(), [&](const Member& m) { return m.first == key; });
  return it == members->end() ? nullptr : &it->second;
}

std::optional<Read> Read::take(std::string_view key) && {
  auto* members = std::get_if<Object>(&data_);
  if (members == nullptr) return std::nullopt;
  const auto it =
      std::find_if(members->begin(), members->end(), [&](const Member& m) { return m.first == key; });
  if (it == members->end()) return std::nullopt;
  // The key stays in the object with a moved-from document under it, so a member is to be taken
  // only once.
  return std::move(it->second);
}

// Expects the position on the value's first character, as white space is skipped by the callers.
// On success it ends just after the value, with what follows unjudged; after a refusal the
// position has no meaning.
std::optional<Read> value_at(std::string_view text, std::size_t& position, unsigned depth) {
  std::size_t& p = position;
  if (p >= text.size()) return std::nullopt;
  switch (text[p]) {
    case 'n':
      if (literal(text, p, "null")) return Read();
      return std::nullopt;
    case 't':
      if (literal(text, p, "true")) return Read(true);
      return std::nullopt;
    case 'f':
      if (literal(text, p, "false")) return Read(false);
      return std::nullopt;
    case '"': {
      std::string value;
      if (!read_string(text, p, value)) return std::nullopt;
      return Read(std::move(value));
    }
    case '[':
      if (depth >= max_depth) return std::nullopt;
      return read_array(text, p, depth + 1);
    case '{':
      if (depth >= max_depth) return std::nullopt;
      return read_object(text, p, depth + 1);
    default: {
      const auto number = read_number(text, p);
      if (!number) return std::nullopt;
      return Read(*number);
    }
  }
}

std::optional<Read> parse(std::string_view bytes) {
  // One byte order mark at the very start is passed over; a second one is no start of a value and
  // refuses the text.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!valid_utf8(bytes)) return std::nullopt;
  std::size_t p = 0;
  skip_space(bytes, p);
  auto document = value_at(bytes, p, 0);
  if (!document) return std::nullopt;
  skip_space(bytes, p);
  // Anything but white space after the value refuses the whole text, as in "1 2".
  if (p != bytes.size()) return std::nullopt;
  return document;
}

std::optional<Value> decode(std::string_view bytes) {
  auto document = parse(bytes);
  if (!document) return std::nullopt;
  return std::move(*document).into_value();
}

// A scalar counts 0, an empty array 1, and [[1],{}] 2. The walk keeps its own list of pending
// containers instead of recursing, so a deeply nested value cannot exhaust the call stack.
std::size_t depth(const Value& value) {
  if (!value.is_array() && !value.is_object()) return 0;
  std::size_t deepest = 0;
  std::vector<std::pair<const Value*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    // Copied, not referenced: the entry is removed next, and `visit` may make the list reallocate.
    const auto [current, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    const auto visit = [&](const Value& inner) {
      if (inner.is_array() || inner.is_object()) pending.emplace_back(&inner, level + 1);
    };
    if (const auto* items = current->as_array()) {
      for (const auto& item : *items) visit(item);
    } else if (const auto* members = current->as_object()) {
      for (const auto& member : *members) visit(member.second);
    }
  }
  return deepest;
}

// Numbers compare as doubles, so 0 and -0 are the same; texts compare by `platform_text::equal`,
// not by bytes. Array order counts, the order of object members does not.
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Value::Kind::Number:
      return a.as_number()->to_double() == b.as_number()->to_double();
    case Value::Kind::String:
      return platform_text::equal(*a.as_string(), *b.as_string());
    case Value::Kind::Array: {
      const auto& x = *a.as_array();
      const auto& y = *b.as_array();
      return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
    }
    case Value::Kind::Object: {
      const auto& x = *a.as_object();
      if (x.size() != b.as_object()->size()) return false;
      return std::all_of(x.begin(), x.end(), [&](const auto& member) {
        const Value* other = field(b, member.first);
        return other != nullptr && same(member.second, *other);
      });
    }
  }
  return false;
}

// A member with exactly these bytes wins; only without one is a member sought whose name is equal
// by `platform_text::equal`, and the first in the object's order is given. The pointer refers into
// `object` and lives no longer than it.
const Value* field(const Value& object, std::string_view key) {
  const auto* members = object.as_object();
  if (members == nullptr) return nullptr;
  if (const auto it = members->find(key); it != members->end()) return &it->second;
  // Two ASCII texts are canonically equivalent only when their bytes are equal.
  const auto ascii = [](std::string_view text) { return platform_text::utf8::is_ascii(text); };
  // Spares the common miss the costlier comparison with each name.
  if (ascii(key) &&
      std::all_of(members->begin(), members->end(), [&](const auto& m) { return ascii(m.first); })) {
    return nullptr;
  }
  for (const auto& [name, value] : *members) {
    if (platform_text::equal(name, key)) return &value;
  }
  return nullptr;
}

}  // namespace quillex::json
