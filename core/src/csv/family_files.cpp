#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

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

// Texts of the batch's lines, which stay held while the batch is written.
struct Element {
  double rank = 0;
  std::string_view text;
};

// What one card holds, by field id: its values, and its elements in order.
struct CardFields {
  std::map<std::string_view, const json::Value*, std::less<>> values;
  std::map<std::string_view, std::vector<Element>, std::less<>> elements;
};

// The cards of a batch as their value and element lines give them. A later value of one field replaces an
// earlier one; elements are sorted by rank, then by text. The lines are held as long as the gathering.
class Gathered {
 public:
  void add(std::string_view table, const model::lines::SharedLine& line) {
    if (!line) return;
    if (table == "values") {
      const json::Value* value = line->find("value");
      const std::string* card = text_in(*line, "cardId");
      const std::string* field = text_in(*line, "fieldId");
      if (!value || !card || !field) return;
      lines_.push_back(line);
      card_fields(*card).values.insert_or_assign(*field, value);
    } else if (table == "items") {
      const std::string* card = text_in(*line, "cardId");
      const std::string* field = text_in(*line, "fieldId");
      const std::string* text = text_in(*line, "text");
      if (!card || !field || !text) return;
      lines_.push_back(line);
      const json::Value* rank = line->find("rank");
      card_fields(*card).elements[*field].push_back({rank ? rank->as_double().value_or(0) : 0, *text});
    }
  }

  // The cards, their elements in order.
  const std::map<std::string_view, CardFields, std::less<>>& done() {
    for (auto& [card, fields] : cards_) {
      for (auto& [field, elements] : fields.elements) {
        std::stable_sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) {
          if (a.rank != b.rank) return a.rank < b.rank;
          return platform_text::less(a.text, b.text);
        });
      }
    }
    return cards_;
  }

 private:
  static const std::string* text_in(const json::Value& line, std::string_view key) {
    const json::Value* member = line.find(key);
    return member ? member->as_string() : nullptr;
  }
  // A card's lines mostly come one after another: its entry is looked up once for them.
  CardFields& card_fields(std::string_view card) {
    if (last_ == nullptr || last_card_ != card) {
      last_card_ = card;
      last_ = &cards_[card];
    }
    return *last_;
  }

  std::map<std::string_view, CardFields, std::less<>> cards_;
  std::string_view last_card_;
  CardFields* last_ = nullptr;
  std::vector<model::lines::SharedLine> lines_;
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

std::string image_stem(const FamilyToWrite& family, const CardFields* card) {
  if (card && family.title) {
    const auto value = card->values.find(*family.title);
    if (value != card->values.end()) {
      if (const std::string* text = value->second->as_string()) {
        const std::string_view trimmed = platform_text::trim_whitespace(*text);
        if (!trimmed.empty()) return std::string(trimmed);
      }
    }
  }
  return "image";
}

// The paths of the copies of the images of the cell being written, by name.
using ImageAnswers = std::map<std::string, std::optional<std::string>, std::less<>>;

// The cell of one field of one card, its images copied first into `answers`, which `context` reads.
std::string card_cell(const Field& field, const CardFields* card, ImageCopies& copies, ImageAnswers& answers,
                      const cells::WriteContext& context) {
  if (!card) return {};
  const auto type = field.kind();
  std::optional<FieldContent> content;
  if (type && type->holds_items()) {
    const auto elements = card->elements.find(field.id);
    if (elements == card->elements.end() || elements->second.empty()) return {};
    FieldContent::Items texts;
    for (const Element& element : elements->second) texts.emplace_back(element.text);
    content = FieldContent::items(std::move(texts));
  } else {
    const auto value = card->values.find(field.id);
    if (value == card->values.end()) return {};
    if (!type) return model::schema::display_text(*value->second);
    content = FieldContent::value(*value->second);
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

// The number of records that a row reads back as: none when every cell is empty.
bool reads_back(const std::vector<std::string>& cells) {
  return std::any_of(cells.begin(), cells.end(), [](const std::string& cell) { return !cell.empty(); });
}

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
  std::string out;
  records::write_record(header, separator, out);
  const std::string path = copies.folder + "/" + family.file;
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.fd() < 0 || !archive::disk::write_all(file.fd(), "\xEF\xBB\xBF")) return io_error(errno);
  copies.family_folder = family.file.substr(0, family.file.size() - writer.extension().size() - 1);
  copies.used_names = Taken();
  // One context serves every cell of the family.
  ImageAnswers answers;
  const cells::WriteContext context{writer.zone, writer.language,
                                    [&](std::string_view name) { return cell_image_path(answers, name); },
                                    writer.decimal()};
  std::uint64_t rows = 0;
  for (std::size_t first = 0; first < cards.size(); first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return std::unexpected(ArchiveProblem::of(Kind::Cancelled));
    const std::size_t end = std::min(cards.size(), first + archive::writer::cards_per_batch);
    std::vector<std::size_t> positions;
    for (std::size_t at = first; at < end; ++at) positions.push_back(cards[at].position);
    Gathered gathered;
    auto walked = reading.each_line_of(
        positions, [&](std::string_view table, std::string_view, const model::lines::SharedLine& line) {
          gathered.add(table, line);
        });
    if (!walked) return std::unexpected(walked.error());
    const auto& by_card = gathered.done();
    std::vector<std::string> cells;
    for (std::size_t at = first; at < end; ++at) {
      const auto found = by_card.find(cards[at].id);
      const CardFields* card = found == by_card.end() ? nullptr : &found->second;
      copies.base_name = image_stem(family, card);
      cells.clear();
      for (const Field& field : family.columns)
        cells.push_back(card_cell(field, card, copies, answers, context));
      cells.push_back(creation_cell(cards[at], writer.zone));
      if (reads_back(cells)) ++rows;
      records::write_record(cells, separator, out);
    }
    if (!archive::disk::write_all(file.fd(), out)) return io_error(errno);
    out.clear();
    done += end - first;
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
