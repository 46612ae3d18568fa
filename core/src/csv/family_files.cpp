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
    slots_.resize(cards.size() * columns_);
    for (Slot& slot : slots_) {
      slot.value.reset();
      slot.elements.clear();
    }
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
    for (Slot& slot : slots_) {
      std::stable_sort(slot.elements.begin(), slot.elements.end(), [](const Element& a, const Element& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (platform_text::less(a.text, b.text)) return true;
        return !platform_text::less(b.text, a.text) && a.text < b.text;
      });
    }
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

ArchiveResult<void> write_family(const Writer& writer, const FamilyToWrite& family,
                                 const std::vector<CardToWrite>& cards, archive::writer::Reading& reading,
                                 archive::ArchiveWriteSource& platform, std::uint64_t total,
                                 std::uint64_t& done, ImageCopies& copies) {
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
  std::vector<std::optional<FieldType>> types;
  for (const Field& field : family.columns) types.push_back(field.kind());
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
    gathered.begin(batch);
    auto walked = reading.each_field_line_of(positions, [&](store::FieldLine& line) { gathered.add(line); });
    if (!walked) return std::unexpected(walked.error());
    gathered.done();
    for (std::size_t at = 0; at < batch.size(); ++at) {
      const std::span<Slot> card = gathered.card(at);
      copies.base_name = image_stem(card, title);
      // A row of empty cells reads back as no record.
      bool blank = true;
      for (std::size_t c = 0; c < family.columns.size(); ++c) {
        const std::string cell = card_cell(types[c], card[c], copies, answers, context);
        blank = blank && cell.empty();
        records::write_cell(cell, separator, out);
        out.push_back(separator);
      }
      const std::string created = creation_cell(batch[at], writer.zone);
      blank = blank && created.empty();
      records::write_cell(created, separator, out);
      out.append("\r\n");
      if (!blank) ++rows;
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
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < families.size(); ++i) {
    auto written = write_family(writer, families[i], cards[i], reading, platform, total, done, copies);
    if (!written) return std::unexpected(written.error());
  }
  FilesWritten result{families.size(), total, copies.copied, {}};
  for (const std::string& name : copies.missing) result.images_missing.push_back(name);
  std::sort(result.images_missing.begin(), result.images_missing.end());
  return result;
}

}  // namespace quillex::csv::export_
