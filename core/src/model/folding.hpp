#pragma once

// Folding: the form in which the core compares texts without case and without accents.
//
//   folding::fold("\u00c9t\u00e9 \u0152uvre")   // "ete oeuvre"
//
// Accents are dropped from Latin, Greek and Cyrillic bases (code points below kRomanEnd); the marks of
// other scripts stay, in canonical order. The four tables are embedded texts (shared/app/folding/),
// read once per process at the first fold of a text that is not all ASCII; a table that does not read
// stops the core ("folding_data: ...").

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace quillex::model::folding {

// Code points below it count as Latin, Greek or Cyrillic bases, whose marks are dropped.
inline constexpr char32_t kRomanEnd = 0x510;
// No code point below it is a mark.
inline constexpr char32_t kFirstMark = 0x300;

// The folded text. Never fails; any thread.
std::string fold(std::string_view text);

// Appends the folded text to `out`.
void fold_into(std::string_view text, std::string& out);

// The tables and constants as one JSON object: "singles", "extending", "decomposingMarks" and
// "combiningClasses" (the embedded texts unchanged), "romanEnd", "firstMark" and "plainLetters".
json::Value rules();

// A range of code points with a value (a combining class, or 0 for the marks).
struct Range {
  char32_t low = 0;
  char32_t high = 0;
  std::uint8_t value = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// A table entry with its code points, as the readers give them.
struct Mapping {
  char32_t key = 0;
  std::vector<char32_t> parts;
  friend bool operator==(const Mapping&, const Mapping&) = default;
};

// The readers of the table texts. Each stops the core on a text that does not read.
// A hexadecimal number of at most 32 bits, either case, an optional leading "+".
char32_t read_code_point(std::string_view text);
// "low-high:class", "low-high", "cp:class" or "cp"; the class (0 to 255) is 0 without ":".
Range read_range(std::string_view entry);
// read_range of every white-space separated entry, in order.
std::vector<Range> read_ranges(std::string_view table);
// Every entry "key>part+part..." in order; a later entry of the same key replaces an earlier one.
std::vector<Mapping> read_mappings(std::string_view table);

// The four table texts.
struct TableTexts {
  std::string_view singles;
  std::string_view extending;
  std::string_view decomposing_marks;
  std::string_view combining_classes;
};

// The embedded texts (a missing document stops the core).
TableTexts embedded_texts();

// The tables in memory. `shared()` is the process-wide one, read from the embedded texts on first use.
class FoldingTables {
 public:
  explicit FoldingTables(const TableTexts& texts);
  FoldingTables(const FoldingTables&) = delete;
  FoldingTables& operator=(const FoldingTables&) = delete;

  static const FoldingTables& shared();

  // Appends the folded text to `out` (the full algorithm, also for ASCII).
  void fold_into(std::string_view text, std::string& out) const;

  bool is_mark(char32_t c) const;
  std::uint8_t combining_class(char32_t c) const;

 private:
  // A list of code points in `pool_`; `present` false when the key has no entry.
  struct Parts {
    std::uint32_t offset = 0;
    std::uint16_t length = 0;
    bool present = false;
  };
  class PartsMap {
   public:
    void insert(char32_t key, Parts parts);
    Parts find(char32_t key) const;

   private:
    static constexpr char32_t kDirect = 0x800;  // keys below it are looked up directly
    std::vector<Parts> direct_ = std::vector<Parts>(kDirect);
    std::vector<std::pair<char32_t, Parts>> slots_;  // open addressing; key 0xFFFFFFFF is a free slot
    std::size_t used_ = 0;
    void grow();
  };

  Parts add_parts(const std::vector<char32_t>& parts);

  // What a letter written in two bytes below the first mark folds to, as the whole algorithm folds it (no
  // mark comes before U+0300, so the letter's place in the text changes nothing), and whether it leaves a
  // Roman base, after which marks are dropped, or marks to keep. Longer outputs take the whole algorithm.
  struct Latin {
    char bytes[7] = {};
    std::uint8_t length = 0xFF;
    bool roman = false;
  };
  static constexpr char32_t kLatinFirst = 0x80;
  std::vector<Latin> latin_;

  std::vector<Range> marks_;
  std::vector<Range> classes_;
  std::vector<std::uint64_t> bmp_marks_;  // one bit per code point below 0x10000
  std::vector<char32_t> pool_;
  PartsMap singles_;
  PartsMap mark_parts_;
};

}  // namespace quillex::model::folding
