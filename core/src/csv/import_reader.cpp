/*
 * Answers the import's reader interface from an already parsed CSV source. `contents` comes first:
 * it stores the scratch folder and the marks that `read` (for addresses), `downloads` and
 * `lines_in_parts` depend on, and hands back a maker of the full lines. An image is known
 * throughout by its index in the parsed list. Two locks guard the shared state: one the stored
 * folder and marks, the other the making of lines, which fails once the lines are spent.
 */
#include "csv/import_reader.hpp"

#include <map>

#include "import/names.hpp"
#include "import/source_files.hpp"
#include "instant/instant.hpp"
#include "platform_text/paths.hpp"

namespace quillex::csv::import {

namespace {

using frame::ImportProblem;
using frame::ImportResult;
using ProblemKind = ImportProblem::Kind;
using Kind = ImageSource::Kind;

constexpr std::uint64_t image_limit = frame::SourceFiles::image_limit;

std::unexpected<ImportProblem> damaged() { return std::unexpected(ImportProblem::of(ProblemKind::Damaged)); }

// A file of this computer for an image: too large stays so, any other failure is a damaged file.
ImportResult<std::string> image_file(const std::filesystem::path& path) {
  auto bytes = disk_file(path, image_limit);
  if (!bytes && bytes.error().kind != ProblemKind::TooLarge) return damaged();
  return bytes;
}

// The lossy conversion serves the label alone; `read` opens the path from the unconverted text.
std::string label_of(const ImageSource& image) {
  return image.kind == Kind::Path ? platform_text::utf8_lossy_text(image.text) : image.text;
}

}  // namespace

std::optional<std::filesystem::path> CsvReader::scratch() const {
  // The caller gets a copy, so the folder is used after the lock is released.
  std::lock_guard guard(scratch_lock_);
  return scratch_;
}

ImportResult<frame::SourcePreview> CsvReader::preview() const {
  const Parsed& parsed = *source_.parsed();
  std::uint64_t cards = 0;
  for (const Family& family : parsed.families) cards += family.rows.size();
  const auto modified = frame::modified_ms(path_);
  return frame::SourcePreview{parsed.name, modified ? instant::text(*modified) : instant::now(),
                              "csv",       cards,
                              0,           parsed.images.size()};
}

ImportResult<std::pair<frame::SourceContents, frame::LineMaker>> CsvReader::contents(
    const std::string& scratch, const std::string& at, const std::string& by) const {
  {
    std::lock_guard guard(scratch_lock_);
    scratch_ = scratch;
    // A second `contents` replaces the marks for `lines_in_parts`, while a maker returned earlier
    // keeps the ones it captured.
    marks_.emplace(at, by);
  }
  frame::SourceContents contents;
  const std::vector<ImageSource>& images = source_.parsed()->images;
  contents.images.reserve(images.size());
  for (std::uint64_t entry = 0; entry < images.size(); ++entry) {
    // The index given here is the key under which the chosen names come back; a cell's image whose
    // index has no name there is left out of the lines.
    contents.images.push_back({entry, frame::ImageKind::Attached, label_of(images[entry]), std::nullopt});
  }
  // Captures no `this`, only its own marks and shared state, so a spending done through the reader
  // is seen here too.
  frame::LineMaker maker = [parsed = source_.parsed(), made = lines_, at,
                            by](const frame::ImageNames& given) -> ImportResult<frame::SourceLines> {
    // Held for the whole making, since a spending empties the same families while it runs.
    std::lock_guard guard(made->lock);
    if (made->spent) return std::unexpected(ImportProblem::of(ProblemKind::DamagedStructure));
    const std::map<std::uint64_t, std::string> names(given.begin(), given.end());
    auto [model, cards] = lines(parsed->families, names, at, by);
    return ImportResult<frame::SourceLines>(
        frame::SourceLines{std::move(model).into_tables(), std::move(cards).into_tables()});
  };
  return std::pair{std::move(contents), std::move(maker)};
}

ImportResult<std::string> CsvReader::read(std::uint64_t entry) const {
  const std::vector<ImageSource>& images = source_.parsed()->images;
  if (entry >= images.size()) return damaged();
  const ImageSource& image = images[entry];
  switch (image.kind) {
    case Kind::Path:
      // Checked again: the folder may have changed since it was opened.
      if (!may_read(source_.origin(), image.text)) return damaged();
      return image_file(image.text);
    case Kind::Name: {
      // Dereferenced without a test: an image of kind `Name` requires a source that has a ZIP.
      const frame::SourceFiles& files = *source_.origin().zip;
      const frame::ListedFile* file = files.by_name(image.text);
      if (!file) return damaged();
      auto bytes = files.read(*file, image_limit);
      // Every failure in the ZIP becomes `Damaged`, size included, whereas `image_file` keeps
      // `TooLarge` apart.
      if (!bytes) return damaged();
      return std::move(*bytes);
    }
    case Kind::Address:
      break;
  }
  // Only addresses get here, the other kinds having returned above.
  const auto folder = scratch();
  if (!folder) return damaged();
  // The target must be computed as in `downloads`, from the same folder and index, or the
  // downloaded file is not found.
  return image_file(download_target(*folder, entry));
}

std::optional<ImportResult<void>> CsvReader::lines_in_parts(const frame::ImageNames& given,
                                                            const frame::LinePartTaker& take,
                                                            frame::Parting parting) const {
  std::optional<std::pair<std::string, std::string>> marks;
  {
    std::lock_guard guard(scratch_lock_);
    // Copied out so that this lock is released before the lines' lock is taken; the two are never
    // held together.
    marks = marks_;
  }
  if (!marks) return std::nullopt;
  const std::map<std::uint64_t, std::string> names(given.begin(), given.end());
  // Starts as a success and keeps the taker's last answer: a failure makes `give` return false,
  // which stops the making, and that error is what the caller receives.
  ImportResult<void> taken;
  const auto give = [&](frame::SourceLines&& part) {
    taken = take(std::move(part));
    return taken.has_value();
  };
  std::lock_guard guard(lines_->lock);
  if (lines_->spent) return std::unexpected(ImportProblem::of(ProblemKind::DamagedStructure));
  if (parting == frame::Parting::spending) {
    // Set before the first part goes out, so a taker that fails midway still leaves the lines
    // spent: some choices or rows may already be gone.
    lines_->spent = true;
    // `lines_per_part` is a ceiling: 1 MiB of packed rows divided by 2048 aims at 512 card lines a
    // part, and the aim never drops below 256.
    lines_in_parts_spending(parsed_->families, names, marks->first, marks->second, lines_per_part, give);
  } else {
    ::quillex::csv::import::lines_in_parts(parsed_->families, names, marks->first, marks->second,
                                           lines_per_part, give);
  }
  return taken;
}

std::vector<frame::SourceDownload> CsvReader::downloads() const {
  const auto folder = scratch();
  if (!folder) return {};
  std::vector<frame::SourceDownload> out;
  const std::vector<ImageSource>& images = source_.parsed()->images;
  for (std::uint64_t entry = 0; entry < images.size(); ++entry) {
    // Skipped images still count in the index: a path, an address, a name and an address give
    // entries 1 and 3.
    if (images[entry].kind != Kind::Address) continue;
    out.push_back({entry, images[entry].text, download_target(*folder, entry).string()});
  }
  return out;
}

frame::Format format() {
  return {"csv", [](const std::string& path) { return CsvSource::recognizes(path); },
          [](const std::string& path) { return CsvSource::collection_name(path); }, nullptr,
          [](const frame::OpenRequest& request) -> ImportResult<std::unique_ptr<frame::Reader>> {
            auto source = CsvSource::open(request.path, request.language, *request.platform);
            if (!source) return std::unexpected(std::move(source.error()));
            return std::make_unique<CsvReader>(std::move(*source), request.path);
          }};
}

}  // namespace quillex::csv::import
