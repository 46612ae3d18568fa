#include "Quillex5/model/web/web_add_state.hpp"

#include "Quillex5/model/web/web_category.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace quillex::app {

bool can_add_from_web(const AppModel& model) {
  return model.collection().store() && !model.collection().families().empty() &&
         !model.sheets().shown(Sheet::Building);
}

std::string web_hit_key(const bridge::WebHit& hit) { return hit.source + "/" + hit.id; }

std::string web_badge_key(const bridge::WebBadge& badge) {
  return badge.source + "/" + badge.kind + "/" + badge.id;
}

std::vector<bridge::WebHit> WebScan::hits() const {
  std::vector<bridge::WebHit> all;
  for (const WebResults& entry : results) all.insert(all.end(), entry.hits.begin(), entry.hits.end());
  return all;
}

std::vector<bridge::WebBadge> WebBadgeChoice::all_badges() const {
  std::vector<bridge::WebBadge> all;
  for (const WebBadgeResults& entry : results)
    all.insert(all.end(), entry.badges.begin(), entry.badges.end());
  return all;
}

std::string WebBasketLine::id() const {
  if (item) return "item/" + web_hit_key(*item);
  return "code/" + (scan ? scan->id : std::string());
}

std::optional<WebSort> web_sort_named(const std::string& text) {
  for (const WebSort sort : {WebSort::Image, WebSort::Newest, WebSort::Oldest, WebSort::Source}) {
    if (web_sort_name(sort) == text) return sort;
  }
  return std::nullopt;
}

std::string web_sort_name(WebSort sort) {
  switch (sort) {
    case WebSort::Image:
      return "image";
    case WebSort::Newest:
      return "newest";
    case WebSort::Oldest:
      return "oldest";
    case WebSort::Source:
      break;
  }
  return "source";
}

WebAddState::WebAddState(std::shared_ptr<AppModel> model, WebAddServices services)
    : model_(std::move(model)), services_(std::move(services)), calls_(model_->scheduling()) {
  const OpenCollection& collection = model_->collection();
  std::optional<std::string> remembered;
  if (collection.id()) remembered = services_.defaults->text("webFamily." + *collection.id());
  if (collection.family()) {
    family_id_ = collection.family()->id;
  } else if (!collection.families().empty()) {
    family_id_ = collection.families().front().id;
    for (const Family& family : collection.families()) {
      if (remembered && family.id == *remembered) {
        family_id_ = family.id;
        break;
      }
    }
  }
  load_family();
}

void WebAddState::set_family_id(const std::string& family) {
  if (family == family_id_) return;
  family_id_ = family;
  if (const auto& collection = model_->collection().id())
    services_.defaults->set_text("webFamily." + *collection, family);
  load_family();
}

void WebAddState::set_query(std::string text) {
  if (text == query_) return;
  query_ = std::move(text);
  note(WebAddChange::Query);
}

void WebAddState::load_family() {
  const NoticeHold held(notices_);
  category_ = web_category(*model_, family_id_);
  results_ = empty_results(sources(), false);
  known_ = {};
  labels_.clear();
  if (const std::shared_ptr<CollectionStore>& store = model_->collection().store()) {
    try {
      known_ = core_services::web_known(*store, family_id_);
      for (const Field& field : store->fields(family_id_, false)) labels_.emplace(field.id, field.label);
    } catch (const bridge::BaseProblem&) {
      known_ = {};
      labels_.clear();
    }
  }
  chosen_.clear();
  searched_text_.reset();
  badge_search_.cancel();
  badge_kind_.reset();
  badges_.clear();
  searched_badges_.clear();
  choosing_.reset();
  narrowing_.reset();
  finding_badges_ = false;
  ++generation_;
  for (WebScan& scan : scans_) {
    if (!scan.code) continue;
    scan.step = WebScan::Step::Waiting;
    scan.one.reset();
    scan.results.clear();
  }
  note({WebAddChange::Family, WebAddChange::Results, WebAddChange::Chosen, WebAddChange::Badges,
        WebAddChange::Scans});
  start_scanning();
}

std::vector<WebResults> WebAddState::empty_results(const std::vector<bridge::WebSource>& sources,
                                                   bool loading) const {
  std::vector<WebResults> entries;
  for (const bridge::WebSource& source : sources) entries.push_back({source, {}, false, 0, loading, {}});
  return entries;
}

}  // namespace quillex::app
