#pragma once

// The model of one add-from-the-web sheet: a front over its parts, each with its own state, reads,
// operations and notices: the family added to and its sources (`sources()`), the searching of results
// (`searching()`), the badges that narrow a search (`badges()`), the results chosen (`choice()`), their
// completions and thumbnails (`completions()`), the codes waiting in the basket (`scans()`), and the add
// (`adding()`). One state per showing of the sheet: nothing of it outlives the sheet but the user defaults
// it writes ("webFamily.<collection>", "webSort").
//
// Every request goes through `WebCalls` on the window's background runner and lands on the main queue; an
// answer that comes after the state has gone is dropped. A source's failure is a `WebTrouble` in that
// source's entry, never an error of the state: the other sources go on. An operation that spans parts
// holds their notices (`hold_parts`), so that each part's views are told once, when every part holds the
// new state; a view of the whole sheet follows the state's own notice, which tells once what every part
// told.
//
//   auto state = std::make_shared<WebAddState>(model, services);
//   state->take_codes();                    // the window's scanned codes and the phone's come in
//   state->searching().set_query("Dune");
//   state->submit();                        // every ticked source at once
//   state->choice().toggle_choice(state->searching().sorted_hits(WebSort::Image)[0]);
//   state->adding().add();                  // one undo step; `set_finished` hears when the sheet may close
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"
#include "Quillex5/model/web/web_adding.hpp"
#include "Quillex5/model/web/web_badges.hpp"
#include "Quillex5/model/web/web_choice.hpp"
#include "Quillex5/model/web/web_completions.hpp"
#include "Quillex5/model/web/web_family_sources.hpp"
#include "Quillex5/model/web/web_scans.hpp"
#include "Quillex5/model/web/web_searching.hpp"

namespace quillex::app {

class AppModel;

// Whether the window can add from the web now: it has a store and a family, and its builder is closed.
bool can_add_from_web(const AppModel& model);

// What changed in any part, as the state's own notice tells it.
enum class WebAddChange {
  Family,
  Known,
  Query,
  Results,
  Sort,
  Badges,
  Chosen,
  Fills,
  Thumbnails,
  Scans,
  Adding,
  Notices
};
using WebAddChanges = Changes<WebAddChange>;

class WebAddState : public std::enable_shared_from_this<WebAddState> {
 public:
  // Opens on the family the window shows, else on the one remembered for the collection, else on the first.
  WebAddState(std::shared_ptr<AppModel> model, WebAddServices services);
  ~WebAddState();
  WebAddState(const WebAddState&) = delete;
  WebAddState& operator=(const WebAddState&) = delete;

  const WebAddServices& services() const { return world_.services; }
  const Scheduling& scheduling() const;

  // The parts.
  WebFamilySources& sources() { return sources_; }
  const WebFamilySources& sources() const { return sources_; }
  WebSearching& searching() { return searching_; }
  const WebSearching& searching() const { return searching_; }
  WebBadges& badges() { return badges_; }
  const WebBadges& badges() const { return badges_; }
  WebChoice& choice() { return choice_; }
  const WebChoice& choice() const { return choice_; }
  WebCompletions& completions() { return completions_; }
  const WebCompletions& completions() const { return completions_; }
  WebScans& scans() { return scans_; }
  const WebScans& scans() const { return scans_; }
  WebAdding& adding() { return adding_; }
  const WebAdding& adding() const { return adding_; }
  // Told once at the end of each operation, with what changed in every part.
  [[nodiscard]] Observers::Token observe(std::function<void(WebAddChanges)> notice) const {
    return whole_.observe(std::move(notice));
  }
  // Holds every part's notices and the state's while an operation spans them: the parts tell first, then
  // the state once.
  struct Held {
    NoticeHold whole;
    std::vector<NoticeHold> parts;
  };
  [[nodiscard]] Held hold_parts();

  // Another family is remembered for the collection and loads the state again: nothing searched, chosen or
  // narrowed, each code searched again.
  void set_family_id(const std::string& family);
  void load_family();
  // Writes the family's web category (one undo step of the window) and loads the family again.
  void set_category(const std::string& category);
  // The search field's Return: a code goes to the basket, a name to the badges of the kind looked for, any
  // other text to the results.
  void submit();
  // From now on the codes the window's scanner queued and those the phone sends come to the basket; the
  // phone's go to the sheet taken last.
  void take_codes();

 private:
  void load(const std::string& family);

  WebAddWorld world_;
  WebFamilySources sources_{*this, world_};
  WebSearching searching_{*this, world_};
  WebBadges badges_{*this, world_};
  WebChoice choice_{*this};
  WebCompletions completions_{*this, world_};
  WebScans scans_{*this, world_};
  WebAdding adding_{*this, world_};
  Notices<WebAddChange> whole_;
  std::vector<Observers::Token> told_;
  Observers::Token queued_;
};

}  // namespace quillex::app
