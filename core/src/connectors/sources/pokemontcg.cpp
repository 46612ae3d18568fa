/*
 * Searches the Pokémon TCG API by card name and reads the answer into records. The text is first
 * made into a term of the API's query language, then percent-encoded into the address; a query
 * without text gives no request. On the way back each element of "data" passes through card, which
 * drops those without a name, and the counters of the answer decide whether another page follows.
 */
#include "connectors/sources/pokemontcg.hpp"

#include "connectors/sources/addresses.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::sources::pokemontcg {

namespace {

constexpr std::uint32_t kPageSize = 20;

// "name:" and the text without quotes nor backslashes: quoted when it holds a space, else as a prefix.
std::string term(std::string_view text) {
  // Quotes and backslashes are dropped before trimming, so that spaces they enclosed are trimmed
  // as well: a quote, a space and "Mew" become name:Mew*, where the other order would leave a
  // space and force the quoted form.
  std::string bare;
  for (const char c : text) {
    if (c != '"' && c != '\\') bare += c;
  }
  const std::string trimmed(platform_text::trim_whitespace(bare));
  if (trimmed.find(' ') != std::string::npos) return "name:\"" + trimmed + "\"";
  return "name:" + trimmed + "*";
}

// Joins abilities, then attacks, into one text with a line for each named item, such as "Bite :
// 30. Flip a coin." Damage and text are left out where missing, an item without name is skipped,
// and a card with no such item has no rules rather than an empty text.
std::optional<std::string> rules(const json::Read& card) {
  std::optional<std::string> joined;
  for (const std::string_view list : {"abilities", "attacks"}) {
    const json::Read* items = card.get(list);
    if (!items || !items->as_array()) continue;
    for (const json::Read& item : *items->as_array()) {
      std::optional<std::string> line = record::answer_text(item, "name");
      if (!line) continue;
      if (const std::optional<std::string> damage = record::answer_text(item, "damage"))
        *line += " : " + *damage;
      if (const std::optional<std::string> text = record::answer_text(item, "text")) *line += ". " + *text;
      joined = joined ? *joined + "\n" + *line : *line;
    }
  }
  return joined;
}

std::optional<std::pair<record::Record, std::optional<std::string>>> card(const json::Read& value,
                                                                          std::string_view category) {
  std::optional<record::Record> titled_record = titled(value, "name", "pokemontcg", category);
  if (!titled_record) return std::nullopt;
  record::Record& record = *titled_record;
  record.id = record::answer_text(value, "id").value_or("");
  // The name and the release date belong to the set, not to the card, so a card without a set has
  // neither.
  if (const json::Read* set = value.get("set")) {
    record.set = record::answer_text(*set, "name");
    if (const std::optional<std::string> released = record::answer_text(*set, "releaseDate")) {
      record.date = date_of(*released);
    }
  }
  record.rarity = record::answer_text(value, "rarity");
  if (const std::optional<std::string> number = record::answer_text(value, "number")) {
    record.number = leading_number(*number);
  }
  record.rules = rules(value);
  if (std::optional<std::string> artist = record::answer_text(value, "artist")) {
    record.credits.push_back({std::move(*artist), "illustrator"});
  }
  std::optional<std::string> thumbnail;
  // The large picture becomes the record's cover and the small one the thumbnail; each is taken on
  // its own, so one may be there without the other.
  if (const json::Read* images = value.get("images")) {
    if (std::optional<std::string> large = record::answer_text(*images, "large")) {
      record.images.push_back({"cover", std::move(*large)});
    }
    thumbnail = record::answer_text(*images, "small");
  }
  return std::pair{std::move(*titled_record), std::move(thumbnail)};
}

// Gives the fallback for a missing or negative number but lets 0 through, so a caller that divides
// by the result has to check for it.
std::uint64_t count(const json::Read& value, std::string_view key, std::uint64_t missing) {
  const std::optional<std::int64_t> number = whole_number(value, key);
  return number && *number >= 0 ? static_cast<std::uint64_t>(*number) : missing;
}

}  // namespace

std::optional<web::SourceRequest> PokemonTcg::search(const Query& query, std::uint32_t page,
                                                     const Ask& ask) const {
  const std::string* text = query.text();
  if (!text) return std::nullopt;
  // The whole term is encoded, as it can hold quotes and spaces. The API counts pages from 1 and
  // the caller from 0; the sum is taken in 64 bits so that the highest 32-bit page does not wrap
  // to 0.
  web::SourceRequest request{std::string(addresses::kPokemonTcg) +
                                 "/v2/cards?orderBy=-set.releaseDate&q=" + web::percent_encoded(term(*text)) +
                                 "&pageSize=" + std::to_string(kPageSize) +
                                 "&page=" + std::to_string(std::uint64_t{page} + 1),
                             {},
                             std::nullopt};
  // The key travels as a header and is optional: without one the same request goes out bare.
  if (ask.key) request.headers.emplace_back("X-Api-Key", *ask.key);
  return request;
}

std::expected<FoundPage, WebTrouble> PokemonTcg::found(std::string_view body, const Query&,
                                                       const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const json::Read* data = answer->get("data");
  // An empty "data" array is a search without hits and gives an empty page; a missing one, or one
  // that is no array, is an unreadable answer.
  if (!data || !data->as_array())
    return std::unexpected(WebTrouble::unreadable("a search of the Pokémon TCG API without data"));
  FoundPage page;
  for (const json::Read& element : *data->as_array()) {
    if (auto read = card(element, ask.category)) page.records.push_back(std::move(*read));
  }
  // More when page × size < total, by division so that large numbers cannot overflow.
  const std::uint64_t number = count(*answer, "page", 1);
  // Without a size in the answer, the size that search asked for is assumed.
  const std::uint64_t size = count(*answer, "pageSize", kPageSize);
  const std::uint64_t total = count(*answer, "totalCount", 0);
  // The division rounds up to the number of pages: 41 cards by 20 give (41 + 19) / 20 = 3, so page
  // 2 has more and page 3 has not. Size 0 is handled apart to avoid dividing by it. Both counts
  // come from signed 64-bit values, so their sum fits the unsigned type. Without any counters, 1 <
  // 0 ends the search.
  page.more = size == 0 ? total > 0 : number < (total + size - 1) / size;
  return page;
}

}  // namespace quillex::connectors::sources::pokemontcg
