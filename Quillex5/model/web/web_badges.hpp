#pragma once

// The authors and series that narrow the searches of one add-from-the-web sheet: the kind of badge the
// search field looks for, the badges taken (a search within them asks the source of the first alone), the
// open choice among the badges the sources found for a name with its filter field and further pages, and
// the narrowing picker, which offers the next kind of the last badge's source.
//
//   state.badges().find_badges("author", "Hergé", true);   // one badge found alone is taken at once
//   state.badges().take_badge(badge);                      // the results are searched within it
//
// A part of `WebAddState`; main thread only.

#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebBadgesChange { Badges };

class WebBadges final : public Noticed<WebBadgesChange> {
 public:
  WebBadges(WebAddState& state, WebAddWorld& world) : state_(state), world_(world) {}

  // The kind the search field looks for; none for results.
  const std::optional<std::string>& kind() const { return kind_; }
  const std::vector<bridge::WebBadge>& taken() const { return taken_; }
  const std::optional<WebBadgeChoice>& choosing() const { return choosing_; }
  bool finding() const { return finding_; }
  // The kind chosen in the narrowing picker; none for "All".
  const std::optional<std::string>& narrowing() const { return narrowing_; }
  // The kind the narrowing picker offers: the one after the last badge's kind in its source.
  std::optional<std::string> narrowing_kind() const;
  // The badges taken of `source` of kinds before `kind`, which a search of `kind` is made within.
  std::vector<bridge::WebBadge> narrowing_badges(const std::string& kind, const std::string& source) const;

  void set_kind(std::optional<std::string> kind);
  void find_badges(const std::string& kind, const std::string& text, bool from_field);
  // The open choice searched again in every source, once an account was linked again.
  void find_again();
  // Searches the sources of the open choice again for another name; pages of an older name are dropped.
  void search_badges(const std::string& text);
  // The badge list's filter field: a text typed is searched, trimmed, once typing pauses for 350 ms; Return
  // searches at once. A name equal to the choice's own searches nothing.
  void type_badge_filter(const std::string& text);
  void submit_badge_filter(const std::string& text);
  void more_badges(const std::string& source);
  void take_badge(const bridge::WebBadge& badge);
  void remove_badge(const bridge::WebBadge& badge);
  // The narrowing picker: a kind searches badges of it for the query, as a choice not from the field.
  void narrow(const std::optional<std::string>& kind);
  // A badge list closed without a choice: no choice open, and the narrowing picker back on "All".
  void close_choice();
  // No badge, no choice (the front's load of a family).
  void clear();

 private:
  WebAddState& state_;
  WebAddWorld& world_;
  std::optional<std::string> kind_;
  std::vector<bridge::WebBadge> taken_;
  std::optional<WebBadgeChoice> choosing_;
  bool finding_ = false;
  std::optional<std::string> narrowing_;
  WebAsking search_;
  Delayed filter_wait_;
};

}  // namespace quillex::app
