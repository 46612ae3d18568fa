#pragma once

// The sheets and panels a collection window shows over its content (a new collection, the collections'
// manager, a new family, adding from the web, the site, the family of a new card, the family builder, the
// statistics), and whether the window is busy with a long task, during which no new collection is asked:
// the making of a collection for the window to open is one. A family just added waits here for the builder,
// which opens on it once the window shows it.
//
//   model.sheets().show(Sheet::CreatingFamily, true);
//   if (model.sheets().shown(Sheet::Building)) ...
//
// Main thread only.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/window/window_part.hpp"

namespace quillex::app {

enum class Sheet {
  CreatingCollection,
  ManagingCollections,
  CreatingFamily,
  AddingFromWeb,
  EditingSite,
  ChoosingNewCardFamily,
  Building,
  Statistics,
  // The floating card panel, open on this window's floating card.
  FloatingPanel,
};

enum class SheetsChange { Busy, Shown };
using SheetsChanges = Changes<SheetsChange>;

class Sheets final : public NoticedPart<SheetsChange> {
 public:
  // The statistics of a collection let go of close.
  void collection_closed() override {
    show(Sheet::Statistics, false);
    show(Sheet::FloatingPanel, false);
    edit_appearance(std::nullopt);
    build_when_shown(std::nullopt);
  }

  bool busy() const { return busy_ != Busy::idle; }
  // A collection is being made, to be opened here once made.
  bool making_collection() const { return busy_ == Busy::making_collection; }
  bool shown(Sheet sheet) const { return shown_.contains(sheet); }

  void set_busy(bool busy);
  // Busy making a collection, until `set_busy(false)`.
  void start_making_collection();
  // The new-collection sheet does not open while the window is busy.
  void show(Sheet sheet, bool shown);
  // The collection whose appearance sheet the window shows; none closes it.
  const std::optional<std::string>& appearance_editing() const { return appearance_editing_; }
  void edit_appearance(std::optional<std::string> collection);
  // The family whose builder opens as soon as the window has read and shown it; none forgets it.
  const std::optional<std::string>& pending_build() const { return pending_build_; }
  void build_when_shown(std::optional<std::string> family) { pending_build_ = std::move(family); }

 private:
  enum class Busy { idle, working, making_collection };
  Busy busy_ = Busy::idle;
  std::set<Sheet> shown_;
  std::optional<std::string> appearance_editing_;
  std::optional<std::string> pending_build_;
};

}  // namespace quillex::app
