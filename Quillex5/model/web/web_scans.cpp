/*
 * Keeps the list of scanned codes and searches them one at a time, each in every source at once. A
 * scan goes from Waiting to Searching, then to Searched or Trouble when the last source has
 * answered, and run_scans moves on to the next waiting one until none is left or no category is
 * set. When the results point to a single hit, it is put in the choice unless it is already known.
 * The basket is not stored but worked out from the scans and the choice at each call. Changes to
 * the list are noted in notices_.
 */
#include "Quillex5/model/web/web_scans.hpp"

#include <algorithm>
#include <cctype>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/model/window/app_model.hpp"
#include "uuid/uuid.hpp"

namespace quillex::app {

namespace {

// In the units of the scheduling clock.
constexpr std::int64_t kSettledLately = 1000;

// Two scans of one identity never stand in the basket together: an ISBN-10 and its ISBN-13 are one.
std::string scan_identity(const std::optional<bridge::WebCode>& code, const std::string& text) {
  // Three steps: the 13-digit form when there is one, else the code's own digits, else the raw
  // text when it is no code.
  if (!code) return text;
  return code->ean13.value_or(code->digits);
}

std::string upper_uuid() {
  std::string id = uuid::new_();
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return id;
}

}  // namespace

bool WebScans::settled_lately(const WebBasketLine& line, std::int64_t now) const {
  if (!line.scan) return false;
  const auto settled = settled_at_.find(line.scan->id);
  // With a scan settled at 5000, the answer is yes from 5000 to 5999 and no from 6000. The last
  // test covers a clock set back, where the difference would be negative and pass as recent.
  return settled != settled_at_.end() && now - settled->second < kSettledLately && now >= settled->second;
}

void WebScans::add_scan(const std::string& text, bool from_phone) {
  std::optional<bridge::WebCode> code = WebCalls::code(text);
  const std::string identity = scan_identity(code, text);
  // A repeated scan is dropped before it takes an order number, so the first one keeps its place
  // in the basket.
  if (std::ranges::any_of(
          scans_, [&](const WebScan& scan) { return scan_identity(scan.code, scan.text) == identity; }))
    return;
  WebScan scan{upper_uuid(),           text,         code, from_phone, state_.choice().next_order(),
               WebScan::Step::Waiting, std::nullopt, {}};
  // A text that is no code has nothing to look up: it starts as Searched, and run_scans, which
  // picks Waiting scans only, passes it by.
  if (!code) scan.step = WebScan::Step::Searched;
  scans_.push_back(std::move(scan));
  notices_.note(WebScansChange::Scans);
  start_scanning();
}

void WebScans::received_from_phone(const std::vector<std::string>& codes) {
  if (codes.empty()) return;
  const auto held = state_.hold_parts();
  for (const std::string& code : codes) add_scan(code, true);
  // Set even when each code was a repeat and add_scan took none, and noted afterwards so that
  // listeners are told of it.
  phone_received_at_ = world_.model->context().scheduling.clock->now();
  notices_.note(WebScansChange::Scans);
}

void WebScans::search_again() {
  // Makes answers still on their way stale. If a scan is under way, start_scanning below returns
  // at once because scanning_ is set; when the old answers are in, settle sees the older
  // generation, discards them and lets run_scans pick the scan up again.
  ++generation_;
  for (WebScan& scan : scans_) {
    if (!scan.code) continue;
    scan.step = WebScan::Step::Waiting;
    scan.one.reset();
    scan.results.clear();
  }
  notices_.note(WebScansChange::Scans);
  start_scanning();
}

void WebScans::start_scanning() {
  // Without a category the scans stay Waiting, and a later call to start_scanning takes them up.
  if (scanning_ || !state_.sources().category()) return;
  if (std::ranges::none_of(scans_, [](const WebScan& scan) { return scan.step == WebScan::Step::Waiting; }))
    return;
  scanning_ = true;
  notices_.note(WebScansChange::Scans);
  run_scans();
}

// One scan at a time, each in every source at once; a scan taken in meanwhile is picked up next.
void WebScans::run_scans() {
  const auto waiting =
      std::ranges::find_if(scans_, [](const WebScan& scan) { return scan.step == WebScan::Step::Waiting; });
  if (!state_.sources().category() || waiting == scans_.end()) {
    scanning_ = false;
    notices_.note(WebScansChange::Scans);
    return;
  }
  waiting->step = WebScan::Step::Searching;
  notices_.note(WebScansChange::Scans);
  // The id is kept rather than the iterator, since scans may be added or removed before the
  // answers come.
  const std::string id = waiting->id;
  const std::int64_t generation = generation_;
  const std::vector<bridge::WebSource> list = state_.sources().sources();
  auto entries = std::make_shared<std::vector<WebResults>>();
  // Each source has its own slot, so the results stay in the order of the sources, whichever
  // answers first.
  for (const bridge::WebSource& source : list) entries->push_back({source, {}, false, 0, false, {}});
  auto left = std::make_shared<std::size_t>(list.size());
  const auto settle = [this, id, generation, entries] {
    const auto found = std::ranges::find_if(scans_, [&](const WebScan& scan) { return scan.id == id; });
    if (generation == generation_ && found != scans_.end())
      settle_scan(static_cast<std::size_t>(found - scans_.begin()), std::move(*entries));
    // Runs even when the scan was removed or its answers are stale; otherwise the chain would stop
    // with scanning_ still true and no later scan would be searched.
    run_scans();
  };
  // With no source no answer would ever count left down to zero, so the scan settles here with
  // empty results.
  if (list.empty()) {
    settle();
    return;
  }
  for (std::size_t place = 0; place < list.size(); ++place) {
    state_.sources().ask_page(state_.sources().request(list[place], waiting->text, 0, {}),
                              [entries, left, place, settle](bridge::WebPage page) {
                                (*entries)[place].hits = std::move(page.hits);
                                (*entries)[place].more = page.more;
                                (*entries)[place].trouble = std::move(page.trouble);
                                if (--*left == 0) settle();
                              });
  }
}

// Stores the answers of one scan, decides whether they name a single hit, and if so chooses it.
// The search for completions is asked for all hits, the thumbnail only for that one.
void WebScans::settle_scan(std::size_t index, std::vector<WebResults> results) {
  const auto held = state_.hold_parts();
  WebScan& scan = scans_[index];
  scan.results = std::move(results);
  settled_at_[scan.id] = world_.model->context().scheduling.clock->now();
  const std::vector<bridge::WebHit> all = scan.hits();
  notices_.note(WebScansChange::Scans);
  state_.completions().complete(all);
  // Trouble needs both no hit at all and a source that failed: one hit from any source outweighs
  // the failure of the others.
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
  // Several sources may offer the same book, so one match from each still counts as one result,
  // whereas two matches from the same source are a real choice left to the user. On an empty list
  // all_of is true, hence the separate test for emptiness below.
  const bool one_per_source = std::ranges::all_of(matching, [&](const bridge::WebHit& hit) {
    return std::ranges::count_if(
               matching, [&](const bridge::WebHit& other) { return other.source == hit.source; }) == 1;
  });
  std::optional<bridge::WebHit> one;
  if (!matching.empty() && one_per_source) {
    one = matching.front();
  } else if (all.size() == 1) {
    // A lone hit is taken even when its codes do not hold the scanned one, for a source may give
    // none.
    one = all.front();
  }
  WebScan& settled = scans_[index];
  settled.step = WebScan::Step::Searched;
  settled.one = one ? std::optional(web_hit_key(*one)) : std::nullopt;
  if (!one) return;
  state_.completions().fetch_thumbnails({*one});
  // A hit that is already known is kept as the scan's one result but not chosen.
  if (!state_.sources().is_known(*one) && !state_.choice().is_chosen(*one)) state_.choice().choose(*one);
}

WebScanOutcome WebScans::outcome(const WebScan& scan) const {
  using Kind = WebScanOutcome::Kind;
  if (!scan.code) return {Kind::NotACode, std::nullopt};
  if (scan.step == WebScan::Step::Waiting) return {Kind::Waiting, std::nullopt};
  if (scan.step == WebScan::Step::Searching) return {Kind::Searching, std::nullopt};
  if (scan.step == WebScan::Step::Trouble) return {Kind::Trouble, std::nullopt};
  const std::vector<bridge::WebHit> hits = scan.hits();
  // A chosen hit comes before the scan's own single result, so picking one of several by hand
  // turns the scan to Chosen. Taking the single result out of the choice brings it back to One or
  // Known.
  for (const bridge::WebHit& hit : hits) {
    if (state_.choice().is_chosen(hit)) return {Kind::Chosen, hit};
  }
  if (scan.one) {
    for (const bridge::WebHit& hit : hits) {
      if (web_hit_key(hit) == *scan.one)
        return {state_.sources().is_known(hit) ? Kind::Known : Kind::One, hit};
    }
  }
  return {hits.empty() ? Kind::Nothing : Kind::Several, std::nullopt};
}

std::vector<WebBasketLine> WebScans::basket_lines() const {
  std::set<std::string> seen;
  std::vector<std::pair<std::int64_t, WebBasketLine>> pairs;
  for (const WebScan& scan : scans_) {
    const WebScanOutcome shown = outcome(scan);
    // When two scans lead to the same chosen hit, the first shows it and the later keeps a line
    // without an item. The insertion is tried only for a Chosen outcome, the case in which hit is
    // surely set.
    if (shown.kind == WebScanOutcome::Kind::Chosen && seen.insert(web_hit_key(*shown.hit)).second) {
      pairs.push_back({scan.order, {shown.hit, scan}});
    } else {
      pairs.push_back({scan.order, {std::nullopt, scan}});
    }
  }
  const WebChoice& choice = state_.choice();
  // Hits chosen without a scan get lines of their own; those already shown by a scan are skipped.
  for (const bridge::WebHit& hit : choice.chosen()) {
    if (seen.contains(web_hit_key(hit))) continue;
    pairs.push_back({choice.order(hit), {hit, std::nullopt}});
  }
  // Scans and hand-picked hits share one numbering, so scans 1 and 3 and a hit numbered 2
  // interleave as 1, 2, 3. Equal numbers keep the order in which they were gathered.
  std::ranges::stable_sort(pairs, {}, &std::pair<std::int64_t, WebBasketLine>::first);
  std::vector<WebBasketLine> lines;
  for (auto& [order, line] : pairs) lines.push_back(std::move(line));
  return lines;
}

void WebScans::show_scan(const WebScan& scan) { state_.searching().show(scan); }

void WebScans::retry_scan(const WebScan& scan) {
  // Found by id, since the caller may hold a copy such as the one in a basket line. The earlier
  // results stay until the new ones replace them.
  const auto found = std::ranges::find_if(scans_, [&](const WebScan& own) { return own.id == scan.id; });
  if (found == scans_.end()) return;
  found->step = WebScan::Step::Waiting;
  notices_.note(WebScansChange::Scans);
  start_scanning();
}

void WebScans::retry_failed_at(const std::string& source) {
  // Goes over a copy, because retry_scan changes the steps and may start a search while the loop
  // still runs.
  for (const WebScan& scan : std::vector<WebScan>(scans_)) {
    // A scan that found something elsewhere is left as it is, even if this source failed for it.
    if (!scan.hits().empty()) continue;
    const bool failed_there = std::ranges::any_of(
        scan.results, [&](const WebResults& entry) { return entry.source.id == source && entry.trouble; });
    if (failed_there) retry_scan(scan);
  }
}

void WebScans::remove_scan(const WebScan& scan) {
  const auto held = state_.hold_parts();
  // All hits of the scan leave the choice, not only the one its line shows.
  std::set<std::string> keys;
  for (const bridge::WebHit& hit : scan.hits()) keys.insert(web_hit_key(hit));
  state_.choice().remove(keys);
  std::erase_if(scans_, [&](const WebScan& own) { return own.id == scan.id; });
  notices_.note(WebScansChange::Scans);
}

void WebScans::remove_line(const WebBasketLine& line) {
  // A line with a scan loses the scan and with it the hits; only a line without one takes out just
  // its item.
  if (line.item && !line.scan) {
    state_.choice().remove({web_hit_key(*line.item)});
  } else if (line.scan) {
    remove_scan(*line.scan);
  }
}

void WebScans::remove_added(const std::set<std::string>& added) {
  // One added hit is enough for the whole scan to go, with its other results. The choice is not
  // touched here.
  std::erase_if(scans_, [&](const WebScan& scan) {
    return std::ranges::any_of(scan.hits(),
                               [&](const bridge::WebHit& hit) { return added.contains(web_hit_key(hit)); });
  });
  notices_.note(WebScansChange::Scans);
}

}  // namespace quillex::app
