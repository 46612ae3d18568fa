#pragma once

// Three small rules that the readers of the older editions share, kept apart from their readers so that
// each stands alone: the reading order of the items a first-edition project places on a layout, the
// gathering of their JSON objects, the files a fourth-edition collection attaches to its cards, and the
// choice of those an import brings.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/source_files.hpp"
#include "json/value.hpp"

namespace quillex::import::older_editions {

// The items of each row, row after row, each row sorted by the middle column of its items
// ((2x + w - 1) / 2, truncated toward zero); items of one column keep their order. `Placed` has the
// signed 64-bit members `x` and `w`.
template <class Placed>
std::vector<Placed> reading_order(const std::vector<std::vector<Placed>>& rows) {
  std::vector<Placed> out;
  for (const auto& row : rows) {
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    keys.reserve(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) keys.emplace_back((2 * row[i].x + row[i].w - 1) / 2, i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, at] : keys) out.push_back(row[at]);
  }
  return out;
}

// The JSON objects of the items, item after item. `Placed` has the member `objects`, a list of objects.
template <class Placed>
std::vector<json::Object> objects_of(const std::vector<Placed>& items) {
  std::vector<json::Object> out;
  for (const Placed& item : items) out.insert(out.end(), item.objects.begin(), item.objects.end());
  return out;
}

// A file that a fourth-edition card carries, known by its path "<folder>/<part>/<card number>/<name>".
struct CardFile {
  ListedFile file;
  std::string part;
  std::uint64_t card = 0;
  std::string name;

  bool operator==(const CardFile&) const = default;
};

// The card file of that path under `folder` (canonical equivalence): exactly four parts, each a safe
// component, the third a card number; nothing otherwise.
std::optional<CardFile> attached_file(const ListedFile& file, std::string_view folder);

}  // namespace quillex::import::older_editions
