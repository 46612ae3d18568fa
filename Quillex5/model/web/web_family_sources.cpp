#include "Quillex5/model/web/web_family_sources.hpp"

#include <algorithm>

#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

const std::vector<Family>& WebFamilySources::families() const {
  return world_.model->collection().families();
}

std::string WebFamilySources::family_name() const {
  for (const Family& family : families())
    if (family.id == family_id_) return family.name;
  return {};
}

std::vector<bridge::WebSource> WebFamilySources::sources() const {
  if (!category_) return {};
  std::vector<bridge::WebSource> ticked =
      arranged_web_sources(*world_.services.defaults, category_, world_.services.language);
  std::erase_if(ticked, [](const bridge::WebSource& source) { return !source.enabled; });
  return ticked;
}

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
  for (const bridge::WebSource& source : sources())
    if (!source.mention.empty()) credits += (credits.empty() ? "" : " ") + source.mention;
  return credits;
}

std::vector<std::string> WebFamilySources::badge_kinds() const {
  std::vector<std::string> kinds;
  for (const bridge::WebSource& source : sources()) {
    if (!source.badges.empty() && std::ranges::find(kinds, source.badges.front()) == kinds.end())
      kinds.push_back(source.badges.front());
  }
  return kinds;
}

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

std::vector<bridge::WebKey> WebFamilySources::web_keys() const {
  std::vector<bridge::WebKey> keys;
  for (const bridge::WebSource& source :
       arranged_web_sources(*world_.services.defaults, std::nullopt, world_.services.language)) {
    if (std::optional<std::string> key = world_.services.key(source.id); key && !key->empty())
      keys.push_back({source.id, std::move(*key)});
  }
  return keys;
}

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
    return core_services::web_preview(*store, hit.record, family_id_, hit.searched);
  } catch (const bridge::BaseProblem&) {
    return std::nullopt;
  }
}

bridge::WebSearch WebFamilySources::request(const bridge::WebSource& source, const std::string& text,
                                            std::uint32_t page, std::vector<bridge::WebBadge> badges) const {
  return {source.id,
          category_.value_or(""),
          text,
          page,
          world_.services.key(source.id),
          world_.services.language,
          std::move(badges)};
}

Delayed WebFamilySources::ask_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done) {
  if (!world_.services.renewal)
    return world_.calls.search(std::move(search), world_.services.transport, std::move(done));
  const std::weak_ptr<WebAddState> weak = state_.weak_from_this();
  return world_.services.renewal->search(std::move(search), world_.services.transport,
                                         [weak, done = std::move(done)](bridge::WebPage page) {
                                           if (weak.lock()) done(std::move(page));
                                         });
}

Delayed WebFamilySources::ask_badges(bridge::WebSearch search, std::string kind,
                                     std::function<void(bridge::WebBadgePage)> done) {
  if (!world_.services.renewal)
    return world_.calls.badges(std::move(search), std::move(kind), world_.services.transport,
                               std::move(done));
  const std::weak_ptr<WebAddState> weak = state_.weak_from_this();
  return world_.services.renewal->badges(std::move(search), std::move(kind), world_.services.transport,
                                         [weak, done = std::move(done)](bridge::WebBadgePage page) {
                                           if (weak.lock()) done(std::move(page));
                                         });
}

void WebFamilySources::read(const std::string& family) {
  family_id_ = family;
  category_ = web_category(*world_.model, family_id_);
  known_ = {};
  labels_.clear();
  if (const std::shared_ptr<CollectionStore>& store = world_.model->collection().store()) {
    try {
      known_ = core_services::web_known(*store, family_id_);
      for (const Field& field : store->fields(family_id_, false)) labels_.emplace(field.id, field.label);
    } catch (const bridge::BaseProblem&) {
      known_ = {};
      labels_.clear();
    }
  }
  notices_.note(WebFamilyChange::Family);
}

void WebFamilySources::read_known() {
  if (const std::shared_ptr<CollectionStore>& store = world_.model->collection().store()) {
    try {
      known_ = core_services::web_known(*store, family_id_);
    } catch (const bridge::BaseProblem&) {
    }
  }
  notices_.note(WebFamilyChange::Known);
}

}  // namespace quillex::app
