/*
 * Holds the C++ codec to the byte form that crosses the interface, in both directions. Values are
 * lowered into buffers and compared byte for byte, and byte strings are lifted back or refused
 * with a given text. The helpers `written` (value to bytes) and `refusal` (bytes to error text)
 * carry the tables of cases, while the tests of counts, map keys and floats drive `Writer` and
 * `Reader` directly. The last test holds the writer of packed rows to the bytes that the
 * record-by-record writer makes.
 */
#include "boundary/wire.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "boundary/frame.hpp"
#include "boundary/generated/wire_types.hpp"
#include "boundary/returned_rows.hpp"
#include "boundary/wire_cases.hpp"

namespace quillex::wire_cases {

// These two overloads stand in the namespace of `Tag` so that argument-dependent lookup finds them
// when a template calls `put` or `take` on a `Tag`.
void put(boundary::wire::Writer& out, const Tag& tag) { out.i32(tag.value); }
// The name goes into the error text and the variant count sets the range: tags run from 1 to 4, so
// the shared cases refuse 0, 5 and -1.
void take(boundary::wire::Reader& in, Tag& tag) { tag.value = in.tag("Tag", Tag::variants); }

}  // namespace quillex::wire_cases

namespace quillex::boundary::wire {
namespace {

using namespace std::string_literals;

// Takes over the buffer: the bytes are copied out first, then the buffer is released, so the
// caller must not use it again. The copy goes by length because the wire form is full of zero
// bytes.
std::string bytes_of(ByteBuffer buffer) {
  std::string out(reinterpret_cast<const char*>(buffer.data), buffer.length);
  release(buffer);
  return out;
}

template <class T>
std::string written(const T& value) {
  return bytes_of(frame::lower(value));
}

// The text of the refusal of a top-level argument `arg` of type T made of these bytes.
template <class T>
std::string refusal(const std::string& bytes) {
  // `lower_text` adds no count in front, so `lift` sees exactly the bytes given.
  frame::OwnedBuffer owned(frame::lower_text(bytes));
  try {
    frame::lift<T>("arg", owned);
  } catch (const frame::ArgumentFailure& failure) {
    return failure.what();
  }
  // Matches none of the expected texts, so bytes lifted by mistake show up as a failed comparison.
  return "accepted";
}

TEST(Wire, GoldenBytes) {
  // A record is its fields in order with nothing between them: the count 2 and "a1", then the
  // list's count 2, the count 1 and "x", and the count 0 of the empty text.
  EXPECT_EQ(written(ListRow{"a1", {"x", ""}}), "\0\0\0\2a1\0\0\0\2\0\0\0\1x\0\0\0\0"s);
  EXPECT_EQ(written(1.0), "\x3F\xF0\0\0\0\0\0\0"s);
  EXPECT_EQ(written(std::optional<std::uint16_t>(443)), "\x01\x01\xBB"s);
  EXPECT_EQ(written(std::optional<std::uint16_t>()), "\0"s);
  EXPECT_EQ(written(std::string("é")), "\0\0\0\x02\xC3\xA9"s);
  // A text passed alone has no count: two bytes here against six for the same text in the wire
  // form above.
  EXPECT_EQ(bytes_of(frame::lower_text("é")), "\xC3\xA9");
  EXPECT_EQ(written(std::vector<std::string>{}), "\0\0\0\0"s);
  EXPECT_EQ(written(CertificateReason::OtherName), "\0\0\0\1"s);
  EXPECT_EQ(written(SyncStage{SyncStage::CardsHere{}}), "\0\0\0\3"s);
  EXPECT_EQ(written(ArchiveVolume{}), "\0\0"s);
}

TEST(Wire, RefusalTexts) {
  // Some literals are cut in two after a \x escape, because such an escape takes in all the hex
  // digits that follow: the "abcd" after \x0A would otherwise become part of it. The index in a
  // utf-8 text counts from the start of the text, after its four count bytes, so "ab\xE2\x28"
  // fails at 2.
  const struct {
    std::string bytes;
    std::string (*refuse)(const std::string&);
    std::string reason;
  } cases[] = {
      {"\0\0\0\2a1\0\0\0\2\0\0\0\1x\0\0\0\0!"s, refusal<ListRow>,
       "junk data left in buffer after lifting (count: 1)"},
      {"\0\0\0\x0A"
       "abcd"s,
       refusal<std::string>, "not enough bytes remaining in buffer (4 < 10)"},
      {"\xFF\xFF\xFF\xFF"
       "abcd"s,
       refusal<std::vector<std::string>>, "number too small to fit in target type"},
      {"\x02"s, refusal<bool>, "unexpected byte for Boolean"},
      {"\x02"s, refusal<std::optional<std::uint16_t>>, "unexpected tag byte for Option"},
      {"\0\0\0\5"s, refusal<CertificateReason>, "Invalid CertificateReason enum value: 5"},
      {"\0\0\0\0"s, refusal<PublishStep>, "Invalid PublishStep enum value: 0"},
      {"\xFF\xFF\xFF\xFF"s, refusal<SyncEvent>, "Invalid SyncEvent enum value: -1"},
      {"\0\0\0\5"s, refusal<SyncStage>, "Invalid SyncStage enum value: 5"},
      {"\0\0\0\x0E"s, refusal<ArchiveProblem>, "Invalid ArchiveProblem enum value: 14"},
      {"\0\0\0\2\xC3\x28"s, refusal<std::string>, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\0\0\0\3"
       "a\xE2\x82"s,
       refusal<std::string>, "incomplete utf-8 byte sequence from index 1"},
      {"\0\0\0\4"
       "ab\xE2\x28"s,
       refusal<std::string>, "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\0\0\0\4"
       "\xF0\x90\x80\x41"s,
       refusal<std::string>, "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\0\0\0\3"
       "\xED\xA0\x80"s,
       refusal<std::string>, "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\x01\x01"s, refusal<std::optional<std::uint16_t>>, "not enough bytes remaining in buffer (1 < 2)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.refuse(c.bytes), "Failed to convert arg 'arg':\n" + c.reason) << c.reason;
}

// The table that the bindings' codec is held to as well.
TEST(Wire, SharedCasesGoldenBytes) {
  for (const auto& c : wire_cases::golden) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          const std::string bytes(c.bytes);
          EXPECT_EQ(written(value), bytes);
          frame::OwnedBuffer owned(frame::lower_text(bytes));
          // Compares the bytes written again instead of the values: a NaN is not equal to itself,
          // and -0.0 equals 0.0, which would hide a lost sign.
          EXPECT_EQ(written(frame::lift<T>("arg", owned)), bytes);
        },
        c.value);
  }
}

TEST(Wire, SharedCasesRefused) {
  using wire_cases::Fault;
  // Gives just the part of the text that is the same for all cases of a fault, since the rest
  // holds numbers of the single case, such as "(1 < 2)". For utf8 that part is "utf-8", shared by
  // the "invalid" and the "incomplete" wording.
  const auto reason = [](Fault fault) -> std::string {
    switch (fault) {
      case Fault::truncated:
        return "not enough bytes remaining in buffer";
      case Fault::trailing:
        return "junk data left in buffer after lifting";
      case Fault::boolean:
        return "unexpected byte for Boolean";
      case Fault::option_tag:
        return "unexpected tag byte for Option";
      case Fault::negative_count:
        return "number too small to fit in target type";
      case Fault::enum_tag:
        return "Invalid Tag enum value";
      case Fault::utf8:
        return "utf-8";
    }
    return "?";
  };
  for (const auto& c : wire_cases::refused) {
    const std::string bytes(c.bytes);
    std::visit(
        [&](const auto& as) {
          // `as` serves for its type alone; its value is not read.
          EXPECT_THAT(refusal<std::decay_t<decltype(as)>>(bytes), ::testing::HasSubstr(reason(c.fault)))
              << ::testing::PrintToString(bytes);
        },
        c.as);
    // The same bytes passed alone, where the interface passes a text or a boolean without the wire form.
    if (c.fault == Fault::utf8 && std::holds_alternative<std::string>(c.as)) {
      // Drops the four count bytes and leaves the bare text. A refused list of strings is left out
      // by the condition above, since its bytes hold a second count.
      frame::OwnedBuffer owned(frame::lower_text(bytes.substr(4)));
      EXPECT_THROW(frame::lift_text("arg", owned), frame::ArgumentFailure);
    }
    if (c.fault == Fault::boolean && std::holds_alternative<bool>(c.as)) {
      // The byte \xFF arrives here as -1 and \2 as 2; both must be refused, as neither is 0 or 1.
      EXPECT_THROW(frame::lift_bool("arg", static_cast<std::int8_t>(bytes[0])), frame::ArgumentFailure);
    }
  }
}

TEST(Wire, ACountBeyondAnI32IsNotWritten) {
  Writer out;
  // 2^31 is 2147483648, one more than an i32 holds. Written all the same, it would read back as a
  // negative count.
  EXPECT_THROW(out.count(std::size_t{1} << 31), WireError);
}

TEST(Wire, AMapKeepsTheLastValueOfAKeyNamedTwice) {
  // The length is given by hand because the literal holds zero bytes: 4 for the count and twice 10
  // for an entry (4 + 1 for the key, 4 + 1 for the value) make 24.
  wire::Reader in(std::span(reinterpret_cast<const std::uint8_t*>("\0\0\0\2"
                                                                  "\0\0\0\1k\0\0\0\1a"
                                                                  "\0\0\0\1k\0\0\0\1b"),
                            24));
  std::unordered_map<std::string, std::string> map;
  take(in, map);
  EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"k", "b"}}));
}

TEST(Wire, FloatsCrossBitForBit) {
  for (double value : {-0.0, std::nan("0x5A5A"), 1e308}) {
    Writer out;
    out.f64(value);
    ByteBuffer buffer = out.release();
    Reader in({buffer.data, buffer.length});
    double back = in.f64();
    // Compared as memory, since == fails for a NaN and takes -0.0 for 0.0.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0);
    // Released after the read, because `in` reads from this memory without owning it.
    release(buffer);
  }
}

TEST(Wire, AHugeCountFailsAtItsElementsWithoutAllocatingForIt) {
  // Two billion elements announced, four bytes there: refused when the second element is missing.
  EXPECT_EQ(refusal<std::vector<std::uint16_t>>("\x7F\xFF\xFF\xFF\0\1"s),
            "Failed to convert arg 'arg':\nnot enough bytes remaining in buffer (0 < 2)");
}

// A table of packed cells crosses as the same bytes as its rows made one by one, each cell a string, written
// record by record, as does a list of those rows: no rows, rows of no columns, cells empty, of several texts
// and of several bytes a character, and lists long enough to be written in runs, ending at a run's end and
// just past it.
TEST(Wire, APackedTableCrossesAsItsRowsMadeOneByOne) {
  using model::table::RowTable;
  using model::table::Stretch;
  // Packs the cells as the table keeps them: the ids run together in one string with the end of
  // each in `ends`, and a cell is a stretch (offset, text number, byte length) of one of three
  // texts.
  const auto table_of = [](std::size_t rows, std::size_t columns) {
    std::string ids;
    std::vector<std::uint64_t> ends;
    std::vector<std::vector<Stretch>> cells(columns, std::vector<Stretch>(rows));
    std::vector<std::string> texts(3);
    for (std::size_t r = 0; r < rows; ++r) {
      // An empty id repeats the end before it: rows 0, 1 and 2 give the ends 0, 6 and 12.
      ids += r % 5 == 0 ? "" : "card-" + std::to_string(r);
      ends.push_back(ids.size());
      for (std::size_t c = 0; c < columns; ++c) {
        if ((r + c) % 4 == 0) continue;  // an empty cell
        std::string& text = texts[(r * columns + c) % 3];
        const std::string cell = (c == 1 ? "été, " : "") + std::string((r + c) % 23, 'x') + std::to_string(r);
        // The offset is the length of the text before the cell is added, so this must come before
        // the append. The length counts bytes: "été, " is 7, not 5.
        cells[c][r] = {text.size(), static_cast<std::uint32_t>((r * columns + c) % 3),
                       static_cast<std::uint32_t>(cell.size())};
        text += cell;
      }
    }
    return RowTable(std::move(ids), std::move(ends), std::move(cells), std::move(texts));
  };
  const struct {
    std::size_t rows, columns;
  } cases[] = {{0, 3}, {4, 0}, {7, 3}, {8'192, 2}, {8'193, 4}, {20'000, 5}};
  for (const auto& one : cases) {
    const RowTable table = table_of(one.rows, one.columns);
    std::vector<ListRow> made;
    for (auto& row : table.rows()) made.push_back(ListRow{std::move(row.id), std::move(row.cells)});
    ASSERT_EQ(made.size(), one.rows);
    // The generated writer's bytes: the count, then each row as a record.
    Writer out;
    out.count(made.size());
    for (const ListRow& row : made) put(out, row);
    const std::string general = bytes_of(out.release());
    EXPECT_EQ(bytes_of(frame::lower_rows(ReturnedRows(table_of(one.rows, one.columns)))), general)
        << one.rows << " rows of " << one.columns;
    // `made` is moved away here, so this check has to follow the loop that writes `general` from
    // it.
    EXPECT_EQ(bytes_of(frame::lower_rows(ReturnedRows(std::move(made)))), general);
  }
}

}  // namespace
}  // namespace quillex::boundary::wire
