#pragma once

// The family one add-from-the-web sheet adds to, and the sources it searches: the family's web category,
// the sources of that category the user ticked (in the user's order), the user's keys of the sources (read
// in the background when the sheet opens), the results the family already holds, the labels of its fields,
// and the requests of pages of results and badges, which wait for their source's key and go through the
// renewal of a linked account when the source needs one.
//
//   state.sources().sources();             // the ticked sources of the family's category
//   state.sources().is_known(hit);         // the family holds it already
//
// A part of `WebAddState`; main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quillex5/model/observation.hpp"
#include "Quillex5/model/web/web_add_values.hpp"
#include "Quillex5/model/web/web_source_keys.hpp"
#include "Quillex5/model/window/window_values.hpp"

namespace quillex::app {

class WebAddState;

enum class WebFamilyChange { Family, Known };

class WebFamilySources final : public Noticed<WebFamilyChange> {
 public:
  // Asks the keyring for the keys of every source.
  WebFamilySources(WebAddState& state, WebAddWorld& world);

  const std::string& family_id() const { return family_id_; }
  const std::optional<std::string>& category() const { return category_; }
  const bridge::WebKnown& known() const { return known_; }
  const std::map<std::string, std::string>& labels() const { return labels_; }
  // The window's families, which the sheet can add to, and the name of the one it adds to.
  const std::vector<Family>& families() const;
  std::string family_name() const;

  // The ticked sources of the category; whether the category has any, ticked or not.
  std::vector<bridge::WebSource> sources() const;
  bool category_has_sources() const;
  // The name of a ticked source, none for another; the catalogue's name of any source.
  std::optional<std::string> source_name(const std::string& source) const;
  std::string catalogue_name(const std::string& source) const;
  // The mentions the ticked sources ask for, one after the other.
  std::string credits() const;
  // The first badge kind of each ticked source, once each; the rank of a kind among a source's kinds.
  std::vector<std::string> badge_kinds() const;
  std::optional<std::size_t> kind_rank(const std::string& kind, const std::string& source) const;
  // The user's keys of every source that has one, as far as the keyring answered.
  std::vector<bridge::WebKey> web_keys() const;
  // What the results pane says of a source's trouble: a key missing because the keyring did not answer says
  // so; and whether it offers to link the account again (never for a keyring that did not answer, so a kept
  // account is not replaced).
  std::string trouble_text(const bridge::WebTrouble& trouble, const bridge::WebSource& source) const;
  bool relinks(const bridge::WebSource& source, const std::optional<bridge::WebTrouble>& trouble) const;
  bool is_known(const bridge::WebHit& hit) const;
  // What adding the result would write into the family; none without a store.
  std::optional<bridge::WebPreview> preview(const bridge::WebHit& hit) const;

  // The request of a page of `source` for `text`, and its sending with the source's key, once the keyring
  // answered.
  bridge::WebSearch request(const bridge::WebSource& source, const std::string& text, std::uint32_t page,
                            std::vector<bridge::WebBadge> badges) const;
  Delayed ask_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done);
  Delayed ask_badges(bridge::WebSearch search, std::string kind,
                     std::function<void(bridge::WebBadgePage)> done);

  // Reads the family: its category, what it holds and its labels (the front's load of a family).
  void read(const std::string& family);
  // Reads again what the family holds, after an add.
  void read_known();

 private:
  Delayed with_key(bridge::WebSearch search, std::function<Delayed(bridge::WebSearch)> send);
  Delayed send_page(bridge::WebSearch search, std::function<void(bridge::WebPage)> done);
  Delayed send_badges(bridge::WebSearch search, std::string kind,
                      std::function<void(bridge::WebBadgePage)> done);

  WebAddState& state_;
  WebAddWorld& world_;
  std::string family_id_;
  std::optional<std::string> category_;
  bridge::WebKnown known_;
  std::map<std::string, std::string> labels_;
  WebSourceKeys keys_;
};

}  // namespace quillex::app
