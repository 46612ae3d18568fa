/*
 * Builds the preview and the import contents of an older collection from a copy of its base and
 * its project tree. copy_database runs first, because manifest and contents both take a census of
 * that copy to learn which files belong to a held card. contents then moves the project, labels
 * and orders into a shared Kept and returns a closure that runs later, when the names of the
 * stored images are known. That closure works from the copy again, so the copy must still exist
 * when it is called.
 */
#include "editions/fourth_base.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include "editions/cards.hpp"
#include "editions/conversion.hpp"
#include "fingerprint/fingerprint.hpp"
#include "foundation/disk.hpp"
#include "import/names.hpp"
#include "import/sqlite.hpp"
#include "instant/instant.hpp"
#include "platform_text/characters.hpp"

namespace quillex::import::quillex4 {

namespace {

namespace fs = std::filesystem;
using model::lines::LineState;


bool may_be_an_image(boundary::ImportPlatform* platform, std::string_view name) {
  return platform && platform->may_be_an_image(name);
}

// A family without an image field has no set in `codes`, so its files answer false here. For the
// others the file's name must equal a field code.
bool holds_code(const ImageCodes& codes, const CardFile& file) {
  const auto* family = codes.get(file.part);
  return family && family->contains(file.name);
}

// The census takes signed numbers, so the range is tested before the cast: 2^63 would otherwise
// turn into a negative card. Kept holds only files that passed this test.
bool held(const cards::Census& census, const CardFile& file) {
  return file.card <= static_cast<std::uint64_t>(INT64_MAX) &&
         census.holds(file.part, static_cast<std::int64_t>(file.card));
}

SourceFile source_file(const CardFile& file) {
  return {
      file.file.index,           file.part, cards::card_id(file.part, static_cast<std::int64_t>(file.card)),
      std::to_string(file.card), file.name, file.file.name};
}

// What the lines step keeps of the base.
struct Kept {
  std::vector<CardFile> field_images;
  std::vector<CardFile> attached;
  // Only the path is kept, not the file.
  fs::path copy;
  std::string at;
  std::string by;
  std::string language;
  FileOrders orders;
  json::Value project;
  std::shared_ptr<const project::Labels> labels;
};

// Stored images are looked up under "family/card/code": the file named "cover" of card 12 in
// "book" sits at "book/12/cover". image_of must build exactly the same key from the mask, row and
// code it is given.
ImportResult<SourceLines> make_lines(const Kept& kept, const ImageNames& names) {
  platform_text::KeyedMap<std::optional<std::string>> shown;
  for (const CardFile& image : kept.field_images) {
    // An image absent from `names` was not stored. It gets an entry without a value, which
    // image_of answers like a missing key.
    const auto name = names.find(image.file.index);
    shown.index_or_insert(card_key(image) + "/" + image.name) =
        name == names.end() ? std::nullopt : std::optional<std::string>(name->second);
  }
  const cards::ImageOf image_of = [&](std::string_view mask, std::int64_t row,
                                      std::string_view code) -> std::optional<std::string> {
    const auto* name = shown.get(std::string(mask) + "/" + std::to_string(row) + "/" + std::string(code));
    return name ? *name : std::nullopt;
  };
  auto card_lines = cards::lines(kept.project, kept.copy, *kept.labels, kept.at, kept.by, image_of);
  if (!card_lines) return std::unexpected(std::move(card_lines.error()));
  // The model must be complete before add_galleries runs, since a gallery's rank is taken from the
  // family's last field there.
  LineState model = conversion::model(kept.project, *kept.labels, kept.language);
  add_galleries(kept.attached, kept.orders, names, kept.language, kept.at, kept.by, model, *card_lines);
  return SourceLines{std::move(model).into_tables(), std::move(*card_lines).into_tables()};
}

}  // namespace

// Orders are stored and looked up under this key, and make_lines extends it with the field code,
// so a change of its form must reach image_of as well. Card 7 of "wine" gives "wine/7".
std::string card_key(const CardFile& file) { return file.part + "/" + std::to_string(file.card); }

ImportResult<void> Quillex4Base::copy_database(const ListedFile* entry, const SourceFiles& files,
                                               const fs::path& source, const fs::path& target) {
  if (!entry) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
  // A live base can have committed changes that are still in its write-ahead log. A plain copy of
  // the main file would miss them, so a folder's base goes through SQLite.
  if (archive::disk::is_real_folder(source)) {
    auto live = path_in(source, entry->name);
    if (!live) return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
    if (auto made = sqlite::snapshot(*live, target); !made) return std::unexpected(made.error().problem());
    return {};
  }
  auto copied = files.copy(*entry, target.string(), SourceFiles::copy_limit);
  if (!copied) {
    // A failure of the entry itself is reported as a damaged collection, while other causes, such
    // as a target that cannot be written, keep the problem that problem_of gives them.
    if (std::holds_alternative<FileFailure>(copied.error().cause)) {
      return std::unexpected(ImportProblem::of(ImportProblem::Kind::DamagedStructure));
    }
    return std::unexpected(problem_of(copied.error()));
  }
  return {};
}

ImageCodes Quillex4Base::image_codes(const json::Value& project) {
  ImageCodes out;
  for (const auto& [mask, object] : cards::masks(project)) {
    for (const json::Value& item : project::list(object->find("items"))) {
      if (!item.is_object() || conversion::field_type(&item) != model::schema::FieldType::Image) continue;
      // The family's set is created only here, with its first readable code, so a family whose
      // image items all lack a "db_name" stays out of the result.
      if (auto code = project::text(item.find("db_name"))) out.index_or_insert(mask).insert(*code);
    }
  }
  return out;
}

ImportResult<SourcePreview> Quillex4Base::manifest(const fs::path& copy, std::string name,
                                                   std::optional<std::int64_t> modified,
                                                   std::string platform_text,
                                                   boundary::ImportPlatform* platform) const {
  auto census = cards::census(project, copy);
  if (!census) return std::unexpected(std::move(census.error()));
  const ImageCodes codes = image_codes(project);
  std::uint64_t counted = 0;
  // An image whose code is no longer an image field of the project, or whose card the census does
  // not hold, is left out of the count.
  for (const CardFile& image : images) counted += holds_code(codes, image) && held(*census, image) ? 1 : 0;
  for (const CardFile& file : files)
    counted += held(*census, file) && may_be_an_image(platform, file.name) ? 1 : 0;
  const std::int64_t exported = modified.value_or(foundation_ms(std::chrono::system_clock::now()));
  return SourcePreview{std::move(name), instant::text(exported), std::move(platform_text),
                       census->cards(), census->trashed,         counted};
}

ImportResult<std::pair<SourceContents, LineMaker>> Quillex4Base::contents(
    const fs::path& copy, std::string at, std::string by, boundary::ImportPlatform* platform) && {
  auto census = cards::census(project, copy);
  if (!census) return std::unexpected(std::move(census.error()));
  // The census and the codes both need `project`, so they must be taken before it is moved into
  // `kept` below.
  const ImageCodes codes = image_codes(project);
  // These values follow the order of Kept's fields. `at`, `by` and `language` are all strings, so
  // swapping two of them would still compile and put wrong text in the lines.
  Kept kept{{},
            {},
            copy,
            std::move(at),
            std::move(by),
            std::move(language),
            std::move(orders),
            std::move(project),
            std::move(labels)};
  SourceContents contents;
  for (const CardFile& image : images) {
    if (!holds_code(codes, image) || !held(*census, image)) continue;
    kept.field_images.push_back(image);
    contents.images.push_back({image.file.index, ImageKind::Field, image.file.name, source_file(image)});
  }
  // Marks by position which attached files went out as images, so that the second pass sends the
  // rest as plain files and none goes out twice.
  std::vector<bool> is_attached_image(files.size(), false);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CardFile& file = files[i];
    // The size is tested before the name. An image over the limit is not dropped: it stays
    // unmarked and leaves as a plain file.
    if (!held(*census, file) || file.file.size > SourceFiles::image_limit ||
        !may_be_an_image(platform, file.name)) {
      continue;
    }
    is_attached_image[i] = true;
    kept.attached.push_back(file);
    contents.images.push_back({file.file.index, ImageKind::Attached, file.file.name, source_file(file)});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!is_attached_image[i]) contents.files.push_back(source_file(files[i]));
  }
  contents.unread = std::move(unread);
  // Copies of the maker share this one constant Kept, so a repeated call starts from the same
  // data.
  auto shared = std::make_shared<const Kept>(std::move(kept));
  LineMaker maker = [shared](const ImageNames& names) { return make_lines(*shared, names); };
  return std::pair{std::move(contents), std::move(maker)};
}

void add_galleries(const std::vector<CardFile>& attached, const FileOrders& orders, const ImageNames& names,
                   std::string_view language, const std::string& at, const std::string& by, LineState& model,
                   LineState& cards) {
  if (names.empty()) return;
  // The groups point into `attached`, which must stay unchanged until the loop ends.
  platform_text::KeyedMap<std::vector<const CardFile*>> groups;
  for (const CardFile& file : attached) groups.index_or_insert(card_key(file)).push_back(&file);
  for (auto [key, group] : groups) {
    const auto* order = orders.get(key);
    std::vector<const CardFile*> sorted = group;
    const auto position = [&](const CardFile* file) -> std::optional<std::uint64_t> {
      const std::uint64_t* at_position = order ? order->get(file->name) : nullptr;
      return at_position ? std::optional<std::uint64_t>(*at_position) : std::nullopt;
    };
    // Files listed in the card's order come first, by position, and the others follow by name.
    // With b at 0 and a at 1, the files a, d, b, c become b, a, c, d.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const CardFile* a, const CardFile* b) {
      const auto pa = position(a), pb = position(b);
      if (pa && pb) return *pa < *pb;
      if (pa || pb) return pa.has_value();
      return platform_text::compare(a->name, b->name) < 0;
    });
    // A group is created together with its first file, so it has a front element.
    const CardFile& first = *sorted.front();
    const std::string card = cards::card_id(first.part, static_cast<std::int64_t>(first.card));
    const std::string gallery = first.part + ".attached_images";
    std::uint64_t counter = 0;
    for (const CardFile* file : sorted) {
      const auto name = names.find(file->file.index);
      // Skipped images do not advance the counter, so ranks stay without gaps: if the second of
      // three images was not stored, the others get 1 and 2.
      if (name == names.end()) continue;
      const std::string item = card + "|" + gallery + "|" + fingerprint::of(name->second);
      // The key ends in the fingerprint of the stored name, so two files of one card stored under
      // the same name give a single item, placed where the first one sorts.
      if (cards.get("items", item)) continue;
      cards.put("items", item,
                json::Object{{"cardId", card},
                             {"fieldId", gallery},
                             {"text", name->second},
                             {"rank", ++counter},
                             {"updatedAt", at},
                             {"updatedBy", by}});
      // The family's gallery field is added with its first item, so a family with no stored
      // attached image gets none. After a last field of rank 5 the gallery gets 6, and in a family
      // without ranked fields it gets 1.
      if (model.get("fields", gallery)) continue;
      model.put("fields", gallery,
                json::Object{{"familyId", first.part},
                             {"label", conversion::gallery_label(language)},
                             {"type", "gallery"},
                             {"rank", conversion::last_rank(model, first.part).value_or(0) + 1},
                             {"updatedAt", at},
                             {"updatedBy", by}});
    }
  }
}

}  // namespace quillex::import::quillex4
