#pragma once

// The appearance of the window's collection as the sidebar, its menus and the empty pane show it: the
// collection's entry, the appearance command and the sheet it opens, and what makes the covers at the foot
// of the sidebar be read again (each new reading of the rows). Its one notice tells of a new entry (the
// library's list or the window's collection changed) and of the rows read again.
//
//   auto& look = model.part<WindowAppearance>();
//   auto token = look.observe([&](auto) { show(look.entry(), look.covers_version()); });
//   if (look.command().enabled) look.open_sheet();
//
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/illustrations/appearance.hpp"

namespace quillex::app {

enum class WindowAppearanceChange { Entry, Rows };

class WindowAppearance final : public NoticedPart<WindowAppearanceChange> {
 public:
  explicit WindowAppearance(AppModel& model);
  void collection_closed() override {}

  // The window's collection as the library lists it; none without one, or for one in the trash.
  std::optional<AppLibrary::Entry> entry() const { return appearance::window_entry(model_); }
  appearance::Command command() const { return appearance::command(model_); }
  void open_sheet() { appearance::open_sheet(model_); }
  // What makes the covers be read again: for covers, the readings of the rows so far and their count.
  std::string covers_version() const;
  const Illustrations& illustrations() const { return model_.context().library->illustrations(); }

 private:
  AppModel& model_;
  std::int64_t readings_ = 0;
  std::vector<Observers::Token> tokens_;
};

}  // namespace quillex::app
