#pragma once

// The codes waiting in the basket of one add-from-the-web sheet: read by a scanner, sent by the phone or
// typed. Each is searched in every ticked source, one code at a time; one that settles on a single usable
// result (the only result, or the one of each source that carries its EAN-13) chooses it, unless the
// family holds it already. Two codes of one identity (an ISBN-10 and its ISBN-13) never stand together.
//
//   state.scans().add_scan("9782203001015", false);
//   state.scans().outcome(state.scans().list()[0]);    // Chosen, once its search settled
//   state.scans().basket_lines();                      // chosen results and codes, in their order
//
// A part of `WebAddState`; main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebScansChange { Scans };

class WebScans final : public Noticed<WebScansChange> {
 public:
  WebScans(WebAddState& state, WebAddWorld& world) : state_(state), world_(world) {}

  const std::vector<WebScan>& list() const { return scans_; }
  bool scanning() const { return scanning_; }
  // When codes last came from the phone (milliseconds since 1970); none before.
  const std::optional<std::int64_t>& phone_received_at() const { return phone_received_at_; }
  // When each scan's search settled, by scan id (milliseconds since 1970).
  const std::map<std::string, std::int64_t>& settled_at() const { return settled_at_; }
  // Whether the scan of `line` settled less than one second before `now`; a line without a scan never did.
  bool settled_lately(const WebBasketLine& line, std::int64_t now) const;
  WebScanOutcome outcome(const WebScan& scan) const;
  std::vector<WebBasketLine> basket_lines() const;

  void add_scan(const std::string& text, bool from_phone);
  void received_from_phone(const std::vector<std::string>& codes);
  void show_scan(const WebScan& scan);
  void retry_scan(const WebScan& scan);
  // The codes that found nothing because the source failed, searched again.
  void retry_failed_at(const std::string& source);
  void remove_scan(const WebScan& scan);
  void remove_line(const WebBasketLine& line);
  // The codes of which a result was added leave the basket.
  void remove_added(const std::set<std::string>& keys);
  // Every code searched again, for another family (the front's load of a family).
  void search_again();

 private:
  void start_scanning();
  void run_scans();
  void settle_scan(std::size_t index, std::vector<WebResults> results);

  WebAddState& state_;
  WebAddWorld& world_;
  std::vector<WebScan> scans_;
  bool scanning_ = false;
  std::optional<std::int64_t> phone_received_at_;
  std::map<std::string, std::int64_t> settled_at_;
  std::int64_t generation_ = 0;
};

}  // namespace quillex::app
