#include <algorithm>

#include "Quillex5/model/web/web_account_link.hpp"
#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/web/web_sources.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::app {

namespace {

std::string web_trimmed(const std::string& text) { return std::string(platform_text::trim_whitespace(text)); }

}  // namespace

std::vector<bridge::WebSource> WebAddState::sources() const {
  if (!category_) return {};
  std::vector<bridge::WebSource> ticked =
      arranged_web_sources(*services_.defaults, category_, services_.language);
  std::erase_if(ticked, [](const bridge::WebSource& source) { return !source.enabled; });
  return ticked;
}

bool WebAddState::category_has_sources() const {
  return category_ && !arranged_web_sources(*services_.defaults, category_, services_.language).empty();
}

std::vector<std::string> WebAddState::badge_kinds() const {
  std::vector<std::string> kinds;
  for (const bridge::WebSource& source : sources()) {
    if (!source.badges.empty() && std::ranges::find(kinds, source.badges.front()) == kinds.end())
      kinds.push_back(source.badges.front());
  }
  return kinds;
}

std::optional<std::size_t> WebAddState::kind_rank(const std::string& kind, const std::string& source) const {
  for (const bridge::WebSource& searched : sources()) {
    if (searched.id != source) continue;
    const auto found = std::ranges::find(searched.badges, kind);
    if (found == searched.badges.end()) return std::nullopt;
    return static_cast<std::size_t>(found - searched.badges.begin());
  }
  return std::nullopt;
}

std::vector<bridge::WebSource> WebAddState::searched_sources() const {
  std::vector<bridge::WebSource> all = sources();
  if (badges_.empty()) return all;
  std::erase_if(all, [&](const bridge::WebSource& source) { return source.id != badges_.front().source; });
  return all;
}

std::optional<bridge::WebSource> WebAddState::badge_source() const {
  const std::vector<bridge::WebSource> searched = searched_sources();
  if (searched.size() < sources().size() && !searched.empty()) return searched.front();
  return std::nullopt;
}

bool WebAddState::can_search() const {
  const std::string text = web_trimmed(query_);
  if (!category_) return false;
  if (!text.empty()) return true;
  if (badge_kind_) return false;
  return !badges_.empty();
}

void WebAddState::submit() {
  const std::string text = web_trimmed(query_);
  if (!can_search()) return;
  if (WebCalls::code(text)) {
    set_query("");
    add_scan(text, false);
  } else if (badge_kind_) {
    find_badges(*badge_kind_, text, true);
  } else {
    search(text);
  }
}

bridge::WebSearch WebAddState::request(const bridge::WebSource& source, const std::string& text,
                                       std::uint32_t page, std::vector<bridge::WebBadge> badges) const {
  return {source.id,          category_.value_or(""), text, page, services_.key(source.id),
          services_.language, std::move(badges)};
}

Delayed WebAddState::ask_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done) {
  if (!services_.renewal) return calls_.search(std::move(search), services_.transport, std::move(done));
  const std::weak_ptr<WebAddState> weak = weak_from_this();
  return services_.renewal->search(std::move(search), services_.transport,
                                   [weak, done = std::move(done)](bridge::WebPage page) {
                                     if (weak.lock()) done(std::move(page));
                                   });
}

Delayed WebAddState::ask_badges(bridge::WebSearch search, std::string kind,
                                std::function<void(bridge::WebBadgePage)> done) {
  if (!services_.renewal)
    return calls_.badges(std::move(search), std::move(kind), services_.transport, std::move(done));
  const std::weak_ptr<WebAddState> weak = weak_from_this();
  return services_.renewal->badges(std::move(search), std::move(kind), services_.transport,
                                   [weak, done = std::move(done)](bridge::WebBadgePage page) {
                                     if (weak.lock()) done(std::move(page));
                                   });
}

void WebAddState::search(const std::string& text) {
  const Delayed task = search_.renew();
  searched_text_ = text;
  searched_badges_ = badges_;
  results_ = empty_results(searched_sources(), true);
  note(WebAddChange::Results);
  for (std::size_t place = 0; place < results_.size(); ++place) {
    const std::string source = results_[place].source.id;
    search_.sent(ask_page(request(results_[place].source, text, 0, searched_badges_),
                          [this, task, place, source](bridge::WebPage page) {
                            if (task.is_cancelled()) return;
                            if (place >= results_.size() || results_[place].source.id != source) return;
                            WebResults& entry = results_[place];
                            entry.hits = page.hits;
                            entry.more = page.more;
                            entry.trouble = page.trouble;
                            entry.loading = false;
                            const NoticeHold held(notices_);
                            note(WebAddChange::Results);
                            page_came(page.hits);
                          }));
  }
}

void WebAddState::page_came(const std::vector<bridge::WebHit>& hits) {
  fetch_thumbnails(hits);
  complete(hits);
}

void WebAddState::load_more(const std::string& source) {
  const auto found =
      std::ranges::find_if(results_, [&](const WebResults& entry) { return entry.source.id == source; });
  if (found == results_.end() || !searched_text_) return;
  const std::size_t place = static_cast<std::size_t>(found - results_.begin());
  found->loading = true;
  const std::uint32_t asked = found->page + 1;
  note(WebAddChange::Results);
  search_.sent(ask_page(request(found->source, *searched_text_, asked, searched_badges_),
                        [this, task = search_.task(), place, source, asked](bridge::WebPage page) {
                          if (task.is_cancelled()) return;
                          if (place >= results_.size() || results_[place].source.id != source) return;
                          WebResults& entry = results_[place];
                          entry.hits.insert(entry.hits.end(), page.hits.begin(), page.hits.end());
                          entry.more = page.more;
                          entry.page = asked;
                          entry.trouble = page.trouble;
                          entry.loading = false;
                          const NoticeHold held(notices_);
                          note(WebAddChange::Results);
                          page_came(page.hits);
                        }));
}

void WebAddState::search_again(const std::string& source) {
  const auto found =
      std::ranges::find_if(results_, [&](const WebResults& entry) { return entry.source.id == source; });
  if (found != results_.end() && searched_text_) {
    const std::size_t place = static_cast<std::size_t>(found - results_.begin());
    *found = {found->source, {}, false, 0, true, {}};
    note(WebAddChange::Results);
    search_.sent(ask_page(request(found->source, *searched_text_, 0, searched_badges_),
                          [this, task = search_.task(), place, source](bridge::WebPage page) {
                            if (task.is_cancelled()) return;
                            if (place >= results_.size() || results_[place].source.id != source) return;
                            results_[place] = {
                                results_[place].source, page.hits, page.more, 0, false, page.trouble};
                            const NoticeHold held(notices_);
                            note(WebAddChange::Results);
                            page_came(page.hits);
                          }));
  }
  for (const WebScan& scan : std::vector<WebScan>(scans_)) {
    if (!scan.hits().empty()) continue;
    const bool failed_there = std::ranges::any_of(
        scan.results, [&](const WebResults& entry) { return entry.source.id == source && entry.trouble; });
    if (failed_there) retry_scan(scan);
  }
}

void WebAddState::reset_search() {
  search_.renew();
  searched_text_.reset();
  searched_badges_.clear();
  results_ = empty_results(searched_sources(), false);
  note(WebAddChange::Results);
}

std::vector<bridge::WebKey> WebAddState::web_keys() const {
  std::vector<bridge::WebKey> keys;
  for (const bridge::WebSource& source :
       arranged_web_sources(*services_.defaults, std::nullopt, services_.language)) {
    if (std::optional<std::string> key = services_.key(source.id); key && !key->empty())
      keys.push_back({source.id, std::move(*key)});
  }
  return keys;
}

}  // namespace quillex::app
