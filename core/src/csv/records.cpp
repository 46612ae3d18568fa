#include "csv/records.hpp"

#include <algorithm>
#include <array>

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
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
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
  const std::array<bool, 256> stops = stops_for(separator);
  std::vector<Record> records;
  Record current;
  current.line = 1;
  std::string cell;
  bool filled = false;
  std::uint64_t line = 1;
  const auto end_cell = [&] {
    filled = filled || !cell.empty();
    current.cells.push_back(std::move(cell));
    cell.clear();
  };
  const auto end_record = [&] {
    end_cell();
    if (filled) records.push_back(std::move(current));
    current = Record{};
    current.line = line;
    filled = false;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (!stops[static_cast<unsigned char>(c)]) {
      std::size_t run = at + 1;
      while (run < text.size() && !stops[static_cast<unsigned char>(text[run])]) ++run;
      cell.append(text.substr(at, run - at));
      at = run;
    } else if (c == separator) {
      end_cell();
      ++at;
    } else if (c == '"' && !cell.empty()) {
      cell.push_back('"');
      ++at;
    } else if (c == '"') {
      // A quoted part: runs to a lone double quote, or to the end of the text.
      ++at;
      while (at < text.size()) {
        const char q = text[at];
        if (q == '"') {
          if (at + 1 < text.size() && text[at + 1] == '"') {
            cell.push_back('"');
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        if (const std::size_t end = line_end_at(text, at)) {
          cell.append(text.substr(at, end));
          at += end;
          ++line;
          continue;
        }
        std::size_t run = at + 1;
        while (run < text.size() && text[run] != '"' && text[run] != '\r' && text[run] != '\n') ++run;
        cell.append(text.substr(at, run - at));
        at = run;
      }
    } else {
      at += line_end_at(text, at);
      ++line;
      end_record();
    }
  }
  end_record();
  return records;
}

void write_cell(std::string_view cell, char separator, std::string& out) {
  const bool quoted = cell.find_first_of(std::string_view("\"\r\n")) != std::string_view::npos ||
                      cell.find(separator) != std::string_view::npos;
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

std::string join(const std::vector<std::string>& elements, std::string_view joiner) {
  std::string out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out.append(joiner);
    const std::string& element = elements[i];
    const bool quoted = element.find(';') != std::string::npos || element.starts_with('"') ||
                        trim_whitespace(element).size() != element.size();
    if (quoted) {
      records::append_quoted(element, out);
    } else {
      out.append(element);
    }
  }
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
