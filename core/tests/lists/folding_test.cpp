/*
 * Checks the folding of text to lower case without accents, and the four tables of code points it
 * works from. Pairs of input and output cover the folding itself; the embedded table texts are
 * then checked for format, counts and order, and the readers for the forms of entry they accept.
 * Further tests build FoldingTables from short texts of their own, which shows what comes from the
 * tables and what does not. Damaged texts must end the process with a message that names the bad
 * piece.
 */
#include "model/folding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "foundation/embedded.hpp"
#include "json/json.hpp"

namespace quillex::model::folding {
namespace {

using namespace std::string_literals;

TEST(Fold, FoldsCaseAccentsAndLetters) {
  struct Case {
    // A std::string and not a char pointer, because one case holds a zero byte that would end a C
    // string early.
    std::string text;
    std::string folded;
  };
  // Some letters take two steps: U+00C6 becomes U+00E6 through the singles table, then "ae" as a
  // plain letter. U+0344 splits into U+0308 and U+0301; with nothing before it the first serves as
  // the base and the second is dropped as its accent. Marks that stay are sorted by combining
  // class, and equal classes keep their order: U+0592 (230) moves behind U+0591 (220), while
  // U+0591 and U+0596, both 220, stay as they are.
  const Case cases[] = {
      {"", ""},
      {"Hello, World 42! [x_y]", "hello, world 42! [x_y]"},
      {"\u00c9lan", "elan"},
      {"\u0152uvre", "oeuvre"},
      {"Stra\u00dfe", "strasse"},
      {"\u00c6\u00d8\u0141", "aeol"},
      {"\u0153\u00e6\u00f8\u0142", "oeaeol"},
      {"\ufb03", "ffi"},
      {"\u0130", "i"},
      {"\uff21", "\uff41"},
      {"e\u0301", "e"},
      {"\u00e9", "e"},
      {"\u00e9\u0301\u00e0", "ea"},
      {"Un \u00c9T\u00c9 chaud", "un ete chaud"},
      {"\u039c\u03ac\u03b9\u03bf\u03c2", "\u03bc\u03b1\u03b9\u03bf\u03c3"},
      {"\u0419\u043e\u0301\u0436", "\u0438\u043e\u0436"},
      {"\u13a0\uab70", "\uab70\uab70"},
      {"\u1c80", "\u1c80"},
      // A mark with nothing before it stands for a base.
      {"\u0301a", "\u0301a"},
      {"\0\u0301"s, "\0\u0301"s},
      {"\u0344", "\u0308"},
      {"\u0344\u0301", "\u0308"},
      // Marks after other scripts stay; those of roman letters go only after roman bases.
      {"\u0915\u093c", "\u0915\u093c"},
      {"\u0915\u0301", "\u0915"},
      {"\u0915\u0301\u0301", "\u0915\u0301"},
      {"\u05d0\u0592\u0591", "\u05d0\u0591\u0592"},
      {"\u05d0\u0591\u0596", "\u05d0\u0591\u0596"},
      {"\u0f40\u0f73", "\u0f40\u0f71\u0f72"},
      {"\u0f40\u0344", "\u0f40"},
      {"\u0f40\u0f71\u0344", "\u0f40\u0f71\u0308\u0301"},
      {"\u0f40\u0f72\u0f71x", "\u0f40\u0f71\u0f72x"},
      // Letters that decompose outside the roman scripts stay composed.
      {"\ud55c\uae00", "\ud55c\uae00"},
      {"\u30ac", "\u30ac"},
      {"\u0623", "\u0623"},
      {"\u4e09\u4f53", "\u4e09\u4f53"},
      // Unicode 17.0: Beria Erfe and new Latin capitals, new marks and their classes.
      {"\U00016EA0\U00016EB8\U00016EBB", "\U00016EBB\U00016ED3\U00016EBB"},
      {"\ua7ce\ua7d2\ua7d4", "\ua7cf\ua7d3\ua7d5"},
      {"a\u1ad0\u1aeb", "a"},
      {"\u0915\u1aeb\u1acf\u1add", "\u0915\u1add\u1acf\u1aeb"},
      {"\u05d0\U0001E6E3\U00010EFA", "\u05d0\U00010EFA\U0001E6E3"},
      // Bytes that are not UTF-8 never reach the output as they are.
      {"a\xff\xc3", "a\ufffd\ufffd"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.text), c.folded) << c.text;
}

TEST(Fold, AppendsToAText) {
  std::string out = "X|";
  // The text already in out is neither cleared nor folded, so the capital X stays.
  fold_into("\u00c9t\u00e9", out);
  fold_into("|ABC", out);
  EXPECT_EQ(out, "X|ete|abc");
}

// The stored tables: layout, order, counts, sizes and the rows that tell whether they were made right.
struct TableFacts {
  const char* name;
  std::size_t entries;
  std::size_t bytes;
  std::vector<std::string_view> rows;
  std::string_view last;
};

// The pieces are views into the text given, which must outlive them.
std::vector<std::string_view> entries_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n')) ++i;
    const std::size_t begin = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    // Trailing blanks make the last pass start at the end of the text; without this test it would
    // add an empty entry.
    if (i > begin) out.push_back(text.substr(begin, i - begin));
  }
  return out;
}

TEST(FoldingTables, StoredTextsHoldTheirEntries) {
  // Unicode 17.0 figures: the tables as shipped.
  const TableFacts tables[] = {
      {"singles",
       1917,
       18685,
       {"b5>3bc",     "c0>61",     "c6>e6",      "d8>f8",      "141>142", "df>73+73",
        "1e9e>73+73", "130>69",    "149>2bc+6e", "3c2>3c3",    "17f>73",  "fb03>66+66+69",
        "13a0>ab70",  "ff21>ff41", "2160>2170",  "340>300",    "341>301", "343>313",
        "344>308",    "345>3b9",   "a7ce>a7cf",  "16ea0>16ebb"},
       "1e921>1e943"},
      {"extending",
       384,
       3469,
       {"300-36f", "483-489", "1ab0-1add", "1ae0-1aeb", "200c", "3099-309a", "fe00-fe0f", "ff9e-ff9f",
        "10efa-10eff", "1e6ee-1e6ef", "1f3fb-1f3ff", "e0020-e007f"},
       "e0100-e01ef"},
      {"decomposingMarks",
       37,
       582,
       {"340>300", "341>301", "343>313", "344>308+301", "f73>f71+f72"},
       "16128>1611e+1611e+16120"},
      {"combiningClasses",
       403,
       4388,
       {"300-314:230", "315:232", "334-338:1", "345:240", "93c:7", "1add:220", "1aeb:234", "3099-309a:8",
        "10efa-10efb:220", "1e6f5:230"},
       "1e94a:7"},
  };
  for (const TableFacts& facts : tables) {
    SCOPED_TRACE(facts.name);
    const auto text = quillex::embedded::document("app/folding/"s + facts.name + ".txt");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), facts.bytes);
    // The loop below needs both newlines, hence ASSERT. It starts behind the first one, and
    // without a last one find would give npos, end + 1 would wrap to 0 and the loop would not end.
    ASSERT_TRUE(text->starts_with('\n') && text->ends_with('\n'));
    for (std::size_t at = 1; at < text->size();) {
      const std::size_t end = text->find('\n', at);
      const std::string_view line = text->substr(at, end - at);
      EXPECT_TRUE(line.starts_with("        ") && line[8] != ' ') << line;
      EXPECT_LE(entries_of(line).size(), 20u) << line;
      at = end + 1;
    }
    const auto entries = entries_of(*text);
    EXPECT_EQ(entries.size(), facts.entries);
    EXPECT_EQ(entries.back(), facts.last);
    for (const std::string_view row : facts.rows) {
      EXPECT_NE(std::find(entries.begin(), entries.end(), row), entries.end()) << row;
    }
    // Increasing and not overlapping.
    char32_t previous_high = 0;
    // The first entry has nothing before it to compare with, and a low end of 0 would fail against
    // the starting value.
    bool first = true;
    for (const std::string_view entry : entries) {
      const bool mapping = entry.find('>') != std::string_view::npos;
      // For a mapping only the part before '>' is read, and it serves as both ends. Strictly
      // rising sources also mean that no code point is mapped twice.
      const Range r = mapping ? Range{read_code_point(entry.substr(0, entry.find('>')))} : read_range(entry);
      const char32_t high = mapping ? r.low : r.high;
      EXPECT_TRUE(first || r.low > previous_high) << entry;
      EXPECT_LE(r.low, high) << entry;
      previous_high = high;
      first = false;
    }
  }
}

TEST(FoldingTables, RulesExportTheTextsAsEmbedded) {
  const quillex::json::Value rules = quillex::model::folding::rules();
  const TableTexts texts = embedded_texts();
  ASSERT_TRUE(rules.is_object());
  // The four texts, plainLetters, romanEnd and firstMark make seven; a key added to the rules has
  // to be added here too.
  EXPECT_EQ(rules.as_object()->size(), 7u);
  EXPECT_EQ(*rules.find("singles")->as_string(), texts.singles);
  EXPECT_EQ(*rules.find("extending")->as_string(), texts.extending);
  EXPECT_EQ(*rules.find("decomposingMarks")->as_string(), texts.decomposing_marks);
  EXPECT_EQ(*rules.find("combiningClasses")->as_string(), texts.combining_classes);
  std::string rest;
  quillex::json::write(*rules.find("plainLetters"), rest);
  EXPECT_EQ(rest, "[[\"\u0153\",\"oe\"],[\"\u00e6\",\"ae\"],[\"\u00f8\",\"o\"],[\"\u0142\",\"l\"]]");
  EXPECT_EQ(rules.find("romanEnd")->as_u64(), 1296u);
  EXPECT_EQ(rules.find("firstMark")->as_u64(), 768u);
}

TEST(FoldingTables, ReadersReadEveryWrittenForm) {
  EXPECT_EQ(read_code_point("1F600"), U'\U0001F600');
  EXPECT_EQ(read_code_point("+00e9"), U'\u00e9');
  // All 32 bits are accepted, even above the last Unicode code point; the reader checks the digits
  // and the size, not whether the character exists.
  EXPECT_EQ(read_code_point("ffffffff"), char32_t{0xFFFFFFFF});
  EXPECT_EQ(read_range("300-36f"), (Range{0x300, 0x36F, 0}));
  // A single code point gives a range with equal ends. The class follows the colon and is 0 when
  // there is none, as in the line above.
  EXPECT_EQ(read_range("315:232"), (Range{0x315, 0x315, 232}));
  EXPECT_EQ(read_range("334-338:+1"), (Range{0x334, 0x338, 1}));
  EXPECT_EQ(read_ranges("\n  300-36f 483\n\t200c\n").size(), 3u);
  const auto mappings = read_mappings("c0>61 df>73+73 c0>41");
  ASSERT_EQ(mappings.size(), 2u);
  // U+00C0 is listed twice and the later entry wins, so it maps to 0x41 and not 0x61, and three
  // entries give two mappings.
  EXPECT_EQ(mappings[0], (Mapping{0xC0, {0x41}}));
  EXPECT_EQ(mappings[1], (Mapping{0xDF, {0x73, 0x73}}));
}

TEST(FoldingTables, FoldsWithTablesGiven) {
  // The texts come in the order singles, extending, decomposing marks, combining classes; an empty
  // one is accepted.
  const FoldingTables tables(TableTexts{"c9>65 f0>66+6f+6f", "300-36f 5b0-5b1", "", "5b0:10 5b1:11 301:230"});
  const auto folded = [&](std::string_view text) {
    std::string out;
    tables.fold_into(text, out);
    return out;
  };
  // U+00C9 becomes "e" through the entry c9>65. The A is lowered although no entry names it, and
  // U+0301 goes because it lies in 300-36f.
  EXPECT_EQ(folded("\u00c9A\u0301"), "ea");
  EXPECT_EQ(folded("\u00f0"), "foo");
  // Class 10 sorts before 11, so the two marks change places.
  EXPECT_EQ(folded("\u05d0\u05b1\u05b0"), "\u05d0\u05b0\u05b1");
}

using FoldingTablesDeathTest = ::testing::Test;

TEST(FoldingTablesDeathTest, DamagedTablesStopTheCore) {
  // Building the tables is enough to fail; nothing has to be folded first.
  const auto make = [](TableTexts texts) { FoldingTables tables(texts); };
  // A sound entry stands before the bad one, and the message names only the piece that could not
  // be read.
  EXPECT_DEATH(make({"c0>61 c1>6g", "", "", ""}), "folding_data: not hexadecimal: 6g");
  EXPECT_DEATH(make({"c0>61 c1=61", "", "", ""}), "folding_data: not a mapping: c1=61");
  EXPECT_DEATH(make({"", "300-xyz", "", ""}), "folding_data: not hexadecimal: xyz");
  // A class has to fit in 0 to 255, so 256 is refused, and so is a colon with nothing behind it.
  EXPECT_DEATH(make({"", "", "", "300-314:256"}), "folding_data: not a class: 300-314:256");
  EXPECT_DEATH(make({"", "", "", "300:"}), "folding_data: not a class: 300:");
  // The '+' leaves an empty piece after it, so the message breaks off right after the colon and
  // the space.
  EXPECT_DEATH(make({"", "", "344>308+", ""}), "folding_data: not hexadecimal: \n");
  // Nine digits make a value one past the largest that fits in 32 bits; it is refused, not cut
  // down to 0.
  EXPECT_DEATH(make({"100000000>61", "", "", ""}), "folding_data: not hexadecimal: 100000000");
}

}  // namespace
}  // namespace quillex::model::folding
