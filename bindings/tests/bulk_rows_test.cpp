// Lists of rows written by the core and read by the application in bulk, against the element-by-element
// form: the same bytes written, the same rows read back, and the same
// refusal of bytes that stop short or carry a negative count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary/generated/wire_types.hpp"
#include "quillex/bridge/generated/bridge.hpp"
#include "quillex/bridge/kept_rows.hpp"

namespace quillex::bridge {
namespace {

using namespace std::string_literals;
using CoreRow = boundary::wire::ListRow;

// The element-by-element form: the count of rows, then each row as its record is written alone.
std::string written_row_by_row(const std::vector<CoreRow>& rows) {
  boundary::wire::Writer out;
  out.count(rows.size());
  for (const CoreRow& row : rows) put(out, row);
  ByteBuffer buffer = out.release();
  std::string bytes(reinterpret_cast<const char*>(buffer.data), buffer.length);
  boundary::wire::release(buffer);
  return bytes;
}

std::string written_in_bulk(const std::vector<CoreRow>& rows) {
  boundary::wire::Writer out;
  put(out, rows);
  ByteBuffer buffer = out.release();
  std::string bytes(reinterpret_cast<const char*>(buffer.data), buffer.length);
  boundary::wire::release(buffer);
  return bytes;
}

BufferReader reader(const std::string& bytes) {
  return BufferReader({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::vector<ListRow> read_row_by_row(BufferReader& in) {
  std::vector<ListRow> rows(in.count());
  for (ListRow& row : rows) read(in, row);
  return rows;
}

std::vector<ListRow> read_in_bulk(BufferReader& in) {
  std::vector<ListRow> rows;
  read(in, rows);
  return rows;
}

// Rows let go before the read, unlike those it reads: more or fewer, their cells more or fewer, longer or
// shorter, some past ASCII.
std::vector<ListRow> other_rows(std::size_t count) {
  std::vector<ListRow> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows[i].id = std::string(i % 45, 'k') + "ü";
    for (std::size_t c = 0; c < (i * 7) % 13; ++c) rows[i].cells.push_back(std::string((i + c) % 300, 'z'));
  }
  return rows;
}

// The rows read in bulk into rows let go before, of as many rows as `kept`.
std::vector<ListRow> read_into_kept(const std::string& bytes, std::size_t kept) {
  std::vector<ListRow> replaced;
  keep_rows(other_rows(kept), replaced);
  BufferReader in = reader(bytes);
  std::vector<ListRow> rows;
  read(in, rows);
  return rows;
}

// `count` rows whose cells differ in number and length, some empty, some long, some not ASCII.
std::vector<CoreRow> varied_rows(std::size_t count) {
  std::vector<CoreRow> rows(count);
  for (std::size_t i = 0; i < count; ++i) {
    rows[i].id = "card-" + std::to_string(i);
    for (std::size_t c = 0; c < i % 11; ++c) {
      rows[i].cells.push_back(c == 3 ? ""s : std::string(i % 37 + c, static_cast<char>('a' + c)) + "é");
    }
  }
  return rows;
}

struct Case {
  const char* name;
  std::vector<CoreRow> rows;
};

std::vector<Case> cases() {
  return {
      {"no rows", {}},
      {"a row of no cells", {CoreRow{"a", {}}}},
      {"empty texts", {CoreRow{"", {"", "", ""}}, CoreRow{"", {}}}},
      {"not ASCII", {CoreRow{"é", {"L'Écume des jours", "夏目漱石", "🙂", "\xCC\x81"}}}},
      {"inner NULs", {CoreRow{"a\0b"s, {"\0"s, "x\0\0y"s, std::string(20, '\0')}}}},
      {"a long text", {CoreRow{"id", {std::string(3 << 20, 'q'), "short"}}, CoreRow{"next", {"after"}}}},
      {"one run", varied_rows(8'000)},
      // Run boundaries that fall unevenly, with four threads at work.
      {"several runs", varied_rows(4 * 8'192 + 13)},
      {"many runs", varied_rows(100'003)},
  };
}

std::vector<ListRow> as_application_rows(const std::vector<CoreRow>& rows) {
  std::vector<ListRow> out;
  for (const CoreRow& row : rows) out.push_back({row.id, row.cells});
  return out;
}

TEST(BridgeRows, BulkBytesAndRowsAreThoseOfTheRowByRowForm) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string bytes = written_row_by_row(c.rows);
    ASSERT_EQ(written_in_bulk(c.rows), bytes);

    BufferReader by_row = reader(bytes);
    const auto expected = read_row_by_row(by_row);
    EXPECT_EQ(expected, as_application_rows(c.rows));
    const std::string followed = bytes + "tail";
    BufferReader in_bulk = reader(followed);
    EXPECT_EQ(read_in_bulk(in_bulk), expected);
    EXPECT_EQ(in_bulk.remaining(), 4u);  // what follows the rows is left to the next value
    for (const std::size_t kept : {c.rows.size() / 2, c.rows.size() + 9'000})
      EXPECT_EQ(read_into_kept(bytes, kept), expected) << kept << " rows kept";
  }
}

TEST(BridgeRows, KeptRowsGoToTheNextLongListReadOrBackByTheirMarkOnce) {
  std::vector<ListRow> replaced;
  const std::uint64_t first = keep_rows(other_rows(10), replaced);
  EXPECT_TRUE(replaced.empty());
  const std::uint64_t second = keep_rows(other_rows(20), replaced);
  EXPECT_EQ(replaced, other_rows(10));
  EXPECT_TRUE(take_kept_rows(first).empty());
  EXPECT_EQ(take_kept_rows(second), other_rows(20));
  EXPECT_TRUE(take_kept_rows(second).empty());

  // A list short enough to be read on one thread leaves them; a long one takes them.
  const std::uint64_t third = keep_rows(other_rows(30), replaced);
  const std::string few = written_row_by_row(varied_rows(100)),
                    many = written_row_by_row(varied_rows(20'000));
  BufferReader short_list = reader(few), long_list = reader(many);
  read_in_bulk(short_list);
  read_in_bulk(long_list);
  EXPECT_TRUE(take_kept_rows(third).empty());
  const std::uint64_t fourth = keep_rows(other_rows(30), replaced);
  BufferReader short_again = reader(few);
  read_in_bulk(short_again);
  EXPECT_EQ(take_kept_rows(fourth), other_rows(30));

  // A long list less than half as long as the rows kept leaves them too.
  const std::uint64_t fifth = keep_rows(other_rows(40'001), replaced);
  BufferReader long_again = reader(many);
  read_in_bulk(long_again);
  EXPECT_EQ(take_kept_rows(fifth).size(), 40'001u);
}

BindingError::Case failure_of(std::vector<ListRow> (*read_rows)(BufferReader&), const std::string& bytes) {
  BufferReader in = reader(bytes);
  try {
    read_rows(in);
  } catch (const BindingError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "read without failure";
  return BindingError::Case::corePanic;
}

TEST(BridgeRows, BytesThatStopShortOrCountBelowZeroAreRefusedAsRowByRow) {
  const std::string bytes = written_row_by_row({CoreRow{"é", {"one", "", "three"}}, CoreRow{"b", {"x"}}});
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(failure_of(read_in_bulk, bytes.substr(0, cut)), BindingError::Case::bufferOverflow);
    EXPECT_EQ(failure_of(read_row_by_row, bytes.substr(0, cut)), BindingError::Case::bufferOverflow);
  }
  // Each count in turn made negative: of the rows, of a text, of the cells.
  for (const std::size_t at : {0, 4, 10, 14, 21, 25, 34, 39, 43}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    damaged[at] = '\xFF';
    EXPECT_EQ(failure_of(read_in_bulk, damaged), BindingError::Case::bufferOverflow);
    EXPECT_EQ(failure_of(read_row_by_row, damaged), BindingError::Case::bufferOverflow);
  }
  // A count of rows far beyond what the bytes hold is refused without reserving room for it.
  std::string boasting = bytes;
  std::memcpy(boasting.data(), "\x7F\xFF\xFF\xFF", 4);
  EXPECT_EQ(failure_of(read_in_bulk, boasting), BindingError::Case::bufferOverflow);
}

TEST(BridgeRows, TextsThatAreNotUtf8AreRefusedAsRowByRow) {
  const std::string bytes = written_row_by_row({CoreRow{"é", {"one", "", "three"}}, CoreRow{"b", {"x"}}});
  // The lead byte of the id's "é" made a stray continuation byte, then a byte of a cell made one.
  for (const std::size_t at : {8, 31}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    damaged[at] = '\x80';
    EXPECT_EQ(failure_of(read_in_bulk, damaged), BindingError::Case::invalidText);
    EXPECT_EQ(failure_of(read_row_by_row, damaged), BindingError::Case::invalidText);
  }
}

// A row whose counts are ASCII bytes has its texts checked as one stretch; a count with a byte past ASCII
// could complete or begin a sequence with the bytes of a text, so such a row has each text checked alone.
// Each row is read as the only one and as the last of a list long enough to be read in runs.
TEST(BridgeRows, EachTextIsCheckedWhetherItsRowIsCheckedWholeOrTextByText) {
  const auto plain = CoreRow{"é", {"abc", "xyz"}};
  // A cell of 195 bytes: its count ends with 0xC3, which a following 0xA9 would make "é".
  const auto long_cell = CoreRow{"a", {std::string(195, 'x')}};
  const struct {
    const char* name;
    CoreRow row;
    std::size_t from_end;  // the byte damaged, counted back from the end; 0 for none
    char byte;
    bool refused;
  } faults[] = {
      {"a plain row", plain, 0, 0, false},
      {"the lead of the id's é made a stray continuation", plain, 20, '\x80', true},
      {"a lead byte inside a cell", plain, 9, '\xC3', true},
      {"a lead byte just before the next cell's count", plain, 8, '\xC3', true},
      {"a sequence cut short by the end of the bytes", plain, 1, '\xE2', true},
      {"a long cell", long_cell, 0, 0, false},
      {"a continuation byte after a count ending in a lead byte", long_cell, 195, '\xA9', true},
      {"a well-formed sequence after such a count", CoreRow{"a", {"é" + std::string(193, 'x')}}, 0, 0, false},
  };
  for (const auto& c : faults) {
    for (const std::size_t before : {0, 3 * 8'192}) {
      SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before) + " rows");
      std::vector<CoreRow> rows = varied_rows(before);
      rows.push_back(c.row);
      std::string bytes = written_row_by_row(rows);
      if (c.from_end > 0) bytes[bytes.size() - c.from_end] = c.byte;
      if (c.refused) {
        EXPECT_EQ(failure_of(read_in_bulk, bytes), BindingError::Case::invalidText);
        EXPECT_EQ(failure_of(read_row_by_row, bytes), BindingError::Case::invalidText);
      } else {
        BufferReader by_row = reader(bytes), in_bulk = reader(bytes);
        const auto expected = read_row_by_row(by_row);
        EXPECT_EQ(expected, as_application_rows(rows));
        EXPECT_EQ(read_in_bulk(in_bulk), expected);
        EXPECT_EQ(read_into_kept(bytes, rows.size()), expected);
      }
    }
  }
}

TEST(BridgeRows, ALongListIsRefusedAsRowByRowWhereverItsFaultLies) {
  const std::string bytes = written_row_by_row(varied_rows(5 * 8'192));
  // A byte of a cell's "é" in the first run and in the last made a stray continuation byte.
  const std::size_t early = bytes.find("\xC3\xA9"), late = bytes.rfind("\xC3\xA9");
  std::string early_text = bytes, late_text = bytes, text_then_short = bytes;
  early_text[early] = '\x80';
  late_text[late] = '\x80';
  text_then_short[early] = '\x80';
  text_then_short.resize(bytes.size() - 3);
  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {{"a text of the first run", early_text},
                 {"a text of the last run", late_text},
                 {"cut short", bytes.substr(0, bytes.size() - 3)},
                 {"a text before the bytes stop short", text_then_short}};
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_of(read_in_bulk, c.bytes), failure_of(read_row_by_row, c.bytes));
    std::vector<ListRow> replaced;
    keep_rows(other_rows(6 * 8'192), replaced);
    EXPECT_EQ(failure_of(read_in_bulk, c.bytes), failure_of(read_row_by_row, c.bytes)) << "into rows kept";
  }
  EXPECT_EQ(failure_of(read_in_bulk, late_text), BindingError::Case::invalidText);
  EXPECT_EQ(failure_of(read_in_bulk, text_then_short), BindingError::Case::invalidText);
}

}  // namespace
}  // namespace quillex::bridge
