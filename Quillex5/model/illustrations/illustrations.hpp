#pragma once

// The illustration catalogue the application ships among its resources: "illustrations/index.json" (names in
// French) or "illustrations/<language>/index.json", a JSON list of {"id", "name"}, and one picture
// "illustrations/<id>.png" per id for every language. What a collection's illustration id draws is decided
// here; the pictures themselves are loaded by the views.
//
//   Illustrations illustrations(resources, AppLanguage::current());
//   if (auto id = illustrations.shown(entry.illustration))
//     if (auto file = illustrations.picture_file(*id)) draw(*file);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillex::app {

struct IllustrationEntry {
  std::string id;
  std::string name;
  bool operator==(const IllustrationEntry&) const = default;
};

// Whether an id, which a synced line may carry in any shape, can name a file of the illustrations' folder:
// not empty, at most 100 bytes, not starting with ".", and without "/", "\" or a control character.
bool is_plain_illustration_id(std::string_view id);

class Illustrations {
 public:
  // An empty resources folder reads no catalogue and finds no picture.
  Illustrations(std::string resources, std::string language);

  // The catalogue's entries in the order of its file, read at the first call and kept; empty when the file
  // is missing, is not a list of entries with a text "id" and "name", or holds an id that is not plain.
  const std::vector<IllustrationEntry>& catalogue() const;
  // The catalogue id to draw for a collection's illustration: the generic one for none or for an id the
  // catalogue lacks (compared exactly); none for "none" and "covers".
  std::optional<std::string> shown(const std::optional<std::string>& illustration) const;
  // The picture file of an id, in "illustrations" whatever the language; none for an id that is not plain.
  std::optional<std::string> picture_file(std::string_view id) const;

 private:
  std::string resources_;
  std::string language_;
  mutable std::optional<std::vector<IllustrationEntry>> catalogue_;
};

}  // namespace quillex::app
