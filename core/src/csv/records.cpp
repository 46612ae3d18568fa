#include "csv/records.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform_text/case_and_search.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::csv::records {

namespace {

// The bytes that stop a run of plain characters outside quotes: the separator, a quote, a line end.
std::array<bool, 256> stops_for(char separator) {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(separator)] = true;
  stops['"'] = stops['\r'] = stops['\n'] = true;
  return stops;
}

// The length of the line end at `at` (CR LF is one), 0 when none stands there.
std::size_t line_end_at(std::string_view text, std::size_t at) {
  if (text[at] == '\n') return 1;
  if (text[at] != '\r') return 0;
  return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

}  // namespace

void append_quoted(std::string_view text, std::string& out) {
  out.push_back('"');
  // The text between two quotes at once, each quote doubled.
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"')) {
    out.append(text.substr(0, quote + 1));
    out.push_back('"');
    text.remove_prefix(quote + 1);
  }
  out.append(text);
  out.push_back('"');
}

char separator_of(std::string_view text) {
  std::size_t tabs = 0, commas = 0, semicolons = 0;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '\n' || c == '\r') {
      break;
    } else if (c == '\t') {
      ++tabs;
    } else if (c == ',') {
      ++commas;
    } else if (c == ';') {
      ++semicolons;
    }
  }
  if (tabs > commas && tabs > semicolons) return '\t';
  if (semicolons > commas) return ';';
  return ',';
}

std::vector<Record> parse(std::string_view text, char separator) {
  std::vector<Record> records;
  RecordReader reader(text, separator);
  Record record;
  while (reader.next(record)) {
    records.push_back(std::move(record));
    record = Record{};
  }
  return records;
}

RecordReader::RecordReader(std::string_view text, char separator) : RecordReader(text, separator, Place{}) {}

RecordReader::RecordReader(std::string_view text, char separator, Place from)
    : text_(text), separator_(separator), stops_(stops_for(separator)), at_(from.at), line_(from.line) {}

// The cells of a record read into it, each one's room kept from an earlier record.
class RecordCells {
 public:
  explicit RecordCells(Record& record) : record_(record) { next(); }
  void append(std::string_view text) { cell_->append(text); }
  void push_quote() { cell_->push_back('"'); }
  bool empty() const { return cell_->empty(); }
  void next() {
    if (count_ == record_.cells.size()) record_.cells.emplace_back();
    cell_ = &record_.cells[count_++];
    cell_->clear();
  }
  void end() { record_.cells.resize(count_); }

 private:
  Record& record_;
  std::size_t count_ = 0;
  std::string* cell_ = nullptr;
};

// Only whether the current cell holds anything: a record passed over.
class CellLengths {
 public:
  void append(std::string_view text) { empty_ = empty_ && text.empty(); }
  void push_quote() { empty_ = false; }
  bool empty() const { return empty_; }
  void next() { empty_ = true; }
  void end() {}

 private:
  bool empty_ = true;
};

bool RecordReader::next(Record& record) {
  while (!done_) {
    record.line = line_;
    RecordCells cells(record);
    if (read_one(cells)) return true;
  }
  return false;
}

bool RecordReader::skip() {
  while (!done_) {
    CellLengths cells;
    if (read_one(cells)) return true;
  }
  return false;
}

template <class Cells>
bool RecordReader::read_one(Cells& cell) {
  const std::size_t from = at_;
  bool filled = false;
  bool line_ended = false;
  while (at_ < text_.size() && !line_ended) {
    const char c = text_[at_];
    if (!stops_[static_cast<unsigned char>(c)]) {
      std::size_t run = at_ + 1;
      while (run < text_.size() && !stops_[static_cast<unsigned char>(text_[run])]) ++run;
      cell.append(text_.substr(at_, run - at_));
      at_ = run;
    } else if (c == separator_) {
      filled = filled || !cell.empty();
      cell.next();
      ++at_;
    } else if (c == '"' && !cell.empty()) {
      cell.push_quote();
      ++at_;
    } else if (c == '"') {
      // A quoted part: runs to a lone double quote, or to the end of the text.
      ++at_;
      while (at_ < text_.size()) {
        const char q = text_[at_];
        if (q == '"') {
          if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
            cell.push_quote();
            at_ += 2;
            continue;
          }
          ++at_;
          break;
        }
        if (const std::size_t end = line_end_at(text_, at_)) {
          cell.append(text_.substr(at_, end));
          at_ += end;
          ++line_;
          continue;
        }
        std::size_t run = at_ + 1;
        while (run < text_.size() && text_[run] != '"' && text_[run] != '\r' && text_[run] != '\n') ++run;
        cell.append(text_.substr(at_, run - at_));
        at_ = run;
      }
    } else {
      at_ += line_end_at(text_, at_);
      ++line_;
      line_ended = true;
    }
  }
  // The text's end closes the record it stands in, once.
  if (!line_ended) done_ = true;
  if (line_ended || at_ != from) line_ended_ = line_ended;
  filled = filled || !cell.empty();
  cell.end();
  return filled;
}

RecordEnds::RecordEnds(std::string_view text, char separator, RecordReader::Place from)
    : text_(text), separator_(separator), at_(from.at), line_(from.line) {}

std::size_t RecordEnds::first(std::size_t& found, char c) {
  if (found != unknown && found >= at_) return found;
  const void* at = std::memchr(text_.data() + at_, c, text_.size() - at_);
  found = at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
  return found;
}

void RecordEnds::pass_line_end() {
  at_ += line_end_at(text_, at_);
  ++line_;
}

bool RecordEnds::next() {
  if (at_ >= text_.size()) return false;
  const std::size_t from = at_;
  const char* const text = text_.data();
  quoted_line_end_ = false;
  for (;;) {
    // Outside quotes: the record ends at the next line end unless a quote that opens comes first.
    const std::size_t end = line_end();
    const void* found = std::memchr(text + at_, '"', end - at_);
    if (!found) {
      at_ = end;
      if (end < text_.size()) pass_line_end();
      return true;
    }
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    at_ = quote + 1;
    // Past the start of a cell a quote is one of its characters. After a quoted part closes, the next
    // character is never a quote (two make one inside), so the cell is empty only where it begins.
    if (quote != from && text[quote - 1] != separator_) continue;
    // Inside quotes: up to a lone quote, line ends counted, or to the text's end.
    for (;;) {
      const void* closing = std::memchr(text + at_, '"', text_.size() - at_);
      const std::size_t close =
          closing ? static_cast<std::size_t>(static_cast<const char*>(closing) - text) : text_.size();
      while (line_end() < close) {
        at_ = line_end();
        pass_line_end();
        quoted_line_end_ = true;
      }
      if (close == text_.size()) {
        at_ = close;
        return true;
      }
      at_ = close + 1;
      if (at_ < text_.size() && text[at_] == '"') {
        ++at_;
        continue;
      }
      break;
    }
  }
}

void write_cell(std::string_view cell, char separator, std::string& out) {
  // One pass over the cell: the export writes every cell through here.
  const bool quoted = std::any_of(cell.begin(), cell.end(), [separator](char c) {
    return c == '"' || c == '\r' || c == '\n' || c == separator;
  });
  if (quoted) {
    append_quoted(cell, out);
  } else {
    out.append(cell);
  }
}

void write_record(const std::vector<std::string>& cells, char separator, std::string& out) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(separator);
    write_cell(cells[i], separator, out);
  }
  out.append("\r\n");
}

}  // namespace quillex::csv::records

namespace quillex::csv::elements {

namespace {

using platform_text::trim_whitespace;

// The length of the white space or line end at `at`, 0 when none.
std::size_t space_at(std::string_view text, std::size_t at) {
  const std::uint32_t length = platform_text::utf8::scalar_length(text, at);
  return trim_whitespace(text.substr(at, length)).empty() ? length : 0;
}

}  // namespace

void append_element(std::string_view element, std::string& out) {
  const bool quoted = element.find(';') != std::string_view::npos || element.starts_with('"') ||
                      trim_whitespace(element).size() != element.size();
  if (quoted) {
    records::append_quoted(element, out);
  } else {
    out.append(element);
  }
}

std::string join(const std::vector<std::string>& elements, std::string_view joiner) {
  std::string out;
  append_joined(
      elements.size(), [&](std::size_t at) -> std::string_view { return elements[at]; }, joiner, out);
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> elements;
  std::size_t at = 0;
  for (;;) {
    while (at < text.size()) {
      const std::size_t space = space_at(text, at);
      if (space == 0) break;
      at += space;
    }
    if (at == text.size()) {
      elements.emplace_back();
      return elements;
    }
    if (text[at] == ';') {
      elements.emplace_back();
      ++at;
      continue;
    }
    std::string element;
    if (text[at] == '"') {
      ++at;
      while (at < text.size()) {
        if (text[at] == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            element.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        element.push_back(text[at++]);
      }
    }
    const std::size_t end = std::min(text.find(';', at), text.size());
    element.append(trim_whitespace(text.substr(at, end - at)));
    elements.push_back(std::move(element));
    if (end == text.size()) return elements;
    at = end + 1;
  }
}

}  // namespace quillex::csv::elements
