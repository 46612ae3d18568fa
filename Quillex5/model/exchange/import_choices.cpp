// The import sheet's state: the formats, their search, and the collections a search of the disk found.
#include "Quillex5/model/exchange/import_choices.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Quillex5/model/exchange/archive_flow.hpp"
#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "model/folding.hpp"

namespace quillex::app {
namespace {

namespace formats = core_services::ImportFormats;

// The settings files the disk search may ask about are the Mac's property lists: none is read here, and
// the search reads the file its own way.
class NoSettingsFiles final : public bridge::SettingsReader {
 public:
  std::optional<std::string> asJson(const bridge::Bytes&) override { return std::nullopt; }
};

// Splits on the folded text at blanks, tabs and line ends. A run of separators gives no empty
// word, so a query of blanks alone comes back as an empty list, which `matches` takes as no
// filter.
std::vector<std::string> folded_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : model::folding::fold(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // gathered.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Phrases exist here for four ids; another id gives none instead of asking for an unknown key.
// `show` leaves out formats without a name, so a new format needs its id here before it can be
// listed.
std::optional<std::string> named(const std::string& id, const char* part) {
  if (id != formats::quillex4 && id != formats::quillex1 && id != formats::delicious_library3 &&
      id != formats::csv)
    return std::nullopt;
  return phrases::text("import.format." + id + "." + part);
}

std::vector<std::string> format_texts(const core_services::ImportFormat& format) {
  std::vector<std::string> texts = {format.id};
  texts.insert(texts.end(), format.aliases.begin(), format.aliases.end());
  for (const auto& extra : {ImportChoices::format_name(format.id), ImportChoices::format_text(format.id)})
    if (extra) texts.push_back(*extra);
  return texts;
}

}  // namespace

std::optional<std::string> ImportChoices::format_name(const std::string& id) {
  if (id == formats::quillex5) return std::string(QUILLEX_APP_DISPLAY_NAME);
  return named(id, "name");
}

std::optional<std::string> ImportChoices::format_text(const std::string& id) { return named(id, "text"); }

// Each word of the query must occur somewhere in the texts, as a part of a word too, in whatever
// order: "3 lib" matches the texts "Library" and "Version 3". Different words may be met by
// different texts.
bool ImportChoices::matches(const std::string& query, const std::vector<std::string>& texts) {
  const std::vector<std::string> words = folded_words(query);
  if (words.empty()) return true;
  std::string joined;
  // The blank between texts keeps a query word from matching across a border: "bc" isn't found in
  // "ab" and "cd".
  for (const std::string& text : texts) joined += (joined.empty() ? "" : " ") + text;
  const std::string folded = model::folding::fold(joined);
  return std::ranges::all_of(words,
                             [&](const std::string& word) { return folded.find(word) != std::string::npos; });
}

void ImportChoices::show() {
  const auto held = hold();
  formats_.clear();
  // Without resources, or when reading the catalogue throws, the sheet still opens, with an empty
  // list and nothing selected.
  if (const auto resources = model_.context().library->resources()) {
    try {
      for (auto& format : formats::shipped(*resources, formats::platform))
        if (!format.is_the_app && format_name(format.id)) formats_.push_back(std::move(format));
    } catch (const std::exception&) {
    }
  }
  query_.clear();
  selected_ = formats_.empty() ? std::nullopt : std::optional(formats_.front().id);
  found_.clear();
  found_query_.clear();
  chosen_found_.reset();
  panel_.reset();
  open_.reset();
  set_page(Page::formats);
  shown_ = true;
  notices_.note({ImportChoicesChange::Shown, ImportChoicesChange::Formats});
}

// Raising the search number makes the answer of a search still running stale. `panel_` and `open_`
// are left as they are, for `dismissed` to take.
void ImportChoices::close() {
  if (!shown_) return;
  shown_ = false;
  ++searches_;
  notices_.note(ImportChoicesChange::Shown);
}

// Carries out what was decided before the sheet closed: a found collection goes to the archive
// flow, a format awaiting a file is returned to the caller. Both are emptied as they are taken, so
// a second call does nothing more. At most one is set, since `choose_file` and `import_found` each
// clear the other.
std::optional<core_services::ImportFormat> ImportChoices::dismissed() {
  close();
  if (auto open = std::exchange(open_, std::nullopt))
    model_.part<ArchiveFlow>().open(open->first, open->second);
  return std::exchange(panel_, std::nullopt);
}

std::vector<core_services::ImportFormat> ImportChoices::matching_formats() const {
  std::vector<core_services::ImportFormat> out;
  for (const auto& format : formats_)
    if (matches(query_, format_texts(format))) out.push_back(format);
  return out;
}

// A new search text keeps a format chosen: the first that matches when the chosen one is filtered out.
void ImportChoices::set_query(std::string query) {
  query_ = std::move(query);
  if (!selected_format()) {
    const auto matching = matching_formats();
    selected_ = matching.empty() ? std::nullopt : std::optional(matching.front().id);
  }
  notices_.note(ImportChoicesChange::Formats);
}

void ImportChoices::select(std::optional<std::string> id) {
  selected_ = std::move(id);
  notices_.note(ImportChoicesChange::Formats);
}

// Looks among the formats the search text lets through, so a selected one that is filtered out, or
// an unknown id, counts as none.
std::optional<core_services::ImportFormat> ImportChoices::selected_format() const {
  if (!selected_) return std::nullopt;
  for (const auto& format : matching_formats())
    if (format.id == *selected_) return format;
  return std::nullopt;
}

bool ImportChoices::searchable(const core_services::ImportFormat& format) {
  return std::ranges::find(format.searched_on, formats::platform) != format.searched_on.end();
}

std::vector<FoundCollection> ImportChoices::matching_found() const {
  std::vector<FoundCollection> out;
  // The folder is searched along with the name: for "/home/me/old/a.db" the text is
  // "/home/me/old", without the file's own name.
  for (const auto& found : found_)
    if (matches(found_query_, {found.name, std::filesystem::path(found.path).parent_path().string()}))
      out.push_back(found);
  return out;
}

// The chosen collection stays one the list shows, so that "Import…" never takes a hidden one.
void ImportChoices::set_found_query(std::string query) {
  found_query_ = std::move(query);
  const std::vector<FoundCollection> matching = matching_found();
  // An empty choice equals no path, so it too is replaced by the first match.
  if (std::ranges::none_of(matching,
                           [&](const FoundCollection& found) { return found.path == chosen_found_; }))
    chosen_found_ = matching.empty() ? std::nullopt : std::optional(matching.front().path);
  notices_.note(ImportChoicesChange::Page);
}

void ImportChoices::choose_found_row(std::optional<std::string> path) {
  chosen_found_ = std::move(path);
  notices_.note(ImportChoicesChange::Page);
}

void ImportChoices::set_page(Page page) {
  page_ = page;
  notices_.note(ImportChoicesChange::Page);
}

// An id the current search text hides does nothing.
void ImportChoices::open_format(const std::string& id) {
  for (const auto& format : matching_formats())
    if (format.id == id) return searchable(format) ? search(format) : choose_file(format);
}

// The search of the disk runs in the background; its answer lands only while this same search is shown.
void ImportChoices::search(const core_services::ImportFormat& format) {
  // Kept beyond the search, because `import_found` needs the id of the format that was searched
  // for.
  page_format_ = format;
  found_.clear();
  found_query_.clear();
  chosen_found_.reset();
  set_page(Page::searching);
  const std::uint64_t search = ++searches_;
  const auto resources = model_.context().library->resources();
  std::unordered_map<std::string, std::string> environment;
  if (const char* home = std::getenv("HOME")) environment["HOME"] = home;
  // The background work captures copies only and doesn't touch the sheet's state; the second
  // function stores the result.
  hand_off(
      model_.context().scheduling, model_.weak_from_this(), new_task(),
      [id = format.id, resources, environment] {
        std::vector<FoundCollection> found;
        if (!resources) return found;
        for (const bridge::ImportFound& one : bridge::importFind(
                 id, formats::platform, *resources, environment, std::make_shared<NoSettingsFiles>()))
          found.push_back({one.path, one.name, one.modified});
        return found;
      },
      [this, search](std::vector<FoundCollection> found) {
        // Both tests are needed. `back`, `close` and a newer search change the number: an answer
        // to search 4 is dropped once the count is 5. `show` resets the page but not the number.
        if (search != searches_ || page_ != Page::searching) return;
        found_ = std::move(found);
        // The first collection found is chosen, so that "Import…" takes it at once.
        if (!found_.empty()) chosen_found_ = found_.front().path;
        // Reached with an empty list too, when nothing was found or there were no resources.
        set_page(Page::found);
      });
}

void ImportChoices::back() {
  ++searches_;
  set_page(Page::formats);
}

void ImportChoices::choose_file(const core_services::ImportFormat& format) {
  // The choice is stored before `close` notes the change, so whoever reacts by calling `dismissed`
  // finds it.
  panel_ = format;
  open_.reset();
  close();
}

void ImportChoices::import_found(const std::string& path) {
  if (!page_format_) return;
  open_ = std::pair(path, page_format_->id);
  panel_.reset();
  close();
}

}  // namespace quillex::app
