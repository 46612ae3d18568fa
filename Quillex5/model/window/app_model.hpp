#pragma once

// The model of one collection window: a front over the parts it owns, each with its own state, reads,
// operations and notices: the open collection and its schema (`collection()`), the source shown with its
// rows and columns (`rows()`), the groups of its panes (`groups()`), the chosen cards and their edition
// (`chosen()`), the writing of changes and the window's messages (`writing()`), and the sheets over the
// window (`sheets()`), with the writing of view settings (`views()`) and of lists (`lists()`) beside them.
// A concern's part is one class of its own, made on first asking (`part<SourceStatistics>()`), that follows
// the window's life through the hooks of `WindowPart`; the front names no concern.
//
// Views read the parts and follow their notices; they call the parts' operations, and the window model's
// own for what spans parts: reading a source fills the schema, the rows and the groups and clears the
// chosen cards, and tells each part's views once, when all of it holds the new state. Main thread only.
// Work off the main thread (reading a source, filtering rows, writing queued changes) goes through
// `hand_off` with copies or a store of its own; a newer request of a kind cancels the older, whose result
// is then dropped. The front's operations live in app_model.cpp (life), app_model_read.cpp (opening and
// reading) and app_model_choice.cpp (the chosen cards); the working out of the rows shown is its own
// operations object (`showing()`).
//
//   auto model = AppModel::make(library, scheduling);
//   model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, id});
//   model->showing().set_search("dune");   // the rows are filtered 0.25 s later
//   auto token = model->rows().observe([&](RowsChanges changed) { ... model->rows().shown() ... });

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/scheduling.hpp"
#include "Quillex5/model/window/app_model_library.hpp"
#include "Quillex5/model/window/chosen_cards.hpp"
#include "Quillex5/model/window/day_watch.hpp"
#include "Quillex5/model/window/groups.hpp"
#include "Quillex5/model/window/list_writing.hpp"
#include "Quillex5/model/window/open_collection.hpp"
#include "Quillex5/model/window/row_showing.hpp"
#include "Quillex5/model/window/sheets.hpp"
#include "Quillex5/model/window/source_content.hpp"
#include "Quillex5/model/window/source_rows.hpp"
#include "Quillex5/model/window/view_settings_writing.hpp"
#include "Quillex5/model/window/window_context.hpp"
#include "Quillex5/model/window/window_part.hpp"
#include "Quillex5/model/window/writing.hpp"

namespace quillex::app {

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  // Made shared only: the window model is the owner its parts hand background work for.
  static std::shared_ptr<AppModel> make(std::shared_ptr<AppLibrary> library, Scheduling scheduling);
  class Making {
    friend AppModel;
    Making() = default;
  };
  AppModel(Making, std::shared_ptr<AppLibrary> library, Scheduling scheduling);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  // The library, the injected services, the device id and the files of the library's collections.
  const WindowContext& context() const { return context_; }

  // The parts.
  OpenCollection& collection() { return collection_; }
  const OpenCollection& collection() const { return collection_; }
  SourceRows& rows() { return rows_; }
  const SourceRows& rows() const { return rows_; }
  Groups& groups() { return groups_; }
  const Groups& groups() const { return groups_; }
  ChosenCards& chosen() { return chosen_; }
  const ChosenCards& chosen() const { return chosen_; }
  Writing& writing() { return writing_; }
  const Writing& writing() const { return writing_; }
  Sheets& sheets() { return sheets_; }
  const Sheets& sheets() const { return sheets_; }
  // The writing of the source's view settings, and of the lists, folders and families.
  ViewSettingsWriting& views() { return views_; }
  ListWriting& lists() { return lists_; }
  // The working out of the rows shown: the search, the sort, the row chosen by the arrows.
  RowShowing& showing() { return showing_; }
  const RowShowing& showing() const { return showing_; }
  // The part of a concern to come, made from the window model on first asking.
  template <class Part>
  Part& part() {
    static_assert(std::is_base_of_v<WindowPart, Part>);
    auto found = added_.find(typeid(Part));
    if (found == added_.end()) {
      found = added_.emplace(typeid(Part), std::make_unique<Part>(*this)).first;
      made_.push_back(found->second.get());
    }
    return static_cast<Part&>(*found->second);
  }
  // The part when it was made, else none.
  template <class Part>
  const Part* made_part() const {
    const auto found = added_.find(typeid(Part));
    return found == added_.end() ? nullptr : static_cast<const Part*>(found->second.get());
  }
  // Holds every part's notices while an operation spans them: each part's views are told once, after.
  [[nodiscard]] std::vector<NoticeHold> hold_parts();

  // How the platform brings the window to the front.
  void set_bring_to_front(std::function<void()> bring) { bring_to_front_ = std::move(bring); }
  void bring_to_front() const;

  // The list the window shows, if any.
  std::optional<CardList> current_list() const;

  // Opening and reading (window/app_model_read.cpp).
  void set_sidebar_selection(std::optional<SidebarItem> item);
  void open_collection(const std::string& id);
  void read_source(const Source& source);
  // Applies a new reading of a source to every part it fills, each told once.
  void apply_content(SourceContent content, std::int64_t started);
  void refresh_content(bool take_stored_sort);
  // The search keys of the rows as read, made in the background once the rows are shown.
  void make_search_keys();
  // Takes the edited cells read after the edit into the rows as read; reads the source again whole when
  // there is no plan, no cells were read, or the source or its columns changed since the plan.
  void refresh_edited(const std::optional<EditedCells>& edited,
                      const std::optional<std::vector<CardRow>>& rows);
  // Reads what the window shows again after its collection changed under it.
  void reread();
  void report_card_count();
  void reread_family();
  // Reads again what depends on the local day when it is another than the one the window read by (the
  // application came to the front); the window also looks by itself, at midnight and every hour.
  void look_at_day() { day_.look(); }

  // Chosen cards (window/app_model_choice.cpp).
  void set_selected_cards(std::set<std::string> cards);
  // Reads the single chosen card, showing its family's schema when another family is shown.
  void read_chosen_card();

  // Writing (window/writing.cpp and here).
  // Opens the window's store again and reads again through it.
  void reopen_store();

  // Life and collections (window/app_model.cpp).
  std::optional<AppLibrary::Entry> collection_entry() const;
  // A new collection is offered while the window is not busy and the library has its list of collections,
  // where the new one is written: without it, nothing made could be listed.
  bool can_create_collection() const;
  void close_collection();

 private:
  using Reading = CollectionReading;
  // The parts every window has, then those of concerns in the order they were made.
  std::vector<WindowPart*> all_parts();
  // Tells every part of a step of the window's life.
  void tell_parts(void (WindowPart::*step)()) {
    for (WindowPart* part : all_parts()) (part->*step)();
  }
  void after_sidebar_change();
  void start_reading(const std::string& status_text, std::function<Reading()> work,
                     std::function<void(Reading&)> then);
  void apply_reading(const Reading& reading, const std::string& id);
  void read_chosen_families();
  // Cards erased under the window (another device's pass, an undo) leave the choice, ending their edition.
  void leave_erased_cards();
  // The local day turned while the window stayed open.
  void day_turned();

  WindowContext context_;
  OpenCollection collection_;
  SourceRows rows_;
  Groups groups_;
  ChosenCards chosen_;
  Writing writing_;
  Sheets sheets_;
  ViewSettingsWriting views_{*this};
  ListWriting lists_{*this};
  RowShowing showing_{*this, context_, [this] { tell_parts(&WindowPart::rows_shown); }};
  std::map<std::type_index, std::unique_ptr<WindowPart>> added_;
  std::vector<WindowPart*> made_;
  std::function<void()> bring_to_front_;
  DayWatch day_{context_, [this] { day_turned(); }};

  Delayed reading_;
  Delayed erased_check_;
  // The folding of the rows' search keys under way.
  Delayed keying_;
};

}  // namespace quillex::app
