#include <algorithm>
#include <cctype>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace {

// Two scans of one identity never stand in the basket together: an ISBN-10 and its ISBN-13 are one.
std::string scan_identity(const std::optional<bridge::WebCode>& code, const std::string& text) {
  if (!code) return text;
  return code->ean13.value_or(code->digits);
}

std::string upper_uuid() {
  std::string id = uuid::new_();
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

}  // namespace

void WebAddState::add_scan(const std::string& text, bool from_phone) {
  std::optional<bridge::WebCode> code = WebCalls::code(text);
  const std::string identity = scan_identity(code, text);
  if (std::ranges::any_of(
          scans_, [&](const WebScan& scan) { return scan_identity(scan.code, scan.text) == identity; }))
    return;
  ++tick_;
  WebScan scan{upper_uuid(), text, code, from_phone, tick_, WebScan::Step::Waiting, std::nullopt, {}};
  if (!code) scan.step = WebScan::Step::Searched;
  scans_.push_back(std::move(scan));
  note(WebAddChange::Scans);
  start_scanning();
}

void WebAddState::received_from_phone(const std::vector<std::string>& codes) {
  if (codes.empty()) return;
  const NoticeHold held(notices_);
  for (const std::string& code : codes) add_scan(code, true);
  phone_received_at_ = model_->scheduling().clock->now();
  note(WebAddChange::Scans);
}

void WebAddState::start_scanning() {
  if (scanning_ || !category_) return;
  if (std::ranges::none_of(scans_, [](const WebScan& scan) { return scan.step == WebScan::Step::Waiting; }))
    return;
  scanning_ = true;
  note(WebAddChange::Scans);
  run_scans();
}

// One scan at a time, each in every source at once; a scan taken in meanwhile is picked up next.
void WebAddState::run_scans() {
  const auto waiting =
      std::ranges::find_if(scans_, [](const WebScan& scan) { return scan.step == WebScan::Step::Waiting; });
  if (!category_ || waiting == scans_.end()) {
    scanning_ = false;
    note(WebAddChange::Scans);
    return;
  }
  waiting->step = WebScan::Step::Searching;
  note(WebAddChange::Scans);
  const std::string id = waiting->id;
  const std::int64_t generation = generation_;
  const std::vector<bridge::WebSource> list = sources();
  auto entries = std::make_shared<std::vector<WebResults>>(empty_results(list, false));
  auto left = std::make_shared<std::size_t>(list.size());
  const auto settle = [this, id, generation, entries] {
    const auto found = std::ranges::find_if(scans_, [&](const WebScan& scan) { return scan.id == id; });
    if (generation == generation_ && found != scans_.end())
      settle_scan(static_cast<std::size_t>(found - scans_.begin()), std::move(*entries));
    run_scans();
  };
  if (list.empty()) {
    settle();
    return;
  }
  for (std::size_t place = 0; place < list.size(); ++place) {
    ask_page(request(list[place], waiting->text, 0, {}),
             [entries, left, place, settle](bridge::WebPage page) {
               (*entries)[place].hits = std::move(page.hits);
               (*entries)[place].more = page.more;
               (*entries)[place].trouble = std::move(page.trouble);
               if (--*left == 0) settle();
             });
  }
}

void WebAddState::settle_scan(std::size_t index, std::vector<WebResults> results) {
  const NoticeHold held(notices_);
  WebScan& scan = scans_[index];
  scan.results = std::move(results);
  settled_at_[scan.id] = model_->scheduling().clock->now();
  const std::vector<bridge::WebHit> all = scan.hits();
  note(WebAddChange::Scans);
  complete(all);
  if (all.empty() &&
      std::ranges::any_of(scan.results, [](const WebResults& entry) { return entry.trouble.has_value(); })) {
    scans_[index].step = WebScan::Step::Trouble;
    return;
  }
  std::vector<bridge::WebHit> matching;
  if (scan.code && scan.code->ean13) {
    for (const bridge::WebHit& hit : all) {
      if (std::ranges::find(hit.codes, *scan.code->ean13) != hit.codes.end()) matching.push_back(hit);
    }
  }
  const bool one_per_source = std::ranges::all_of(matching, [&](const bridge::WebHit& hit) {
    return std::ranges::count_if(
               matching, [&](const bridge::WebHit& other) { return other.source == hit.source; }) == 1;
  });
  std::optional<bridge::WebHit> one;
  if (!matching.empty() && one_per_source) {
    one = matching.front();
  } else if (all.size() == 1) {
    one = all.front();
  }
  WebScan& settled = scans_[index];
  settled.step = WebScan::Step::Searched;
  settled.one = one ? std::optional(web_hit_key(*one)) : std::nullopt;
  if (!one) return;
  fetch_thumbnails({*one});
  if (!is_known(*one) && !is_chosen(*one)) choose(*one);
}

WebScanOutcome WebAddState::outcome(const WebScan& scan) const {
  using Kind = WebScanOutcome::Kind;
  if (!scan.code) return {Kind::NotACode, std::nullopt};
  if (scan.step == WebScan::Step::Waiting) return {Kind::Waiting, std::nullopt};
  if (scan.step == WebScan::Step::Searching) return {Kind::Searching, std::nullopt};
  if (scan.step == WebScan::Step::Trouble) return {Kind::Trouble, std::nullopt};
  const std::vector<bridge::WebHit> hits = scan.hits();
  for (const bridge::WebHit& hit : hits) {
    if (is_chosen(hit)) return {Kind::Chosen, hit};
  }
  if (scan.one) {
    for (const bridge::WebHit& hit : hits) {
      if (web_hit_key(hit) == *scan.one) return {is_known(hit) ? Kind::Known : Kind::One, hit};
    }
  }
  return {hits.empty() ? Kind::Nothing : Kind::Several, std::nullopt};
}

std::vector<WebBasketLine> WebAddState::basket_lines() const {
  std::set<std::string> seen;
  std::vector<std::pair<std::int64_t, WebBasketLine>> pairs;
  for (const WebScan& scan : scans_) {
    const WebScanOutcome shown = outcome(scan);
    if (shown.kind == WebScanOutcome::Kind::Chosen && seen.insert(web_hit_key(*shown.hit)).second) {
      pairs.push_back({scan.order, {shown.hit, scan}});
    } else {
      pairs.push_back({scan.order, {std::nullopt, scan}});
    }
  }
  for (const bridge::WebHit& hit : chosen_) {
    const std::string key = web_hit_key(hit);
    if (seen.contains(key)) continue;
    const auto at = chosen_at_.find(key);
    pairs.push_back({at == chosen_at_.end() ? 0 : at->second, {hit, std::nullopt}});
  }
  std::ranges::stable_sort(pairs, {}, &std::pair<std::int64_t, WebBasketLine>::first);
  std::vector<WebBasketLine> lines;
  for (auto& [order, line] : pairs) lines.push_back(std::move(line));
  return lines;
}

void WebAddState::show_scan(const WebScan& scan) {
  search_.renew();
  const std::string text = scan.code ? scan.code->digits : scan.text;
  query_ = text;
  searched_text_ = text;
  searched_badges_.clear();
  results_ = scan.results;
  const NoticeHold held(notices_);
  note({WebAddChange::Query, WebAddChange::Results});
  fetch_thumbnails(scan.hits());
}

void WebAddState::retry_scan(const WebScan& scan) {
  const auto found = std::ranges::find_if(scans_, [&](const WebScan& own) { return own.id == scan.id; });
  if (found == scans_.end()) return;
  found->step = WebScan::Step::Waiting;
  note(WebAddChange::Scans);
  start_scanning();
}

void WebAddState::remove_scan(const WebScan& scan) {
  std::set<std::string> keys;
  for (const bridge::WebHit& hit : scan.hits()) keys.insert(web_hit_key(hit));
  std::erase_if(chosen_, [&](const bridge::WebHit& hit) { return keys.contains(web_hit_key(hit)); });
  std::erase_if(scans_, [&](const WebScan& own) { return own.id == scan.id; });
  note({WebAddChange::Scans, WebAddChange::Chosen});
}

void WebAddState::remove_line(const WebBasketLine& line) {
  if (line.item && !line.scan) {
    const std::string key = web_hit_key(*line.item);
    std::erase_if(chosen_, [&](const bridge::WebHit& hit) { return web_hit_key(hit) == key; });
    note(WebAddChange::Chosen);
  } else if (line.scan) {
    remove_scan(*line.scan);
  }
}

}  // namespace quillex::app
