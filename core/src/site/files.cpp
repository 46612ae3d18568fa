// Building a site's files in memory: buckets and codes of the cards, the data files, the assets, the
// strings, the folding tables, the root file and the index page; and placing them into a folder.

#include "site/files.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "foundation/embedded.hpp"
#include "foundation/fatal.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "model/runs.hpp"

namespace quillex::site::files {

namespace {

constexpr std::uint32_t places = 65536;
constexpr std::size_t bucket_size = 256;
constexpr std::size_t files_at_once = 64;

constexpr std::string_view index_template =
    "<!doctype html>\n"
    "<html lang=\"{{lang}}\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"robots\" content=\"{{robots}}\">\n"
    "<meta name=\"generator\" content=\"Quillex\">\n"
    "<title>{{title}}</title>\n"
    "<link rel=\"icon\" href=\"{{icon}}\">\n"
    "<link rel=\"stylesheet\" href=\"{{css}}\">\n"
    "<script defer src=\"{{rules}}\"></script>\n"
    "<script defer src=\"{{js}}\"></script>\n"
    "<script defer src=\"{{strings}}\"></script>\n"
    "<script defer src=\"{{root}}\"></script>\n"
    "</head>\n"
    "<body class=\"qlx-site\">\n"
    "<header class=\"qlx-header\" id=\"qlx-header\"></header>\n"
    "<div class=\"qlx-body\">\n"
    "<nav class=\"qlx-side\" id=\"qlx-side\" hidden></nav>\n"
    "<main class=\"qlx-main\" id=\"qlx-main\"></main>\n"
    "</div>\n"
    "<footer class=\"qlx-footer\" id=\"qlx-footer\"></footer>\n"
    "</body>\n"
    "</html>\n";

// The three fixed assets: name, extension and the embedded document that holds them.
struct Asset {
  std::string_view name;
  std::string_view extension;
  std::string_view document;
};
constexpr Asset assets[] = {
    {"site", "css", "site/site.css"},
    {"rules", "js", "site/rules.js"},
    {"site", "js", "site/site.js"},
};

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// The bucket count: a power of two of about 256 cards a bucket, doubled until no bucket holds 65,536.
std::uint32_t bucket_count(std::span<const content::SiteCard> cards) {
  std::uint32_t buckets = 1;
  while (static_cast<std::size_t>(buckets) * bucket_size < cards.size()) buckets *= 2;
  for (;;) {
    std::vector<std::uint32_t> counts(buckets, 0);
    bool full = false;
    for (const content::SiteCard& card : cards)
      full = full || ++counts[bucket_of(card.id, buckets)] >= places;
    if (!full) return buckets;
    buckets *= 2;
  }
}

// The card as the cards file holds it: {"cut":[…],"f":family,"id":…,"v":[values, nulls at the end left out]};
// where its id and values lie in `out` put in `entries` (`CardText::entries_of` of them).
void write_card(const content::SiteCard& card, std::string& out, std::span<std::uint32_t> entries) {
  out += '{';
  if (!card.cut.empty()) {
    out += "\"cut\":[";
    for (std::size_t i = 0; i < card.cut.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(card.cut[i]);
    }
    out += "],";
  }
  out += "\"f\":";
  out += std::to_string(card.family);
  out += ",\"id\":";
  entries[0] = static_cast<std::uint32_t>(out.size());
  json::write_canonical_text(card.id, out);
  entries[1] = static_cast<std::uint32_t>(out.size());
  out += ",\"v\":";
  entries[2] = static_cast<std::uint32_t>(out.size());
  entries[3] = static_cast<std::uint32_t>(write_values(card.values, nullptr, out, entries.subspan(4)));
  out += '}';
}

json::Value family_object(const content::SiteFamily& family) {
  json::Array fields;
  for (const model::schema::Field& field : family.fields) {
    json::Object object{{"id", field.id}, {"label", field.label}, {"type", field.type_name}};
    if (field.kind() == model::schema::FieldType::Stars) object.emplace("stars", field.stars);
    fields.emplace_back(std::move(object));
  }
  auto position = [](std::optional<std::size_t> at) { return at ? json::Value(*at) : json::Value(nullptr); };
  return json::object({{"compact", layout_json(family.compact)},
                       {"fields", json::Value(std::move(fields))},
                       {"id", family.family.id},
                       {"name", family.family.name},
                       {"thumbnail", position(family.thumbnail)},
                       {"title", position(family.title)},
                       {"wide", layout_json(family.wide)}});
}

std::string_view asset(std::string_view document) {
  const std::optional<std::string_view> bytes = embedded::document(document);
  if (!bytes) fatal("the site's assets are built into the core");
  return *bytes;
}

// Adds a file named by its digest: "<folder>/<stem>.<digest>.<extension>", told to `made`; gives its path.
std::string add_named(std::vector<SiteFile>& files, std::string_view folder, std::string_view stem,
                      std::string_view extension, std::string bytes, const FileMade& made) {
  files.push_back(named_file(folder, stem, extension, std::move(bytes)));
  if (made) made(files.back());
  return files.back().path;
}

// About the bytes of those cards in the cards file, without walking their values: the search text holds the
// same texts (folded, one line each, images and check marks left out), and each value takes a few bytes more
// around it.
std::size_t cards_bytes(std::span<const content::SiteCard> cards, std::span<const std::size_t> members) {
  std::size_t bytes = 0;
  for (const std::size_t card : members)
    bytes += cards[card].search.size() + 4 * cards[card].values.size() + cards[card].id.size() + 48;
  return bytes;
}

// How many cards ahead of the one written their texts are asked for; their value slots, through which the
// texts are found, twice as far ahead.
constexpr std::size_t ahead = 4;

void prefetch_slots(const content::SiteCard& card) {
  const char* slots = reinterpret_cast<const char*>(card.values.data());
  const std::size_t bytes = card.values.size() * sizeof(json::Value);
  for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(slots + at);
}

// Asks for the card's texts ahead of their writing: a bucket takes its cards in the order of their ids, far
// from the order they were read in, and their texts lie apart on the heap; written without this, most of the
// time of writing them went waiting for their first bytes.
void prefetch_texts(const content::SiteCard& card) {
  __builtin_prefetch(card.search.data());
  for (const json::Value& value : card.values) {
    if (const std::string* text = value.as_string()) __builtin_prefetch(text->data());
  }
}

}  // namespace

CardText CardFiles::text(std::size_t card) const {
  const std::size_t end = card + 1 < first.size() ? first[card + 1] : entries.size();
  return {files[2 * bucket[card]].bytes, std::span(entries).subspan(first[card], end - first[card])};
}

namespace card_data {
// The folder and the stems of the cards' and search files, each followed by its bucket's number.
constexpr std::string_view folder = "data";
constexpr std::string_view cards = "cards-";
constexpr std::string_view search = "search-";
}  // namespace card_data

bool is_card_data(std::string_view path) {
  if (!path.starts_with(card_data::folder) || !path.substr(card_data::folder.size()).starts_with('/'))
    return false;
  const std::string_view stem = path.substr(card_data::folder.size() + 1);
  return stem.starts_with(card_data::cards) || stem.starts_with(card_data::search);
}

CardFiles write_card_files(std::span<const content::SiteCard> cards, const FileMade& made) {
  CardFiles written;
  written.buckets = bucket_count(cards);
  std::vector<std::vector<std::size_t>> members(written.buckets);
  written.bucket.resize(cards.size());
  written.first.resize(cards.size());
  std::size_t entries = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    written.bucket[i] = bucket_of(cards[i].id, written.buckets);
    members[written.bucket[i]].push_back(i);
    written.first[i] = entries;
    entries += CardText::entries_of(cards[i].values.size());
  }
  written.entries.resize(entries);
  written.codes.resize(cards.size());
  written.files.resize(2 * static_cast<std::size_t>(written.buckets));
  // Each bucket's files on a thread: a bucket writes only its own cards' codes and entries.
  model::for_each_index(written.buckets, [&](std::size_t k) {
    std::vector<std::size_t>& bucket = members[k];
    std::stable_sort(bucket.begin(), bucket.end(),
                     [&](std::size_t a, std::size_t b) { return cards[a].id < cards[b].id; });
    std::string objects = call_start("cards", {k}) + '[';
    std::string searches = call_start("search", {k}) + '[';
    // Reserved for the whole file, so that its text is not copied over and over as it grows.
    std::size_t search_bytes = 0;
    for (const std::size_t card : bucket) search_bytes += cards[card].search.size() + 3;
    objects.reserve(objects.size() + cards_bytes(cards, bucket) + 8);
    searches.reserve(searches.size() + search_bytes + search_bytes / 16 + 8);
    for (std::size_t place = 0; place < bucket.size(); ++place) {
      if (place + 2 * ahead < bucket.size()) prefetch_slots(cards[bucket[place + 2 * ahead]]);
      if (place + ahead < bucket.size()) prefetch_texts(cards[bucket[place + ahead]]);
      const std::size_t card = bucket[place];
      written.codes[card] = static_cast<std::uint64_t>(k) * places + place;
      if (place > 0) {
        objects += ',';
        searches += ',';
      }
      write_card(cards[card], objects,
                 std::span(written.entries)
                     .subspan(written.first[card], CardText::entries_of(cards[card].values.size())));
      json::write_canonical_text(cards[card].search, searches);
    }
    objects += "]);\n";
    searches += "]);\n";
    const std::string number = std::to_string(k);
    written.files[2 * k] =
        named_file(card_data::folder, std::string(card_data::cards) + number, "js", std::move(objects));
    written.files[2 * k + 1] =
        named_file(card_data::folder, std::string(card_data::search) + number, "js", std::move(searches));
    if (made) {
      made(written.files[2 * k]);
      made(written.files[2 * k + 1]);
    }
  });
  return written;
}

std::string image_path(std::string_view name, bool thumbnail) {
  return std::string(thumbnail ? "img/t" : "img/l") + "/" + std::string(name.substr(0, 2)) + "/" +
         std::string(name) + ".jpg";
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

json::Value layout_json(const model::layout::CardLayout& layout) {
  json::Array tabs;
  for (const model::layout::Tab& tab : layout.tabs) {
    json::Array items;
    for (const model::layout::Item& item : tab.items) {
      const bool field = item.content.kind == model::layout::Item::Content::Case::Field;
      items.push_back(json::object({{field ? "field" : "section", item.content.text},
                                    {"x", item.x},
                                    {"y", item.y},
                                    {"w", item.w},
                                    {"h", item.h}}));
    }
    tabs.push_back(json::object({{"title", tab.title}, {"items", json::Value(std::move(items))}}));
  }
  return json::object({{"columns", layout.columns}, {"tabs", json::Value(std::move(tabs))}});
}

namespace {

// The texts of the string tables last read, by the path and whole bytes of their file: every publication
// reads the same two tables of the application, some 1,500 strings each for the 44 of the site, and their
// parsing took about 2 ms before the base could be read, on one processor while the other waited. A file
// read again is compared byte for byte, so that a table edited in place is never taken for the one before.
class ReadTexts {
 public:
  std::optional<Texts> find(const std::filesystem::path& path, std::string_view bytes) {
    std::lock_guard held(lock_);
    for (const Entry& entry : entries_) {
      if (entry.path == path && entry.bytes == bytes) return entry.texts;
    }
    return std::nullopt;
  }
  void keep(const std::filesystem::path& path, std::string bytes, const Texts& texts) {
    // A table is kept by its path alone: its other bytes replace the last ones.
    constexpr std::size_t most = 4;
    std::lock_guard held(lock_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.path == path; });
    if (entries_.size() >= most) entries_.erase(entries_.begin());
    entries_.push_back({path, std::move(bytes), texts});
  }

 private:
  struct Entry {
    std::filesystem::path path;
    std::string bytes;
    Texts texts;
  };
  std::mutex lock_;
  std::vector<Entry> entries_;
};

ReadTexts& read_texts() {
  static ReadTexts read;
  return read;
}

}  // namespace

std::expected<Texts, TextsProblem> read_language_texts(const std::filesystem::path& strings,
                                                       std::string_view language) {
  // A language code names a file of the folder, never a path out of it.
  const bool code = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
  if (!code) return std::unexpected(TextsProblem{std::string(language) + ": not a language"});
  const std::filesystem::path path = strings / (std::string(language) + ".json");
  auto bytes = images::folder::read_file(path);
  if (!bytes) return std::unexpected(TextsProblem{path.string() + ": " + bytes.error().message});
  if (std::optional<Texts> known = read_texts().find(path, *bytes)) return std::move(*known);
  const std::optional<json::Read> read = json::parse(*bytes);
  if (!read) return std::unexpected(TextsProblem{path.string() + ": not JSON"});
  const json::Read::Object* members = read->as_object();
  if (!members) return std::unexpected(TextsProblem{path.string() + ": not the texts of an app"});
  Texts texts;
  for (const auto& [key, value] : *members) {
    if (key.starts_with("site.") && value.as_string()) texts.emplace(key, *value.as_string());
  }
  read_texts().keep(path, std::move(*bytes), texts);
  return texts;
}

std::expected<Texts, TextsProblem> texts(const std::filesystem::path& strings, std::string_view language) {
  auto french = read_language_texts(strings, "fr");
  if (!french || language == "fr") return french;
  auto own = read_language_texts(strings, language);
  if (!own) return own;
  for (auto& [key, text] : *own) (*french)[key] = std::move(text);
  return french;
}

namespace {

// The lists file, after the order and rows files of each list; its path.
std::string write_lists(const content::Content& content, const CardFiles& written, const Texts& texts,
                        std::vector<SiteFile>& files, const FileMade& made) {
  json::Array lists, families, folders;
  for (std::size_t i = 0; i < content.lists.size(); ++i) {
    auto [entry, list_files] = write_list_files(i, content.lists[i], written.codes, content.cards,
                                                content.families, texts, made, &written);
    lists.push_back(std::move(entry));
    for (SiteFile& file : list_files) files.push_back(std::move(file));
  }
  for (const content::SiteFamily& family : content.families) families.push_back(family_object(family));
  for (const model::lists::ListFolder& folder : content.folders) {
    folders.push_back(json::object(
        {{"folder", json::text_or_null(folder.folder_id)}, {"id", folder.id}, {"name", folder.name}}));
  }
  return add_named(files, "data", "lists", "js",
                   wrap_call("lists", {json::object({{"count", content.cards.size()},
                                                     {"families", json::Value(std::move(families))},
                                                     {"folders", json::Value(std::move(folders))},
                                                     {"lists", json::Value(std::move(lists))},
                                                     {"places", places},
                                                     {"slice", 120}})}),
                   made);
}

// The paths the index page and the root file name.
struct Named {
  std::unordered_map<std::string, std::string> assets;
  std::string strings;
  std::string folding;
  json::Value illustration;
  std::string lists;
};

void write_assets(const settings::SiteChoices& choices, const Collection& collection, const Texts& texts,
                  std::vector<SiteFile>& files, Named& named, const FileMade& made) {
  for (const Asset& fixed : assets) {
    named.assets[std::string(fixed.name) + "." + std::string(fixed.extension)] =
        add_named(files, "assets", fixed.name, fixed.extension, std::string(asset(fixed.document)), made);
  }
  json::Object strings;
  for (const auto& [key, text] : texts) strings.emplace(key, text);
  named.strings = add_named(files, "assets", "strings-" + choices.language, "js",
                            wrap_call("strings", {json::Value(std::move(strings))}), made);
  named.folding =
      add_named(files, "assets", "folding", "js", wrap_call("folding", {model::folding::rules()}), made);
  named.illustration = nullptr;
  if (collection.illustration) {
    named.illustration = add_named(files, "assets", "illustration", "png", *collection.illustration, made);
  }
}

// The paths of the buckets' cards files (0) or search files (1).
json::Value paths_of(const CardFiles& buckets, std::size_t which) {
  json::Array paths;
  paths.reserve(buckets.buckets);
  for (std::size_t k = 0; k < buckets.buckets; ++k) paths.emplace_back(buckets.files[2 * k + which].path);
  return json::Value(std::move(paths));
}

std::string root_file(const CardFiles& buckets, const settings::SiteChoices& choices,
                      const Collection& collection, const Named& named) {
  return wrap_call(
      "root",
      {json::object(
          {{"buckets", buckets.buckets},
           {"cards", paths_of(buckets, 0)},
           {"color", json::text_or_null(collection.color)},
           {"currency", json::text_or_null(collection.currency)},
           {"folding", named.folding},
           {"format", 1},
           {"illustration", named.illustration},
           {"images",
            json::object({{"extension", "jpg"}, {"large", "img/l"}, {"shard", 2}, {"thumbnail", "img/t"}})},
           {"language", choices.language},
           {"lists", named.lists},
           {"search", paths_of(buckets, 1)},
           {"title", collection.name}})});
}

std::string index_page(const settings::SiteChoices& choices, const Collection& collection, const Named& named,
                       const std::string& root) {
  std::string page(index_template);
  replace_all(page, "{{lang}}", escape_html(choices.language));
  replace_all(page, "{{title}}", escape_html(collection.name));
  replace_all(page, "{{robots}}", choices.indexable ? "index, follow" : "noindex, nofollow");
  replace_all(page, "{{css}}", escape_html(named.assets.at("site.css")));
  // The collection's illustration is the site's icon; without one, an empty icon keeps browsers from asking
  // for a favicon.ico that the site does not have.
  const std::string* illustration = named.illustration.as_string();
  replace_all(page, "{{icon}}", illustration ? escape_html(*illustration) : std::string("data:,"));
  replace_all(page, "{{strings}}", escape_html(named.strings));
  replace_all(page, "{{rules}}", escape_html(named.assets.at("rules.js")));
  replace_all(page, "{{js}}", escape_html(named.assets.at("site.js")));
  replace_all(page, "{{root}}", escape_html("quillex-site.js?v=" + short_digest(root)));
  return page;
}

}  // namespace

std::vector<SiteFile> files_of(const content::Content& content, const settings::SiteChoices& choices,
                               const Collection& collection, const Texts& texts, const FileMade& made) {
  std::vector<SiteFile> files;
  CardFiles buckets = write_card_files(content.cards, made);
  Named named;
  named.lists = write_lists(content, buckets, texts, files, made);
  write_assets(choices, collection, texts, files, named, made);
  std::string root = root_file(buckets, choices, collection, named);
  // The rows are written: the cards files join the others.
  for (SiteFile& file : buckets.files) files.push_back(std::move(file));
  files.push_back({"index.html", index_page(choices, collection, named, root)});
  files.push_back({"quillex-site.js", std::move(root)});
  std::stable_sort(files.begin(), files.end(),
                   [](const SiteFile& a, const SiteFile& b) { return a.path < b.path; });
  return files;
}

std::vector<SiteImage> images_of(const content::Content& content, const images::folder::ImageFolder& images) {
  std::vector<SiteImage> shown;
  for (const std::string& name : content.images) {
    shown.push_back({image_path(name, true), images.path(name, true)});
    shown.push_back({image_path(name, false), images.path(name, false)});
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const SiteImage& a, const SiteImage& b) { return a.path < b.path; });
  return shown;
}

Site write(const content::Content& content, const images::folder::ImageFolder& images,
           const settings::SiteChoices& choices, const Collection& collection, const Texts& texts) {
  return {files_of(content, choices, collection, texts), images_of(content, images)};
}

images::folder::FileResult<void> place(const Site& site, const std::filesystem::path& folder) {
  std::map<std::filesystem::path, std::vector<images::folder::FileToWrite>> by_folder;
  for (const SiteFile& file : site.files) {
    const std::filesystem::path path = folder / file.path;
    by_folder[path.parent_path()].push_back({file.bytes, path});
  }
  for (const auto& [directory, files] : by_folder) {
    for (std::size_t start = 0; start < files.size(); start += files_at_once) {
      const std::size_t count = std::min(files_at_once, files.size() - start);
      auto written = images::folder::write_safely(directory, std::span(files).subspan(start, count));
      if (!written) return written;
    }
  }
  for (const SiteImage& image : site.images) {
    const std::filesystem::path target = folder / image.path;
    std::error_code failed;
    std::filesystem::create_directories(target.parent_path(), failed);
    if (failed) return std::unexpected(images::folder::FileError::of_errno(failed.value()));
    std::filesystem::remove(target, failed);
    std::filesystem::create_hard_link(image.source, target, failed);
    if (failed) std::filesystem::copy_file(image.source, target, failed);
    if (failed) return std::unexpected(images::folder::FileError::of_errno(failed.value()));
  }
  return {};
}

}  // namespace quillex::site::files

namespace quillex::site {

store::sqlite::Result<std::pair<files::Site, content::ContentReport>> write(
    store::CollectionStore& store, const images::folder::ImageFolder& images,
    const settings::SiteChoices& choices, const files::Collection& collection, const files::Texts& texts,
    std::string_view today) {
  auto content = content::read(store, images, choices, today);
  if (!content) return std::unexpected(std::move(content.error()));
  files::Site site = files::write(*content, images, choices, collection, texts);
  return std::pair{std::move(site), content->report()};
}

}  // namespace quillex::site
