#include "csv/import.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "csv/cells.hpp"
#include "csv/header.hpp"
#include "csv/records.hpp"
#include "csv/text.hpp"
#include "instant/instant.hpp"
#include "model/runs.hpp"
#include "model/web_address.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/paths.hpp"

namespace quillex::csv::import {

namespace {

using Case = CsvRefusalKind::Case;
using platform_text::trim_whitespace;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_blank(std::string_view text) { return trim_whitespace(text).empty(); }

// The extension "csv", "tsv" or "txt" at the end of a name, in any case, with the dot not first.
std::optional<std::size_t> table_extension_dot(std::string_view name) {
  if (name.size() < 5 || name[name.size() - 4] != '.') return std::nullopt;
  const std::string extension = ascii_lower(name.substr(name.size() - 3));
  if (extension != "csv" && extension != "tsv" && extension != "txt") return std::nullopt;
  return name.size() - 4;
}

// "file:" and the slashes after it dropped, percent escapes decoded, as an absolute path unless it starts
// with a drive letter.
std::string file_address_path(std::string_view reference) {
  std::string_view rest = reference.substr(5);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  const std::string bytes = model::web_address::percent_decoded(rest);
  std::string path = platform_text::utf8_lossy_text(bytes);
  if (path.size() >= 2 && path[1] == ':') return path;
  return "/" + path;
}

std::optional<std::string> home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (const char* value = std::getenv(name)) return std::string(value);
  }
  return std::nullopt;
}

// Whether a reference names a place by itself rather than beside the files: a "file:" address, a "~/" path,
// an absolute path or one that starts with a drive letter.
bool names_its_own_place(std::string_view lower) {
  return lower.starts_with("file:") || lower.starts_with("~/") || lower.starts_with("~\\") ||
         lower.starts_with('/') || lower.starts_with('\\') ||
         (lower.size() >= 2 && lower[0] >= 'a' && lower[0] <= 'z' && lower[1] == ':');
}

// The source a reference names, before any test; none for a place outside a ZIP source, which holds every
// image it may show.
std::optional<ImageSource> source_of(const ReadingContext& context, std::string_view reference) {
  using Kind = ImageSource::Kind;
  const std::string lower = ascii_lower(reference.substr(0, std::min<std::size_t>(reference.size(), 8)));
  if (lower.starts_with("http://") || lower.starts_with("https://"))
    return ImageSource{Kind::Address, std::string(reference)};
  if (context.origin.zip && names_its_own_place(lower)) return std::nullopt;
  if (lower.starts_with("file:")) return ImageSource{Kind::Path, file_address_path(reference)};
  if (reference.starts_with("~/") || reference.starts_with("~\\")) {
    if (auto home = home_folder())
      return ImageSource{Kind::Path, (std::filesystem::path(*home) / reference.substr(2)).string()};
  }
  if (reference.starts_with('/')) return ImageSource{Kind::Path, std::string(reference)};
  std::string rest(reference);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::string_view relative = rest;
  while (relative.starts_with("./")) relative.remove_prefix(2);
  if (context.origin.zip) return ImageSource{Kind::Name, context.origin.prefix + std::string(relative)};
  return ImageSource{Kind::Path, (context.origin.folder / relative).string()};
}

// The key under which a source is kept: paths component by component, names and addresses by their bytes.
std::string key_of(const ImageSource& source) {
  if (source.kind != ImageSource::Kind::Path) return source.text;
  std::string key;
  for (const auto& component : std::filesystem::path(source.text)) {
    key.append(component.string());
    key.push_back('\0');
  }
  return key;
}

std::optional<Case> refusal_of(const ReadingContext& context, const ImageSource& source) {
  switch (source.kind) {
    case ImageSource::Kind::Address:
      return std::nullopt;
    case ImageSource::Kind::Path: {
      if (!may_read(context.origin, source.text)) return Case::ImageNotFound;
      struct stat status {};
      if (::lstat(source.text.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return Case::ImageNotFound;
      const std::string name =
          platform_text::utf8_lossy_text(platform_text::last_path_component(source.text));
      if (!context.platform->may_be_an_image(name)) return Case::NotAnImage;
      return std::nullopt;
    }
    case ImageSource::Kind::Name: {
      if (!context.origin.zip->by_name(source.text)) return Case::ImageNotFound;
      const std::size_t slash = source.text.rfind('/');
      const std::string_view name =
          slash == std::string::npos ? source.text : std::string_view(source.text).substr(slash + 1);
      if (!context.platform->may_be_an_image(name)) return Case::NotAnImage;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

struct ColumnPlan {
  header::Column header;
  // The field type; none for the creation column, and for a dropped column.
  std::optional<FieldType> type;
  bool creation = false;
  // Its position among the family's columns when it is kept.
  std::optional<std::size_t> kept;
  // The column's choices so far, the header's (distinct as these are) first, each once, for a lookup that
  // does not walk them all. They become the column's list once every line is read, so that a file of many
  // choices does not hold them twice meanwhile.
  ChoiceSet choices;
};

bool has_line_end(std::string_view cell) {
  return std::any_of(cell.begin(), cell.end(), [](char c) { return c == '\r' || c == '\n'; });
}

// The records read together: a large file's are read in runs, eight at a time on up to four threads (on
// eight threads the reading was slower on a loaded machine). A run is 2,048 records of up to 16 columns, and
// fewer of a wider file, so that the records read at once weigh about the same whatever the width; blank
// records count among them.
constexpr std::size_t runs_at_once = 8;
std::size_t records_per_run(std::size_t width) {
  constexpr std::size_t most_records = 2048, cells_per_run = most_records * 16;
  return std::clamp<std::size_t>(cells_per_run / std::max<std::size_t>(width, 1), 64, most_records);
}

// What the header's columns need to know of every line before one is read: whether one of the column's
// cells holds a line end (for a column without type), and whether one is not blank (for one without name
// or type); and where each run of records after the header begins. The records are only passed over:
// their cells are read only while a column still needs to know something they may tell.
struct ColumnCells {
  std::vector<bool> line_end;
  std::vector<bool> filled;
  std::vector<records::RecordReader::Place> runs;

  ColumnCells(std::string_view text, char separator, const std::vector<header::Column>& columns,
              records::RecordReader::Place after_header)
      : line_end(columns.size(), true), filled(columns.size(), true) {
    // The flags no column needs are set from the start.
    std::size_t line_ends_open = 0, fills_open = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].mark) continue;
      line_end[i] = false;
      ++line_ends_open;
      if (columns[i].name.empty()) {
        filled[i] = false;
        ++fills_open;
      }
    }
    const std::size_t per_run = records_per_run(columns.size());
    runs.push_back(after_header);
    records::RecordEnds ends(text, separator, after_header);
    records::Record record;
    for (std::size_t count = 1;; ++count) {
      const records::RecordReader::Place start = ends.place();
      if (!ends.next()) break;
      // A cell holds a line end only between quotes.
      if (fills_open > 0 || (line_ends_open > 0 && ends.quoted_line_end())) {
        records::RecordReader reader(text.substr(0, ends.place().at), separator, start);
        if (reader.next(record)) {
          for (std::size_t i = 0; i < columns.size() && i < record.cells.size(); ++i) {
            const std::string& cell = record.cells[i];
            if (!line_end[i] && has_line_end(cell)) {
              line_end[i] = true;
              --line_ends_open;
            }
            if (!filled[i] && !is_blank(cell)) {
              filled[i] = true;
              --fills_open;
            }
          }
        }
      }
      if (count % per_run == 0) runs.push_back(ends.place());
    }
  }
};

std::vector<ColumnPlan> planned_columns(ReadingContext& context, std::string_view file, std::uint64_t line,
                                        std::vector<header::Column> headers, const ColumnCells& lines,
                                        std::vector<ColumnRead>& kept) {
  std::vector<ColumnPlan> plans;
  plans.reserve(headers.size());
  // The kept columns stay with the source until the import ends: room for exactly them, not a doubled
  // list (0.8 MB for a header of 5,000 columns instead of 0.5).
  kept.reserve(headers.size());
  bool creation_met = false;
  bool title_given = false;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    ColumnPlan plan{std::move(headers[i]), std::nullopt, false, std::nullopt, {}};
    const auto& mark = plan.header.mark;
    if (!mark) {
      plan.type = lines.line_end[i] ? FieldType::LongText : FieldType::Text;
    } else if (mark->is_creation() && !creation_met) {
      plan.creation = creation_met = true;
    } else {
      plan.type = mark->type.value_or(FieldType::DateTime);
    }
    if (plan.header.refused) {
      push_refusal(context, file, line, plan.header.name, *plan.header.refused, {Case::OptionRefused, {}});
    }
    std::string label = plan.header.name;
    const bool keep = !plan.creation && (!label.empty() || mark || lines.filled[i]);
    if (keep) {
      if (label.empty()) label = words::column(i + 1, context.language);
      ColumnRead column;
      column.label = std::move(label);
      column.stars = static_cast<std::uint64_t>(plan.header.stars.value_or(5));
      column.type = *plan.type;
      // The header's choices, distinct as they are, come first.
      if (plan.header.choices)
        for (const std::string& choice : *plan.header.choices) plan.choices.insert(choice);
      column.title = !title_given && column.type == FieldType::Text;
      title_given = title_given || column.title;
      plan.kept = kept.size();
      kept.push_back(std::move(column));
    }
    plans.push_back(std::move(plan));
  }
  kept.shrink_to_fit();
  return plans;
}

// A cell of a read record that needs the reading context: the creation column's text that is no instant, a
// refused cell's text, or image references to look up. Images are `value` among the row's values, left
// empty until they are looked up.
struct Pending {
  enum class Kind { Creation, Refused, Images };
  Kind kind = Kind::Creation;
  std::size_t column = 0;
  std::string text;
  std::size_t value = 0;
  std::vector<std::string> references;
};

// A record read without the reading context: its row and what of it needs the context, or the first cell
// past the header's columns that is not empty.
struct ReadRecord {
  std::uint64_t line = 0;
  std::optional<std::string> extra;
  Row row;
  std::vector<Pending> pending;
};

// A run of records read without the reading context. Its rows are packed where it was read unless the
// family names images, which only the context finds: then each record is kept with its row.
struct ReadRun {
  PackedRows::Run rows;
  // With rows packed, only the records that need the context, their rows left empty.
  std::vector<ReadRecord> records;
  // The choices of the run's cells that their columns did not hold when it began, each once, by the
  // column's position in the record, in the order of the cells.
  std::map<std::size_t, platform_text::KeyedSet<platform_text::Canonical>> choices_met;

  void add_choice(const ColumnPlan& plan, std::size_t column, std::string_view choice) {
    if (!plan.choices.contains(choice)) choices_met[column].insert(choice);
  }
  // Emptied for the next run.
  void clear() {
    records.clear();
    choices_met.clear();
  }
};

bool names_images(const std::vector<ColumnRead>& columns) {
  return std::any_of(columns.begin(), columns.end(), [](const ColumnRead& column) {
    return column.type == FieldType::Image || column.type == FieldType::Gallery;
  });
}

// The cells of the record read by their columns' types into the row.
void read_cells(const std::vector<ColumnPlan>& plans, const std::vector<ColumnRead>& columns,
                const zone::Zone& zone, std::vector<std::string>& cells, std::size_t width, ReadRecord& read,
                ReadRun& run) {
  using Kind = cells::Cell::Kind;
  std::vector<std::pair<std::size_t, CellValue>>& values = read.row.values;
  // Room for a value per filled cell: a wide file of sparse rows keeps no room for its empty ones.
  values.reserve(static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(width),
                    [](const std::string& cell) { return !cell.empty(); })));
  for (std::size_t i = 0; i < width; ++i) {
    const ColumnPlan& plan = plans[i];
    std::string& cell = cells[i];
    if (plan.creation) {
      if (is_blank(cell)) continue;
      if (auto ms = cells::instant_of(cell, zone)) {
        read.row.creation = instant::text(*ms);
      } else {
        read.pending.push_back({Pending::Kind::Creation, i, std::move(cell)});
      }
      continue;
    }
    if (!plan.kept) continue;
    const ColumnRead& column = columns[*plan.kept];
    cells::Cell made =
        cells::read(std::move(cell), column.type, static_cast<std::int64_t>(column.stars), zone);
    switch (made.kind) {
      case Kind::Empty:
        break;
      case Kind::Value:
        if (column.type == FieldType::Choice && made.value.is_string())
          run.add_choice(plan, i, *made.value.as_string());
        values.emplace_back(*plan.kept, std::move(made.value));
        break;
      case Kind::Items:
        values.emplace_back(*plan.kept, std::move(made.texts));
        break;
      case Kind::Images:
        read.pending.push_back({Pending::Kind::Images, i, {}, values.size(), std::move(made.texts)});
        values.emplace_back(*plan.kept, std::vector<std::uint64_t>());
        break;
      case Kind::Refused:
        read.pending.push_back({Pending::Kind::Refused, i, std::move(cell)});
        break;
    }
  }
}

// The records of the text up to `end` into the run, read without the reading context, so that runs are
// read at once. Packed, the rows are made and freed on the thread that read them.
void read_run(std::string_view text, char separator, records::RecordReader::Place from, std::size_t end,
              bool packed, const std::vector<ColumnPlan>& plans, const std::vector<ColumnRead>& columns,
              const zone::Zone& zone, ReadRun& run) {
  records::RecordReader reader(text.substr(0, end), separator, from);
  records::Record record;
  ReadRecord read;
  // Packed, a row takes about as many bytes as the file gave it: a quarter more is room for most files.
  if (packed) run.rows.reserve((end - from.at) / 4 * 5);
  while (reader.next(record)) {
    read.line = record.line;
    const std::size_t width = std::min(plans.size(), record.cells.size());
    const auto extra =
        std::find_if(record.cells.begin() + static_cast<std::ptrdiff_t>(width), record.cells.end(),
                     [](const std::string& cell) { return !cell.empty(); });
    if (extra != record.cells.end()) {
      read.extra = std::move(*extra);
    } else {
      read_cells(plans, columns, zone, record.cells, width, read, run);
    }
    if (!packed) {
      run.records.push_back(std::move(read));
    } else {
      if (!read.extra) run.rows.push_back(read.row);
      if (read.extra || !read.pending.empty()) {
        run.records.push_back({read.line, std::move(read.extra), {}, std::move(read.pending)});
      }
    }
    read.extra.reset();
    read.row.values.clear();
    read.row.creation.reset();
    read.pending.clear();
  }
  if (packed) run.rows.shrink_to_fit();
}

// The row of a read record, with what the context makes of its cells (its images, its refusals) in the order
// of its cells; none when it holds a cell too many.
std::optional<Row> row_of(ReadingContext& context, std::string_view file, std::vector<ColumnPlan>& plans,
                          std::vector<ColumnRead>& columns, ReadRecord& record) {
  if (record.extra) {
    push_refusal(context, file, record.line, "", *record.extra, {Case::TooManyCells, {}});
    return std::nullopt;
  }
  Row& row = record.row;
  bool unnamed = false;
  for (Pending& cell : record.pending) {
    ColumnPlan& plan = plans[cell.column];
    if (cell.kind == Pending::Kind::Creation) {
      push_refusal(context, file, record.line, plan.header.name, cell.text, {Case::NotOfType, "creation"});
    } else if (ColumnRead& column = columns[*plan.kept]; cell.kind == Pending::Kind::Refused) {
      push_refusal(context, file, record.line, column.label, cell.text,
                   {Case::NotOfType, std::string(column.type.name())});
    } else {
      auto& entries = std::get<std::vector<std::uint64_t>>(row.values[cell.value].second);
      for (const std::string& reference : cell.references) {
        if (auto entry = image_entry(context, reference, file, record.line, column.label))
          entries.push_back(*entry);
      }
      unnamed = unnamed || entries.empty();
    }
  }
  // Images of which none was found leave no value.
  if (unnamed) {
    std::erase_if(row.values, [](const auto& value) {
      const auto* entries = std::get_if<std::vector<std::uint64_t>>(&value.second);
      return entries && entries->empty();
    });
  }
  return std::move(row);
}

}  // namespace

std::string without_table_extension(std::string_view name) {
  const auto dot = table_extension_dot(name);
  return std::string(dot ? name.substr(0, *dot) : name);
}

bool is_table_name(std::string_view name) { return table_extension_dot(name).has_value(); }

void push_refusal(ReadingContext& context, std::string_view file, std::uint64_t line, std::string_view column,
                  std::string_view text, CsvRefusalKind kind) {
  context.refusals.push_back(
      {std::string(file), line, std::string(column), std::string(text), std::move(kind), std::string()});
}

bool may_read(const Origin& origin, const std::filesystem::path& path) {
  if (!origin.confined) return true;
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::canonical(origin.folder, failed);
  if (failed) return false;
  const std::filesystem::path file = std::filesystem::canonical(path, failed);
  if (failed) return false;
  const auto [inside, rest] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return inside == folder.end() && rest != file.end();
}

std::optional<std::uint64_t> image_entry(ReadingContext& context, std::string_view reference,
                                         std::string_view file, std::uint64_t line, std::string_view column) {
  std::optional<ImageSource> named = source_of(context, reference);
  if (!named) {
    push_refusal(context, file, line, column, reference, {Case::ImageNotFound, {}});
    return std::nullopt;
  }
  ImageSource& source = *named;
  std::pair key{source.kind, key_of(source)};
  if (const auto known = context.image_table.find(key); known != context.image_table.end())
    return known->second;
  if (const auto refused = refusal_of(context, source)) {
    push_refusal(context, file, line, column, reference, {*refused, {}});
    return std::nullopt;
  }
  const std::uint64_t entry = context.images.size();
  context.images.push_back(std::move(source));
  context.image_table.emplace(std::move(key), entry);
  return entry;
}

std::expected<std::optional<Family>, TooManyColumns> read_family(ReadingContext& context,
                                                                 std::string_view file_name,
                                                                 std::string bytes) {
  const std::string text = text::decode(std::move(bytes));
  const char separator = records::separator_of(text);
  // Two passes over the text: the columns' kinds need every line, and the records are never held whole.
  records::RecordReader reader(text, separator);
  records::Record head;
  if (!reader.next(head)) return std::nullopt;
  if (head.cells.size() > column_limit) return std::unexpected(TooManyColumns{head.cells.size()});
  Family family;
  family.name = without_table_extension(file_name);
  std::vector<header::Column> headers;
  headers.reserve(head.cells.size());
  for (const std::string& cell : head.cells) headers.push_back(header::parse(cell));
  const ColumnCells lines(text, separator, headers, reader.place());
  std::vector<ColumnPlan> plans =
      planned_columns(context, file_name, head.line, std::move(headers), lines, family.columns);
  const bool packed = !names_images(family.columns);
  // A few runs are read at once, then taken into the rows and the context in the order of the file.
  std::vector<ReadRun> runs;
  for (std::size_t first = 0; first < lines.runs.size(); first += runs_at_once) {
    runs.resize(std::min(runs_at_once, lines.runs.size() - first));
    model::for_each_index(runs.size(), [&](std::size_t r) {
      const std::size_t next = first + r + 1;
      const std::size_t end = next < lines.runs.size() ? lines.runs[next].at : text.size();
      read_run(text, separator, lines.runs[first + r], end, packed, plans, family.columns, context.zone,
               runs[r]);
    });
    for (ReadRun& run : runs) {
      for (ReadRecord& record : run.records) {
        auto row = row_of(context, file_name, plans, family.columns, record);
        if (row && !packed) family.rows.push_back(std::move(*row));
      }
      // Each column's choices go into its own set and list, so they are taken column by column.
      for (auto& [i, met] : run.choices_met) {
        ColumnPlan& plan = plans[i];
        for (std::string& choice : std::move(met).take_members()) {
          if (plan.choices.insert(choice) && plan.header.choices)
            family.columns[*plan.kept].choices_added.push_back(std::move(choice));
        }
      }
      family.rows.append(std::move(run.rows));
      run.clear();
    }
  }
  for (ColumnPlan& plan : plans) {
    if (!plan.kept) continue;
    family.columns[*plan.kept].choices = std::move(plan.choices).list();
  }
  return family;
}

}  // namespace quillex::csv::import
