// The open collection's lists and folders as the sidebar shows them: new ones with their default names and
// ranks, the ordered entries of one level of the list tree and the lists a folder holds.

#include <algorithm>
#include <set>

#include "Quillex5/model/language/shared_texts.hpp"
#include "Quillex5/model/window/open_collection.hpp"
#include "platform_text/case_and_search.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {
namespace {

// Builds new lists and folders and answers the sidebar's questions from the collection's flat
// vectors, where the tree exists only as folder ids and ranks. Nothing here changes those vectors:
// new items are returned without being added, and lookups return copies.
std::string lower_uuid() {
  std::string id = uuid::new_();
  // The character is taken as unsigned because tolower is undefined for negative values.
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

}  // namespace

// The prefix keeps a folder and a list with the same id apart.
std::string SidebarEntry::id() const { return folder() ? "folder:" + folder()->id : "list:" + list()->id; }

const std::string& SidebarEntry::name() const { return folder() ? folder()->name : list()->name; }

double SidebarEntry::rank() const { return folder() ? folder()->rank : list()->rank; }

std::optional<CardList> OpenCollection::list(const std::string& id) const {
  const auto found = std::ranges::find(lists_, id, &CardList::id);
  if (found == lists_.end()) return std::nullopt;
  return *found;
}

CardList OpenCollection::new_list(model::lists::ListKind kind) const {
  double rank = 0;
  // Only lists count here, starting from 0: ranks 1 and 2.5 give 3.5, and ranks all below 0 give
  // 1.
  for (const CardList& list : lists_) rank = std::max(rank, list.rank);
  return CardList::make(lower_uuid(), shared_texts::new_list(kind), kind, std::nullopt,
                        model::lists::ListMatch::All, {}, lists_.empty() ? 1 : rank + 1);
}

ListFolder OpenCollection::new_folder() const {
  // Starting from none rather than 0 lets negative ranks count: -5 and -3 give -2. With no list or
  // folder the rank is 1.
  std::optional<double> highest;
  for (const CardList& list : lists_) highest = std::max(highest.value_or(list.rank), list.rank);
  for (const ListFolder& folder : folders_) highest = std::max(highest.value_or(folder.rank), folder.rank);
  return ListFolder{lower_uuid(), shared_texts::new_folder(), std::nullopt, highest ? *highest + 1 : 1};
}

std::vector<SidebarEntry> OpenCollection::sidebar_entries(const std::optional<std::string>& parent) const {
  std::set<std::string> known;
  for (const ListFolder& folder : folders_) known.insert(folder.id);
  const auto at_level = [&](const std::optional<std::string>& folder) {
    if (parent) return folder == parent;
    // An item whose folder is not known is shown at the top level, as it would otherwise appear
    // nowhere.
    return !folder || !known.contains(*folder);
  };
  std::vector<SidebarEntry> entries;
  for (const ListFolder& folder : folders_)
    if (at_level(folder.folder_id)) entries.push_back({folder});
  for (const CardList& list : lists_)
    if (at_level(list.folder_id)) entries.push_back({list});
  // Equal ranks fall back to the name; if that ties too, the stable sort keeps folders before
  // lists, as they were added.
  std::ranges::stable_sort(entries, [](const SidebarEntry& a, const SidebarEntry& b) {
    if (a.rank() != b.rank()) return a.rank() < b.rank();
    return platform_text::less(a.name(), b.name());
  });
  return entries;
}

std::int64_t OpenCollection::list_count(const std::string& folder) const {
  std::set<std::string> inside{folder};
  // Passes repeat until one adds nothing, because a nested folder may come before its parent. With
  // C in B, B in A and the order C, B, A, counting A adds B, then C, then stops. Folders already
  // inside are skipped, so a cycle ends too.
  for (bool grew = true; grew;) {
    grew = false;
    for (const ListFolder& nested : folders_)
      if (!inside.contains(nested.id) && nested.folder_id && inside.contains(*nested.folder_id))
        grew = inside.insert(nested.id).second || grew;
  }
  return std::ranges::count_if(
      lists_, [&](const CardList& list) { return list.folder_id && inside.contains(*list.folder_id); });
}

std::vector<CardList> OpenCollection::simple_lists() const {
  std::vector<CardList> simple;
  for (const CardList& list : lists_)
    if (list.kind == model::lists::ListKind::Simple) simple.push_back(list);
  return simple;
}

}  // namespace quillex::app
