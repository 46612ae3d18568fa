/*
 * Connects the application to the web sources: listing them, searching, completing a hit, linking
 * accounts, exchanging codes with a phone, drawing a QR code and adding chosen records to a
 * collection. Wire values are lifted to the connectors' types, the connector is called with the
 * caller's transport, and the answer is lowered. Searches and account calls report trouble as a
 * field beside their data, while the calls on a collection fail with a BaseProblem. Nothing is
 * stored here between calls, so the caller must keep keys and the start of an account link and
 * pass them in again.
 */
#include "base_web/web.hpp"

#include <variant>

#include "boundary/bodies/base_crossing.hpp"
#include "boundary/generated/bodies.hpp"
#include "connectors/account.hpp"
#include "connectors/badges.hpp"
#include "connectors/catalog.hpp"
#include "connectors/complement.hpp"
#include "connectors/phone.hpp"
#include "connectors/search.hpp"

namespace quillex::boundary::bodies {

namespace {

namespace catalog = connectors::catalog;
namespace base_web = base::web;
using crossing::crossed;

// The branch is chosen at compile time for each alternative. The chain has no final else, so a new
// kind of trouble needs a branch of its own here. Inside the lambda kind is a named variable, so
// its message or url is copied.
wire::WebTrouble lowered(connectors::web::WebTrouble trouble) {
  return std::visit(
      [](auto&& kind) -> wire::WebTrouble {
        using Kind = std::decay_t<decltype(kind)>;
        using T = connectors::web::WebTrouble;
        if constexpr (std::is_same_v<Kind, T::Unreachable>)
          return {wire::WebTrouble::Unreachable{kind.message}};
        if constexpr (std::is_same_v<Kind, T::KeyMissing>) return {wire::WebTrouble::KeyMissing{}};
        if constexpr (std::is_same_v<Kind, T::KeyRefused>) return {wire::WebTrouble::KeyRefused{}};
        if constexpr (std::is_same_v<Kind, T::Busy>) return {wire::WebTrouble::Busy{}};
        if constexpr (std::is_same_v<Kind, T::Failed>) return {wire::WebTrouble::Failed{kind.status}};
        if constexpr (std::is_same_v<Kind, T::Unreadable>)
          return {wire::WebTrouble::Unreadable{kind.message}};
        if constexpr (std::is_same_v<Kind, T::NotHttps>) return {wire::WebTrouble::NotHttps{kind.url}};
      },
      std::move(trouble.kind));
}

// A badge of one side as the other's: both have the same fields in the same order.
template <class To, class From>
To badge_as(From badge) {
  // Filled by position in both directions: web_badges uses it towards the wire and a search uses
  // it towards the core. To is named by the caller and From is deduced. A field added to one side
  // must be added at the same place on the other and here.
  return {std::move(badge.source),
          std::move(badge.kind),
          std::move(badge.id),
          std::move(badge.name),
          std::move(badge.country),
          badge.born,
          badge.died,
          std::move(badge.roles),
          badge.count,
          std::move(badge.state),
          std::move(badge.genre),
          std::move(badge.people)};
}

connectors::search::WebSearch lifted(WebSearch search) {
  // The last braces leave the badges empty, because each one must be converted and is appended
  // below in its original order.
  connectors::search::WebSearch own{std::move(search.source),
                                    std::move(search.category),
                                    std::move(search.text),
                                    search.page,
                                    std::move(search.key),
                                    std::move(search.language),
                                    {}};
  for (WebBadge& badge : search.badges)
    own.badges.push_back(badge_as<connectors::record::WebBadge>(std::move(badge)));
  return own;
}

// A hit of one side as the other's: both have the same fields in the same order.
template <class To, class From>
To hit_as(From hit) {
  // Also serves both directions through the two one-line wrappers, lowered and lifted, so the
  // field order is written down only once for hits.
  return {std::move(hit.source),
          std::move(hit.id),
          std::move(hit.title),
          std::move(hit.people),
          hit.year,
          std::move(hit.publisher),
          std::move(hit.thumbnail),
          std::move(hit.codes),
          std::move(hit.record),
          hit.detailed,
          std::move(hit.searched)};
}

WebHit lowered(connectors::search::WebHit hit) { return hit_as<WebHit>(std::move(hit)); }

// Keeps the order and any repeated source; which key wins for a source is not decided here.
std::vector<base_web::WebKey> lifted(std::vector<WebKey> keys) {
  std::vector<base_web::WebKey> own;
  for (WebKey& key : keys) own.push_back({std::move(key.source), std::move(key.key)});
  return own;
}

WebAdded lowered(base_web::WebAdded added) {
  WebAdded out;
  out.cards = std::move(added.cards);
  // The index is copied unchanged and is not the position in this list: a single failure with
  // index 4 comes out as the first entry, still holding 4.
  for (base_web::WebFailed& failed : added.failed)
    out.failed.push_back({failed.index, lowered(failed.trouble)});
  out.without_image = std::move(added.without_image);
  // No undo step leaves the handle field as it was built. Otherwise the step is moved into a
  // shared object, so the application can hold it after this call has returned.
  if (added.undo) {
    out.undo =
        handles::Carried<objects::UndoStep>(std::make_shared<objects::UndoStep>(std::move(*added.undo)));
  }
  out.cancelled = added.cancelled;
  return out;
}

// The three lists are converted separately and keep their own order, so a field can appear in one
// of them and not in the others.
WebPreview lowered(base_web::WebPreview preview) {
  WebPreview out;
  for (base_web::WebShown& shown : preview.values) {
    out.values.push_back({std::move(shown.field_id), std::move(shown.text), std::move(shown.sources)});
  }
  for (base_web::WebImageShown& image : preview.images) {
    out.images.push_back({std::move(image.field_id), std::move(image.url), std::move(image.sources)});
  }
  for (base_web::WebNotTaken& not_taken : preview.not_taken) {
    out.not_taken.push_back(
        {std::move(not_taken.key), std::move(not_taken.role), std::move(not_taken.value)});
  }
  return out;
}

// Required leaves the switch for the last return, which also covers a value that matches no case.
WebKeyNeed lowered(catalog::WebKeyNeed need) {
  switch (need) {
    case catalog::WebKeyNeed::None:
      return WebKeyNeed::None;
    case catalog::WebKeyNeed::Optional:
      return WebKeyNeed::Optional;
    case catalog::WebKeyNeed::Required:
      break;
  }
  return WebKeyNeed::Required;
}

std::vector<WebSource> lowered(std::vector<catalog::WebSource> sources) {
  std::vector<WebSource> out;
  for (catalog::WebSource& source : sources) {
    // The steps are built before the source itself because the structure below is filled by
    // position and takes them as its last field.
    std::vector<WebKeyStep> steps;
    for (catalog::WebKeyStep& step : source.key_steps) {
      steps.push_back({std::move(step.text), std::move(step.link), std::move(step.url)});
    }
    // The need for a key is an enum of its own and goes through its overload. The flags are copied
    // and the rest is moved.
    out.push_back({std::move(source.id), std::move(source.name), std::move(source.categories), source.by_code,
                   lowered(source.key), std::move(source.key_page), source.account, source.on_by_default,
                   source.enabled, std::move(source.mention), std::move(source.about), std::move(source.site),
                   std::move(source.badges), std::move(source.key_label), std::move(steps)});
  }
  return out;
}

connectors::search::WebHit lifted(WebHit hit) { return hit_as<connectors::search::WebHit>(std::move(hit)); }

connectors::complement::WebComplementAsk lifted(WebComplementAsk ask) {
  // The empty braces hold the place of the keys, which come before the language in the core's
  // structure and are appended afterwards.
  connectors::complement::WebComplementAsk own{
      lifted(std::move(ask.hit)), std::move(ask.sources), {}, std::move(ask.language)};
  for (WebKey& key : ask.keys) own.keys.push_back({std::move(key.source), std::move(key.key)});
  return own;
}

// Used for the lists of hits inside a complement. An empty list stays an empty list.
std::vector<WebHit> lowered(std::vector<connectors::search::WebHit> hits) {
  std::vector<WebHit> out;
  for (connectors::search::WebHit& hit : hits) out.push_back(lowered(std::move(hit)));
  return out;
}

WebComplement lowered(connectors::complement::WebComplement complement) {
  using Own = connectors::complement::WebComplement;
  // As with the troubles, each alternative needs its own branch, since nothing catches one that is
  // left out.
  return std::visit(
      [](auto&& kind) -> WebComplement {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Own::Skipped>) return {WebComplement::Skipped{}};
        if constexpr (std::is_same_v<Kind, Own::Completed>) {
          return {WebComplement::Completed{lowered(std::move(kind.hit)), lowered(std::move(kind.film)),
                                           lowered(std::move(kind.others))}};
        }
        // The candidates are returned as WebHit values, the same type that web_complement_choose
        // accepts as its candidate.
        if constexpr (std::is_same_v<Kind, Own::Doubt>)
          return {WebComplement::Doubt{lowered(std::move(kind.candidates))}};
        if constexpr (std::is_same_v<Kind, Own::NotFound>) return {WebComplement::NotFound{}};
        if constexpr (std::is_same_v<Kind, Own::Failed>)
          return {WebComplement::Failed{lowered(std::move(kind.trouble))}};
      },
      std::move(complement.kind));
}

std::optional<WebTrouble> lowered(std::optional<connectors::web::WebTrouble> trouble) {
  if (!trouble) return std::nullopt;
  // The dereferenced value is a plain trouble, so this picks the overload for WebTrouble and does
  // not call itself again.
  return lowered(std::move(*trouble));
}

// The account, the denied flag and the trouble travel together. The trouble stays optional, so its
// absence is visible to the caller.
WebAccountOutcome lowered(connectors::account::WebAccountOutcome outcome) {
  return {std::move(outcome.account), outcome.denied, lowered(std::move(outcome.trouble))};
}

}  // namespace

// The category may be absent and is passed on that way; the meaning of that is left to the
// catalog.
std::vector<WebSource> web_sources(std::optional<std::string> category, std::string language) {
  return lowered(catalog::web_sources(category, language));
}

// The order and the choices are two separate lists: the order is passed as it came, while each
// choice is converted to a pair of source and enabled flag. Neither is checked against the known
// sources here.
std::vector<WebSource> web_sources_arranged(std::optional<std::string> category, std::string language,
                                            std::vector<std::string> order,
                                            std::vector<WebSourceChoice> choices) {
  std::vector<catalog::WebSourceChoice> own;
  for (WebSourceChoice& choice : choices) own.push_back({std::move(choice.source), choice.enabled});
  return lowered(catalog::web_sources_arranged(category, language, order, own));
}

std::vector<std::string> web_categories() { return catalog::web_categories(); }

std::string web_user_agent() { return catalog::web_user_agent(); }

// A page can hold hits and trouble at once, since both are copied over without looking at the
// other. Callers should therefore not take trouble to mean that there are no hits. The transport
// is dereferenced and must not be null, as in the other calls that take one.
WebPage web_search(WebSearch search, std::shared_ptr<services::WebTransport> transport) {
  connectors::search::WebPage page = connectors::search::web_search(lifted(std::move(search)), *transport);
  WebPage out;
  for (connectors::search::WebHit& hit : page.hits) out.hits.push_back(lowered(std::move(hit)));
  out.more = page.more;
  out.trouble = lowered(std::move(page.trouble));
  return out;
}

// Takes the same WebSearch as web_search plus a kind, and returns badges where that one returns
// hits.
WebBadgePage web_badges(WebSearch search, std::string kind,
                        std::shared_ptr<services::WebTransport> transport) {
  connectors::badges::WebBadgePage page =
      connectors::badges::web_badges(lifted(std::move(search)), kind, *transport);
  WebBadgePage out;
  for (connectors::record::WebBadge& badge : page.badges)
    out.badges.push_back(badge_as<WebBadge>(std::move(badge)));
  out.more = page.more;
  out.trouble = lowered(std::move(page.trouble));
  return out;
}

// A text that the connector does not take for a code gives nullopt, which is an ordinary answer
// and not an error.
std::optional<WebCode> web_code(std::string text) {
  std::optional<connectors::search::WebCode> code = connectors::search::web_code(text);
  if (!code) return std::nullopt;
  return WebCode{std::move(code->kind), std::move(code->digits), std::move(code->ean13)};
}

// Takes the same ask as web_complement but no transport, and its answer may be absent.
std::optional<std::string> web_complement_by(WebComplementAsk ask) {
  return connectors::complement::web_complement_by(lifted(std::move(ask)));
}

WebComplement web_complement(WebComplementAsk ask, std::shared_ptr<services::WebTransport> transport) {
  return lowered(connectors::complement::web_complement(lifted(std::move(ask)), *transport));
}

// The full ask is passed again together with the candidate, because nothing from an earlier
// web_complement call is remembered here.
WebComplement web_complement_choose(WebComplementAsk ask, WebHit candidate,
                                    std::shared_ptr<services::WebTransport> transport) {
  return lowered(connectors::complement::web_complement_choose(lifted(std::move(ask)),
                                                               lifted(std::move(candidate)), *transport));
}

std::string web_phone_auth() { return connectors::phone::web_phone_auth(); }

// Without a phone value from the connector there is no page and no timing to return. The two
// millisecond values are copied unchanged.
std::optional<WebPhone> web_phone(std::string site, std::string auth, std::string language) {
  std::optional<connectors::phone::WebPhone> phone = connectors::phone::web_phone(site, auth, language);
  if (!phone) return std::nullopt;
  return WebPhone{std::move(phone->page), phone->every_ms, phone->soon_ms};
}

WebPhoneCodes web_phone_codes(std::string site, std::string auth,
                              std::shared_ptr<services::WebTransport> transport) {
  connectors::phone::WebPhoneCodes codes = connectors::phone::phone_codes_with(site, auth, *transport);
  // Codes and trouble are returned side by side, so one answer can carry both.
  return {std::move(codes.codes), lowered(std::move(codes.trouble))};
}

WebAccountBegun web_account_begin(std::string source, std::string redirect_uri,
                                  std::shared_ptr<services::WebTransport> transport) {
  connectors::account::WebAccountBegun begun =
      connectors::account::web_account_begin(source, redirect_uri, *transport);
  // Starts out with no start and only the trouble. The start is filled in below when the connector
  // gave one, so a caller must test it before use.
  WebAccountBegun out{std::nullopt, lowered(std::move(begun.trouble))};
  if (begun.start) {
    // A reference into the answer, so that the six texts can be moved out without first copying
    // the whole start.
    connectors::account::WebAccountStart& start = *begun.start;
    out.start = WebAccountStart{std::move(start.source),    std::move(start.authorize_url),
                                std::move(start.client_id), std::move(start.redirect_uri),
                                std::move(start.state),     std::move(start.verifier)};
  }
  return out;
}

// The start must be the one that web_account_begin returned, state and verifier included, since no
// copy of it is kept here. The callback text and the time come from the caller and are passed on
// unchanged.
WebAccountOutcome web_account_finish(WebAccountStart start, std::string callback, std::int64_t now,
                                     std::shared_ptr<services::WebTransport> transport) {
  const connectors::account::WebAccountStart own{std::move(start.source),    std::move(start.authorize_url),
                                                 std::move(start.client_id), std::move(start.redirect_uri),
                                                 std::move(start.state),     std::move(start.verifier)};
  return lowered(connectors::account::web_account_finish(own, callback, now, *transport));
}

// The time is an argument and no clock is read here. The force flag goes straight to the
// connector, which decides what it changes. The result has the same shape as the one from
// web_account_finish.
WebAccountOutcome web_account_refresh(std::string source, std::string account, std::int64_t now, bool force,
                                      std::shared_ptr<services::WebTransport> transport) {
  return lowered(connectors::account::web_account_refresh(source, account, now, force, *transport));
}

// Returns nothing, so a caller learns nothing from this call about how the unlinking went.
void web_account_unlink(std::string source, std::string account,
                        std::shared_ptr<services::WebTransport> transport) {
  connectors::account::web_account_unlink(source, account, *transport);
}

std::optional<WebQr> web_qr(std::string text) {
  std::optional<connectors::phone::WebQr> qr = connectors::phone::web_qr(text);
  if (!qr) return std::nullopt;
  // The size is copied and the dark modules are moved. Both come from the same code and belong
  // together.
  return WebQr{qr->size, std::move(qr->dark)};
}

std::expected<WebAdded, wire::BaseProblem> collection_base_web_add(
    objects::CollectionBase& self, std::vector<WebChosen> chosen, std::string family,
    std::optional<std::string> simple_list, std::vector<WebKey> keys, std::string language,
    std::shared_ptr<services::WebTransport> transport, objects::CollectionImages& images,
    std::shared_ptr<services::WebAddObserver> observer, std::string at, std::string by) {
  // The chosen records keep their order.
  std::vector<base_web::WebChosen> own;
  for (WebChosen& one : chosen) own.push_back({std::move(one.record), one.detailed, std::move(one.searched)});
  const std::vector<base_web::WebKey> own_keys = lifted(std::move(keys));
  // A view is enough because simple_list is a parameter and lives until the function returns. A
  // missing list stays nullopt, while an empty name becomes an engaged empty view.
  std::optional<std::string_view> list;
  if (simple_list) list = *simple_list;
  // Filled by position from named values that all outlive the call, so a reference or view held by
  // the arguments stays valid while web_add runs. The transport and the observer must not be null.
  const base_web::WebAddArguments arguments{own,        family, list,      own_keys, language,
                                            *transport, images, *observer, at,       by};
  // lowered has many overloads, so its bare name cannot be passed to a template. The lambda fixes
  // the type and with it the overload.
  return crossed(base_web::web_add(self, arguments),
                 [](base_web::WebAdded added) { return lowered(std::move(added)); });
}

std::expected<WebKnown, wire::BaseProblem> collection_base_web_known(objects::CollectionBase& self,
                                                                     std::string family) {
  // Both members are moved across as they are, so the core and the wire structure use compatible
  // types for them.
  return crossed(base_web::web_known(self, family), [](base_web::WebKnown known) {
    return WebKnown{std::move(known.codes), std::move(known.sources)};
  });
}

std::expected<WebPreview, wire::BaseProblem> collection_base_web_preview(
    objects::CollectionBase& self, std::string record, std::string family,
    std::optional<std::string> searched) {
  // Same pattern as the list in collection_base_web_add: the view points into the searched
  // parameter and must not be kept beyond this call.
  std::optional<std::string_view> code;
  if (searched) code = *searched;
  // Takes neither transport nor keys: the preview is made from the record text, the family and the
  // collection that the caller passes.
  return crossed(base_web::web_preview(self, record, family, code),
                 [](base_web::WebPreview preview) { return lowered(std::move(preview)); });
}

}  // namespace quillex::boundary::bodies
