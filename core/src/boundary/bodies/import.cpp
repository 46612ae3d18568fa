/*
 * Opens and reads import sources for the interface. The free functions ask the table of known
 * formats whether a path fits, what it is called or where sources are found; import_source_open
 * turns one of them into a shared ImportSource, and the import_source functions then work on that
 * object. Failures leave through lowered, and successful values are copied or moved into the
 * interface's records. Images, files and downloads are tied together by their entry number, which
 * is passed along unchanged.
 */
#include "boundary/generated/bodies.hpp"
#include "boundary/problems.hpp"
#include "csv/import_reader.hpp"
#include "editions/first_source.hpp"
#include "editions/fourth_source.hpp"
#include "import/import_source.hpp"
#include "import/search.hpp"
#include "library3/source.hpp"

namespace quillex::boundary::bodies {

namespace {

// The import formats the core opens, one row a format: a reader joins the import with its row here.
import::Formats known_formats(){static const import::Format formats[] = {
                                    csv::import::format(),
                                    import::delicious::DeliciousLibrary3Source::format(),
                                    import::quillex4::Quillex4Source::format(),
                                    import::quillex1::Quillex1Source::format(),
};
// The table is static, so it is built once, on the first call, and lives as long as the program; a
// Formats that only refers to it stays valid after the return.
return formats;
}  // namespace

// Call this only with a result that failed, since it reads the error unchecked. What it returns
// fits std::expected of whatever value type the caller has, so one helper serves functions with
// different answers.
template <class T>
std::unexpected<wire::ImportProblem> lowered(const import::ImportResult<T>& failed) {
  return std::unexpected(problems::lowered(failed.error()));
}

// The file is const here, so its fields are copied, and the caller's contents stay whole. The
// order of the braces must match the wire record.
SourceFile lowered_file(const import::SourceFile& file) {
  return {file.entry, file.family, file.card, file.card_label, file.name, file.label};
}

// The core keeps a tag beside type_name, while the wire type has a struct for each case. Only
// NotOfType takes the name along; for the others it is dropped. OptionRefused leaves the switch
// and is also the answer for a tag outside the list.
CsvRefusalKind lowered_kind(const import::CsvRefusalKind& kind) {
  using Case = import::CsvRefusalKind::Case;
  switch (kind.kind) {
    case Case::TooManyCells:
      return {CsvRefusalKind::TooManyCells{}};
    case Case::NotOfType:
      return {CsvRefusalKind::NotOfType{kind.type_name}};
    case Case::ImageNotFound:
      return {CsvRefusalKind::ImageNotFound{}};
    case Case::NotAnImage:
      return {CsvRefusalKind::NotAnImage{}};
    case Case::OptionRefused:
      break;
  }
  return {CsvRefusalKind::OptionRefused{}};
}

// Rebuilds the preview level by level: families with their fields first, then the refusals, each
// list in the core's order. Empty lists stay empty.
CsvPreview lowered_csv(const import::CsvPreview& preview) {
  CsvPreview out{preview.name, {}, {}, preview.images_found, preview.images_to_download};
  for (const auto& family : preview.families) {
    // The family starts with no fields and is moved into out only after the loop below has filled
    // it.
    CsvFamilyPreview lowered{family.name, family.cards, {}};
    for (const auto& field : family.fields) {
      lowered.fields.push_back(
          {field.name, field.type_name, field.type_label, field.choices_added, field.title});
    }
    out.families.push_back(std::move(lowered));
  }
  for (const auto& refusal : preview.refusals) {
    out.refusals.push_back({refusal.file, refusal.line, refusal.column, refusal.text,
                            lowered_kind(refusal.kind), refusal.message});
  }
  return out;
}

}  // namespace quillex::boundary::bodies

// The format text is not checked here; matching it against the table is left to the import module,
// as in the three functions that follow.
bool import_recognizes(std::string format, std::string path) {
  return import::import_recognizes(known_formats(), format, path);
}

bool import_may_open(std::string format, std::string path) {
  return import::import_may_open(known_formats(), format, path);
}

std::string import_collection_name(std::string format, std::string path) {
  return import::import_collection_name(known_formats(), format, path);
}

std::optional<std::int64_t> import_modified(std::string format, std::string path) {
  return import::import_modified(known_formats(), format, path);
}

std::vector<ImportFound> import_find(std::string format, std::string platform, std::string resources,
                                     std::unordered_map<std::string, std::string> environment,
                                     std::shared_ptr<services::SettingsReader> reader) {
  // The search has its own environment type, so the variables are copied into it; it must outlive
  // the call that reads it below.
  const import::search::Environment names(environment.begin(), environment.end());
  std::vector<ImportFound> out;
  // The range-for keeps the returned list alive until the loop ends, which lets each path and name
  // be moved out of it.
  for (import::search::ImportFound& found :
       import::search::import_find(known_formats(), format, platform, resources, names, *reader)) {
    out.push_back({std::move(found.path), std::move(found.name), found.modified});
  }
  return out;
}

std::expected<std::shared_ptr<objects::ImportSource>, wire::ImportProblem> import_source_open(
    std::string format, std::string path, std::string labels, std::string language,
    std::shared_ptr<services::ImportPlatform> platform) {
  // The braces are positional: path, labels, language and platform. All four are moved, so they
  // must not be used after this call.
  auto source = import::ImportSource::open(
      known_formats(), format,
      {std::move(path), std::move(labels), std::move(language), std::move(platform)});
  if (!source) return lowered(source);
  // The opened source is moved out of the result into a shared pointer, so the interface can hold
  // it across later calls.
  return std::shared_ptr<objects::ImportSource>(std::move(*source));
}

std::expected<SourceContents, wire::ImportProblem> import_source_contents(objects::ImportSource& self,
                                                                          std::string scratch, std::string at,
                                                                          std::string by) {
  auto contents = self.contents(scratch, at, by);
  if (!contents) return lowered(contents);
  // Images and files start empty and are filled below; only the unread part is moved over whole.
  SourceContents out{{}, {}, std::move(contents->unread)};
  for (const import::SourceImage& image : contents->images) {
    std::optional<SourceFile> as_file;
    // Only an image that is also a file gets a record here; for the others the optional stays
    // empty, so a caller must test it.
    if (image.as_file) as_file = lowered_file(*image.as_file);
    // Field is the one kind tested by name: whatever else the core answers crosses as Attached, so
    // a further kind would need its own case here.
    out.images.push_back({image.entry,
                          image.kind == import::ImageKind::Field ? ImageKind::Field : ImageKind::Attached,
                          image.label, std::move(as_file)});
  }
  for (const import::SourceFile& file : contents->files) out.files.push_back(lowered_file(file));
  return out;
}

std::expected<void, wire::ImportProblem> import_source_copy(objects::ImportSource& self, std::uint64_t entry,
                                                            std::string target) {
  // Success has no value, so an empty expected is returned; the copied bytes themselves do not
  // cross the boundary.
  auto copied = self.copy(entry, target);
  if (!copied) return lowered(copied);
  return {};
}

// The optional tells a source without CSV details from one whose preview merely has empty lists.
std::optional<CsvPreview> import_source_csv_details(objects::ImportSource& self) {
  auto details = self.csv_details();
  if (!details) return std::nullopt;
  return lowered_csv(*details);
}

std::vector<SourceDownload> import_source_downloads(objects::ImportSource& self) {
  std::vector<SourceDownload> out;
  // The address and target are moved out of the list that downloads() returns, while the entry
  // number is copied.
  for (import::SourceDownload& download : self.downloads()) {
    out.push_back({download.entry, std::move(download.address), std::move(download.target)});
  }
  return out;
}

std::expected<std::string, wire::ImportProblem> import_source_lines(
    objects::ImportSource& self, std::unordered_map<std::uint64_t, std::string> images) {
  auto lines = self.lines(images);
  if (!lines) return lowered(lines);
  return std::move(*lines);
}

void import_source_images_named(objects::ImportSource& self,
                                std::unordered_map<std::uint64_t, std::string> names,
                                std::vector<std::uint64_t> unnamed) {
  self.images_named(names, unnamed);
}

std::expected<std::unordered_map<std::string, std::int64_t>, wire::ImportProblem> import_source_put_lines(
    objects::ImportSource& self, std::string at, std::string by, objects::CollectionBase& base,
    std::shared_ptr<services::ArchiveImportTarget> target) {
  // The lambda lets the import ask for cancellation while it runs. It captures target by
  // reference, so it must not be kept beyond this call, and target must not be null.
  auto put = self.put_named_lines(at, by, base, [&] { return target->is_cancelled(); });
  if (!put) return lowered(put);
  // The counts are copied into an unordered map, so they cross in no defined order.
  return std::unordered_map<std::string, std::int64_t>(put->begin(), put->end());
}

std::expected<SourcePreview, wire::ImportProblem> import_source_preview(objects::ImportSource& self) {
  auto preview = self.preview();
  if (!preview) return lowered(preview);
  // Filled by position: the counts go in as cards, trashed cards and images, and swapping two of
  // them could compile unnoticed.
  return SourcePreview{preview->name,  preview->exported_at,   preview->platform,
                       preview->cards, preview->trashed_cards, preview->images};
}

std::expected<Bytes, wire::ImportProblem> import_source_read(objects::ImportSource& self,
                                                             std::uint64_t entry) {
  // The whole entry is read into memory and then copied into Bytes, so a large one is briefly held
  // twice.
  auto bytes = self.read(entry);
  if (!bytes) return lowered(bytes);
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace quillex::boundary::bodies
