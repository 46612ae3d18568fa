/*
 * Folds text so that case and the marks on roman letters no longer count: ASCII letters are
 * lowered, other code points replaced through tables, and marks dropped after a roman base but
 * kept, sorted by combining class, after bases of other scripts. The tables are embedded texts,
 * which read_mappings and read_ranges parse and the FoldingTables constructor turns into maps, a
 * bit set and a letter array for quick lookup. The free fold_into handles pure ASCII itself and
 * passes other text to the shared tables. A missing or malformed table stops the program.
 */
#include "model/folding.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/embedded.hpp"
#include "foundation/fatal.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::model::folding {

namespace {

namespace utf8 = platform_text::utf8;

// Marks an unused slot of PartsMap. It lies above U+10FFFF, so no code point can be mistaken for
// it.
constexpr char32_t kFreeKey = std::numeric_limits<char32_t>::max();

// Does not return, so callers go on to use what they have just tested without another branch.
[[noreturn]] void stop(std::string_view what, std::string_view text) {
  std::string message = "folding_data: ";
  message.append(what).append(": ").append(text);
  fatal(message);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Calls `each` with every white-space separated entry of a table text.
template <class Each>
void for_each_entry(std::string_view table, Each&& each) {
  std::size_t i = 0;
  while (i < table.size()) {
    while (i < table.size() && is_space(table[i])) ++i;
    const std::size_t begin = i;
    while (i < table.size() && !is_space(table[i])) ++i;
    // An entry is a view into the table, not a copy. The test skips the empty stretch that white
    // space at the end leaves.
    if (i > begin) each(table.substr(begin, i - begin));
  }
}

std::optional<std::uint8_t> read_class(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after every digit, so the value cannot overflow however long the text is.
    if (value > 255) return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// The difference wraps as an unsigned byte, so just A to Z land below 26, and the true result
// shifted by 5 adds 32. C gives 67 - 65 = 2 and becomes 99, which is c; @ wraps to 255 and stays.
char ascii_lower(char c) { return static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26u) << 5)); }

// Writes one code point of the folded text: the four plain letters spelled out (the same as replacing
// them in the finished text, since each is one whole code point), anything that is no Unicode scalar left
// out.
void put(std::string& out, char32_t c) {
  switch (c) {
    case 0x153:
      out.append("oe");
      return;
    case 0xE6:
      out.append("ae");
      return;
    case 0xF8:
      out.push_back('o');
      return;
    case 0x142:
      out.push_back('l');
      return;
    default:
      // read_code_point accepts surrogates and values above U+10FFFF, so a table can hold them;
      // they vanish here.
      if (c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF)) utf8::append_scalar(out, c);
  }
}

std::string_view embedded_table(std::string_view name) {
  const std::optional<std::string_view> text = embedded::document(name);
  if (!text) stop("missing table", name);
  return *text;
}

}  // namespace

char32_t read_code_point(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) stop("not hexadecimal", text);
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = platform_text::hex_digit(c);
    if (!digit) stop("not hexadecimal", text);
    value = value * 16 + *digit;
    // Tested digit by digit, so the 64-bit value cannot wrap before it is refused.
    if (value > 0xFFFFFFFFu) stop("not hexadecimal", text);
  }
  return static_cast<char32_t>(value);
}

// Example: 300-314:230 gives low 0x300, high 0x314 and class 230, while 5BF alone gives a range of
// one code point with class 0. The ends are hexadecimal, the class decimal.
Range read_range(std::string_view entry) {
  std::string_view span = entry;
  std::uint8_t value = 0;
  if (const std::size_t colon = entry.find(':'); colon != std::string_view::npos) {
    const std::optional<std::uint8_t> read = read_class(entry.substr(colon + 1));
    if (!read) stop("not a class", entry);
    value = *read;
    span = entry.substr(0, colon);
  }
  if (const std::size_t dash = span.find('-'); dash != std::string_view::npos) {
    const char32_t low = read_code_point(span.substr(0, dash));
    return Range{low, read_code_point(span.substr(dash + 1)), value};
  }
  const char32_t cp = read_code_point(span);
  return Range{cp, cp, value};
}

std::vector<Range> read_ranges(std::string_view table) {
  std::vector<Range> out;
  for_each_entry(table, [&](std::string_view entry) { out.push_back(read_range(entry)); });
  return out;
}

// Example: DF>73+73 gives the key 0xDF with the parts 0x73 and 0x73. A key written twice keeps its
// first place in the result but takes its last parts. Parts are never empty, as an empty right
// side stops in read_code_point.
std::vector<Mapping> read_mappings(std::string_view table) {
  std::vector<Mapping> out;
  std::vector<std::pair<char32_t, std::size_t>> seen;  // key, position in out
  for_each_entry(table, [&](std::string_view entry) {
    const std::size_t arrow = entry.find('>');
    if (arrow == std::string_view::npos) stop("not a mapping", entry);
    Mapping mapping{read_code_point(entry.substr(0, arrow)), {}};
    std::string_view right = entry.substr(arrow + 1);
    while (true) {
      const std::size_t plus = right.find('+');
      mapping.parts.push_back(read_code_point(right.substr(0, plus)));
      if (plus == std::string_view::npos) break;
      right.remove_prefix(plus + 1);
    }
    const auto found =
        std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == mapping.key; });
    if (found != seen.end()) {
      out[found->second] = std::move(mapping);
    } else {
      seen.emplace_back(mapping.key, out.size());
      out.push_back(std::move(mapping));
    }
  });
  return out;
}

TableTexts embedded_texts() {
  return TableTexts{
      embedded_table("app/folding/singles.txt"),
      embedded_table("app/folding/extending.txt"),
      embedded_table("app/folding/decomposingMarks.txt"),
      embedded_table("app/folding/combiningClasses.txt"),
  };
}

// The plainLetters entry repeats the four cases of put, so the two must change together.
json::Value rules() {
  const TableTexts texts = embedded_texts();
  return json::object({
      {"singles", texts.singles},
      {"extending", texts.extending},
      {"decomposingMarks", texts.decomposing_marks},
      {"combiningClasses", texts.combining_classes},
      {"romanEnd", static_cast<std::uint64_t>(kRomanEnd)},
      {"firstMark", static_cast<std::uint64_t>(kFirstMark)},
      {"plainLetters", json::array({json::array({"\u0153", "oe"}), json::array({"\u00e6", "ae"}),
                                    json::array({"\u00f8", "o"}), json::array({"\u0142", "l"})})},
  });
}

// Small keys index an array directly. Others go into an open-addressing table whose size is a
// power of two, so that the mask can stand for a modulo; a taken slot sends the key on to the next
// one.
void FoldingTables::PartsMap::insert(char32_t key, Parts parts) {
  if (key < kDirect) {
    direct_[key] = parts;
    return;
  }
  // At least half of the slots stay free, which is what ends a probe for an absent key. With 64
  // slots, the 33rd key makes the table grow to 128.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
    if (slots_[i].first == key || slots_[i].first == kFreeKey) {
      // A key already present has its parts replaced and is not counted again.
      if (slots_[i].first == kFreeKey) ++used_;
      slots_[i] = {key, parts};
      return;
    }
  }
}

FoldingTables::Parts FoldingTables::PartsMap::find(char32_t key) const {
  if (key < kDirect) return direct_[key];
  // With no slots the mask would wrap around and the loop would read outside the vector.
  if (slots_.empty()) return {};
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B1u) & mask;; i = (i + 1) & mask) {
    if (slots_[i].first == key) return slots_[i].second;
    if (slots_[i].first == kFreeKey) return {};
  }
}

void FoldingTables::PartsMap::grow() {
  std::vector<std::pair<char32_t, Parts>> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), {kFreeKey, Parts{}});
  // A key's slot depends on the mask, so the old keys are inserted anew; insert counts them again,
  // hence the zero.
  used_ = 0;
  for (const auto& [key, parts] : old) {
    if (key != kFreeKey) insert(key, parts);
  }
}

// Parts holds an offset into the pool rather than a pointer, because the pool may move as it
// grows.
FoldingTables::Parts FoldingTables::add_parts(const std::vector<char32_t>& parts) {
  if (parts.size() > std::numeric_limits<std::uint16_t>::max()) stop("not a mapping", "too many code points");
  Parts out{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint16_t>(parts.size()), true};
  pool_.insert(pool_.end(), parts.begin(), parts.end());
  return out;
}

FoldingTables::FoldingTables(const TableTexts& texts)
    : marks_(read_ranges(texts.extending)),
      classes_(read_ranges(texts.combining_classes)),
      bmp_marks_(0x10000 / 64) {
  // A class written in the table of marks is dropped; classes come from their own table.
  for (Range& mark : marks_) mark.value = 0;
  // The singles must be in place before the letter array is built below, which looks each letter
  // up among them.
  for (const Mapping& m : read_mappings(texts.singles)) singles_.insert(m.key, add_parts(m.parts));
  for (const Mapping& m : read_mappings(texts.decomposing_marks))
    mark_parts_.insert(m.key, add_parts(m.parts));
  // The lists are searched by their low ends; the tables keep them in order already.
  const auto by_low = [](const Range& a, const Range& b) { return a.low < b.low; };
  std::stable_sort(marks_.begin(), marks_.end(), by_low);
  std::stable_sort(classes_.begin(), classes_.end(), by_low);
  for (const Range& mark : marks_) {
    // One bit for each code point below U+10000. The bound on c keeps the index within the 1024
    // words; is_mark searches the ranges for anything higher.
    for (char32_t c = mark.low; c <= mark.high && c < 0x10000; ++c) bmp_marks_[c / 64] |= 1ULL << (c % 64);
  }
  latin_.resize(kFirstMark - kLatinFirst);
  for (char32_t c = kLatinFirst; c < kFirstMark; ++c) {
    std::string bytes;
    bool roman = c < kRomanEnd;
    if (const Parts s = singles_.find(c); s.present) {
      for (std::size_t k = 0; k < s.length; ++k) put(bytes, pool_[s.offset + k]);
      // Same rule as for a mapped base in fold_into: the first part decides whether the letter
      // counts as roman.
      roman = s.length > 0 && pool_[s.offset] < kRomanEnd;
    } else {
      put(bytes, c);
    }
    Latin& latin = latin_[c - kLatinFirst];
    // A result too long for the array leaves the entry as resize made it. fold_into takes a length
    // of 0xFF as the sign to decode the letter the long way.
    if (bytes.size() > sizeof latin.bytes) continue;
    std::copy(bytes.begin(), bytes.end(), latin.bytes);
    latin.length = static_cast<std::uint8_t>(bytes.size());
    latin.roman = roman;
  }
}

const FoldingTables& FoldingTables::shared() {
  // Built at the first call; C++ has other threads wait while one builds it.
  static const FoldingTables tables(embedded_texts());
  return tables;
}

namespace {

// The range of a sorted list that holds c, if any.
const Range* find_range(const std::vector<Range>& ranges, char32_t c) {
  // Finds the first range that begins after c; the one before it is the candidate. With 10-20 and
  // 30-40, 25 leads back to 10-20 and fails its high end. This needs ranges sorted by low end.
  auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                [](char32_t value, const Range& r) { return value < r.low; });
  if (after == ranges.begin()) return nullptr;
  const Range& r = *(after - 1);
  return c <= r.high ? &r : nullptr;
}

}  // namespace

bool FoldingTables::is_mark(char32_t c) const {
  if (c < 0x10000) return (bmp_marks_[c / 64] >> (c % 64)) & 1;
  return find_range(marks_, c) != nullptr;
}

std::uint8_t FoldingTables::combining_class(char32_t c) const {
  const Range* r = find_range(classes_, c);
  return r ? r->value : 0;
}

void FoldingTables::fold_into(std::string_view text, std::string& out) const {
  // What a following mark meets: NoBase makes it a base of its own, RomanBase drops it, OtherBase
  // keeps it except for parts below kRomanEnd, and MarksKept keeps it whole.
  enum class State { NoBase, RomanBase, OtherBase, MarksKept };
  State state = State::NoBase;
  std::size_t start = out.size();  // where the output of the last base begins
  std::vector<char32_t> run;       // the kept marks after a base of another script, with that base

  // Writes the held base with its marks and empties the run. Classes 0, 230, 220 come out as 0,
  // 220, 230; equal classes keep their order, as the comparison is strict.
  const auto flush = [&] {
    std::size_t first = 0;
    while (first < run.size() && combining_class(run[first]) == 0) ++first;
    // A stable insertion sort by combining class of the stretch from the first mark of non-zero class.
    for (std::size_t i = first + 1; i < run.size(); ++i) {
      const char32_t c = run[i];
      const std::uint8_t cc = combining_class(c);
      std::size_t j = i;
      while (j > first && combining_class(run[j - 1]) > cc) {
        run[j] = run[j - 1];
        --j;
      }
      run[j] = c;
    }
    for (const char32_t c : run) put(out, c);
    run.clear();
  };

  out.reserve(out.size() + text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      // A held base has been cut out of the output, so it must be written back before anything new
      // is appended.
      if (!run.empty()) flush();
      const std::size_t end = utf8::skip_ascii(text, i);
      const std::size_t at = out.size();
      out.resize(at + end - i);
      std::transform(text.begin() + static_cast<std::ptrdiff_t>(i),
                     text.begin() + static_cast<std::ptrdiff_t>(end),
                     out.begin() + static_cast<std::ptrdiff_t>(at), ascii_lower);
      // Just the last character of the stretch can take the marks that follow, and as ASCII folds
      // byte for byte, it is the last byte written.
      start = out.size() - 1;
      // A mark after a NUL is treated as if it began the text.
      state = text[end - 1] == '\0' ? State::NoBase : State::RomanBase;
      i = end;
      continue;
    }
    // A letter of two bytes below U+0300 (lead bytes C2 to CB), which decodes to itself and is no mark:
    // looked up whole, as a site's search texts meet one every dozen bytes.
    if (const auto lead = static_cast<unsigned char>(text[i]);
        lead >= 0xC2 && lead <= 0xCB && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      // Example: the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9, the code point of é, and the array
      // begins at kLatinFirst.
      const Latin& latin =
          latin_[(((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)) - kLatinFirst];
      if (latin.length != 0xFF) {
        if (!run.empty()) flush();
        start = out.size();
        out.append(latin.bytes, latin.length);
        state = latin.roman ? State::RomanBase : State::MarksKept;
        i += 2;
        continue;
      }
    }
    const utf8::Decoded d = utf8::decode(text, i);
    i += d.length;
    // Scalars from kRawByteBase up all fold to the same U+FFFD, so they cannot be told apart
    // afterwards.
    const char32_t c = d.scalar >= utf8::kRawByteBase ? U'\uFFFD' : d.scalar;

    if (state != State::NoBase && c >= kFirstMark && is_mark(c)) {
      if (state == State::RomanBase) continue;
      const Parts parts = mark_parts_.find(c);
      const char32_t* p = parts.present ? pool_.data() + parts.offset : &c;
      const std::size_t n = parts.present ? parts.length : 1;
      for (std::size_t k = 0; k < n; ++k) {
        // The state changes after the loop, so this drop applies to all parts of the first mark
        // after the base and to none of a later mark.
        if (state == State::OtherBase && p[k] < kRomanEnd) continue;
        if (run.empty()) {
          // The first kept mark moves the base from the output into the run, as flush sorts and
          // writes them together. This view points into the output, which is therefore cut back
          // once the base has been read.
          const std::string_view base = std::string_view(out).substr(start);
          for (std::size_t at = 0; at < base.size();) {
            const utf8::Decoded b = utf8::decode(base, at);
            run.push_back(b.scalar);
            at += b.length;
          }
          out.resize(start);
        }
        run.push_back(p[k]);
      }
      state = State::MarksKept;
      continue;
    }

    // A new base ends the run of the one before, and start is taken after that run has been
    // written.
    if (!run.empty()) flush();
    start = out.size();
    if (const Parts s = singles_.find(c); s.present) {
      for (std::size_t k = 0; k < s.length; ++k) put(out, pool_[s.offset + k]);
      state = s.length > 0 && pool_[s.offset] < kRomanEnd ? State::RomanBase : State::MarksKept;
    } else {
      put(out, c);
      state = c < kRomanEnd ? State::RomanBase : State::OtherBase;
    }
  }
  // A text that ends in marks still has its last base and marks in the run.
  if (!run.empty()) flush();
}

void fold_into(std::string_view text, std::string& out) {
  // Pure ASCII needs no table, so such a call does not cause the shared tables to be built.
  if (utf8::is_ascii(text)) {
    const std::size_t at = out.size();
    out.resize(at + text.size());
    char* p = out.data() + at;
    for (std::size_t k = 0; k < text.size(); ++k) p[k] = ascii_lower(text[k]);
    return;
  }
  FoldingTables::shared().fold_into(text, out);
}

std::string fold(std::string_view text) {
  std::string out;
  fold_into(text, out);
  return out;
}

}  // namespace quillex::model::folding
