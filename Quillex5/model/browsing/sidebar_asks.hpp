#pragma once

// The card commands at the head of a sidebar row's menu: a new card, or cards added from the web, in that
// row's family, list or collection. On the row the window shows, with its cards read, the command runs at
// once; on another, the window first shows the row and runs the command once it has applied the row's
// cards. One command waits at a time: a later one replaces it, and whatever the window shows next takes it,
// running it only when it is the row's source.
//
//   model.part<SidebarAsks>().ask(SidebarAsk::NewCard, {SidebarKind::Family, "F2"});   // shown, then made
//   model.part<SidebarAsks>().ask(SidebarAsk::WebAdd, {SidebarKind::Collection, id});    // the sheet opens
//
// Main thread only.

#include <optional>
#include <utility>

#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

enum class SidebarAsk { NewCard, WebAdd };

enum class SidebarAsksChange { Waiting };

class SidebarAsks final : public NoticedPart<SidebarAsksChange> {
 public:
  explicit SidebarAsks(AppModel& model) : model_(model) {}
  void collection_closed() override { wait(std::nullopt); }
  // The window applied what it read: the waiting command is taken, and run when it was for that source.
  void source_shown() override;

  // A new card is offered while the collection has a family and the builder is closed; adding from the web
  // while the window can.
  bool can_new_card() const;
  bool can_add_from_web() const;

  // The source a command on that row acts on: none for the trash and the erased fields.
  static std::optional<Source> source_of(const SidebarItem& row);

  void ask(SidebarAsk ask, const SidebarItem& row);

 private:
  void wait(std::optional<std::pair<SidebarAsk, Source>> ask);
  void run(SidebarAsk ask);

  AppModel& model_;
  std::optional<std::pair<SidebarAsk, Source>> waiting_;
};

}  // namespace quillex::app
