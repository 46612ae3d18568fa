/*
 * Opens a source by its format and carries its lines into a collection base. `contents` comes
 * first: it stores the line maker and a fresh naming, without which the line calls answer
 * DamagedStructure. Image names then arrive through `images_named` while `put_named_lines` already
 * runs. Lines flow from the reader in parts, get fresh ids on other threads and are written in the
 * order they came. An exception while lines are made poisons the source for every later call that
 * needs the maker.
 */
#include "import/import_source.hpp"

#include <stdexcept>

#include "foundation/in_order.hpp"
#include "import/names.hpp"
#include "json/json.hpp"
#include "model/collection_model.hpp"

namespace quillex::import {

namespace {

// A part of lines with their fresh ids, to be written.
struct Renewed {
  model::lines::LineState lines;
  std::vector<model::lines::TextLine> text_lines;
  // The cards' lines of a reader that packs them, kept packed.
  std::optional<model::lines::PackedLines> packed;
};

const Format* find(Formats formats, std::string_view id) {
  for (const Format& format : formats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}

}  // namespace

// An unknown format, or one without a test of its own, recognizes no file.
bool import_recognizes(Formats formats, std::string_view format, const std::string& path) {
  const Format* known = find(formats, format);
  return known && known->recognizes && known->recognizes(path);
}

bool import_may_open(Formats formats, std::string_view format, const std::string& path) {
  const Format* known = find(formats, format);
  // A format without a `may_open` test is taken to open any path.
  return known && known->open && (!known->may_open || known->may_open(path));
}

std::string import_collection_name(Formats formats, std::string_view format, const std::string& path) {
  const Format* known = find(formats, format);
  if (known && known->collection_name) return known->collection_name(path);
  return file_stem_text(path);
}

std::optional<std::int64_t> import_modified(Formats formats, std::string_view format,
                                            const std::string& path) {
  const Format* known = find(formats, format);
  if (known && known->modified) return known->modified(path);
  return modified_ms(path);
}

ImportResult<std::unique_ptr<ImportSource>> ImportSource::open(Formats formats, std::string_view format,
                                                               OpenRequest request) {
  const Format* known = find(formats, format);
  if (!known || !known->open) return std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  auto reader = known->open(request);
  if (!reader) return std::unexpected(std::move(reader.error()));
  std::error_code unknown;
  // A size that cannot be read does not refuse the import; the source then simply has none.
  const std::uintmax_t bytes = std::filesystem::file_size(request.path, unknown);
  return std::make_unique<ImportSource>(std::move(*reader),
                                        unknown ? std::nullopt : std::optional<std::uint64_t>(bytes));
}

// Call with slot_lock_ held, as it guards `poisoned_`. Nothing below resets the flag.
void ImportSource::refuse_if_poisoned() const {
  if (poisoned_) throw std::runtime_error("the import source failed during an earlier call");
}

ImportResult<SourceContents> ImportSource::contents(const std::string& scratch, const std::string& at,
                                                    const std::string& by) {
  {
    std::lock_guard guard(slot_lock_);
    refuse_if_poisoned();
  }
  // The reader works without the lock, so the poison is checked again before the results are
  // stored: another call may have failed meanwhile.
  auto made = reader_->contents(scratch, at, by);
  if (!made) return std::unexpected(std::move(made.error()));
  std::unordered_set<std::uint64_t> expected;
  for (const SourceImage& image : made->first.images) expected.insert(image.entry);
  std::lock_guard guard(slot_lock_);
  refuse_if_poisoned();
  slot_ = std::move(made->second);
  {
    // The naming has a lock of its own because slot_lock_ stays held while parts are made. If
    // `naming` needed that one, the thread bringing names would block on the very call that waits
    // for them.
    const std::lock_guard named(naming_lock_);
    naming_ = std::make_shared<ImageNaming>(std::move(expected));
  }
  return std::move(made->first);
}

// Hands out a share, not a reference: a later `contents` replaces the naming, and a caller still
// waiting on the old one keeps it alive.
std::shared_ptr<ImageNaming> ImportSource::naming() const {
  const std::lock_guard named(naming_lock_);
  return naming_;
}

// Does nothing before `contents` has succeeded, as no entry is expected yet.
void ImportSource::images_named(const ImageNames& names, std::span<const std::uint64_t> unnamed) {
  if (const auto naming = this->naming()) naming->give(names, unnamed);
}

ImportResult<std::string> ImportSource::lines(const ImageNames& images) {
  std::lock_guard guard(slot_lock_);
  refuse_if_poisoned();
  if (!slot_) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  // A problem returned leaves the source open to another call; only an exception poisons it.
  try {
    auto made = (*slot_)(images);
    if (!made) return std::unexpected(std::move(made.error()));
    json::Object whole;
    whole.emplace("cards", json::Value(std::move(made->cards)));
    whole.emplace("model", json::Value(std::move(made->model)));
    return json::canonical(json::Value(std::move(whole)));
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

ImportResult<void> ImportSource::lines_in_parts(const ImageNames& images, const LinePartTaker& take) {
  return lines_in_parts(images, take, Parting::keeping);
}

ImportResult<void> ImportSource::lines_in_parts(const ImageNames& images, const LinePartTaker& take,
                                                Parting parting) {
  // Held while `take` runs too, so another thread's `contents` or `lines` waits until the last
  // part is taken.
  std::lock_guard guard(slot_lock_);
  refuse_if_poisoned();
  if (!slot_) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  try {
    // When the reader makes parts itself, its answer is final, failure included. When it answers
    // nothing, the stored maker gives all the lines as a single part.
    if (auto parted = reader_->lines_in_parts(images, take, parting)) return std::move(*parted);
    auto made = (*slot_)(images);
    if (!made) return std::unexpected(std::move(made.error()));
    return take(std::move(*made));
  } catch (...) {
    poisoned_ = true;
    throw;
  }
}

ImportResult<void> ImportSource::lines_in_parts(const ImageNaming& naming,
                                                const std::function<bool()>& cancelled,
                                                const LinePartTaker& take) {
  {
    std::lock_guard guard(slot_lock_);
    refuse_if_poisoned();
    if (!slot_) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
    try {
      const Reader::PartNames names_of = [&](std::span<const std::uint64_t> entries) {
        return naming.of(entries, cancelled);
      };
      if (auto parted = reader_->lines_in_parts_as_named(names_of, take)) return std::move(*parted);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }
  // Reached when the reader cannot make parts as names come. The lock is released by now: this
  // wait can last as long as the images take, and the call below locks for itself.
  const std::optional<ImageNames> all = naming.all(cancelled);
  // This Io problem stands for a stop; `put_lines` tells it from a real one by asking `cancelled`
  // again.
  if (!all) return std::unexpected(ImportProblem::of(ImportProblem::Kind::Io));
  // The new collection is the lines' last use: the source may let go of each part's rows once it is taken.
  return lines_in_parts(*all, take, Parting::spending);
}

ImportResult<std::map<std::string, std::int64_t>> ImportSource::put_lines(
    const ImageNames& images, std::string_view at, std::string_view by, base::CollectionBase& base,
    const std::function<bool()>& cancelled) {
  // Every name is settled already, so no part waits. The temporary lives until the call returns.
  return put_lines(ImageNaming(images), at, by, base, cancelled);
}

ImportResult<std::map<std::string, std::int64_t>> ImportSource::put_named_lines(
    std::string_view at, std::string_view by, base::CollectionBase& base,
    const std::function<bool()>& cancelled) {
  const auto naming = this->naming();
  if (!naming) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  return put_lines(*naming, at, by, base, cancelled);
}

ImportResult<std::map<std::string, std::int64_t>> ImportSource::put_lines(
    const ImageNaming& naming, std::string_view at, std::string_view by, base::CollectionBase& base,
    const std::function<bool()>& cancelled) {
  // Declared outside the writing function, like `buffers` below, because the renewing tasks hold
  // references to both.
  const model::collection_model::FreshLines fresh(at, by);
  std::map<std::string, std::int64_t> put;
  bool stopped = false;
  // The writing function returns nothing, so the source's outcome leaves it through this variable,
  // apart from what the base answers in `written`.
  ImportResult<void> parted;
  const auto refused = [](const base::BaseProblem& problem) {
    return std::unexpected(ImportProblem::io(problem.display()));
  };
  // The renewed packed parts' buffers go round from the writer back to the threads that renew them.
  const auto buffers = std::make_shared<model::lines::PackedLines::Recycler>();
  auto written = base.put_parts(file_bytes_, [&](const base::CollectionBase::PartWriter& write) {
    // Each part gets its fresh ids on another thread while the part before it is written; the parts are
    // written in the order they came. Two threads keep up with the one writer.
    foundation::InOrder<std::optional<Renewed>> renewing(1, 2);
    const auto write_next = [&]() -> ImportResult<void> {
      std::optional<Renewed> renewed = renewing.take();
      // Nothing here means that a half of the part could not be given fresh ids.
      if (!renewed) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
      // Counted before the write, which moves the text lines away. The counts add up over parts
      // and forms: 3 JSON lines and 2 packed ones of one table give 5.
      for (const auto& [table, lines] : renewed->lines.tables) put[std::string(table)] += lines.size();
      for (const model::lines::TextLine& line : renewed->text_lines) ++put[line.table()];
      if (renewed->packed) {
        // A table's lines come together.
        std::string_view table_now;
        std::int64_t* count = nullptr;
        renewed->packed->each([&](std::string_view table, std::string_view, const auto&) {
          // The map is searched only when the table changes: lines of tables A, A, B cost two
          // searches. The pointer stays good because a std::map never moves its elements.
          if (!count || table != table_now) count = &put[std::string(table_now = table)];
          ++*count;
        });
      }
      const model::lines::PackedLines* packed = renewed->packed ? &*renewed->packed : nullptr;
      if (auto done = write(renewed->lines, std::move(renewed->text_lines), packed); !done)
        return refused(done.error());
      return {};
    };
    // Every part taken is written, as when each was written as it came.
    const auto write_all = [&]() -> ImportResult<void> {
      while (!renewing.empty())
        if (auto done = write_next(); !done) return done;
      return {};
    };
    parted = lines_in_parts(naming, cancelled, [&](SourceLines part) -> ImportResult<void> {
      if (cancelled()) {
        if (auto done = write_all(); !done) return done;
        stopped = true;
        // The problem only makes the source end its walk; `stopped` keeps it from reaching the
        // caller.
        return std::unexpected(ImportProblem::of(ImportProblem::Kind::Io));
      }
      // Writing one part before starting another bounds how many are held at once.
      if (renewing.full()) {
        if (auto done = write_next(); !done) return done;
      }
      // A part of the model is written before the source goes on: its lines (a field of thousands of
      // choices, the fields of thousands of columns) are then never held beside the cards' parts being made.
      const bool of_the_model = !part.model.empty() || !part.text_model.empty();
      // The part moves into the task, so whether it is of the model had to be read before this.
      renewing.start([&fresh, &buffers, part = std::move(part)]() mutable -> std::optional<Renewed> {
        Renewed renewed;
        for (json::Object* half : {&part.model, &part.cards}) {
          if (!fresh.add(std::move(*half), renewed.lines)) return std::nullopt;
        }
        // Packed cards stay packed with their fresh ids: their JSON is never made.
        if (part.packed_cards) renewed.packed = fresh.renewed(*part.packed_cards, buffers);
        fresh.add(std::move(part.text_model), renewed.text_lines, renewed.lines);
        return renewed;
      });
      // With a model part M and card parts C1 and C2, M is written before C1 is asked for, while
      // C1 may still be renewed when the source goes on to C2.
      return of_the_model ? write_all() : ImportResult<void>{};
    });
    // Parts still being renewed are written only when the source ended well.
    if (parted) parted = write_all();
  });
  if (!written) return refused(written.error());
  // A wait for names that ended with the stop is a stop too.
  if (!parted && !stopped && !cancelled()) return std::unexpected(std::move(parted.error()));
  // A stopped import also ends here, with the counts of the lines handed to the base until then;
  // the caller knows of the stop from its own `cancelled`.
  return put;
}

}  // namespace quillex::import
