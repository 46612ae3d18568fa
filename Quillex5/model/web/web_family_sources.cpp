/*
 * Answers what the sheet needs to know about the family it adds to, and sends its searches. `read`
 * sets the family, its category, its known results and its labels together; the source lists are
 * then worked out from that category and the user's defaults at each call. A request is built by
 * `request` without a key, gets one in `with_key`, and leaves through `send_page` or
 * `send_badges`, either directly or through the account renewal. Store problems end in empty or
 * earlier values, not in an exception to the caller.
 */
#include "Quillex5/model/web/web_family_sources.hpp"

#include <algorithm>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_labels.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

WebFamilySources::WebFamilySources(WebAddState& state, WebAddWorld& world)
    : state_(state), world_(world), keys_(world.model->context().scheduling, world.services.key) {
  // No category is passed, so the reading does not depend on the family, and `read` can change
  // family without asking the keyring again.
  keys_.read(arranged_web_sources(*world_.services.defaults, std::nullopt, world_.services.language));
}

const std::vector<Family>& WebFamilySources::families() const {
  return world_.model->collection().families();
}

// Empty when the window has no family of this id, as before the first `read`.
std::string WebFamilySources::family_name() const {
  for (const Family& family : families())
    if (family.id == family_id_) return family.name;
  return {};
}

// Nothing is cached here: each call arranges the sources again, so callers see the current ticks.
// A family without a web category has no sources.
std::vector<bridge::WebSource> WebFamilySources::sources() const {
  if (!category_) return {};
  std::vector<bridge::WebSource> ticked =
      arranged_web_sources(*world_.services.defaults, category_, world_.services.language);
  std::erase_if(ticked, [](const bridge::WebSource& source) { return !source.enabled; });
  return ticked;
}

// Unticked sources count too, which tells a category with everything unticked from one that has no
// source at all.
bool WebFamilySources::category_has_sources() const {
  return category_ &&
         !arranged_web_sources(*world_.services.defaults, category_, world_.services.language).empty();
}

std::optional<std::string> WebFamilySources::source_name(const std::string& source) const {
  for (const bridge::WebSource& ticked : sources())
    if (ticked.id == source) return ticked.name;
  return std::nullopt;
}

std::string WebFamilySources::catalogue_name(const std::string& source) const {
  return web_source_name(*world_.services.defaults, source, world_.services.language);
}

std::string WebFamilySources::credits() const {
  std::string credits;
  // A source without a mention adds no space either: "A", "" and "B" give "A B".
  for (const bridge::WebSource& source : sources())
    if (!source.mention.empty()) credits += (credits.empty() ? "" : " ") + source.mention;
  return credits;
}

std::vector<std::string> WebFamilySources::badge_kinds() const {
  std::vector<std::string> kinds;
  for (const bridge::WebSource& source : sources()) {
    // The list stays in the order of the sources, as a kind is added the first time it comes first
    // in a source's badges.
    if (!source.badges.empty() && std::ranges::find(kinds, source.badges.front()) == kinds.end())
      kinds.push_back(source.badges.front());
  }
  return kinds;
}

// Ranks start at 0: in a source with badges x, y the kind y has rank 1. None means that the source
// lacks the kind or is not ticked.
std::optional<std::size_t> WebFamilySources::kind_rank(const std::string& kind,
                                                       const std::string& source) const {
  for (const bridge::WebSource& searched : sources()) {
    if (searched.id != source) continue;
    const auto found = std::ranges::find(searched.badges, kind);
    if (found == searched.badges.end()) return std::nullopt;
    return static_cast<std::size_t>(found - searched.badges.begin());
  }
  return std::nullopt;
}

std::vector<bridge::WebKey> WebFamilySources::web_keys() const { return keys_.keys(); }

std::string WebFamilySources::trouble_text(const bridge::WebTrouble& trouble,
                                           const bridge::WebSource& source) const {
  // Only a missing key is reworded. Any other trouble keeps its own text even if the keyring was
  // silent.
  if (keys_.unanswered(source.id) && std::holds_alternative<bridge::WebTrouble::KeyMissing>(trouble.value))
    return phrases::filled("web.keyringSilent", {{"source", source.name}});
  return web_trouble_text(trouble, source);
}

bool WebFamilySources::relinks(const bridge::WebSource& source,
                               const std::optional<bridge::WebTrouble>& trouble) const {
  return !keys_.unanswered(source.id) && web_relinks(source, trouble);
}

// A result is known by its own key or by one shared code, so the same item found through another
// source is recognised too.
bool WebFamilySources::is_known(const bridge::WebHit& hit) const {
  if (std::ranges::find(known_.sources, web_hit_key(hit)) != known_.sources.end()) return true;
  return std::ranges::any_of(hit.codes, [&](const std::string& code) {
    return std::ranges::find(known_.codes, code) != known_.codes.end();
  });
}

std::optional<bridge::WebPreview> WebFamilySources::preview(const bridge::WebHit& hit) const {
  const std::shared_ptr<CollectionStore>& store = world_.model->collection().store();
  if (!store) return std::nullopt;
  try {
    // Takes the category the result was searched in from the hit itself, not from `category_`, and
    // the record as the source gave it.
    return core_services::web_preview(*store, hit.record, family_id_, hit.searched);
  } catch (const bridge::BaseProblem&) {
    return std::nullopt;
  }
}

// The empty slot is the key, which `with_key` fills just before sending. A family without a
// category sends an empty one.
bridge::WebSearch WebFamilySources::request(const bridge::WebSource& source, const std::string& text,
                                            std::uint32_t page, std::vector<bridge::WebBadge> badges) const {
  return {source.id,        category_.value_or(""), text, page, std::nullopt, world_.services.language,
          std::move(badges)};
}

// A request whose key is still asked is sent once the keyring answered; one superseded meanwhile is never
// sent, and the answer of one sent after its key came is dropped by its caller's task.
Delayed WebFamilySources::with_key(bridge::WebSearch search, std::function<Delayed(bridge::WebSearch)> send) {
  // Known means that the keyring has answered, not that there is a key: `key` may be none, and the
  // request is still sent.
  if (keys_.known(search.source)) {
    search.key = keys_.key(search.source);
    return send(std::move(search));
  }
  // Copied first, because `search` is moved into the lambda within the same call, and the order in
  // which arguments are evaluated is not fixed.
  const std::string source = search.source;
  return keys_.when_read(
      source, [search = std::move(search), send = std::move(send)](std::optional<std::string> key) mutable {
        // The lambda is `mutable` so that it can write the key into its own copy of the search and
        // then move it on.
        search.key = std::move(key);
        send(std::move(search));
      });
}

Delayed WebFamilySources::ask_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done) {
  return with_key(std::move(search), [this, done = std::move(done)](bridge::WebSearch keyed) {
    // `done` is copied here: the lambda is not `mutable`, so what it captured cannot be moved out.
    return send_page(std::move(keyed), done);
  });
}

Delayed WebFamilySources::send_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done) {
  if (!world_.services.renewal)
    return world_.calls.search(std::move(search), world_.services.transport, std::move(done));
  // The renewal comes from the services, not from this sheet, so its answer may arrive after the
  // sheet is gone. The weak pointer drops it then and does not keep the sheet alive.
  const std::weak_ptr<WebAddState> weak = state_.weak_from_this();
  return world_.services.renewal->search(std::move(search), world_.services.transport,
                                         [weak, done = std::move(done)](bridge::WebPage page) {
                                           if (weak.lock()) done(std::move(page));
                                         });
}

Delayed WebFamilySources::ask_badges(bridge::WebSearch search, std::string kind,
                                     std::function<void(bridge::WebBadgePage)> done) {
  return with_key(std::move(search),
                  [this, kind = std::move(kind), done = std::move(done)](bridge::WebSearch keyed) {
                    return send_badges(std::move(keyed), kind, done);
                  });
}

Delayed WebFamilySources::send_badges(bridge::WebSearch search, std::string kind,
                                      std::function<void(bridge::WebBadgePage)> done) {
  if (!world_.services.renewal)
    return world_.calls.badges(std::move(search), std::move(kind), world_.services.transport,
                               std::move(done));
  // Guarded as in `send_page`: `done` must not run once the state is gone.
  const std::weak_ptr<WebAddState> weak = state_.weak_from_this();
  return world_.services.renewal->badges(std::move(search), std::move(kind), world_.services.transport,
                                         [weak, done = std::move(done)](bridge::WebBadgePage page) {
                                           if (weak.lock()) done(std::move(page));
                                         });
}

void WebFamilySources::read(const std::string& family) {
  family_id_ = family;
  category_ = web_category(*world_.model, family_id_);
  // Emptied before the store is asked, so without a store nothing of the previous family remains.
  known_ = {};
  labels_.clear();
  if (const std::shared_ptr<CollectionStore>& store = world_.model->collection().store()) {
    try {
      known_ = core_services::web_known(*store, family_id_);
      for (const Field& field : store->fields(family_id_, false)) labels_.emplace(field.id, field.label);
    } catch (const bridge::BaseProblem&) {
      // `web_known` may have succeeded before `fields` threw; both are emptied so that the family
      // is never half read.
      known_ = {};
      labels_.clear();
    }
  }
  // Sent after a failure too, since the family and its category have changed in any case.
  notices_.note(WebFamilyChange::Family);
}

void WebFamilySources::read_known() {
  if (const std::shared_ptr<CollectionStore>& store = world_.model->collection().store()) {
    try {
      // A throw leaves `known_` as it was, unlike in `read`: the family is the same, so the
      // earlier list still fits it better than an empty one.
      known_ = core_services::web_known(*store, family_id_);
    } catch (const bridge::BaseProblem&) {
    }
  }
  notices_.note(WebFamilyChange::Known);
}

}  // namespace quillex::app
