/*
 * Checks the CSV layer from raw bytes to cells and back: bytes are decoded to UTF-8, a separator
 * is picked from the text, the text is cut into records, and cells are written out again. Literal
 * inputs with literal results pin the edge cases. Two checks also hold the code against itself:
 * the pieces RecordEnds finds must read the same as one parse of the whole text, and written
 * records must parse back to the cells they came from. The last test makes the same round trip for
 * lists of elements joined into one string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/records.hpp"
#include "csv/text.hpp"

namespace quillex::csv {
namespace {

using records::Record;

TEST(CsvDecode, ChoosesTheEncodingByMarkThenByValidity) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Some literals are split after a hex escape because the escape would otherwise swallow a
  // following hex digit, such as the a after \xBF. Inputs with zero bytes give their length, or
  // the string would end at the first zero. The big-endian case holds the pair D83D DE00, which is
  // 0x10000 + 0xF400 + 0x200 = U+1F600.
  const std::vector<Case> cases = {
      {"", ""},
      {"\xEF\xBB\xBF"
       "a\xC3\xA9",
       "a\xC3\xA9"},
      // A mark before invalid UTF-8: the bad byte becomes U+FFFD, never Windows-1252.
      {"\xEF\xBB\xBF"
       "a\x93",
       "a\xEF\xBF\xBD"},
      // The same bytes without the mark are Windows-1252.
      {"a\x93", "a\xE2\x80\x9C"},
      {"\x93"
       "a\x94",
       "\xE2\x80\x9C"
       "a\xE2\x80\x9D"},
      // A byte Windows-1252 leaves undefined stays as the C1 character of its number.
      {"\x81\xE9", "\xC2\x81\xC3\xA9"},
      {"\xFF\xFE", ""},
      {std::string("\xFF\xFE"
                   "a\0\xE9\0",
                   6),
       "a\xC3\xA9"},
      // An odd last byte is dropped.
      {std::string("\xFF\xFE"
                   "a\0b",
                   5),
       "a"},
      {std::string("\xFE\xFF\0a\xD8\x3D\xDE\x00", 8), "a\xF0\x9F\x98\x80"},
      // A lone high surrogate before a plain unit: U+FFFD, then the unit.
      {std::string("\xFF\xFE\x3D\xD8"
                   "b\0",
                   6),
       "\xEF\xBF\xBD"
       "b"},
      {"plain, \xE2\x82\xAC", "plain, \xE2\x82\xAC"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::decode(c.bytes), c.text) << c.bytes;
}

TEST(CsvSeparator, CountsTheFirstLineOutsideQuotes) {
  // One semicolon against one comma is a tie, and the comma wins it.
  EXPECT_EQ(records::separator_of("a;b,c"), ',');
  EXPECT_EQ(records::separator_of("a\tb;c\td"), '\t');
  EXPECT_EQ(records::separator_of("\"x,y\";z"), ';');
  // A line feed between quotes does not end the first line, which runs up to the e. Its commas are
  // quoted, so the single semicolon decides.
  EXPECT_EQ(records::separator_of("\"a\nb,c,d\";e\nf;g;h"), ';');
  EXPECT_EQ(records::separator_of("a;b\nc,d,e,f"), ';');
  EXPECT_EQ(records::separator_of("alone"), ',');
  EXPECT_EQ(records::separator_of(""), ',');
}

TEST(CsvParse, CutsRecordsWithTheirLines) {
  struct Case {
    std::string text;
    std::vector<Record> records;
  };
  const std::vector<Case> cases = {
      {"a,b\r\n\r\n,\r\nc,d", {{{"a", "b"}, 1}, {{"c", "d"}, 4}}},
      {"\"multi\nline\",x\ny,z", {{{"multi\nline", "x"}, 1}, {{"y", "z"}, 3}}},
      {"\"a\"\"b\",c", {{{"a\"b", "c"}, 1}}},
      {"\"ab\"c,d", {{{"abc", "d"}, 1}}},
      {"a\"b\",c", {{{"a\"b\"", "c"}, 1}}},
      {"\"abc,def\nghi", {{{"abc,def\nghi"}, 1}}},
      {"a, \"b\"", {{{"a", " \"b\""}, 1}}},
      {"\"\",\"\"\n\rx", {{{"x"}, 3}}},
      {"\"a\r\nb\"\r\nc\rd\n", {{{"a\r\nb"}, 1}, {{"c"}, 3}, {{"d"}, 4}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(records::parse(c.text, ','), c.records) << c.text;
}

// The ends found without reading the cells cut the text where the reader's records end: read piece by
// piece between them, the text gives the records it gives read whole, with their lines.
TEST(CsvRecordEnds, CutTheTextWhereTheReaderEndsItsRecords) {
  struct Case {
    std::string text;
    char separator;
    // The pieces' count, and how many hold a line end between quotes.
    std::size_t pieces, quoted_line_ends;
  };
  // Pieces include the lines that parse drops, so the first case has 4 pieces for 2 records. A
  // line end at the very end of the text starts no further piece.
  const std::vector<Case> cases = {
      {"a,b\r\n\r\n,\r\nc,d", ',', 4, 0},
      {"\"multi\nline\",x\ny,z", ',', 2, 1},
      {"\"a\"\"b\",c\n\"\"\"\"\n", ',', 2, 0},
      {"\"ab\"c,d\n", ',', 1, 0},
      {"a\"b\nc\",d\ne", ',', 3, 0},
      {"x,\"ab\" \"c\nd\"\ne", ',', 3, 0},
      {"\"abc,def\nghi", ',', 1, 1},
      {"a, \"b\nc\"", ',', 2, 0},
      {"\"\",\"\"\n\rx", ',', 3, 0},
      {"\"a\r\nb\"\r\nc\rd\n", ',', 3, 1},
      {"a;\"b;\r\n\"\"c\";\"\"\nd", ';', 2, 1},
      {"a\t\"b\nc\"\td\r\n\"\"\"\n\"\r", '\t', 2, 2},
      {"last\r", ',', 1, 0},
      {"", ',', 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<Record> pieces;
    std::size_t count = 0, quoted = 0;
    records::RecordEnds ends(c.text, c.separator, {});
    // The start has to be read before next() moves the place on; after that call, ends.place() is
    // the end of the same piece.
    for (records::RecordReader::Place start = ends.place(); ends.next(); start = ends.place()) {
      ++count;
      quoted += ends.quoted_line_end();
      // The view is cut at the piece's end but still begins at the text's start, so the offset
      // held in start stays valid.
      records::RecordReader reader(std::string_view(c.text).substr(0, ends.place().at), c.separator, start);
      // A piece made of an empty line gives no record, so the reader may stop at once.
      for (Record record; reader.next(record);) pieces.push_back(record);
    }
    EXPECT_EQ(pieces, records::parse(c.text, c.separator)) << c.text;
    EXPECT_EQ(ends.place().at, c.text.size()) << c.text;
    EXPECT_EQ(count, c.pieces) << c.text;
    EXPECT_EQ(quoted, c.quoted_line_ends) << c.text;
  }
}

TEST(CsvWrite, QuotesOnlyWhatMustBeAndReadsBack) {
  std::string out;
  records::write_cell("a;b", ';', out);
  out.push_back('|');
  records::write_cell("a;b", ',', out);
  out.push_back('|');
  records::write_cell("say \"hi\"", ',', out);
  out.push_back('|');
  // Leading spaces, a tab and a comma need no quotes while the separator is a semicolon.
  records::write_cell("  lead, x\ty", ';', out);
  EXPECT_EQ(out, "\"a;b\"|a;b|\"say \"\"hi\"\"\"|  lead, x\ty");

  std::string record;
  records::write_record({"x", ""}, ',', record);
  // A record without cells is written as a bare line end, while the empty last cell above leaves
  // its separator behind.
  records::write_record({}, ',', record);
  EXPECT_EQ(record, "x,\r\n\r\n");

  const std::vector<std::string> cells{"a\r\nb", "\"q\"", "", "t\tu", "end"};
  for (const char separator : {',', ';', '\t'}) {
    std::string text;
    records::write_record(cells, separator, text);
    records::write_record(cells, separator, text);
    const auto read = records::parse(text, separator);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].cells, cells);
    EXPECT_EQ(read[1].line, 3u);
  }
}

TEST(CsvElements, JoinAndSplitMeet) {
  const std::vector<std::string> elements{"a b", " c", "d;e", "\"f"};
  const std::string joined = elements::join(elements, ";");
  // The leading space needs quotes because split drops blanks around elements; without them " c"
  // would come back as "c".
  EXPECT_EQ(joined, "a b;\" c\";\"d;e\";\"\"\"f\"");
  EXPECT_EQ(elements::split(joined), elements);
  EXPECT_EQ(elements::split(elements::join(elements, "; ")), elements);
  EXPECT_EQ(elements::join({"a", "", "b"}, ";"), "a;;b");

  using List = std::vector<std::string>;
  // Empty or blank text is one empty element, not an empty list. The parentheses further down keep
  // the commas between braces from splitting the macro's arguments.
  EXPECT_EQ(elements::split(""), List{""});
  EXPECT_EQ(elements::split("   "), List{""});
  EXPECT_EQ(elements::split(";"), (List{"", ""}));
  EXPECT_EQ(elements::split("a;"), (List{"a", ""}));
  EXPECT_EQ(elements::split("a; ;b"), (List{"a", "", "b"}));
  // Text after a closing quote joins the element, but the blank between them is dropped.
  EXPECT_EQ(elements::split("\"a;b\" c"), List{"a;bc"});
  EXPECT_EQ(elements::split("\"unclosed;x"), List{"unclosed;x"});
}

}  // namespace
}  // namespace quillex::csv
