#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <unordered_map>

#include "archive/format.hpp"
#include "csv/cells.hpp"
#include "csv/export.hpp"
#include "csv/header.hpp"
#include "csv/records.hpp"
#include "csv/text.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/disk.hpp"
#include "images/folder.hpp"
#include "instant/instant.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::csv::export_ {

namespace {

using archive::ArchiveProblem;
using archive::ArchiveResult;
using Kind = ArchiveProblem::Kind;
using model::conversion::FieldContent;
using model::schema::FieldType;

std::unexpected<ArchiveProblem> io_error(int code) {
  return std::unexpected(ArchiveProblem::io(archive::disk::error_text(code)));
}

// An element of a card's field.
struct Element {
  double rank = 0;
  std::string text;
};

// What one card holds in one column: its value, its elements.
struct Slot {
  std::optional<json::Value> value;
  std::vector<Element> elements;
};

// A slot's elements in order: by rank, then by text.
void sort_elements(std::vector<Element>& elements) {
  std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (platform_text::less(a.text, b.text)) return true;
    return !platform_text::less(b.text, a.text) && a.text < b.text;
  });
}

// Every slot emptied, and as many as the columns.
void reset(std::vector<Slot>& slots, std::size_t columns) {
  slots.resize(columns);
  for (Slot& slot : slots) {
    slot.value.reset();
    slot.elements.clear();
  }
}

// The cards of a batch column by column, as their value and element lines give them. A later value of one
// field replaces an earlier one; elements are sorted by rank, then by text. The room is kept from batch to
// batch.
class Gathered {
 public:
  explicit Gathered(const std::vector<Field>& columns) : columns_(columns.size()) {
    for (std::size_t c = 0; c < columns.size(); ++c) column_at_.emplace(columns[c].id, c);
  }

  // A new batch of these cards, none holding anything yet.
  void begin(std::span<const CardToWrite> cards) {
    card_at_.clear();
    last_card_.reset();
    last_at_.reset();
    for (std::size_t at = 0; at < cards.size(); ++at) card_at_.emplace(cards[at].id, at);
    reset(slots_, cards.size() * columns_);
  }

  void add(store::FieldLine& line) {
    // A card's lines mostly come one after another: its place is looked up once for them.
    if (!last_card_ || line.card != *last_card_) {
      const auto card = card_at_.find(line.card);
      last_card_ = line.card;
      last_at_ = card == card_at_.end() ? std::nullopt : std::optional(card->second);
    }
    const auto column = column_at_.find(line.field);
    if (!last_at_ || column == column_at_.end()) return;
    Slot& slot = slots_[*last_at_ * columns_ + column->second];
    if (line.kind == store::FieldLine::Kind::value) {
      slot.value = std::move(*line.value);
    } else {
      slot.elements.push_back({line.rank, std::string(line.text)});
    }
  }

  // The elements put in order.
  void done() {
    for (Slot& slot : slots_) sort_elements(slot.elements);
  }

  // The slots of the batch's card at `at`, one per column.
  std::span<Slot> card(std::size_t at) { return {slots_.data() + at * columns_, columns_}; }

 private:
  std::size_t columns_;
  std::unordered_map<std::string_view, std::size_t> column_at_;
  std::unordered_map<std::string_view, std::size_t> card_at_;
  std::optional<std::string> last_card_;
  std::optional<std::size_t> last_at_;
  std::vector<Slot> slots_;
};

std::vector<std::string> header_cells(const FamilyToWrite& family, std::string_view language) {
  std::vector<std::string> cells;
  for (const Field& field : family.columns) {
    if (const auto type = field.kind()) {
      cells.push_back(header::write(field.label, words::Mark{*type}, field.choices, field.stars, language));
    } else {
      cells.push_back(field.label);
    }
  }
  cells.push_back(header::write("", words::Mark{}, {}, std::nullopt, language));
  return cells;
}

// The column of the field that names the card's image files, if any.
std::optional<std::size_t> title_column(const FamilyToWrite& family) {
  for (std::size_t c = 0; family.title && c < family.columns.size(); ++c) {
    if (family.columns[c].id == *family.title) return c;
  }
  return std::nullopt;
}

std::string image_stem(std::span<const Slot> card, std::optional<std::size_t> title) {
  if (title && card[*title].value) {
    if (const std::string* text = card[*title].value->as_string()) {
      const std::string_view trimmed = platform_text::trim_whitespace(*text);
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return "image";
}

// The paths of the copies of the images of the cell being written, by name.
using ImageAnswers = std::map<std::string, std::optional<std::string>, std::less<>>;

// The cell of one field of one card, its images copied first into `answers`, which `context` reads. The
// slot's value is taken.
std::string card_cell(std::optional<FieldType> type, Slot& slot, ImageCopies& copies, ImageAnswers& answers,
                      const cells::WriteContext& context) {
  std::optional<FieldContent> content;
  if (type && type->holds_items()) {
    if (slot.elements.empty()) return {};
    FieldContent::Items texts;
    texts.reserve(slot.elements.size());
    for (Element& element : slot.elements) texts.push_back(std::move(element.text));
    content = FieldContent::items(std::move(texts));
  } else {
    if (!slot.value) return {};
    if (!type) return model::schema::display_text(*slot.value);
    content = FieldContent::value(std::move(*slot.value));
  }
  answers.clear();
  if (*type == FieldType::Image) {
    if (const std::string* name = content->as_value()->as_string())
      answers[*name] = image_copy(copies, *name);
  } else if (*type == FieldType::Gallery) {
    for (const std::string& name : *content->as_items()) answers[name] = image_copy(copies, name);
  }
  return cells::write(*type, *content, context);
}

std::string creation_cell(const CardToWrite& card, const zone::Zone& zone) {
  if (!card.created) return {};
  const auto ms = instant::milliseconds(*card.created);
  return ms ? cells::instant_text(*ms, zone) : std::string();
}

std::vector<std::optional<FieldType>> types_of(const FamilyToWrite& family) {
  std::vector<std::optional<FieldType>> types;
  for (const Field& field : family.columns) types.push_back(field.kind());
  return types;
}

// The slot's text when its cell is that text as it stands: `cells::write` gives a text value of these types
// unchanged unless it must be guarded as a formula.
const std::string* plain_text(std::optional<FieldType> type, const Slot& slot) {
  if (!type || !slot.value) return nullptr;
  const std::string* text = slot.value->as_string();
  if (!text) return nullptr;
  switch (*type) {
    case FieldType::Date:
      return text;
    case FieldType::Text:
    case FieldType::LongText:
    case FieldType::Choice:
    case FieldType::Url:
      return cells::needs_guard(*text) ? nullptr : text;
    default:
      return nullptr;
  }
}

// What writing a card's cells takes beside its slots.
struct CellWriter {
  const cells::WriteContext& context;
  ImageCopies& copies;
  ImageAnswers& answers;
  char separator;
};

// Appends the card's row: a cell per column (the slots' values taken), its creation, CR LF. Whether a cell
// is not empty: a row of empty cells reads back as no record.
bool append_row(const std::vector<std::optional<FieldType>>& types, std::span<Slot> card,
                const CardToWrite& written, const CellWriter& writer, std::string& out) {
  bool blank = true;
  for (std::size_t c = 0; c < types.size(); ++c) {
    if (const std::string* text = plain_text(types[c], card[c])) {
      blank = blank && text->empty();
      records::write_cell(*text, writer.separator, out);
      out.push_back(writer.separator);
      continue;
    }
    const std::string cell = card_cell(types[c], card[c], writer.copies, writer.answers, writer.context);
    blank = blank && cell.empty();
    records::write_cell(cell, writer.separator, out);
    out.push_back(writer.separator);
  }
  const std::string created = creation_cell(written, writer.context.zone);
  blank = blank && created.empty();
  records::write_cell(created, writer.separator, out);
  out.append("\r\n");
  return !blank;
}

// A card's row made before its family's file is written.
struct MadeRow {
  std::string text;
  // Whether a cell of it is not empty.
  bool filled = false;
};

// Whether the family's rows may be made in any order: no cell of it copies an image, whose copy is named
// after the first card that shows it.
bool copies_no_image(const FamilyToWrite& family) {
  return std::none_of(family.columns.begin(), family.columns.end(), [](const Field& field) {
    const auto type = field.kind();
    return type && (*type == FieldType::Image || *type == FieldType::Gallery);
  });
}

// The rows of the families that copy no image, made from one walk of the column tables in the order of the
// cards' numbers rather than from a read of each batch of cards; a card with lines kept whole is read with
// them, by batches. The other families get none.
class RowsFromColumns {
 public:
  using Made = std::vector<std::optional<std::vector<MadeRow>>>;

  RowsFromColumns(const Writer& writer, const std::vector<FamilyToWrite>& families,
                  const std::vector<std::vector<CardToWrite>>& cards, archive::writer::Reading& reading,
                  archive::ArchiveWriteSource& platform)
      : families_(families),
        cards_(cards),
        reading_(reading),
        platform_(platform),
        context_{writer.zone, writer.language, [](std::string_view) { return std::optional<std::string>(); },
                 writer.decimal()},
        cells_{context_, copies_, answers_, writer.cell_separator()},
        made_(families.size()),
        plans_(families.size()) {
    for (std::size_t f = 0; f < families.size(); ++f) {
      if (!copies_no_image(families[f])) continue;
      made_[f].emplace(cards[f].size());
      plans_[f].types = types_of(families[f]);
      for (std::size_t c = 0; c < families[f].columns.size(); ++c)
        plans_[f].column_at.emplace(families[f].columns[c].id, c);
      for (std::size_t at = 0; at < cards[f].size(); ++at) {
        const archive::writer::CardReference& card = reading.cards()[cards[f][at].position];
        if (card.held_whole || !card.stored || !card.stored->number) {
          plans_[f].held.push_back(at);
        } else {
          targets_.push_back({*card.stored->number, f, at});
        }
      }
    }
    std::sort(targets_.begin(), targets_.end(),
              [](const Target& a, const Target& b) { return a.number < b.number; });
  }

  ArchiveResult<Made> make() && {
    if (!targets_.empty()) {
      auto walked =
          reading_.source().each_field_line_by_number([&](store::FieldLine& line) { return take(line); });
      if (!walked) return std::unexpected(ArchiveProblem::io(walked.error().message));
      if (cancelled_) return std::unexpected(ArchiveProblem::of(Kind::Cancelled));
      if (filling_) make_row(*filling_, true);
      while (next_ < targets_.size()) make_row(next_++, false);
    }
    for (std::size_t f = 0; f < families_.size(); ++f) {
      if (auto held = make_held(f); !held) return std::unexpected(held.error());
    }
    return std::move(made_);
  }

 private:
  // A card the walk makes the row of: its number, its family and its place in the family's cards.
  struct Target {
    std::int64_t number = 0;
    std::size_t family = 0;
    std::size_t at = 0;
  };
  struct Plan {
    std::vector<std::optional<FieldType>> types;
    std::unordered_map<std::string_view, std::size_t> column_at;
    std::unordered_map<std::int64_t, std::optional<std::size_t>> column_of_number;
    // The places of the cards read with their lines kept whole.
    std::vector<std::size_t> held;
  };
  // An element met before the values, kept until its card's row is made.
  struct Waiting {
    std::size_t target = 0;
    std::size_t column = 0;
    Element element;
  };

  // The walk gives the elements, then the values, each in the order of the cards' numbers.
  bool take(store::FieldLine& line) {
    if (++taken_ % 4096 == 0 && platform_.is_cancelled()) {
      cancelled_ = true;
      return false;
    }
    const auto target = target_of(line.card_number);
    if (!target) return true;
    const auto column = column_of(targets_[*target].family, line);
    if (!column) return true;
    if (line.kind == store::FieldLine::Kind::element) {
      waiting_.push_back({*target, *column, {line.rank, std::string(line.text)}});
      return true;
    }
    if (filling_ != target) {
      if (filling_) make_row(*filling_, true);
      while (next_ < *target) make_row(next_++, false);
      filling_ = target;
      next_ = *target + 1;
      reset(slots_, families_[targets_[*target].family].columns.size());
    }
    slots_[*column].value = std::move(*line.value);
    return true;
  }

  std::optional<std::size_t> target_of(std::int64_t number) {
    if (number != last_number_) {
      last_number_ = number;
      const auto found = std::lower_bound(targets_.begin(), targets_.end(), number,
                                          [](const Target& t, std::int64_t n) { return t.number < n; });
      last_target_ = found != targets_.end() && found->number == number
                         ? std::optional<std::size_t>(static_cast<std::size_t>(found - targets_.begin()))
                         : std::nullopt;
    }
    return last_target_;
  }

  // Looked up by the field's number once its id is found.
  std::optional<std::size_t> column_of(std::size_t family, const store::FieldLine& line) {
    Plan& plan = plans_[family];
    const auto known = plan.column_of_number.find(line.field_number);
    if (known != plan.column_of_number.end()) return known->second;
    const auto found = plan.column_at.find(line.field);
    const auto column =
        found == plan.column_at.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    plan.column_of_number.emplace(line.field_number, column);
    return column;
  }

  // The target's row, its values already in the slots when `filled`.
  void make_row(std::size_t t, bool filled) {
    const Target& target = targets_[t];
    if (!filled) reset(slots_, families_[target.family].columns.size());
    for (; waiting_at_ < waiting_.size() && waiting_[waiting_at_].target == t; ++waiting_at_) {
      Waiting& waiting = waiting_[waiting_at_];
      slots_[waiting.column].elements.push_back(std::move(waiting.element));
    }
    for (Slot& slot : slots_) sort_elements(slot.elements);
    MadeRow& row = (*made_[target.family])[target.at];
    row.filled =
        append_row(plans_[target.family].types, slots_, cards_[target.family][target.at], cells_, row.text);
  }

  // The rows of the family's cards with lines kept whole, by batches.
  ArchiveResult<void> make_held(std::size_t f) {
    const std::vector<std::size_t>& held = plans_[f].held;
    Gathered gathered(families_[f].columns);
    std::vector<CardToWrite> batch;
    std::vector<std::size_t> positions;
    for (std::size_t first = 0; first < held.size(); first += archive::writer::cards_per_batch) {
      const std::size_t end = std::min(held.size(), first + archive::writer::cards_per_batch);
      batch.clear();
      positions.clear();
      for (std::size_t i = first; i < end; ++i) {
        batch.push_back(cards_[f][held[i]]);
        positions.push_back(batch.back().position);
      }
      gathered.begin(batch);
      auto walked =
          reading_.each_field_line_of(positions, [&](store::FieldLine& line) { gathered.add(line); });
      if (!walked) return std::unexpected(walked.error());
      gathered.done();
      for (std::size_t i = first; i < end; ++i) {
        MadeRow& row = (*made_[f])[held[i]];
        row.filled =
            append_row(plans_[f].types, gathered.card(i - first), batch[i - first], cells_, row.text);
      }
    }
    return {};
  }

  const std::vector<FamilyToWrite>& families_;
  const std::vector<std::vector<CardToWrite>>& cards_;
  archive::writer::Reading& reading_;
  archive::ArchiveWriteSource& platform_;
  ImageCopies copies_;
  ImageAnswers answers_;
  const cells::WriteContext context_;
  const CellWriter cells_;
  Made made_;
  std::vector<Plan> plans_;
  // Sorted by number.
  std::vector<Target> targets_;
  std::vector<Waiting> waiting_;
  std::size_t waiting_at_ = 0;
  std::vector<Slot> slots_;
  // The target whose values the slots hold, and the first target whose row is not made yet.
  std::optional<std::size_t> filling_;
  std::size_t next_ = 0;
  std::int64_t last_number_ = 0;
  std::optional<std::size_t> last_target_;
  std::uint64_t taken_ = 0;
  bool cancelled_ = false;
};

// An open file, closed once.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  ~File() { close(); }
  int fd() const { return fd_; }
  bool close() { return fd_ < 0 || ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The written text is handed to the file in blocks of this size at least.
constexpr std::size_t flushed_bytes = 4 << 20;

ArchiveResult<void> read_back(const std::string& path, char separator, const std::vector<std::string>& header,
                              std::uint64_t rows) {
  auto bytes = images::folder::read_file(path);
  if (!bytes) return std::unexpected(ArchiveProblem::io(bytes.error().message));
  const std::string text = text::decode(std::move(*bytes));
  // Counted one record at a time: the file is never held as records whole.
  records::RecordReader reader(text, separator);
  records::Record record;
  if (!reader.next(record) || record.cells != header)
    return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  std::uint64_t read = 0;
  while (reader.next(record)) ++read;
  if (read != rows) return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  return {};
}

// The family's file; its rows from `made` when they were made ahead.
ArchiveResult<void> write_family(const Writer& writer, const FamilyToWrite& family,
                                 const std::vector<CardToWrite>& cards, const std::vector<MadeRow>* made,
                                 archive::writer::Reading& reading, archive::ArchiveWriteSource& platform,
                                 std::uint64_t total, std::uint64_t& done, ImageCopies& copies) {
  const char separator = writer.cell_separator();
  const std::vector<std::string> header = header_cells(family, writer.language);
  std::string out = "\xEF\xBB\xBF";
  records::write_record(header, separator, out);
  const std::string path = copies.folder + "/" + family.file;
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd() < 0) return io_error(errno);
  copies.family_folder = family.file.substr(0, family.file.size() - writer.extension().size() - 1);
  copies.used_names = Taken();
  // One context serves every cell of the family.
  ImageAnswers answers;
  const cells::WriteContext context{writer.zone, writer.language,
                                    [&](std::string_view name) { return cell_image_path(answers, name); },
                                    writer.decimal()};
  const CellWriter cells_of{context, copies, answers, separator};
  const std::vector<std::optional<FieldType>> types = types_of(family);
  const std::optional<std::size_t> title = title_column(family);
  Gathered gathered(family.columns);
  std::vector<std::size_t> positions;
  std::uint64_t rows = 0;
  for (std::size_t first = 0; first < cards.size(); first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return std::unexpected(ArchiveProblem::of(Kind::Cancelled));
    const std::size_t end = std::min(cards.size(), first + archive::writer::cards_per_batch);
    const std::span<const CardToWrite> batch(cards.data() + first, end - first);
    positions.clear();
    for (const CardToWrite& card : batch) positions.push_back(card.position);
    if (!made) {
      gathered.begin(batch);
      auto walked =
          reading.each_field_line_of(positions, [&](store::FieldLine& line) { gathered.add(line); });
      if (!walked) return std::unexpected(walked.error());
      gathered.done();
    }
    for (std::size_t at = 0; at < batch.size(); ++at) {
      if (made) {
        const MadeRow& row = (*made)[first + at];
        out.append(row.text);
        if (row.filled) ++rows;
        continue;
      }
      const std::span<Slot> card = gathered.card(at);
      copies.base_name = image_stem(card, title);
      if (append_row(types, card, batch[at], cells_of, out)) ++rows;
    }
    if (out.size() >= flushed_bytes) {
      if (!archive::disk::write_all(file.fd(), out)) return io_error(errno);
      out.clear();
    }
    done += batch.size();
    platform.progress(done, total);
  }
  if (!archive::disk::write_all(file.fd(), out)) return io_error(errno);
  if (auto pushed = archive::disk::push(file.fd()); !pushed)
    return std::unexpected(ArchiveProblem::io(pushed.error()));
  if (!file.close()) return io_error(errno);
  return read_back(path, separator, header, rows);
}

}  // namespace

std::optional<std::string> image_copy(ImageCopies& copies, const std::string& name) {
  if (const auto known = copies.answers.find(name); known != copies.answers.end()) return known->second;
  std::optional<std::string> answer;
  if (auto bytes = images::folder::read_file(copies.source->large_image_path(name));
      bytes && fingerprint::sha256(*bytes) == name) {
    const std::string file =
        unique_name(archive::format::name_of(copies.base_name), "jpg", copies.used_names);
    const std::filesystem::path folder =
        std::filesystem::path(copies.folder) / "images" / copies.family_folder;
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::filesystem::path target = folder / file;
    if (!made) {
      File out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
      if (out.fd() >= 0 && archive::disk::write_all(out.fd(), *bytes) && out.close()) {
        if (auto again = images::folder::read_file(target); again && fingerprint::sha256(*again) == name) {
          answer = "images/" + copies.family_folder + "/" + file;
          ++copies.copied;
        }
      }
    }
  }
  if (!answer) copies.missing.insert(name);
  copies.answers.emplace(name, answer);
  return answer;
}

std::optional<std::string> cell_image_path(
    const std::map<std::string, std::optional<std::string>, std::less<>>& answers, std::string_view name) {
  const auto found = answers.find(name);
  return found == answers.end() ? std::nullopt : found->second;
}

ArchiveResult<FilesWritten> write_partial(const Writer& writer, const std::vector<FamilyToWrite>& families,
                                          const std::vector<std::vector<CardToWrite>>& cards,
                                          archive::writer::Reading& reading,
                                          archive::ArchiveWriteSource& platform, std::uint64_t total,
                                          const std::string& folder) {
  platform.progress(0, total);
  ImageCopies copies;
  copies.source = &platform;
  copies.folder = folder;
  RowsFromColumns::Made made(families.size());
  if (reading.source().keeps_columns()) {
    auto rows = RowsFromColumns(writer, families, cards, reading, platform).make();
    if (!rows) return std::unexpected(rows.error());
    made = std::move(*rows);
  }
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const std::vector<MadeRow>* rows = made[i] ? &*made[i] : nullptr;
    auto written = write_family(writer, families[i], cards[i], rows, reading, platform, total, done, copies);
    if (!written) return std::unexpected(written.error());
    made[i].reset();
  }
  FilesWritten result{families.size(), total, copies.copied, {}};
  for (const std::string& name : copies.missing) result.images_missing.push_back(name);
  std::sort(result.images_missing.begin(), result.images_missing.end());
  return result;
}

}  // namespace quillex::csv::export_
