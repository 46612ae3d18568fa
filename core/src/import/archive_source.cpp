/*
 * Serves the application's own archive through the import reader interface. `open` reads the list
 * of image names once, and an image's place in that list is its entry from then on: `contents`
 * hands the entries out, the line maker turns them back into archive names, and `read` fetches the
 * bytes by them. The lines are read from the archive only when the maker runs, after the
 * application has named the images. Archive problems are translated into import problems at each
 * of these steps.
 */
#include "import/archive_source.hpp"

#include <map>
#include <unordered_map>

namespace quillex::import {

namespace {

using Kind = ImportProblem::Kind;

// Only Io carries its message over; a kind without a case of its own becomes DamagedStructure.
ImportProblem problem_of(const archive::ArchiveProblem& problem) {
  switch (problem.kind) {
    case archive::ArchiveProblem::Kind::NotAnArchive:
      return ImportProblem::of(Kind::NotAnArchive);
    case archive::ArchiveProblem::Kind::Incomplete:
      return ImportProblem::of(Kind::Incomplete);
    case archive::ArchiveProblem::Kind::Damaged:
      return ImportProblem::of(Kind::Damaged);
    case archive::ArchiveProblem::Kind::TooLarge:
      return ImportProblem::of(Kind::TooLarge);
    case archive::ArchiveProblem::Kind::Io:
      return ImportProblem::io(problem.message);
    default:
      return ImportProblem::of(Kind::DamagedStructure);
  }
}

// The tables whose lines are cards and what hangs on them; every other table is the model.
bool is_card_table(std::string_view table) {
  return table == "cards" || table == "values" || table == "items" || table == "listMembers";
}

// An image value renamed: a text equal to an archive image name becomes the name the application gave it;
// a value of a gallery (a list) is renamed item by item.
json::Value renamed(json::Value value, const std::unordered_map<std::string, std::string>& names) {
  if (const std::string* text = value.as_string()) {
    // Each text is looked up once, so a given name that happens to equal another archive name is
    // not renamed a second time.
    const auto found = names.find(*text);
    return found == names.end() ? std::move(value) : json::Value(found->second);
  }
  if (json::Array* items = value.as_array()) {
    for (json::Value& item : *items) item = renamed(std::move(item), names);
  }
  return value;
}

}  // namespace

ArchiveSource::ArchiveSource(std::shared_ptr<const archive::reader::Reader> archive,
                             std::vector<std::string> images)
    : archive_(std::move(archive)), images_(std::move(images)) {}

ImportResult<std::unique_ptr<Reader>> ArchiveSource::open(const std::string& path) {
  auto archive = archive::reader::Reader::open(path);
  if (!archive) return std::unexpected(problem_of(archive.error()));
  auto shared = std::make_shared<const archive::reader::Reader>(std::move(*archive));
  // Read in a statement of its own: the next one moves `shared` away, and the order in which a
  // call's arguments are evaluated is not fixed.
  std::vector<std::string> images = shared->image_names();
  return std::unique_ptr<Reader>(new ArchiveSource(std::move(shared), std::move(images)));
}

ImportResult<SourcePreview> ArchiveSource::preview() const {
  const auto& manifest = archive_->manifest();
  // A negative count becomes 0; cast directly, -1 would turn into 18446744073709551615.
  const auto count = [](std::int64_t n) { return static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0)); };
  return SourcePreview{manifest.name(),
                       manifest.exported_at,
                       manifest.platform,
                       count(manifest.counts.cards),
                       count(manifest.counts.trashed_cards),
                       count(manifest.counts.images)};
}

// Uses none of its three arguments.
ImportResult<std::pair<SourceContents, LineMaker>> ArchiveSource::contents(const std::string&,
                                                                           const std::string&,
                                                                           const std::string&) const {
  SourceContents contents;
  for (std::uint64_t entry = 0; entry < images_.size(); ++entry) {
    contents.images.push_back({entry, ImageKind::Field, images_[entry], std::nullopt});
  }
  contents.unread = archive_->manifest().images_missing;
  // The maker holds its own share of the archive and its own copy of the names, so it can run
  // after this source is gone.
  LineMaker maker = [archive = archive_,
                     images = images_](const ImageNames& given) -> ImportResult<SourceLines> {
    std::unordered_map<std::string, std::string> names;
    for (const auto& [entry, name] : given) {
      // With images {a, b} and given {1: x}, the map holds b to x, and a reference to a stays as
      // it is. An entry past the list is passed over.
      if (entry < images.size()) names.emplace(images[entry], name);
    }
    // Each table's lines of every part, sorted once at the end; a later part's line replaces an earlier one.
    std::map<std::string, json::Object::Members, std::less<>> gathered;
    // Keep::Last settles a repeated id by position, so the parts must be appended in the
    // manifest's order.
    for (const archive::ArchivePart& part : archive->manifest().parts) {
      auto state = archive->lines(part);
      if (!state) return std::unexpected(problem_of(state.error()));
      json::Object tables = std::move(*state).into_tables();
      for (auto& [table, part_lines] : tables) {
        json::Object::Members& into = gathered[table];
        for (auto& [id, line] : *part_lines.as_object()) {
          // Only the member "value" is renamed; a line that is no object, or lacks that member,
          // passes through unchanged.
          if (json::Object* members = table == "values" ? line.as_object() : nullptr) {
            if (auto value = members->find("value"); value != members->end()) {
              value->second = renamed(std::move(value->second), names);
            }
          }
          into.emplace_back(std::move(id), std::move(line));
        }
      }
    }
    SourceLines lines;
    for (auto& [table, members] : gathered) {
      json::Object& into = is_card_table(table) ? lines.cards : lines.model;
      into.insert_or_assign(table, json::Object::from_members(std::move(members), json::Object::Keep::Last));
    }
    return lines;
  };
  return std::pair{std::move(contents), std::move(maker)};
}

ImportResult<std::string> ArchiveSource::read(std::uint64_t entry) const {
  // With 3 images the entries are 0 to 2; any other is refused before the archive is asked.
  if (entry >= images_.size()) return std::unexpected(ImportProblem::of(Kind::Damaged));
  auto bytes = archive_->read_image(images_[entry]);
  if (!bytes) return std::unexpected(problem_of(bytes.error()));
  return std::move(*bytes);
}

}  // namespace quillex::import
