#include "csv/export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <set>

#include "archive/format.hpp"
#include "archive/store_line_source.hpp"
#include "csv/text.hpp"
#include "foundation/disk.hpp"
#include "foundation/processors.hpp"
#include "json/value.hpp"
#include "model/layout.hpp"
#include "model/runs.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/paths.hpp"
#include "store/collection_store.hpp"
#include "store/number_map.hpp"

namespace quillex::csv {

std::string csv_folder_name(std::string_view collection) {
  return archive::format::name_of(collection) + " (CSV)";
}

namespace {

// The nth name an export's folder tries: the name itself, then with " 2", " 3" ….
std::string folder_candidate(const std::string& base, std::uint64_t n) {
  return n == 1 ? base : base + " " + platform_text::decimal(n);
}

}  // namespace

std::string csv_scratch_folder(std::string_view destination, std::string_view collection) {
  const std::string base = csv_folder_name(collection);
  for (std::uint64_t n = 1;; ++n) {
    const std::filesystem::path folder = std::filesystem::path(destination) / folder_candidate(base, n);
    std::filesystem::path scratch = folder;
    scratch += ".partial";
    std::error_code absent;
    if (!std::filesystem::exists(folder, absent) && !std::filesystem::exists(scratch, absent))
      return scratch.string();
  }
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
  // The maps are read once the read transaction has begun, on two of its connections.
  auto store = store::CollectionStore::open_reading(request.base, store::CollectionStore::Numbers::on_demand);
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

using FamilyAt = std::map<std::string, std::size_t, std::less<>>;

// What a card brings to its family's list: nothing when it has no card line, is in the trash or has no
// family that is written.
struct Head {
  std::size_t family = 0;
  std::optional<std::string_view> created;
};

// A stored card's head as the walk by number gives it, when it has a family and is not in the trash.
struct NumberedHead {
  std::int64_t number = 0;
  // Its place among its part's families.
  std::size_t family = 0;
  std::optional<std::string_view> created;
};

// Where the cards read by their numbers stand among the references, asked in ascending order of number: by a
// table of the numbers where they are dense, as the base gives them, else by the pairs sorted by number.
class PlacesByNumber {
 public:
  // The cards with a number and no line kept whole; `batched` gets the places of the others.
  PlacesByNumber(const std::vector<archive::writer::CardReference>& references,
                 std::vector<std::size_t>& batched) {
    std::int64_t highest = 0;
    std::size_t numbered = 0;
    bool dense = references.size() < std::numeric_limits<std::uint32_t>::max();
    for (std::size_t at = 0; at < references.size(); ++at) {
      const auto n = number_of(references[at]);
      if (!n) {
        batched.push_back(at);
        continue;
      }
      ++numbered;
      dense = dense && *n >= 0;
      highest = std::max(highest, *n);
    }
    // As the number maps reckon it. The table is then filled straight from the references, with no list of
    // pairs made and dropped on the way.
    if (dense && store::within_dense_numbers(static_cast<std::uint64_t>(highest), numbered)) {
      places_.assign(static_cast<std::size_t>(highest) + 1, 0);
      for (std::size_t at = 0; at < references.size(); ++at) {
        if (const auto n = number_of(references[at]))
          places_[static_cast<std::size_t>(*n)] = static_cast<std::uint32_t>(at + 1);
      }
      return;
    }
    by_number_.reserve(numbered);
    for (std::size_t at = 0; at < references.size(); ++at) {
      if (const auto n = number_of(references[at])) by_number_.emplace_back(*n, at);
    }
    std::sort(by_number_.begin(), by_number_.end());
  }

  // The place of the card numbered `number`, no lower than the number asked before.
  std::optional<std::size_t> next(std::int64_t number) {
    if (places_.empty()) {
      while (next_ < by_number_.size() && by_number_[next_].first < number) ++next_;
      if (next_ < by_number_.size() && by_number_[next_].first == number) return by_number_[next_].second;
      return std::nullopt;
    }
    if (number < 0 || static_cast<std::uint64_t>(number) >= places_.size() ||
        places_[static_cast<std::size_t>(number)] == 0)
      return std::nullopt;
    return places_[static_cast<std::size_t>(number)] - 1;
  }

 private:
  // The number of a card read by its numbers: none for one with lines kept whole.
  static std::optional<std::int64_t> number_of(const archive::writer::CardReference& card) {
    if (card.held_whole || !card.stored) return std::nullopt;
    return card.stored->number;
  }

  // Place + 1 by number, 0 for none; empty when the numbers are too far apart.
  std::vector<std::uint32_t> places_;
  std::vector<std::pair<std::int64_t, std::size_t>> by_number_;
  std::size_t next_ = 0;
};

// The heads of every stored card, walked in order of number in parts of the range of numbers, each part on
// a connection of its own, while another connection reads the base's lines. The creation texts of all the
// heads, those of the cards read by their lines included, are kept here for the whole export.
class HeadWalk {
 public:
  explicit HeadWalk(std::size_t parts) : parts_(parts) {}

  std::size_t parts() const { return parts_.size(); }

  // One part on connection `k`; the parts may be walked at once.
  store::sqlite::Result<void> run(archive::writer::LineSource& lines, std::size_t part, std::size_t k) {
    Part& walked = parts_[part];
    return lines.each_card_head_by_number(k, part, parts_.size(), [&](const store::CardHead& card) {
      if (card.trashed || !card.family) return;
      walked.heads.push_back({card.number, walked.family_of(*card.family),
                              card.created ? std::optional(walked.texts.keep(*card.created)) : std::nullopt});
    });
  }

  // The head of a card read by its lines.
  std::optional<Head> head_of(const store::CardHead& card, const FamilyAt& family_at) {
    if (card.trashed || !card.family) return std::nullopt;
    const auto at = family_at.find(*card.family);
    if (at == family_at.end()) return std::nullopt;
    return Head{at->second, card.created ? std::optional(texts_.keep(*card.created)) : std::nullopt};
  }

  // The walked heads of the cards that `places` finds, each appended to its family's list in order of
  // number.
  void give(PlacesByNumber& places, const FamilyAt& family_at,
            std::vector<std::vector<CardToWrite>>& cards) const {
    for (const Part& part : parts_) {
      std::vector<std::optional<std::size_t>> planned(part.families.size());
      for (std::size_t f = 0; f < part.families.size(); ++f) {
        if (const auto at = family_at.find(part.families[f]); at != family_at.end()) planned[f] = at->second;
      }
      std::vector<std::size_t> count(part.families.size());
      for (const NumberedHead& card : part.heads) ++count[card.family];
      for (std::size_t f = 0; f < part.families.size(); ++f) {
        if (planned[f]) cards[*planned[f]].reserve(cards[*planned[f]].size() + count[f]);
      }
      for (const NumberedHead& card : part.heads) {
        if (!planned[card.family]) continue;
        if (const auto at = places.next(card.number))
          cards[*planned[card.family]].push_back({*at, card.created});
      }
    }
  }

 private:
  struct Part {
    std::vector<NumberedHead> heads;
    std::vector<std::string> families;
    std::size_t last_family = 0;
    platform_text::TextArena texts;

    // The cards of a family mostly follow one another: the last one is looked at first.
    std::size_t family_of(std::string_view id) {
      if (last_family < families.size() && families[last_family] == id) return last_family;
      const auto found = std::find(families.begin(), families.end(), id);
      last_family = static_cast<std::size_t>(found - families.begin());
      if (found == families.end()) families.emplace_back(id);
      return last_family;
    }
  };

  std::vector<Part> parts_;
  platform_text::TextArena texts_;
};

// The image a value or element line names, when its field is an image or gallery field.
void cite(const store::FieldLine& line, const std::set<std::string, std::less<>>& image_fields,
          platform_text::KeyedSet<platform_text::Bytes>& cited) {
  if (!image_fields.contains(line.field)) return;
  if (line.kind == store::FieldLine::Kind::element) {
    cited.insert(line.text);
  } else if (const std::string* name = line.value->as_string()) {
    cited.insert(*name);
  }
}

// Where a card of [first, end) stands among `references` (sorted by id), or nothing.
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

// By creation, those without one last, each in its place among the references otherwise. The cards come
// mostly in the order of their numbers, and cards are mostly numbered in the order they were made: they
// seldom need a sort, and a family without creations only the one by place.
void order_cards(std::vector<CardToWrite>& cards) {
  const auto earlier = [](const CardToWrite& a, const CardToWrite& b) {
    if (a.created && b.created && *a.created != *b.created) return *a.created < *b.created;
    if (a.created.has_value() != b.created.has_value()) return a.created.has_value();
    return a.position < b.position;
  };
  if (std::is_sorted(cards.begin(), cards.end(), earlier)) return;
  std::sort(cards.begin(), cards.end(),
            [](const CardToWrite& a, const CardToWrite& b) { return a.position < b.position; });
  if (!std::is_sorted(cards.begin(), cards.end(), earlier)) std::sort(cards.begin(), cards.end(), earlier);
}

std::uint64_t size_of(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// The connections that read the column tables beside the source's own: the cells are made on as many
// threads, no more than the processors.
std::size_t columns_read_beside() { return std::min<std::size_t>(foundation::processors(), 16) - 1; }

// The parts of the stored cards' heads walked at once, each on a connection beside the one that reads the
// lines.
constexpr std::size_t head_walks = 4;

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
  std::size_t connections = 0;
  if (lines.keeps_columns()) {
    auto beside = lines.begin_beside(columns_read_beside());
    if (!beside) return std::unexpected(ArchiveProblem::io(beside.error().message));
    connections = 1 + *beside;
  } else if (auto begun = lines.begin(); !begun) {
    return std::unexpected(ArchiveProblem::io(begun.error().message));
  }
  Transaction transaction{lines};
  return write_reading(writer, lines, platform, connections);
}

ArchiveResult<CsvWritten> write_reading(const Writer& writer, archive::writer::LineSource& lines,
                                        archive::ArchiveWriteSource& platform, std::size_t connections) {
  // Where the source keeps columns, the stored cards' heads are walked while the base's lines and cards are
  // read, in parts on connections of their own when there are some, else after them on the same one.
  const bool beside = connections > 1;
  HeadWalk walk(!lines.keeps_columns() ? 0 : beside ? std::min(connections - 1, head_walks) : 1);
  std::vector<store::sqlite::Result<void>> walked(walk.parts());
  std::optional<ArchiveResult<archive::writer::Reading>> read;
  model::for_each_index(
      1 + walk.parts(),
      [&](std::size_t i) {
        if (i == 0) {
          read.emplace(archive::writer::Reading::make(lines, true));
        } else if (beside || read->has_value()) {
          walked[i - 1] = walk.run(lines, i - 1, beside ? i : 0);
        }
      },
      beside ? 1 + walk.parts() : 1);
  auto& reading = *read;
  if (!reading) return std::unexpected(reading.error());
  for (const auto& one : walked) {
    if (!one) return std::unexpected(ArchiveProblem::io(one.error().message));
  }
  const LineState& structure = reading->structure();
  const std::vector<Field> fields = live_fields(structure);
  const std::vector<FamilyToWrite> families = planned_families(writer, structure, fields);
  FamilyAt family_at;
  for (std::size_t i = 0; i < families.size(); ++i) family_at.emplace(families[i].family.id, i);
  std::set<std::string, std::less<>> image_fields;
  for (const Field& field : fields) {
    if (field.type_name == "image" || field.type_name == "gallery") image_fields.insert(field.id);
  }

  const auto& references = reading->cards();
  // Each family's cards, those read by number first.
  std::vector<std::vector<CardToWrite>> cards(families.size());
  std::vector<std::size_t> positions;
  // By place in the batch being read, as the card's last card line gives it.
  std::vector<std::optional<Head>> batch_heads;
  const auto take_head = [&](const store::CardHead& card) {
    const auto at = position_of(references, 0, references.size(), card.id);
    const auto in_batch = at ? std::lower_bound(positions.begin(), positions.end(), *at) : positions.end();
    if (in_batch != positions.end() && *in_batch == *at)
      batch_heads[static_cast<std::size_t>(in_batch - positions.begin())] = walk.head_of(card, family_at);
  };
  // The cards read through the batches: all of them, or those with lines kept whole when the source reads
  // its table of cards whole.
  std::vector<std::size_t> batched;
  if (lines.keeps_columns()) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    PlacesByNumber places(references, batched);
    walk.give(places, family_at, cards);
  } else {
    for (std::size_t at = 0; at < references.size(); ++at) batched.push_back(at);
  }
  for (std::size_t first = 0; first < batched.size(); first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    const std::size_t end = std::min(batched.size(), first + archive::writer::cards_per_batch);
    positions.assign(batched.begin() + static_cast<std::ptrdiff_t>(first),
                     batched.begin() + static_cast<std::ptrdiff_t>(end));
    batch_heads.assign(positions.size(), std::nullopt);
    if (auto walked = reading->each_card_head_of(positions, take_head); !walked)
      return std::unexpected(walked.error());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (const auto& head = batch_heads[i]) cards[head->family].push_back({positions[i], head->created});
    }
  }
  platform_text::KeyedSet<platform_text::Bytes> cited;
  for (std::size_t first = 0; !image_fields.empty() && first < references.size();
       first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return problem(Kind::Cancelled);
    const std::size_t end = std::min(references.size(), first + archive::writer::cards_per_batch);
    positions.clear();
    for (std::size_t at = first; at < end; ++at) positions.push_back(at);
    auto seen = reading->each_field_line_of(positions,
                                            [&](store::FieldLine& line) { cite(line, image_fields, cited); });
    if (!seen) return std::unexpected(seen.error());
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

  const std::filesystem::path partial = csv_scratch_folder(writer.destination, writer.name);
  std::filesystem::path final_folder = partial;
  final_folder.replace_extension();
  std::error_code ignored;
  std::error_code made;
  std::filesystem::create_directories(partial, made);
  if (made) return std::unexpected(ArchiveProblem::io(archive::disk::error_text(made.value())));

  auto written =
      write_partial(writer, families, cards, *reading, platform, total, partial.string(), connections);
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
