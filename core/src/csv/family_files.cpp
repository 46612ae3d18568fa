#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <span>
#include <unordered_map>

#include "archive/format.hpp"
#include "csv/block_writer.hpp"
#include "csv/cells.hpp"
#include "csv/export.hpp"
#include "csv/header.hpp"
#include "csv/records.hpp"
#include "csv/text.hpp"
#include "csv/words.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/disk.hpp"
#include "foundation/number_memo.hpp"
#include "foundation/processors.hpp"
#include "images/folder.hpp"
#include "json/json.hpp"
#include "model/runs.hpp"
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
  const auto before = [](const Element& a, const Element& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (platform_text::less(a.text, b.text)) return true;
    return !platform_text::less(b.text, a.text) && a.text < b.text;
  };
  // A card's few elements are put in order in place, as stably: the library's stable sort asks for a
  // buffer at each call, and most slots hold one or two.
  constexpr std::size_t few = 16;
  if (elements.size() > few) return std::stable_sort(elements.begin(), elements.end(), before);
  for (std::size_t at = 1; at < elements.size(); ++at) {
    if (!before(elements[at], elements[at - 1])) continue;
    Element moved = std::move(elements[at]);
    std::size_t to = at;
    for (; to > 0 && before(moved, elements[to - 1]); --to) elements[to] = std::move(elements[to - 1]);
    elements[to] = std::move(moved);
  }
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

  // A new batch of the cards at these places of the references, none holding anything yet.
  void begin(std::span<const std::size_t> positions,
             const std::vector<archive::writer::CardReference>& references) {
    card_at_.clear();
    last_card_.reset();
    last_at_.reset();
    for (std::size_t at = 0; at < positions.size(); ++at) card_at_.emplace(references[positions[at]].id, at);
    reset(slots_, positions.size() * columns_);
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

// The card's creation cell into `out`, in place of what it held.
void creation_cell(const CardToWrite& card, cells::InstantTexts& instants, std::string& out) {
  if (card.created) {
    instants.write(*card.created, out);
  } else {
    out.clear();
  }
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

// A row being appended cell by cell; whether a cell is not empty, since a row of empty cells reads back as
// no record.
struct RowText {
  std::string& out;
  char separator;
  bool blank = true;

  void cell(std::string_view text) {
    blank = blank && text.empty();
    records::write_cell(text, separator, out);
    out.push_back(separator);
  }
  // A cell already as the file holds it.
  void written_cell(std::string_view cell) {
    blank = blank && cell.empty();
    out.append(cell);
    out.push_back(separator);
  }
  // The creation cell, then CR LF; whether a cell was not empty. An instant's text holds no byte that asks
  // for quotes.
  bool end(std::string_view created) {
    blank = blank && created.empty();
    out.append(created);
    out.append("\r\n");
    return !blank;
  }
};

// Appends the card's row: a cell per column (the slots' values taken), its creation (made in `created`),
// CR LF. Whether a cell is not empty.
bool append_row(const std::vector<std::optional<FieldType>>& types, std::span<Slot> card,
                const CardToWrite& written, const CellWriter& writer, cells::InstantTexts& instants,
                std::string& created, std::string& out) {
  RowText row{out, writer.separator};
  for (std::size_t c = 0; c < types.size(); ++c) {
    if (const std::string* text = plain_text(types[c], card[c])) {
      row.cell(*text);
    } else {
      row.cell(card_cell(types[c], card[c], writer.copies, writer.answers, writer.context));
    }
  }
  creation_cell(written, instants, created);
  return row.end(created);
}

// Whether the family's rows may be made in any order: no cell of it copies an image, whose copy is named
// after the first card that shows it.
bool copies_no_image(const FamilyToWrite& family) {
  return std::none_of(family.columns.begin(), family.columns.end(), [](const Field& field) {
    const auto type = field.kind();
    return type && (*type == FieldType::Image || *type == FieldType::Gallery);
  });
}

// The checkbox's words of the export's language as cells of its file: the words are looked up once.
struct CheckboxCells {
  std::string checked;
  std::string unchecked;

  CheckboxCells(std::string_view language, char separator) {
    records::write_cell(words::checked(language), separator, checked);
    records::write_cell(words::unchecked(language), separator, unchecked);
  }
};

// The cell of a stored value of a field that shows no image, as `card_cell` writes it: the common kinds
// made from the stored columns as they stand, the others from the value. True when `out` is the cell as the
// file holds it (a number, whose text has no byte that asks for quotes, or a checkbox's word), false when
// it is the cell's text.
bool stored_cell(std::optional<FieldType> type, const store::StoredValue& stored, const CellWriter& writer,
                 const CheckboxCells& checkbox, std::string& out) {
  using Stored = store::StoredValue::Kind;
  out.clear();
  if (type) {
    switch (*type) {
      case FieldType::Date:
        if (stored.kind != Stored::text) break;
        out.assign(stored.text);
        return false;
      case FieldType::Text:
      case FieldType::LongText:
      case FieldType::Choice:
      case FieldType::Url:
        if (stored.kind != Stored::text || cells::needs_guard(stored.text)) break;
        out.assign(stored.text);
        return false;
      case FieldType::Number:
      case FieldType::Price:
      case FieldType::Stars:
        if (stored.kind == Stored::number) {
          out = json::ecmascript_number(stored.number);
          std::replace(out.begin(), out.end(), '.', writer.context.decimal);
          return true;
        }
        if (stored.kind != Stored::json) return true;
        break;
      case FieldType::Checkbox:
        if (stored.kind == Stored::text) {
          out.assign(stored.text);
          return false;
        }
        if (stored.kind == Stored::json && (stored.text == "true" || stored.text == "false")) {
          out = stored.text == "true" ? checkbox.checked : checkbox.unchecked;
          return true;
        }
        break;
      default:
        break;
    }
  }
  Slot slot{stored.value(), {}};
  out = card_cell(type, slot, writer.copies, writer.answers, writer.context);
  return false;
}

// What one card holds in one column, read from the columns: its cell made from its value, or its elements.
struct StoredSlot {
  bool valued = false;
  // Whether `cell` is as the file holds it, else its text.
  bool written = false;
  std::string cell;
  std::vector<Element> elements;
};

// The rows of a window of a family's cards, in the family's order, made on one connection from reads of
// the column tables by ranges of card numbers. A card with lines kept whole gets no row here.
struct WindowRows {
  std::string text;
  // Per card of the window: where its row ends in `text`, whether a cell of it is not empty, whether its
  // lines are kept whole.
  std::vector<std::size_t> ends;
  std::vector<char> filled;
  std::vector<char> held;
};

// Cards whose numbers stand this close are read by one range, the cards between passed over.
constexpr std::int64_t range_gap = 64;

// What one connection keeps from window to window of a family.
class WindowMaker {
 public:
  WindowMaker(const FamilyToWrite& family, const Writer& writer)
      : types_(types_of(family)),
        context_{writer.zone, writer.language, [](std::string_view) { return std::optional<std::string>(); },
                 writer.decimal()},
        separator_(writer.cell_separator()),
        checkbox_(writer.language, separator_),
        instants_(writer.zone) {
    for (std::size_t c = 0; c < family.columns.size(); ++c) column_at_.emplace(family.columns[c].id, c);
  }

  ArchiveResult<void> make(archive::writer::LineSource& source, std::size_t connection,
                           const archive::writer::Reading& reading, std::span<const CardToWrite> cards,
                           WindowRows& rows) {
    const std::size_t columns = types_.size();
    targets_.clear();
    rows.held.assign(cards.size(), 0);
    for (std::size_t at = 0; at < cards.size(); ++at) {
      const archive::writer::CardReference& card = reading.cards()[cards[at].position];
      if (card.held_whole || !card.stored || !card.stored->number) {
        rows.held[at] = 1;
      } else {
        targets_.emplace_back(*card.stored->number, at);
      }
    }
    std::sort(targets_.begin(), targets_.end());
    slots_.resize(cards.size() * columns);
    for (StoredSlot& slot : slots_) {
      slot.valued = false;
      slot.elements.clear();
    }
    const auto take = [&](const store::ColumnRow& line) { this->take(line); };
    for (std::size_t first = 0; first < targets_.size();) {
      std::size_t last = first;
      while (last + 1 < targets_.size() && targets_[last + 1].first - targets_[last].first <= range_gap)
        ++last;
      first_ = cursor_ = first;
      end_ = last + 1;
      auto read = source.each_column_row(connection, targets_[first].first, targets_[last].first, take);
      if (!read) return std::unexpected(ArchiveProblem::io(read.error().message));
      first = last + 1;
    }
    rows.text.clear();
    rows.ends.assign(cards.size(), 0);
    rows.filled.assign(cards.size(), 0);
    for (std::size_t at = 0; at < cards.size(); ++at) {
      if (!rows.held[at]) rows.filled[at] = append(cards[at], at * columns, rows.text);
      rows.ends[at] = rows.text.size();
    }
    return {};
  }

 private:
  // The rows of a range come in the order of the cards' numbers, the elements first, then the values.
  void take(const store::ColumnRow& line) {
    if (cursor_ >= end_ || targets_[cursor_].first > line.card) cursor_ = first_;
    while (cursor_ < end_ && targets_[cursor_].first < line.card) ++cursor_;
    if (cursor_ >= end_ || targets_[cursor_].first != line.card) return;
    const auto column = column_of(line);
    if (!column) return;
    StoredSlot& slot = slots_[targets_[cursor_].second * types_.size() + *column];
    const std::optional<FieldType>& type = types_[*column];
    if (line.kind == store::FieldLine::Kind::element) {
      slot.elements.push_back({line.rank, std::string(line.text)});
    } else if (!type || !type->holds_items()) {
      slot.written =
          stored_cell(type, line.value, {context_, copies_, answers_, separator_}, checkbox_, slot.cell);
      slot.valued = true;
    }
  }

  std::optional<std::size_t> column_of(const store::ColumnRow& line) {
    return column_of_number_.of(line.field, [&] {
      const auto found = column_at_.find(line.field_id);
      return found == column_at_.end() ? std::nullopt : std::optional(found->second);
    });
  }

  bool append(const CardToWrite& card, std::size_t first_slot, std::string& out) {
    RowText row{out, separator_};
    for (std::size_t c = 0; c < types_.size(); ++c) {
      StoredSlot& slot = slots_[first_slot + c];
      const std::optional<FieldType>& type = types_[c];
      if (type && type->holds_items()) {
        if (slot.elements.empty()) {
          row.cell({});
          continue;
        }
        sort_elements(slot.elements);
        if (*type == FieldType::Tags) {
          row.cell(tags_cell(slot.elements));
          continue;
        }
        Slot items{std::nullopt, std::move(slot.elements)};
        row.cell(card_cell(type, items, copies_, answers_, context_));
        slot.elements = std::move(items.elements);
      } else if (!slot.valued) {
        row.written_cell({});
      } else if (slot.written) {
        row.written_cell(slot.cell);
      } else {
        row.cell(slot.cell);
      }
    }
    if (card.created != last_created_) {
      last_created_ = card.created;
      creation_cell(card, instants_, created_cell_);
    }
    return row.end(created_cell_);
  }

  // The cell `card_cell` writes for these tags, made in one buffer kept for the walk: the elements joined,
  // guarded as a formula would be.
  std::string_view tags_cell(const std::vector<Element>& elements) {
    tags_.clear();
    elements::append_joined(
        elements.size(), [&](std::size_t at) -> std::string_view { return elements[at].text; }, ";", tags_);
    if (cells::needs_guard(tags_)) tags_.insert(0, 1, '\'');
    return tags_;
  }

  std::vector<std::optional<FieldType>> types_;
  std::unordered_map<std::string_view, std::size_t> column_at_;
  // The column of a field number: a family's fields are few, and every card's rows name them again.
  NumberMemo<std::optional<std::size_t>> column_of_number_;
  ImageCopies copies_;
  ImageAnswers answers_;
  const cells::WriteContext context_;
  const char separator_;
  const CheckboxCells checkbox_;
  // The window's cards with a number: (number, place in the window), by number.
  std::vector<std::pair<std::int64_t, std::size_t>> targets_;
  std::vector<StoredSlot> slots_;
  // The current range of targets, and the target of the last row read.
  std::size_t first_ = 0;
  std::size_t cursor_ = 0;
  std::size_t end_ = 0;
  std::optional<std::string_view> last_created_;
  cells::InstantTexts instants_;
  std::string created_cell_;
  std::string tags_;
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

// The blocks of a read-back that are read at once, no more than the processors.
constexpr std::size_t blocks_at_once = 8;

// The records of the file's bytes from `from` to `to`, read on their own into `bytes` (the room of a block
// read before, kept: fresh memory costs a fault of the system per page); `Damaged` when they do not end
// where a record does (a text that follows would then continue their last record) or, given the header,
// when they do not begin with it, which is not counted. Read as written, without a decoded copy: no byte
// that stands for another changes where a record or a cell ends, and a header whose bytes changed is not
// the header.
ArchiveResult<std::uint64_t> count_block(int fd, std::uint64_t from, std::uint64_t to, char separator,
                                         const std::vector<std::string>* header, std::string& bytes) {
  int failed = 0;
  const std::size_t size = to - from;
  // The size asked, not the one handed to the call: GCC 12 hands it the room made, which may be larger.
  bytes.resize_and_overwrite(size, [&](char* data, std::size_t) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t read = ::pread(fd, data + got, size - got, static_cast<off_t>(from + got));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) failed = errno;
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    return got;
  });
  if (failed != 0) return io_error(failed);
  if (bytes.size() != size) return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  std::string_view text = bytes;
  if (header && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Counted one record at a time: the block is never held as records whole.
  records::RecordReader reader(text, separator);
  if (header) {
    records::Record record;
    if (!reader.next(record) || record.cells != *header)
      return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  }
  std::uint64_t records = 0;
  while (reader.skip()) ++records;
  if (!reader.ends_at_line_end()) return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  return records;
}

// The windows of cards, each one batch, that the connections make at once, per connection: enough to keep
// each busy, few enough that the rows held stay a small part of the file. Each group ends with connections
// idle while the last windows are made, so a group holds no fewer than `least_windows` (on two processors,
// a group of 16 windows left them idle for a twentieth of the rows' time).
constexpr std::size_t windows_per_connection = 8;
constexpr std::size_t least_windows = 64;

// A family that copies no image has its rows made by windows on the connections at once, from reads of the
// column tables by ranges of card numbers; its cards with lines kept whole are read with them, by batches.
class WindowsOfFamily {
 public:
  // Copies of one maker, which keeps no reference into itself.
  WindowsOfFamily(const Writer& writer, const FamilyToWrite& family, std::size_t connections)
      : makers_(connections, WindowMaker(family, writer)) {}

  // The rows of the batch that begins at `first`; made with the next batches when it is not among them.
  ArchiveResult<WindowRows*> batch_at(const std::vector<CardToWrite>& cards, std::size_t first,
                                      archive::writer::Reading& reading) {
    const std::size_t batch = archive::writer::cards_per_batch;
    const std::size_t index = first / batch;
    if (windows_.empty() || index >= first_window_ + windows_.size()) {
      const std::size_t left = (cards.size() - first + batch - 1) / batch;
      const std::size_t count =
          std::min(std::max(makers_.size() * windows_per_connection, least_windows), left);
      windows_.resize(count);
      first_window_ = index;
      std::vector<ArchiveResult<void>> made(count);
      std::atomic<std::size_t> next = 0;
      model::for_each_index(
          makers_.size(),
          [&](std::size_t k) {
            for (std::size_t i = next++; i < count; i = next++) {
              const std::size_t from = first + i * batch;
              const std::span<const CardToWrite> window(cards.data() + from,
                                                        std::min(cards.size(), from + batch) - from);
              made[i] = makers_[k].make(reading.source(), k, reading, window, windows_[i]);
            }
          },
          makers_.size());
      for (auto& one : made) {
        if (!one) return std::unexpected(one.error());
      }
    }
    return &windows_[index - first_window_];
  }

 private:
  // One per connection.
  std::vector<WindowMaker> makers_;
  std::vector<WindowRows> windows_;
  std::size_t first_window_ = 0;
};

// The family's file. `connections` read at once when the source keeps columns, else 0.
ArchiveResult<void> write_family(const Writer& writer, const FamilyToWrite& family,
                                 const std::vector<CardToWrite>& cards, std::size_t connections,
                                 archive::writer::Reading& reading, archive::ArchiveWriteSource& platform,
                                 std::uint64_t total, std::uint64_t& done, ImageCopies& copies) {
  const char separator = writer.cell_separator();
  const std::vector<std::string> header = header_cells(family, writer.language);
  // Room for a block and the batch that ends it, made at once: the first block does not grow by copies.
  std::string out;
  out.reserve(writer.block_bytes + writer.block_bytes / 4);
  out = "\xEF\xBB\xBF";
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
  cells::InstantTexts instants(writer.zone);
  std::string created;
  const std::vector<std::optional<FieldType>> types = types_of(family);
  const std::optional<std::size_t> title = title_column(family);
  std::optional<WindowsOfFamily> windows;
  if (connections > 0 && copies_no_image(family)) windows.emplace(writer, family, connections);
  Gathered gathered(family.columns);
  std::vector<std::size_t> positions;
  std::uint64_t rows = 0;
  // Where each block handed to the file ends in it.
  std::vector<std::uint64_t> ends;
  BlockWriter blocks(file.fd());
  const auto flush = [&] {
    if (out.empty()) return true;
    ends.push_back((ends.empty() ? 0 : ends.back()) + out.size());
    return blocks.put(out);
  };
  for (std::size_t first = 0; first < cards.size(); first += archive::writer::cards_per_batch) {
    if (platform.is_cancelled()) return std::unexpected(ArchiveProblem::of(Kind::Cancelled));
    const std::size_t end = std::min(cards.size(), first + archive::writer::cards_per_batch);
    const std::span<const CardToWrite> batch(cards.data() + first, end - first);
    WindowRows* made = nullptr;
    if (windows) {
      auto window = windows->batch_at(cards, first, reading);
      if (!window) return std::unexpected(window.error());
      made = *window;
    }
    // The cards read by their lines: all of the batch, or those of its window kept whole.
    positions.clear();
    for (std::size_t at = 0; at < batch.size(); ++at) {
      if (!made || made->held[at]) positions.push_back(batch[at].position);
    }
    if (!positions.empty()) {
      gathered.begin(positions, reading.cards());
      auto walked =
          reading.each_field_line_of(positions, [&](store::FieldLine& line) { gathered.add(line); });
      if (!walked) return std::unexpected(walked.error());
      gathered.done();
    }
    for (std::size_t at = 0, next_read = 0; at < batch.size(); ++at) {
      if (made && !made->held[at]) {
        // The window's rows that follow one another go in at once.
        std::size_t end = at;
        for (; end < batch.size() && !made->held[end]; ++end) rows += made->filled[end] != 0;
        const std::size_t from = at == 0 ? 0 : made->ends[at - 1];
        out.append(made->text, from, made->ends[end - 1] - from);
        at = end - 1;
        continue;
      }
      const std::span<Slot> card = gathered.card(next_read++);
      copies.base_name = image_stem(card, title);
      if (append_row(types, card, batch[at], cells_of, instants, created, out)) ++rows;
    }
    if (out.size() >= writer.block_bytes && !flush()) return io_error(blocks.finish());
    done += batch.size();
    platform.progress(done, total);
  }
  if (!flush()) return io_error(blocks.finish());
  if (const int failed = blocks.finish(); failed != 0) return io_error(failed);
  // The file is read back from the system's memory while its flush waits for the disk: the two read and
  // wait on the same bytes, and the folder takes its name only once both have succeeded.
  std::expected<void, std::string> pushed;
  ArchiveResult<void> read = {};
  model::for_each_waiting(
      2,
      [&](std::size_t i) {
        if (i == 0) {
          pushed = archive::disk::push(file.fd());
        } else {
          read = read_back(path, separator, header, ends, rows);
        }
      },
      2);
  if (!pushed) return std::unexpected(ArchiveProblem::io(pushed.error()));
  if (!file.close()) return io_error(errno);
  return read;
}

}  // namespace

ArchiveResult<void> read_back(const std::string& path, char separator, const std::vector<std::string>& header,
                              std::span<const std::uint64_t> ends, std::uint64_t rows) {
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd() < 0) return io_error(errno);
  struct stat status {};
  if (::fstat(file.fd(), &status) != 0) return io_error(errno);
  if (ends.empty() || !std::is_sorted(ends.begin(), ends.end()) ||
      static_cast<std::uint64_t>(status.st_size) != ends.back())
    return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  // The whole file reads as its blocks one after another, since each block ends where a record does. Each
  // reader takes the next block not yet taken into its one buffer.
  std::vector<ArchiveResult<std::uint64_t>> counted(ends.size());
  const std::size_t readers = std::min({blocks_at_once, foundation::processors(), ends.size()});
  std::uint64_t largest = ends[0];
  for (std::size_t block = 1; block < ends.size(); ++block)
    largest = std::max(largest, ends[block] - ends[block - 1]);
  std::vector<std::string> buffers(readers);
  std::atomic<std::size_t> next = 0;
  model::for_each_index(
      readers,
      [&](std::size_t reader) {
        buffers[reader].reserve(static_cast<std::size_t>(largest));
        for (std::size_t block = next++; block < ends.size(); block = next++) {
          counted[block] = count_block(file.fd(), block == 0 ? 0 : ends[block - 1], ends[block], separator,
                                       block == 0 ? &header : nullptr, buffers[reader]);
        }
      },
      readers);
  std::uint64_t read = 0;
  for (const auto& one : counted) {
    if (!one) return std::unexpected(one.error());
    read += *one;
  }
  if (read != rows) return std::unexpected(ArchiveProblem::of(Kind::Damaged));
  return {};
}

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
                                          const std::string& folder, std::size_t connections) {
  platform.progress(0, total);
  ImageCopies copies;
  copies.source = &platform;
  copies.folder = folder;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < families.size(); ++i) {
    auto written =
        write_family(writer, families[i], cards[i], connections, reading, platform, total, done, copies);
    if (!written) return std::unexpected(written.error());
  }
  FilesWritten result{families.size(), total, copies.copied, {}};
  for (const std::string& name : copies.missing) result.images_missing.push_back(name);
  std::sort(result.images_missing.begin(), result.images_missing.end());
  return result;
}

}  // namespace quillex::csv::export_
