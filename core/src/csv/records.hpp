#pragma once

// The records of a CSV text: the separator a text uses, the text cut into records of cells, and records
// written back. Cells are plain texts here; a separator is ",", ";" or a tab, never a double quote.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::csv::records {

struct Record {
  // As they stand after unquoting, not trimmed.
  std::vector<std::string> cells;
  // The line on which the record begins, from 1; every line end counts, also one inside quotes.
  std::uint64_t line = 0;

  bool operator==(const Record&) const = default;
};

// The separator of the first line (read up to its first line end outside quotes, each double quote
// switching in and out of quotes): the tab when it outnumbers both others, else the semicolon when it
// outnumbers the comma, else the comma.
char separator_of(std::string_view text);

// Every record of the text, in order. A record whose cells are all empty (a blank line, ",,,") is left out,
// its line still counted; an unclosed quote runs to the end of the text. Nothing fails.
std::vector<Record> parse(std::string_view text, char separator);

// The records of `parse`, one at a time, so that a large text is never held as records whole. The text
// must outlive the reader.
class RecordReader {
 public:
  // Where a record is looked for next: the place in the text and the line there.
  struct Place {
    std::size_t at = 0;
    std::uint64_t line = 1;
  };

  RecordReader(std::string_view text, char separator);
  RecordReader(std::string_view text, char separator, Place from);
  // The next record into `record`, whose cells' room is reused; false after the last.
  bool next(Record& record);
  // A reader made at this place gives the records that this one gives from here on.
  Place place() const { return {at_, line_}; }
  // Passes over the record `next` would give, its cells not kept; false after the last.
  bool skip();
  // Whether what was read so far ends with a line end outside quotes (or nothing was read). After the last
  // record, whether the text's end is a record's end: a text that follows then begins a record of its own,
  // and reading both at once gives the records of each in turn.
  bool ends_at_line_end() const { return line_ended_; }

 private:
  // Reads one record into `cells` from where the last ended; whether it holds a cell that is not empty.
  template <class Cells>
  bool read_one(Cells& cells);

  std::string_view text_;
  char separator_;
  std::array<bool, 256> stops_{};
  std::size_t at_ = 0;
  std::uint64_t line_ = 1;
  bool done_ = false;
  bool line_ended_ = true;
};

// Where the records of a text end, found by jumping from one double quote or line end to the next without
// reading the cells: the records of a `RecordReader` from the same place, each ending where its does, with
// the blank records it leaves out among them. A quote opens a quoted part only at the start of a cell, as
// the reader takes it. The text must outlive the walk.
class RecordEnds {
 public:
  RecordEnds(std::string_view text, char separator, RecordReader::Place from);
  // Passes over the next record, blank or not; false at the text's end.
  bool next();
  // Where the record passed over last ends: a reader made there gives the records that follow.
  RecordReader::Place place() const { return {at_, line_}; }
  // Whether the record passed over last holds a line end between quotes (in one of its cells).
  bool quoted_line_end() const { return quoted_line_end_; }

 private:
  // The first line end at or after `at_`, the text's size when none.
  std::size_t line_end() { return std::min(first(lf_, '\n'), first(cr_, '\r')); }
  // The first `c` at or after `at_`, kept in `found` between the calls so that a text without it is
  // searched once.
  std::size_t first(std::size_t& found, char c);
  // Passes over the line end at `at_`, CR LF as one.
  void pass_line_end();

  std::string_view text_;
  char separator_;
  std::size_t at_;
  std::uint64_t line_;
  bool quoted_line_end_ = false;
  static constexpr std::size_t unknown = static_cast<std::size_t>(-1);
  std::size_t lf_ = unknown, cr_ = unknown;
};

// Appends one cell, between double quotes (each inner one doubled) when it holds the separator, a line end
// or a double quote; unchanged otherwise.
void write_cell(std::string_view cell, char separator, std::string& out);
// Appends the text between double quotes, each inner one doubled.
void append_quoted(std::string_view text, std::string& out);
// Appends the cells with the separator between them, then CR LF.
void write_record(const std::vector<std::string>& cells, char separator, std::string& out);

}  // namespace quillex::csv::records

namespace quillex::csv::elements {

// The texts of one cell that holds several (tags, a gallery, a loan, a header's choices), with the joiner
// (";" or "; ") between them. An element holding ";", beginning with a double quote, or with white space at
// an end is quoted, its double quotes doubled.
std::string join(const std::vector<std::string>& elements, std::string_view joiner);
// One element as `join` writes it.
void append_element(std::string_view element, std::string& out);
// `join` of the element `text(at)` for each `at` below `count`, appended to `out`.
template <class Text>
void append_joined(std::size_t count, Text text, std::string_view joiner, std::string& out) {
  for (std::size_t at = 0; at < count; ++at) {
    if (at > 0) out.append(joiner);
    append_element(text(at), out);
  }
}

// The elements of a cell, read back from `join` with either joiner: cut at ";" outside quotes, each
// trimmed unless quoted; empty elements stay where they stand (a blank text gives one).
std::vector<std::string> split(std::string_view text);

}  // namespace quillex::csv::elements
