#pragma once

// The one list of the program's screens (screens.json beside this file), read by the screenshot tool (its
// states), the screen walk test (what it opens and whether it walks Tab) and the accessibility walk over the
// desktop's bus (tools/a11y_walk, which reads the file itself). Each entry names a screen in one state and
// says what it shows; what is special to one reader is data under that reader's key:
//
//   {"id": "new-collection", "shows": "the new collection sheet, a collection model chosen",
//    "picture": {"emptyLibrary": false}, "walk": {"suite": "window", "tab": true},
//    "access": {"title": "new collection"}}
//
//   const auto screens = read_screen_list(std::string(QUILLEX_SOURCE_DIR) + "/" + screen_list_path);
//   for (const ListedScreen& screen : *screens) if (screen.walk) …

#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.hpp"

namespace quillex::app::testing {

// The list's place from the root of the source tree.
inline constexpr const char* screen_list_path = "Quillex5/model/testing/screens.json";

struct ListedScreen {
  // The screenshot tool's picture of the screen.
  struct Picture {
    // Made on a library with no collection, where nothing may make the demo.
    bool empty_library = false;
    // Over the collection models the program ships rather than the tool's two small ones.
    bool shipped_models = false;
  };
  // The screen walk test's visit: the test that opens it, and whether its Tab round is walked (not in the
  // collection window, whose Tab order is the keyboard's own test's work).
  struct Walk {
    std::string suite;
    bool tab = true;
  };

  // Lowercase words joined by hyphens, unique in the list.
  std::string id;
  std::string shows;
  std::optional<Picture> picture;
  std::optional<Walk> walk;
};

namespace screen_list_detail {

inline bool valid_id(const std::string& id) {
  if (id.empty() || id.front() == '-' || id.back() == '-') return false;
  for (const char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

inline std::optional<bool> flag(const json::Read& object, const char* key, bool otherwise) {
  const json::Read* value = object.get(key);
  if (!value) return otherwise;
  return value->as_bool();
}

inline std::expected<ListedScreen, std::string> entry(const json::Read& read) {
  const json::Read* named = read.get("id");
  const std::string* id = named ? named->as_string() : nullptr;
  if (!id || !valid_id(*id)) return std::unexpected("an entry without a valid id");
  const auto refused = [&](const std::string& why) {
    return std::unexpected("the screen " + *id + ": " + why);
  };
  const json::Read* shows = read.get("shows");
  if (!shows || !shows->as_string() || shows->as_string()->empty()) return refused("says nothing it shows");
  ListedScreen screen{.id = *id, .shows = *shows->as_string()};
  if (const json::Read* picture = read.get("picture")) {
    const std::optional<bool> empty =
        picture->as_object() ? flag(*picture, "emptyLibrary", false) : std::nullopt;
    const std::optional<bool> shipped =
        picture->as_object() ? flag(*picture, "shippedModels", false) : std::nullopt;
    if (!empty || !shipped) return refused("a picture's flags are true or false");
    screen.picture = ListedScreen::Picture{*empty, *shipped};
  }
  if (const json::Read* walk = read.get("walk")) {
    const json::Read* suite = walk->as_object() ? walk->get("suite") : nullptr;
    const std::optional<bool> tab = walk->as_object() ? flag(*walk, "tab", true) : std::nullopt;
    if (!suite || !suite->as_string() || suite->as_string()->empty() || !tab)
      return refused("a walk names its suite and says true or false of its Tab");
    screen.walk = ListedScreen::Walk{*suite->as_string(), *tab};
  }
  return screen;
}

}  // namespace screen_list_detail

// The list in its order; a file that cannot be read, or an entry without its id and text, a repeated id or a
// reader's data of the wrong kind, is refused with the reason.
inline std::expected<std::vector<ListedScreen>, std::string> read_screen_list(
    const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + file.string());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::optional<json::Read> read = json::parse(text);
  const json::Read::Array* entries = read ? read->as_array() : nullptr;
  if (!entries) return std::unexpected(file.string() + " is no JSON array of screens");
  std::vector<ListedScreen> screens;
  std::set<std::string> ids;
  for (const json::Read& item : *entries) {
    auto screen = screen_list_detail::entry(item);
    if (!screen) return std::unexpected(screen.error());
    if (!ids.insert(screen->id).second)
      return std::unexpected("the screen " + screen->id + " is listed twice");
    screens.push_back(std::move(*screen));
  }
  return screens;
}

}  // namespace quillex::app::testing
