#pragma once

// What the readers of both older editions build from a collection once its base is copied: the preview's
// counts, the images and kept files an import brings, and the step that later turns the copy, the project
// and the names of the stored images into the lines of the new collection (families, fields, cards, values,
// tags, lists and the galleries of the images attached to cards).
//
//   Quillex4Base::copy_database(files.by_name("datas/db.sqlite3"), files, path, scratch /
//   "quillex4.sqlite3"); auto preview = base.manifest(copy, name, modified, "qlx", platform.get()); auto
//   [contents, lines] = *std::move(base).contents(copy, at, by, platform.get());

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editions/project.hpp"
#include "import/older_editions.hpp"
#include "import/reader.hpp"
#include "import/source_files.hpp"
#include "model/lines.hpp"
#include "services/services.hpp"

namespace quillex::import::quillex4 {

using older_editions::CardFile;

// "<family>/<card number>": how a card's files are grouped.
std::string card_key(const CardFile& file);

// The family name → the codes of its image fields.
using ImageCodes = platform_text::KeyedMap<platform_text::KeyedSet<>>;

// Card key → file name → its position in the card's own list of attached files.
using FileOrders = platform_text::KeyedMap<platform_text::KeyedMap<std::uint64_t>>;

struct Quillex4Base {
  std::vector<CardFile> images;  // under "datas/": the images of image fields
  std::vector<CardFile> files;   // under "datas_files/": files attached to cards
  FileOrders orders;
  std::vector<std::string> unread;
  std::string language;
  json::Value project;
  std::shared_ptr<const project::Labels> labels;

  // The base entry of the source at `source` copied to `target`: a folder's live base through SQLite's
  // backup, an archive's by inflating it. No entry: `DamagedStructure`.
  static ImportResult<void> copy_database(const ListedFile* entry, const SourceFiles& files,
                                          const std::filesystem::path& source,
                                          const std::filesystem::path& target);
  static ImageCodes image_codes(const json::Value& project);

  // `modified` in milliseconds since 1970; nothing: the time of the call. `platform` says which attached
  // files may be images; without one none is.
  ImportResult<SourcePreview> manifest(const std::filesystem::path& copy, std::string name,
                                       std::optional<std::int64_t> modified, std::string platform_text,
                                       boundary::ImportPlatform* platform) const;
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::filesystem::path& copy,
                                                              std::string at, std::string by,
                                                              boundary::ImportPlatform* platform) &&;
};

// The gallery of each card's attached images that the application stored, added to the lines: one "items"
// line per image in the card's own order, and the family's gallery field after its last field.
void add_galleries(const std::vector<CardFile>& attached, const FileOrders& orders, const ImageNames& names,
                   std::string_view language, const std::string& at, const std::string& by,
                   model::lines::LineState& model, model::lines::LineState& cards);

}  // namespace quillex::import::quillex4
