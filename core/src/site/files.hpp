#pragma once

// The static web site of a collection, built in memory and deterministic to the byte: the index page,
// the page script, rules script and style, the data files, and the images named by their source files.
//
//   auto texts = site::files::texts(strings_folder, choices.language);
//   auto written = site::write(store, images, choices, collection, *texts, today);
//   site::files::place(written->first, folder);   // into a folder, replacing nothing else
//
// Every file but "index.html" and "quillex-site.js" carries the digest of its bytes in its name, so a
// changed file always gets a new path and an unchanged one keeps its path.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "images/folder.hpp"
#include "json/value.hpp"
#include "model/layout.hpp"
#include "site/content.hpp"
#include "site/settings.hpp"
#include "store/collection_store.hpp"

namespace quillex::site::files {

struct SiteFile {
  // Relative to the site's folder, segments joined by "/".
  std::string path;
  std::string bytes;
  // The hexadecimal SHA-256 of the bytes when the writer already took it for the file's name; else empty.
  std::string sha256;
};

// An image of the site, never read into memory: its path in the site and its file on this device.
struct SiteImage {
  std::string path;
  std::filesystem::path source;
};

struct Site {
  // Sorted by path, as bytes.
  std::vector<SiteFile> files;
  std::vector<SiteImage> images;
};

// The collection as its site names it.
struct Collection {
  std::string name;
  // "#rrggbb"; none for the application's own accent.
  std::optional<std::string> color;
  // An ISO 4217 code.
  std::optional<std::string> currency;
  // A PNG.
  std::optional<std::string> illustration;
};

// The site texts: key to text, keys compared as bytes.
using Texts = std::map<std::string, std::string>;

// A failure of reading the string tables: the system's text, the JSON reader's, or "{path}: not the texts
// of an app".
struct TextsProblem {
  std::string message;
};

// The "site." texts of one language's table "<language>.json" of the strings folder.
std::expected<Texts, TextsProblem> read_language_texts(const std::filesystem::path& strings,
                                                       std::string_view language);
// The site's texts: the French ones, replaced and completed by the language's own.
std::expected<Texts, TextsProblem> texts(const std::filesystem::path& strings, std::string_view language);

// Told of each file named by its digest (every one but the page and its root script) as soon as its bytes
// are final, on the thread that made it: several at once.
using FileMade = std::function<void(const SiteFile&)>;

// The whole site of the content. Never fails.
Site write(const content::Content& content, const images::folder::ImageFolder& images,
           const settings::SiteChoices& choices, const Collection& collection, const Texts& texts);
// The site's files alone, sorted by path; the same as `write` gives. `made`, when given, is told of each
// named file as soon as it is made.
std::vector<SiteFile> files_of(const content::Content& content, const settings::SiteChoices& choices,
                               const Collection& collection, const Texts& texts, const FileMade& made = {});
// The site's images alone (both sizes of each image the content cites), sorted by path; the same as
// `write` gives.
std::vector<SiteImage> images_of(const content::Content& content, const images::folder::ImageFolder& images);

// "img/t/<first two>/<name>.jpg" for a thumbnail, "img/l/…" for the large size.
std::string image_path(std::string_view name, bool thumbnail);
std::string escape_html(std::string_view text);
json::Value layout_json(const model::layout::CardLayout& layout);

// Data files: each a call of a function of the page's `window.quillexSite`.
//
// "window.quillexSite.<kind>(<arguments as canonical JSON, joined by ",">);" and a line feed.
std::string wrap_call(std::string_view kind, const json::Array& arguments);
// The same written piece by piece: "window.quillexSite.<kind>(" and the numbers, each followed by ",";
// the caller writes the last argument and ");\n".
std::string call_start(std::string_view kind, std::initializer_list<std::size_t> numbers);
// Where a card's id and values lie in its bucket's cards file, once that is written: the lists' rows copy
// their canonical JSON from there instead of writing the same values again.
class CardText {
 public:
  CardText(std::string_view file, std::span<const std::uint32_t> entries) : file_(file), entries_(entries) {}
  // The id as canonical JSON text.
  std::string_view id() const { return piece(entries_[0], entries_[1]); }
  // How many values the file holds, the nulls at the end left out.
  std::size_t written() const { return entries_[3]; }
  // The canonical JSON text of a value before `written()`.
  std::string_view value(std::size_t i) const {
    return piece(i == 0 ? entries_[2] + 1 : entries_[4 + i - 1] + 1, entries_[4 + i]);
  }
  // Where the card's text starts, to be asked for ahead of its reading.
  const char* start() const { return file_.data() + entries_[0]; }

  // How many entries a card of that many values takes: the id's start and end, the start of its values
  // (their "["), how many are written, and the end of each.
  static std::size_t entries_of(std::size_t values) { return 4 + values; }

 private:
  std::string_view piece(std::uint32_t begin, std::uint32_t end) const {
    return file_.substr(begin, end - begin);
  }
  std::string_view file_;
  std::span<const std::uint32_t> entries_;
};

// Whether a site's path is one of its cards' or search files, nearly all of its bytes, which
// `write_card_files` makes before the others.
bool is_card_data(std::string_view path);

// The values as a canonical JSON array, with null in place of those `kept` leaves out (when given, one flag
// per value) and the nulls at the end left out; how many it wrote, nulls in their place included. `ends`,
// when given (one per value), gets the end in `out` of each value it writes; `written`, when given, holds
// the same values' texts, copied rather than written again.
std::size_t write_values(std::span<const json::Value> values, const std::vector<bool>* kept, std::string& out,
                         std::span<std::uint32_t> ends = {}, const CardText* written = nullptr);
// About the bytes `write_values` writes for these values without leaving any out: a first size for the text
// that holds them, never read as exact.
std::size_t estimated_bytes(std::span<const json::Value> values);
// The first 8 bytes of the SHA-256 of the bytes, as 16 lower-case hexadecimal digits.
std::string short_digest(std::string_view bytes);
// The file of those bytes named "<folder>/<stem>.<short digest>.<extension>", its digest kept.
SiteFile named_file(std::string_view folder, std::string_view stem, std::string_view extension,
                    std::string bytes);
// The 32-bit FNV-1a hash of the id's bytes, masked by the bucket count (a power of two).
std::uint32_t bucket_of(std::string_view id, std::uint32_t buckets);
// The cards and search files of every bucket, with the codes of the cards and where each card's texts lie in
// its cards file, by content position.
struct CardFiles {
  std::uint32_t buckets = 1;
  std::vector<std::uint64_t> codes;
  // Per bucket, its cards file then its search file.
  std::vector<SiteFile> files;
  // Per card: its bucket, and where its entries start in `entries` (`CardText::entries_of` of them).
  std::vector<std::uint32_t> bucket;
  std::vector<std::size_t> first;
  std::vector<std::uint32_t> entries;

  CardText text(std::size_t card) const;
};

// The cards and search files of the cards, each told to `made` (when given) once made.
CardFiles write_card_files(std::span<const content::SiteCard> cards, const FileMade& made = {});

// The entry of one list in the lists file, and its order file and rows files, each told to `made` (when
// given) once made. The rows copy the cards' texts from `written` when given (the cards files of the same
// cards), and write them otherwise.
std::pair<json::Value, std::vector<SiteFile>> write_list_files(
    std::size_t index, const content::SiteList& list, std::span<const std::uint64_t> codes,
    std::span<const content::SiteCard> cards, std::span<const content::SiteFamily> families,
    const Texts& texts, const FileMade& made = {}, const CardFiles* written = nullptr);

// Writes the site into `folder`: each file beside its final name, flushed, renamed; each image linked to its
// source, else copied. Files of the folder that the site does not name are left alone.
images::folder::FileResult<void> place(const Site& site, const std::filesystem::path& folder);

}  // namespace quillex::site::files

namespace quillex::site {

// Reads the content and builds the site; the store's error when the content read fails.
store::sqlite::Result<std::pair<files::Site, content::ContentReport>> write(
    store::CollectionStore& store, const images::folder::ImageFolder& images,
    const settings::SiteChoices& choices, const files::Collection& collection, const files::Texts& texts,
    std::string_view today);

}  // namespace quillex::site
