/*
 * Turns a first-edition collection, a folder or a ZIP, into input for the fourth edition's base
 * reader, which does the actual conversion. Opening checks the layout and lists the files; the
 * preview and the contents then each rebuild the project from the masks, sort the card files and
 * work on a copy of the base. Only the contents path repairs that copy, and it must do so after
 * copying and before the reader goes over it. The listing made at opening is shared by the later
 * calls, which look up, read and copy entries through it.
 */
#include "editions/first_source.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "editions/first_project.hpp"
#include "editions/fourth_source.hpp"
#include "foundation/disk.hpp"
#include "import/names.hpp"
#include "import/sqlite.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/paths.hpp"

namespace quillex::import::quillex1 {

namespace {

namespace fs = std::filesystem;
namespace fourth = quillex4::project;

constexpr std::string_view base_name = "datas/db.sqlite3";
constexpr std::string_view copy_name = "quillex1.sqlite3";
// The final slash matters for the prefix test: a sibling such as "datas/datas_files_old/x" does
// not match.
constexpr std::string_view data_files = "datas/datas_files/";
// 64 MiB, or 67,108,864 bytes, applied to each mask and to the interface file separately.
constexpr std::uint64_t description_limit = 64ULL << 20;

// Follows links and accepts an entry of any type; every failure of stat, not just a missing entry,
// counts as absent.
bool has_entry(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The name's extension is lowercased but `extension` is not, so callers must pass it in lower
// case: "COVER.JPG" matches "jpg".
bool has_extension(std::string_view name, std::string_view extension) {
  return platform_text::equal(platform_text::lowercased(platform_text::path_extension(name)), extension);
}

// Looks only at direct entries and stops at the first match. The error_code overloads keep a
// missing or unreadable "mask" folder from throwing; it simply counts as holding no mask.
bool holds_a_mask(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder / "mask", error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string name = platform_text::utf8_lossy_text(entries->path().filename().native());
    if (has_extension(name, "xml")) return true;
  }
  return false;
}

bool is_system_file(std::string_view name) {
  return platform_text::equal(name, ".DS_Store") || platform_text::equal(name, "Thumbs.db") ||
         platform_text::equal(name, "desktop.ini");
}

// Digits only, so a sign is refused before parsing and the later cast to an unsigned number never
// sees a negative value. An empty part passes here, which leaves the decision to the parse.
bool is_card_number(std::string_view part) {
  return part.find_first_not_of("0123456789") == std::string_view::npos;
}

// The file under "datas/datas_files/" sorted into the images, the files or the unread names.
void sort_data_file(const ListedFile& file, DataFiles& out) {
  // Empty parts are kept so that positions stay fixed: 2 is the table, 3 the card, 4 the file or
  // subfolder. "datas/datas_files/book/12/cover.jpg" gives five parts: table "book", card 12,
  // image "cover". "datas/datas_files/book/12/gallery/a.png" gives six, and the file keeps its
  // whole name "a.png".
  const std::vector<std::string_view> parts =
      platform_text::split(file.name, U'/', platform_text::kNoMaximum, /*omit_empty=*/false);
  const bool safe = std::all_of(parts.begin(), parts.end(), safe_component);
  const auto card = parts.size() >= 5 && safe && is_card_number(parts[3]) ? platform_text::parse_i64(parts[3])
                                                                          : std::nullopt;
  // Too few parts, an unaccepted component or a card number that does not parse all end here,
  // reported under the full name.
  if (!card) {
    out.unread.push_back(file.name);
    return;
  }
  const auto card_file = [&](std::string name) {
    return CardFile{file, std::string(parts[2]), static_cast<std::uint64_t>(*card), std::move(name)};
  };
  if (parts.size() == 5) {
    if (has_extension(parts[4], "jpg"))
      out.images.push_back(card_file(platform_text::deleting_path_extension(parts[4])));
  } else if (parts.size() == 6 &&
             (platform_text::equal(parts[4], "files") || platform_text::equal(parts[4], "gallery"))) {
    // Files that desktop systems create by themselves are dropped without being reported as
    // unread.
    if (!is_system_file(parts[5])) out.files.push_back(card_file(std::string(parts[5])));
  } else {
    out.unread.push_back(file.name);
  }
}

}  // namespace

DataFiles files_and_images(const SourceFiles& files) {
  DataFiles out;
  // Starts from the names the listing itself could not take, so the report covers both those and
  // the ones refused while sorting.
  out.unread = files.unread();
  for (const ListedFile& file : files.files()) {
    if (platform_text::has_prefix(file.name, data_files)) sort_data_file(file, out);
  }
  return out;
}

// Masks are required and the interface file is optional: one unreadable mask fails the whole
// project, while an unreadable interface file only leaves `interface` empty.
ImportResult<json::Value> read_project(const SourceFiles& files, std::string_view language) {
  const auto damaged = std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  if (files.files().empty()) return damaged;
  std::vector<project::Mask> masks;
  for (const ListedFile& file : files.files()) {
    // Exactly two parts are accepted, so "mask/book.xml" is a mask and "mask/old/book.xml" is not.
    const std::vector<std::string_view> parts = platform_text::split_omitting(file.name, U'/');
    if (parts.size() != 2 || !platform_text::equal(parts[0], "mask") || !has_extension(parts[1], "xml") ||
        !safe_component(parts[1])) {
      continue;
    }
    auto text = files.read(file, description_limit);
    if (!text) return damaged;
    masks.push_back({platform_text::deleting_path_extension(parts[1]), std::move(*text)});
  }
  if (masks.empty()) return damaged;
  // The project keeps the masks in the order given, so sorting by name makes the result
  // independent of the order of the listing.
  std::stable_sort(masks.begin(), masks.end(), [](const project::Mask& a, const project::Mask& b) {
    return platform_text::compare(a.name, b.name) < 0;
  });
  std::optional<std::string> interface;
  if (const ListedFile* file = files.by_name("interface.xml")) {
    if (auto text = files.read(*file, description_limit)) interface = std::move(*text);
  }
  return project::project(masks, interface, language);
}

// Works in place, so it must be given the private copy and never the collection's own base. Masks
// without a name are passed over, and the first SQL error ends the work with earlier changes
// possibly already made.
ImportResult<void> repair_base(const fs::path& copy, const json::Value& project) {
  auto base = sqlite::open(copy, sqlite::Database::Opening::create_when_missing);
  if (!base) return std::unexpected(std::move(base.error()));
  const auto prices = project::price_codes(project);
  const json::Value* set = project.find("mask_data_set");
  if (!set || !set->is_object()) return {};
  const auto q = [](std::string_view name) { return sqlite::identifier(name); };
  const std::string loan = q("reserved_loan");
  for (const json::Value& mask : fourth::list(set->find("masks"))) {
    const auto name = mask.is_object() ? fourth::text(mask.find("name")) : std::nullopt;
    if (!name) continue;
    // Read once per table, before any column is added; both the loan test and the price test below
    // look at this first state.
    auto columns = sqlite::columns(*base, *name);
    if (!columns) return std::unexpected(std::move(columns.error()));
    const std::string table = q(*name);
    // All three old columns must exist and the new one must not. Without the last test, a table
    // that already has "reserved_loan" would make ALTER TABLE fail on a duplicate column.
    if (columns->contains("reserved_loan_borrower") && columns->contains("reserved_loan_date_start") &&
        columns->contains("reserved_loan_date_end") && !columns->contains("reserved_loan")) {
      const std::string lent_on = q("reserved_loan___2"), back_on = q("reserved_loan___3");
      const std::string batch =
          "ALTER TABLE " + table + " ADD COLUMN " + loan + " TEXT;\nALTER TABLE " + table + " ADD COLUMN " +
          lent_on + " INTEGER;\nALTER TABLE " + table + " ADD COLUMN " + back_on + " INTEGER;\nUPDATE " +
          table + " SET " + loan + " = " + q("reserved_loan_borrower") + ", " + lent_on + " = " +
          q("reserved_loan_date_start") + ",\n    " + back_on + " = " + q("reserved_loan_date_end") + ";";
      if (auto done = sqlite::execute(*base, batch); !done) return std::unexpected(std::move(done.error()));
    }
    const std::vector<std::string>* codes = prices.get(*name);
    for (const std::string& code : codes ? *codes : std::vector<std::string>{}) {
      // A mask may name a price field that its table does not have; updating it would be an SQL
      // error that stops the import.
      if (!columns->contains(platform_text::lowercased(code))) continue;
      const std::string column = q(code);
      // Keeps the text before the first space. For " 12.50 EUR", trim gives "12.50 EUR", instr
      // finds the space at 6 and substr takes 5 characters: "12.50". The appended space covers a
      // lone "12": instr gives 3 and both characters stay, where without it instr would give 0 and
      // the amount would be lost. The typeof test leaves numbers and NULL untouched.
      const std::string statement = "UPDATE " + table + " SET " + column + " = substr(trim(" + column +
                                    "), 1, instr(trim(" + column + ") || ' ', ' ') - 1) WHERE typeof(" +
                                    column + ") = 'text'";
      if (auto done = sqlite::execute(*base, statement); !done)
        return std::unexpected(std::move(done.error()));
    }
  }
  return {};
}

Format Quillex1Source::format() { return format_of<Quillex1Source>("quillex1"); }

namespace {

// A first-edition folder zipped: its files at the root of the ZIP or in its single top folder. The top
// folder's name, empty for the root; none when the ZIP holds no first-edition collection.
std::optional<std::string> zipped_top(const fs::path& path) {
  auto listed = SourceFiles::zip(path);
  if (!listed) return std::nullopt;
  std::optional<std::string> top;
  for (const ListedFile& file : listed->files()) {
    // A base at the root wins at once, whatever top folder was found before it.
    if (file.name == base_name) {
      top = "";
      break;
    }
    // For "Films/datas/db.sqlite3" the slash is at 5 and the rest equals the base's name, so the
    // top is "Films". A base two folders down does not match.
    const std::size_t slash = file.name.find('/');
    if (slash != std::string::npos && slash > 0 && std::string_view(file.name).substr(slash + 1) == base_name)
      top = file.name.substr(0, slash);
  }
  if (!top) return std::nullopt;
  const std::string below = top->empty() ? "" : *top + "/";
  bool mask = false;
  for (const ListedFile& file : listed->files()) {
    // A fourth-edition project file beside the base rules the ZIP out, as it does for a folder.
    if (file.name == below + "quillex_project.xml") return std::nullopt;
    const std::string_view name(file.name);
    // The 5 is the length of "mask/": a further slash after it means a nested file, which is no
    // mask.
    if (name.starts_with(below + "mask/") && name.find('/', below.size() + 5) == std::string_view::npos &&
        has_extension(name, "xml"))
      mask = true;
  }
  if (!mask) return std::nullopt;
  return top;
}

}  // namespace

// Whatever is not a real folder is tried as a ZIP, which means listing its entries; a folder costs
// only a few lookups on disk.
bool Quillex1Source::recognizes(const fs::path& path) {
  if (!archive::disk::is_real_folder(path)) return zipped_top(path).has_value();
  return has_entry(path / base_name) && !has_entry(path / "quillex_project.xml") && holds_a_mask(path);
}

std::string Quillex1Source::collection_name(const fs::path& path) {
  // A path ending in a slash has an empty last component, so the name is then taken from its
  // parent: "/a/Films/" gives "Films".
  const fs::path named = path.has_filename() ? path : path.parent_path();
  const std::string name = platform_text::utf8_lossy_text(named.filename().native());
  if (archive::disk::is_real_folder(path)) return name_without_extension(name, {"quillex"});
  // The order matters: in "Films.quillex.zip" the "quillex" extension is the last one only once
  // "zip" is gone.
  return name_without_extension(name_without_extension(name, {"zip"}), {"quillex"});
}

// A folder answers with the time of its base file, not its own; a ZIP has no answer.
std::optional<std::int64_t> Quillex1Source::modified(const fs::path& path) {
  if (!archive::disk::is_real_folder(path)) return std::nullopt;
  return modified_ms(path / base_name);
}

ImportResult<std::unique_ptr<Quillex1Source>> Quillex1Source::open(const OpenRequest& request) {
  auto labels = fourth::labels(request.labels, request.language);
  if (!labels) return std::unexpected(std::move(labels.error()));
  const auto not_this_format = std::unexpected(ImportProblem::of(ImportProblem::Kind::NotAnArchive));
  if (!recognizes(request.path)) return not_this_format;
  // A placeholder to give the variable a type; both branches below replace it.
  std::expected<SourceFiles, ListFailure> listed = std::unexpected(ListFailure::NotAFolder);
  if (archive::disk::is_real_folder(request.path)) {
    platform_text::KeyedSet<> tops;
    // The listing is given just the three top entries the import uses, so other things in the
    // folder stay out of it.
    for (std::string_view top : {"mask", "datas", "interface.xml"}) tops.insert(top);
    listed = SourceFiles::folder(request.path, tops);
  } else {
    // The top found while recognizing is passed on, so that lookups such as "interface.xml" work
    // the same for a ZIP and a folder.
    listed = SourceFiles::zip(request.path, *zipped_top(request.path));
  }
  if (!listed) return not_this_format;
  return std::make_unique<Quillex1Source>(request.path, std::move(*listed), request.language,
                                          std::make_shared<const fourth::Labels>(std::move(*labels)),
                                          request.platform);
}

Quillex1Source::Quillex1Source(fs::path path, SourceFiles files, std::string language,
                               std::shared_ptr<const fourth::Labels> labels,
                               std::shared_ptr<boundary::ImportPlatform> platform)
    : path_(std::move(path)),
      files_(std::move(files)),
      language_(std::move(language)),
      labels_(std::move(labels)),
      platform_(std::move(platform)) {}

// The values are matched to the reader's members by position, so their order here must follow its
// declaration. `project` and `sorted` are taken by value and used up.
quillex4::Quillex4Base Quillex1Source::base(json::Value project, DataFiles sorted) const {
  return {std::move(sorted.images),
          std::move(sorted.files),
          {},
          std::move(sorted.unread),
          language_,
          std::move(project),
          labels_};
}

ImportResult<SourcePreview> Quillex1Source::preview() const {
  auto project = read_project(files_, language_);
  if (!project) return std::unexpected(std::move(project.error()));
  quillex4::Quillex4Base base = this->base(std::move(*project), files_and_images(files_));
  // The manifest is built with no unread names, empty labels and French, whatever language was
  // requested; `contents` keeps the real values.
  base.unread.clear();
  base.labels = std::make_shared<const fourth::Labels>();
  base.language = "fr";
  auto scratch = quillex4::private_scratch();
  if (!scratch) return std::unexpected(std::move(scratch.error()));
  // Run at once as a lambda so that a failed copy also comes back here, and the scratch folder is
  // removed on both outcomes.
  const auto made = [&]() -> ImportResult<SourcePreview> {
    const fs::path copy = *scratch / copy_name;
    if (auto copied = quillex4::Quillex4Base::copy_database(files_.by_name(base_name), files_, path_, copy);
        !copied) {
      return std::unexpected(std::move(copied.error()));
    }
    return base.manifest(copy, collection_name(path_), modified(path_), "quillex1", platform_.get());
  }();
  // A failed clean-up is ignored: it must not replace the preview or its error.
  std::error_code ignored;
  fs::remove_all(*scratch, ignored);
  return made;
}

// The copy stays in `scratch`, which belongs to the caller and is not removed here, on success or
// on failure.
ImportResult<std::pair<SourceContents, LineMaker>> Quillex1Source::contents(const std::string& scratch,
                                                                            const std::string& at,
                                                                            const std::string& by) const {
  auto project = read_project(files_, language_);
  if (!project) return std::unexpected(std::move(project.error()));
  const fs::path copy = fs::path(scratch) / copy_name;
  std::error_code ignored;
  fs::create_directories(scratch, ignored);
  if (auto copied = quillex4::Quillex4Base::copy_database(files_.by_name(base_name), files_, path_, copy);
      !copied) {
    return std::unexpected(std::move(copied.error()));
  }
  // `project` is still needed here for the mask names and price codes; it is moved into the reader
  // only afterwards.
  if (auto repaired = repair_base(copy, *project); !repaired)
    return std::unexpected(std::move(repaired.error()));
  return base(std::move(*project), files_and_images(files_)).contents(copy, at, by, platform_.get());
}

ImportResult<std::string> Quillex1Source::read(std::uint64_t entry) const {
  // Reading returns the entry as a string in memory, so it is given a size limit; `copy` writes to
  // a target and passes none.
  return quillex4::read_entry(files_, entry, SourceFiles::image_limit);
}

ImportResult<void> Quillex1Source::copy(std::uint64_t entry, const std::string& target) const {
  return quillex4::copy_entry(files_, entry, target);
}

}  // namespace quillex::import::quillex1
