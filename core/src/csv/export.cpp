#include "csv/export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "archive/format.hpp"
#include "archive/store_line_source.hpp"
#include "csv/text.hpp"
#include "foundation/disk.hpp"
#include "json/value.hpp"
#include "model/layout.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/paths.hpp"
#include "store/collection_store.hpp"

namespace quillex::csv {

std::string csv_folder_name(std::string_view collection) {
  return archive::format::name_of(collection) + " (CSV)";
}

CsvSeparator csv_default_separator(std::optional<std::string_view> list_separator,
                                   std::string_view decimal_separator) {
  if (list_separator && list_separator->size() == 1) {
    switch ((*list_separator)[0]) {
      case '\t':
        return CsvSeparator::Tab;
      case ',':
        return CsvSeparator::Comma;
      case ';':
        return CsvSeparator::Semicolon;
      default:
        break;
    }
  }
  return platform_text::trim_whitespace(decimal_separator) == "," ? CsvSeparator::Semicolon
                                                                  : CsvSeparator::Comma;
}

archive::ArchiveResult<CsvWritten> csv_write(const CsvWriteRequest& request,
                                             archive::ArchiveWriteSource& source) {
  auto store = store::CollectionStore::open_reading(request.base);
  if (!store) return std::unexpected(archive::ArchiveProblem::io(store.error().message));
  archive::writer::StoreLineSource lines(*store);
  const export_::Writer writer{zone::Zone::system(), request.destination, request.name, request.language,
                               request.separator};
  return export_::write(writer, lines, source);
}

}  // namespace quillex::csv

namespace quillex::csv::export_ {

namespace {

using archive::ArchiveProblem;
using archive::ArchiveResult;
using Kind = ArchiveProblem::Kind;
using model::lines::LineState;
using model::schema::FieldType;

using archive::problem;

template <class Each>
void each_line(const LineState& state, std::string_view table, Each each) {
  if (const LineState::Lines* lines = state.table(table)) {
    for (auto [id, line] : *lines) {
      if (line) each(id, *line);
    }
  }
}

// Every field not in the trash, by family id.
std::vector<Field> live_fields(const LineState& structure) {
  std::vector<Field> fields;
  each_line(structure, "fields", [&](std::string_view id, const json::Value& line) {
    auto field = Field::from_line(id, line);
    if (field && !field->trashed_at) fields.push_back(std::move(*field));
  });
  return fields;
}

// The family's fields in rank order, those its wide layout shows first, in its reading order.
std::vector<Field> columns_of(const Family& family, const std::vector<Field>& fields,
                              const LineState& structure) {
  std::vector<Field> own;
  for (const Field& field : fields) {
    if (platform_text::equal(field.family_id, family.id)) own.push_back(field);
  }
  model::schema::sort_fields(own);
  const json::Value* line = structure.get("layouts", family.id);
  const auto layout = line ? model::layout::CardLayout::from_line(*line) : std::nullopt;
  if (!layout) return own;
  std::vector<Field> columns;
  std::set<std::string, std::less<>> met;
  for (const model::layout::Tab& tab : layout->tabs) {
    for (const std::size_t at : model::layout::CardLayout::reading_order(tab.items)) {
      const auto& content = tab.items[at].content;
      if (content.kind != model::layout::Item::Content::Case::Field || !met.insert(content.text).second)
        continue;
      const auto found =
          std::find_if(own.begin(), own.end(), [&](const Field& f) { return f.id == content.text; });
      if (found != own.end()) columns.push_back(*found);
    }
  }
  for (const Field& field : own) {
    if (!met.contains(field.id)) columns.push_back(field);
  }
  return columns;
}

std::optional<std::string> title_of(const std::vector<Field>& columns) {
  for (const Field& field : columns) {
    if (field.role == "title") return field.id;
  }
  for (const Field& field : columns) {
    if (field.type_name == "text") return field.id;
  }
  return std::nullopt;
}

std::vector<FamilyToWrite> planned_families(const Writer& writer, const LineState& structure,
                                            const std::vector<Field>& fields) {
  std::vector<Family> families;
  each_line(structure, "families", [&](std::string_view id, const json::Value& line) {
    if (auto family = Family::from_line(id, line)) families.push_back(std::move(*family));
  });
  model::schema::sort_families(families);
  Taken files;
  std::vector<FamilyToWrite> planned;
  for (Family& family : families) {
    std::vector<Field> columns = columns_of(family, fields, structure);
    std::optional<std::string> title = title_of(columns);
    std::string file = unique_name(archive::format::name_of(family.name), writer.extension(), files);
    planned.push_back({std::move(family), std::move(columns), std::move(file), std::move(title)});
  }
  return planned;
}

// The card of a batch in its family's list, unless it has no card line, is in the trash or has no family
// that is written.
void sort_in(const json::Value& card, const std::string& id, std::size_t position,
             const std::map<std::string, std::size_t, std::less<>>& family_at,
             std::vector<std::vector<CardToWrite>>& cards) {
  if (const json::Value* trashed = card.find("trashedAt"); trashed && trashed->is_string()) return;
  const auto family = json::text_at(card, "familyId");
  const auto at = family ? family_at.find(*family) : family_at.end();
  if (at == family_at.end()) return;
  cards[at->second].push_back({position, id, json::text_at(card, "createdAt")});
}

// The text of a member of a line, or nullptr.
const std::string* text_in(const json::Value& line, std::string_view key) {
  const json::Value* member = line.find(key);
  return member ? member->as_string() : nullptr;
}

// The image a value or element line names, when its field is an image or gallery field.
void cite(std::string_view table, const json::Value& line,
          const std::set<std::string, std::less<>>& image_fields,
          platform_text::KeyedSet<platform_text::Bytes>& cited) {
  const std::string_view key = table == "values" ? "value" : table == "items" ? "text" : "";
  if (key.empty()) return;
  const std::string* field = text_in(line, "fieldId");
  if (!field || !image_fields.contains(*field)) return;
  if (const std::string* name = text_in(line, key)) cited.insert(*name);
}

// Where a card of the batch [first, end) stands among `references` (sorted by id), or nothing.
std::optional<std::size_t> position_of(const std::vector<archive::writer::CardReference>& references,
                                       std::size_t first, std::size_t end, std::string_view id) {
  const auto begin = references.begin() + static_cast<std::ptrdiff_t>(first);
  const auto stop = references.begin() + static_cast<std::ptrdiff_t>(end);
  const auto found = std::lower_bound(
      begin, stop, id,
      [](const archive::writer::CardReference& card, std::string_view wanted) { return card.id < wanted; });
  if (found == stop || found->id != id) return std::nullopt;
  return static_cast<std::size_t>(found - references.begin());
}

void order_cards(std::vector<CardToWrite>& cards) {
  std::stable_sort(cards.begin(), cards.end(), [](const CardToWrite& a, const CardToWrite& b) {
    if (a.created && b.created) return *a.created < *b.created;
    return a.created.has_value() && !b.created.has_value();
  });
}

std::uint64_t size_of(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::string folder_candidate(const std::string& base, std::uint64_t n) {
  return n == 1 ? base : base + " " + platform_text::decimal(n);
}

// Ends the read transaction once, on every path.
struct Transaction {
  archive::writer::LineSource& source;
  ~Transaction() { source.end(); }
};

}  // namespace

char Writer::cell_separator() const {
  switch (separator) {
    case CsvSeparator::Semicolon:
      return ';';
    case CsvSeparator::Comma:
      return ',';
    case CsvSeparator::Tab:
      break;
  }
  return '\t';
}

char Writer::decimal() const { return separator == CsvSeparator::Semicolon ? ',' : '.'; }

std::string_view Writer::extension() const { return separator == CsvSeparator::Tab ? "tsv" : "csv"; }

std::string unique_name(std::string_view stem, std::string_view extension, Taken& taken) {
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate(stem);
    if (n > 1) candidate += " " + platform_text::decimal(n);
    candidate.push_back('.');
    candidate.append(extension);
    if (taken.insert(platform_text::lowercased(candidate))) return candidate;
  }
}

ArchiveResult<CsvWritten> write(const Writer& writer, archive::writer::LineSource& lines,
                                archive::ArchiveWriteSource& platform) {
  if (auto begun = lines.begin(); !begun) return std::unexpected(ArchiveProblem::io(begun.error().message));
  Transaction transaction{lines};
  return write_reading(writer, lines, platform);
}

ArchiveResult<CsvWritten> write_reading(const Writer& writer, archive::writer::LineSource& lines,
                                        archive::ArchiveWriteSource& platform) {
  auto reading = archive::writer::Reading::make(lines);
  if (!reading) return std::unexpected(reading.error());
  const LineState& structure = reading->structure();
  const std::vector<Field> fields = live_fields(structure);
  const std::vector<FamilyToWrite> families = planned_families(writer, structure, fields);
  std::map<std::string, std::size_t, std::less<>> family_at;
  for (std::size_t i = 0; i < families.size(); ++i) family_at.emplace(families[i].family.id, i);
  std::set<std::string, std::less<>> image_fields;
  for (const Field& field : fields) {
    if (field.type_name == "image" || field.type_name == "gallery") image_fields.insert(field.id);
  }

  std::vector<std::vector<CardToWrite>> cards(families.size());
  platform_text::KeyedSet<platform_text::Bytes> cited;
  const auto& references = reading->cards();
  std::vector<std::size_t> positions;
  std::vector<model::lines::SharedLine> card_lines;
  for (std::size_t first = 0; first < references.size(); first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    const std::size_t end = std::min(references.size(), first + archive::writer::cards_per_batch);
    positions.clear();
    for (std::size_t at = first; at < end; ++at) positions.push_back(at);
    card_lines.assign(end - first, nullptr);
    const auto visit = [&](std::string_view table, std::string_view id,
                           const model::lines::SharedLine& line) {
      if (!line) return;
      if (table == "cards") {
        if (const auto at = position_of(references, first, end, id)) card_lines[*at - first] = line;
      } else if (!image_fields.empty()) {
        cite(table, *line, image_fields, cited);
      }
    };
    // Without image fields nothing but the cards' own lines counts here: their values wait for the writing.
    auto walked = image_fields.empty() ? reading->each_card_line_of(positions, visit)
                                       : reading->each_line_of(positions, visit);
    if (!walked) return std::unexpected(walked.error());
    for (std::size_t at = first; at < end; ++at) {
      if (card_lines[at - first]) sort_in(*card_lines[at - first], references[at].id, at, family_at, cards);
    }
  }
  std::uint64_t total = 0;
  for (auto& list : cards) {
    order_cards(list);
    total += list.size();
  }

  std::uint64_t estimate = 4096 * total;
  for (const std::string& name : cited) estimate += size_of(platform.large_image_path(name));
  const archive::ArchiveVolume volume = platform.volume(platform_text::utf8_lossy_text(writer.destination));
  if (volume.available && *volume.available < estimate) return problem(Kind::NoRoom);

  const std::string base = csv_folder_name(writer.name);
  std::filesystem::path final_folder;
  for (std::uint64_t n = 1;; ++n) {
    final_folder = std::filesystem::path(writer.destination) / folder_candidate(base, n);
    std::error_code absent;
    if (!std::filesystem::exists(final_folder, absent)) break;
  }
  std::filesystem::path partial = final_folder;
  partial += ".partial";
  std::error_code ignored;
  std::filesystem::remove_all(partial, ignored);
  std::error_code made;
  std::filesystem::create_directories(partial, made);
  if (made) return std::unexpected(ArchiveProblem::io(archive::disk::error_text(made.value())));

  auto written = write_partial(writer, families, cards, *reading, platform, total, partial.string());
  if (!written) {
    std::filesystem::remove_all(partial, ignored);
    return std::unexpected(written.error());
  }
  if (::rename(partial.c_str(), final_folder.c_str()) != 0) return problem(Kind::NotRenamed);
  archive::disk::sync_folder(final_folder);
  return CsvWritten{final_folder.string(), written->families, written->cards, written->images,
                    std::move(written->images_missing)};
}

}  // namespace quillex::csv::export_
