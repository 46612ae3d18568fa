/*
 * Decodes the embedded connector and role documents into one Catalog and answers questions from
 * it. Decoding is all or nothing: the small readers report a malformed value, source_of passes
 * that on, and Catalog::decode gives up at the first bad entry. Localised texts stay apart from
 * their WebSource until presented copies the source and fills them in for one language. The free
 * functions that list sources go through catalog(), which holds the one shared value, and hand out
 * copies, so a change to `enabled` does not reach it.
 */
#include "connectors/catalog.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "connectors/badges.hpp"
#include "foundation/embedded.hpp"
#include "foundation/made_once.hpp"
#include "foundation/version.hpp"
#include "json/reader.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::catalog {

namespace {

// The address of the product's site, named in the user agent.
constexpr std::string_view kProductSite = "https://quillex.app";

// A null pointer stands for an absent key and fails here, as does an entry that is no text; an
// empty object passes and gives no texts.
std::optional<Localised> localised(const json::Read* value) {
  if (!value || !value->as_object()) return std::nullopt;
  Localised texts;
  for (const auto& [language, text] : *value->as_object()) {
    if (!text.as_string()) return std::nullopt;
    texts.emplace_back(language, *text.as_string());
  }
  return texts;
}

// Absent gives an empty list; another form than a localised text fails.
bool optional_localised(const json::Read* value, Localised& out) {
  if (!value) return true;
  std::optional<Localised> read = localised(value);
  if (!read) return false;
  out = std::move(*read);
  return true;
}

// True means that decoding may go on: an absent key leaves `out` untouched, and only a value of
// another type fails.
bool optional_text(const json::Read* value, std::optional<std::string>& out) {
  if (!value) return true;
  if (!value->as_string()) return false;
  out = *value->as_string();
  return true;
}

// The untouched default matters here: without "byDefault" a source stays on by default, and
// without "account" it needs none.
bool optional_bool(const json::Read* value, bool& out) {
  if (!value) return true;
  if (!value->as_bool()) return false;
  out = *value->as_bool();
  return true;
}

// Unlike the optional readers, this one fails on an absent list, so source_of looks for "badges"
// itself before calling it.
std::optional<std::vector<std::string>> text_list(const json::Read* value) {
  if (!value || !value->as_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json::Read& item : *value->as_array()) {
    if (!item.as_string()) return std::nullopt;
    out.push_back(*item.as_string());
  }
  return out;
}

// A whole, non-negative number of milliseconds; beyond 64 bits the largest value.
std::optional<std::uint64_t> milliseconds(const json::Read& value) {
  const std::optional<double> number = value.as_number();
  // NaN fails the comparison because it is unequal to itself, and 1.5 fails because it truncates
  // to 1.
  if (!number || *number < 0 || std::trunc(*number) != *number) return std::nullopt;
  // The bound is 2^64. Casting a double that large to 64 bits is undefined, so it is capped before
  // the cast; infinity ends here too.
  if (*number >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*number);
}

// An entry must have "id", "name", "categories", "byCode", "key" and "mention"; the other keys may
// be absent but must have the right form when present. The source and its texts are returned
// together at the end, so no caller sees half an entry.
std::optional<std::pair<WebSource, Texts>> source_of(const json::Read& entry) {
  if (!entry.as_object()) return std::nullopt;
  WebSource source;
  Texts texts;
  const json::Read* key = entry.get("key");
  const std::string* key_text = key ? key->as_string() : nullptr;
  if (!key_text) return std::nullopt;
  // An unknown word fails the entry instead of passing for "none", which would hide that a key is
  // needed.
  if (*key_text == "none") {
    source.key = WebKeyNeed::None;
  } else if (*key_text == "optional") {
    source.key = WebKeyNeed::Optional;
  } else if (*key_text == "required") {
    source.key = WebKeyNeed::Required;
  } else {
    return std::nullopt;
  }
  std::optional<Localised> mention = localised(entry.get("mention"));
  if (!mention) return std::nullopt;
  texts.mention = std::move(*mention);
  if (!optional_localised(entry.get("about"), texts.about) ||
      !optional_localised(entry.get("keyLabel"), texts.key_label)) {
    return std::nullopt;
  }
  if (const json::Read* steps = entry.get("keySteps")) {
    if (!steps->as_array()) return std::nullopt;
    for (const json::Read& step : *steps->as_array()) {
      Texts::Step read;
      const json::Read* link = step.get("link");
      const json::Read* url = step.get("url");
      if (!optional_localised(link, read.link) || !optional_text(url, read.url)) return std::nullopt;
      std::optional<Localised> text = localised(step.get("text"));
      // A step has both a link text and its url or neither; one without the other fails the whole
      // source.
      if (!text || (link == nullptr) != (url == nullptr)) return std::nullopt;
      read.text = std::move(*text);
      texts.key_steps.push_back(std::move(read));
    }
  }
  const json::Read* id = entry.get("id");
  const json::Read* name = entry.get("name");
  const json::Read* by_code = entry.get("byCode");
  std::optional<std::vector<std::string>> categories = text_list(entry.get("categories"));
  if (!id || !id->as_string() || !name || !name->as_string() || !categories || !by_code ||
      !by_code->as_bool()) {
    return std::nullopt;
  }
  source.id = *id->as_string();
  source.name = *name->as_string();
  source.categories = std::move(*categories);
  source.by_code = *by_code->as_bool();
  if (!optional_text(entry.get("keyPage"), source.key_page) ||
      !optional_bool(entry.get("account"), source.account) ||
      !optional_bool(entry.get("byDefault"), source.on_by_default) ||
      !optional_text(entry.get("site"), source.site)) {
    return std::nullopt;
  }
  if (const json::Read* badges = entry.get("badges")) {
    std::optional<std::vector<std::string>> kinds = text_list(badges);
    if (!kinds) return std::nullopt;
    // A kind outside badges::KINDS rejects the source, so a new kind has to be added there before
    // the document may name it.
    for (const std::string& kind : *kinds) {
      if (std::find(badges::KINDS.begin(), badges::KINDS.end(), kind) == badges::KINDS.end())
        return std::nullopt;
    }
    source.badges = std::move(*kinds);
  }
  return std::pair{std::move(source), std::move(texts)};
}

// The text in the language asked, else in French, else nothing.
const std::string* in_language(const Localised& texts, std::string_view language) {
  // Two passes, so that French is tried only after the whole list was searched for the language
  // asked. The returned pointer refers into `texts` and is valid no longer than they are.
  for (const auto& [code, text] : texts) {
    if (platform_text::equal(code, language)) return &text;
  }
  for (const auto& [code, text] : texts) {
    if (platform_text::equal(code, "fr")) return &text;
  }
  return nullptr;
}

std::optional<std::string> optional_in(const Localised& texts, std::string_view language) {
  const std::string* text = in_language(texts, language);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// Works on a copy, because the stored source serves all languages and holds no localised text
// itself.
WebSource presented(const std::pair<WebSource, Texts>& entry, std::string_view language) {
  WebSource source = entry.first;
  const Texts& texts = entry.second;
  // The mention is a plain string, so a missing text becomes an empty one; `about` and `key_label`
  // stay absent instead.
  source.mention = optional_in(texts.mention, language).value_or("");
  source.about = optional_in(texts.about, language);
  source.key_label = optional_in(texts.key_label, language);
  for (const Texts::Step& step : texts.key_steps) {
    source.key_steps.push_back(
        {optional_in(step.text, language).value_or(""), optional_in(step.link, language), step.url});
  }
  // A starting value, which web_sources_arranged replaces where the user has made a choice.
  source.enabled = source.on_by_default;
  return source;
}

std::optional<Catalog> embedded_catalog() {
  const std::optional<std::string_view> connectors = embedded::document("app/connectors.json");
  const std::optional<std::string_view> roles = embedded::document("app/roles.json");
  if (!connectors || !roles) return std::nullopt;
  return Catalog::decode(*connectors, *roles);
}

}  // namespace

std::optional<Catalog> Catalog::decode(std::string_view connectors, std::string_view roles) {
  Catalog catalog;
  // `connectors` is handed over whole to DataRoles::decode and parsed again below for the sources,
  // hosts and default interval, so both readers must accept the same document.
  std::optional<mapping::DataRoles> data_roles = mapping::DataRoles::decode(connectors);
  auto base_roles = model::roles::Role::decode(roles, std::nullopt, "fr");
  auto import_roles = model::roles::Role::decode_import(roles, "fr");
  if (!data_roles || !base_roles || !import_roles) return std::nullopt;
  catalog.data_roles = std::move(*data_roles);
  catalog.roles = std::move(*base_roles);
  for (auto& role : *import_roles) catalog.roles.push_back(std::move(role));
  std::optional<json::Read> document = json::parse(connectors);
  if (!document || !document->as_object()) return std::nullopt;
  const json::Read* sources = document->get("sources");
  if (!sources || !sources->as_array()) return std::nullopt;
  for (const json::Read& entry : *sources->as_array()) {
    std::optional<std::pair<WebSource, Texts>> source = source_of(entry);
    if (!source) return std::nullopt;
    catalog.sources.push_back(std::move(*source));
  }
  const json::Read* hosts = document->get("hosts");
  if (!hosts || !hosts->as_object()) return std::nullopt;
  for (const auto& [name, value] : *hosts->as_object()) {
    std::optional<std::uint64_t> interval = milliseconds(value);
    if (!interval) return std::nullopt;
    // emplace keeps the first interval should a host name come twice.
    catalog.hosts.emplace(name, *interval);
  }
  // The default interval is required, since interval() falls back on it for a host that the map
  // lacks.
  const json::Read* default_interval = document->get("defaultInterval");
  std::optional<std::uint64_t> fallback = default_interval ? milliseconds(*default_interval) : std::nullopt;
  if (!fallback) return std::nullopt;
  catalog.default_interval = *fallback;
  return catalog;
}

std::vector<WebSource> Catalog::sources_of(std::optional<std::string_view> category,
                                           std::string_view language) const {
  std::vector<WebSource> listed;
  for (const auto& entry : sources) {
    if (category &&
        std::none_of(entry.first.categories.begin(), entry.first.categories.end(),
                     [&](const std::string& own) { return platform_text::equal(own, *category); })) {
      continue;
    }
    listed.push_back(presented(entry, language));
  }
  return listed;
}

std::optional<WebSource> Catalog::source(std::string_view id) const {
  for (const auto& entry : sources) {
    if (platform_text::equal(entry.first.id, id)) return presented(entry, "fr");
  }
  return std::nullopt;
}

const Catalog& catalog() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static MadeOnce<Catalog> made(&embedded_catalog, "shared/app/connectors.json and roles.json read");
  return made.get();
}

std::uint64_t interval(std::string_view host) {
  const Catalog& own = catalog();
  // The map's transparent comparison takes the string_view without building a string. A host spelt
  // in another case is not found and gets the default interval.
  const auto found = own.hosts.find(host);
  return found == own.hosts.end() ? own.default_interval : found->second;
}

std::vector<WebSource> web_sources(std::optional<std::string_view> category, std::string_view language) {
  return catalog().sources_of(category, language);
}

std::vector<WebSource> web_sources_arranged(std::optional<std::string_view> category,
                                            std::string_view language, const std::vector<std::string>& order,
                                            const std::vector<WebSourceChoice>& choices) {
  std::vector<WebSource> sources = web_sources(category, language);
  // An id missing from `order` gets order.size(), which places it behind those listed. With the
  // order b, a and the sources a, b, c the places are 1, 0 and 2, which gives b, a, c.
  const auto place = [&](const WebSource& source) {
    const auto found = std::find_if(order.begin(), order.end(), [&](const std::string& id) {
      return platform_text::equal(id, source.id);
    });
    return static_cast<std::size_t>(found - order.begin());
  };
  // The sort must be stable: unlisted sources share one place and keep the catalogue's order among
  // themselves.
  std::stable_sort(sources.begin(), sources.end(),
                   [&](const WebSource& a, const WebSource& b) { return place(a) < place(b); });
  // A source without a choice keeps its default. When several choices name the same source the
  // last one wins, because the inner loop does not stop at a match.
  for (WebSource& source : sources) {
    for (const WebSourceChoice& choice : choices) {
      if (platform_text::equal(choice.source, source.id)) source.enabled = choice.enabled;
    }
  }
  return sources;
}

// The list is fixed here and not gathered from the sources, so a category that only the document
// names does not appear in it.
std::vector<std::string> web_categories() { return {"book", "comics", "video", "music", "tcg_card"}; }

// The text is built at the first call and kept, so the returned reference stays valid from one
// call to the next.
const std::string& web_user_agent() {
  static const std::string agent =
      "Quillex/" + std::string(core_version()) + " (+" + std::string(kProductSite) + ")";
  return agent;
}

}  // namespace quillex::connectors::catalog
