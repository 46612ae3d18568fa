#include "boundary/generated/bodies.hpp"
#include "connectors/catalog.hpp"
#include "connectors/complement.hpp"
#include "connectors/phone.hpp"
#include "connectors/search.hpp"

namespace quillex::boundary::bodies {

namespace {

namespace catalog = connectors::catalog;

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
    std::vector<WebKeyStep> steps;
    for (catalog::WebKeyStep& step : source.key_steps) {
      steps.push_back({std::move(step.text), std::move(step.link), std::move(step.url)});
    }
    out.push_back({std::move(source.id), std::move(source.name), std::move(source.categories), source.by_code,
                   lowered(source.key), std::move(source.key_page), source.account, source.on_by_default,
                   source.enabled, std::move(source.mention), std::move(source.about), std::move(source.site),
                   std::move(source.badges), std::move(source.key_label), std::move(steps)});
  }
  return out;
}

connectors::search::WebHit lifted(WebHit hit) {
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

}  // namespace

std::vector<WebSource> web_sources(std::optional<std::string> category, std::string language) {
  return lowered(catalog::web_sources(category, language));
}

std::vector<WebSource> web_sources_arranged(std::optional<std::string> category, std::string language,
                                            std::vector<std::string> order,
                                            std::vector<WebSourceChoice> choices) {
  std::vector<catalog::WebSourceChoice> own;
  for (WebSourceChoice& choice : choices) own.push_back({std::move(choice.source), choice.enabled});
  return lowered(catalog::web_sources_arranged(category, language, order, own));
}

std::vector<std::string> web_categories() { return catalog::web_categories(); }

std::string web_user_agent() { return catalog::web_user_agent(); }

std::optional<WebCode> web_code(std::string text) {
  std::optional<connectors::search::WebCode> code = connectors::search::web_code(text);
  if (!code) return std::nullopt;
  return WebCode{std::move(code->kind), std::move(code->digits), std::move(code->ean13)};
}

std::optional<std::string> web_complement_by(WebComplementAsk ask) {
  connectors::complement::WebComplementAsk own{
      lifted(std::move(ask.hit)), std::move(ask.sources), {}, std::move(ask.language)};
  for (WebKey& key : ask.keys) own.keys.push_back({std::move(key.source), std::move(key.key)});
  return connectors::complement::web_complement_by(own);
}

std::string web_phone_auth() { return connectors::phone::web_phone_auth(); }

std::optional<WebPhone> web_phone(std::string auth, std::string language) {
  std::optional<connectors::phone::WebPhone> phone = connectors::phone::web_phone(auth, language);
  if (!phone) return std::nullopt;
  return WebPhone{std::move(phone->page), phone->every_ms, phone->soon_ms};
}

std::optional<WebQr> web_qr(std::string text) {
  std::optional<connectors::phone::WebQr> qr = connectors::phone::web_qr(text);
  if (!qr) return std::nullopt;
  return WebQr{qr->size, std::move(qr->dark)};
}

}  // namespace quillex::boundary::bodies
