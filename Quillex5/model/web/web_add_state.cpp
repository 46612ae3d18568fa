/*
 * Ties the parts of one sheet together: construction passes each part's changes on to the state's
 * own notice, then picks a family and loads it. Opening, changing family and changing category all
 * end in `load`, which reads the sources and empties what belonged to the former family.
 * Operations that touch several parts first take `hold_parts`. `take_codes` needs a `shared_ptr`
 * owner, so it is called after construction.
 */
#include "Quillex5/model/web/web_add_state.hpp"

#include <array>
#include <utility>

#include "Quillex5/model/web/scanned_for_web.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_phone_relay.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

namespace {

// Each change of a part's notice, as the state's notice tells it.
template <class Kind, std::size_t N>
Observers::Token tell_whole(const Noticed<Kind>& part, Notices<WebAddChange>& whole,
                            const std::array<std::pair<Kind, WebAddChange>, N>& kinds) {
  // `kinds` is copied because the array is a temporary of the constructor; `whole` is kept by
  // reference and must outlive the observation.
  return part.observe([&whole, kinds](Changes<Kind> changed) {
    WebAddChanges told;
    for (const auto& [kind, as] : kinds)
      if (changed.has(kind)) told |= as;
    whole.note(told);
  });
}

}  // namespace

bool can_add_from_web(const AppModel& model) {
  return model.collection().store() && !model.collection().families().empty() &&
         !model.sheets().shown(Sheet::Building);
}

// `model` is copied into `world_`, not moved, since the scheduling and the body still read it.
WebAddState::WebAddState(std::shared_ptr<AppModel> model, WebAddServices services)
    : world_{model, std::move(services), WebCalls(model->context().scheduling)} {
  using Whole = WebAddChange;
  told_ = {
      tell_whole(sources_, whole_,
                 std::array{std::pair{WebFamilyChange::Family, Whole::Family},
                            std::pair{WebFamilyChange::Known, Whole::Known}}),
      tell_whole(searching_, whole_,
                 std::array{std::pair{WebSearchChange::Query, Whole::Query},
                            std::pair{WebSearchChange::Results, Whole::Results},
                            std::pair{WebSearchChange::Sort, Whole::Sort}}),
      tell_whole(badges_, whole_, std::array{std::pair{WebBadgesChange::Badges, Whole::Badges}}),
      tell_whole(choice_, whole_, std::array{std::pair{WebChoiceChange::Chosen, Whole::Chosen}}),
      tell_whole(completions_, whole_,
                 std::array{std::pair{WebCompletionChange::Fills, Whole::Fills},
                            std::pair{WebCompletionChange::Thumbnails, Whole::Thumbnails}}),
      tell_whole(scans_, whole_, std::array{std::pair{WebScansChange::Scans, Whole::Scans}}),
      tell_whole(adding_, whole_,
                 std::array{std::pair{WebAddingChange::Adding, Whole::Adding},
                            std::pair{WebAddingChange::Notices, Whole::Notices}}),
  };
  const OpenCollection& collection = model->collection();
  std::optional<std::string> remembered;
  if (collection.id()) remembered = world_.services.defaults->text("webFamily." + *collection.id());
  // With families A, B, C and none shown, a remembered B is taken; a remembered id no longer in
  // the list leaves A. Without families the id stays empty.
  std::string family;
  if (collection.family()) {
    family = collection.family()->id;
  } else if (!collection.families().empty()) {
    family = collection.families().front().id;
    for (const Family& each : collection.families()) {
      if (remembered && each.id == *remembered) {
        family = each.id;
        break;
      }
    }
  }
  // Not `set_family_id`, which would also write the default: opening alone changes nothing
  // remembered.
  load(family);
}

WebAddState::~WebAddState() {
  // The raw pointer is what remains here: `shared_from_this` throws once the last owner has gone.
  if (const auto& relay = world_.services.relay) relay->detach(this);
}

const Scheduling& WebAddState::scheduling() const { return world_.model->context().scheduling; }

WebAddState::Held WebAddState::hold_parts() {
  // `whole` stands before `parts` in `Held`, so it is destroyed after them: what the parts tell on
  // release still falls under its hold.
  Held held{NoticeHold(whole_), {}};
  held.parts.push_back(sources_.hold());
  held.parts.push_back(searching_.hold());
  held.parts.push_back(badges_.hold());
  held.parts.push_back(choice_.hold());
  held.parts.push_back(completions_.hold());
  held.parts.push_back(scans_.hold());
  held.parts.push_back(adding_.hold());
  return held;
}

void WebAddState::set_family_id(const std::string& family) {
  // The same family is not loaded again here; `load_family` does that.
  if (family == sources_.family_id()) return;
  if (const auto& collection = world_.model->collection().id())
    world_.services.defaults->set_text("webFamily." + *collection, family);
  load(family);
}

void WebAddState::load_family() { load(sources_.family_id()); }

void WebAddState::load(const std::string& family) {
  const auto held = hold_parts();
  sources_.read(family);
  searching_.clear();
  choice_.clear();
  badges_.clear();
  scans_.search_again();
}

void WebAddState::set_category(const std::string& category) {
  set_web_category(*world_.model, category, sources_.family_id());
  // The family id has not changed, so `set_family_id` would return early.
  load_family();
}

void WebAddState::submit() {
  // An own copy, since the code branch empties the query before it uses the text.
  const std::string text(platform_text::trim_whitespace(searching_.query()));
  if (!searching_.can_search()) return;
  const auto held = hold_parts();
  // Tested before the badge kind, so a code typed while badges are looked for still reaches the
  // basket.
  if (WebCalls::code(text)) {
    searching_.set_query("");
    scans_.add_scan(text, false);
  } else if (const auto& kind = badges_.kind()) {
    badges_.find_badges(*kind, text, true);
  } else {
    searching_.search(text);
  }
}

void WebAddState::take_codes() {
  auto& queue = world_.model->part<ScannedForWeb>();
  const auto take = [this, &queue] {
    for (const std::string& code : queue.take()) scans_.add_scan(code, false);
  };
  queued_ = queue.observe([take](Changes<ScannedForWebChange>) { take(); });
  // The observer hears later changes only; this call fetches the codes queued before it.
  take();
  if (const auto& relay = world_.services.relay) relay->attach(shared_from_this());
}

}  // namespace quillex::app
