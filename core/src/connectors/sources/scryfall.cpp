/*
 * Searches Scryfall by the user's text and reads the printings it returns into records. A card can
 * carry its rules and pictures itself or on its faces, so rules and image_set look at the card
 * first and fall back to the faces. The source itself says whether more pages follow, so nothing
 * is counted here. A query without text gives no request.
 */
#include "connectors/sources/scryfall.hpp"

#include "connectors/sources/addresses.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::sources::scryfall {

namespace {

// The card's own rules, else those of its faces joined by a line of "//".
std::optional<std::string> rules(const json::Read& card) {
  if (std::optional<std::string> own = record::answer_text(card, "oracle_text")) return own;
  const json::Read* faces = card.get("card_faces");
  if (!faces || !faces->as_array()) return std::nullopt;
  // Stays empty until a face has text, so the separator stands just between two texts: faces "A"
  // and "B" give "A", "//" and "B" on three lines, while a face without text adds nothing.
  std::optional<std::string> joined;
  for (const json::Read& face : *faces->as_array()) {
    const std::optional<std::string> text = record::answer_text(face, "oracle_text");
    if (!text) continue;
    joined = joined ? *joined + "\n//\n" + *text : *text;
  }
  return joined;
}

// Falls back to the first face, whose pictures then stand for the whole card. The result points
// into the card's own JSON, so it must not outlive it; null means no pictures.
const json::Read* image_set(const json::Read& card) {
  if (const json::Read* own = card.get("image_uris")) return own;
  const json::Read* faces = card.get("card_faces");
  // The check for an empty array has to come before front(), which is undefined on one.
  if (!faces || !faces->as_array() || faces->as_array()->empty()) return nullptr;
  return faces->as_array()->front().get("image_uris");
}

std::optional<std::pair<record::Record, std::optional<std::string>>> card(const json::Read& value,
                                                                          std::string_view category) {
  std::optional<record::Record> titled_record = titled(value, "name", "scryfall", category);
  if (!titled_record) return std::nullopt;
  record::Record& record = *titled_record;
  record.id = record::answer_text(value, "id").value_or("");
  record.url = record::answer_text(value, "scryfall_uri");
  record.set = record::answer_text(value, "set_name");
  if (const std::optional<std::string> rarity = record::answer_text(value, "rarity")) {
    // The source's rarity is shown to the user as a word, so "mythic" becomes "Mythic".
    record.rarity = platform_text::capitalized_first(*rarity);
  }
  if (const std::optional<std::string> number = record::answer_text(value, "collector_number")) {
    record.number = leading_number(*number);
  }
  if (const std::optional<std::string> released = record::answer_text(value, "released_at")) {
    record.date = date_of(*released);
  }
  record.rules = rules(value);
  if (std::optional<std::string> artist = record::answer_text(value, "artist")) {
    record.credits.push_back({std::move(*artist), "illustrator"});
  }
  std::optional<std::string> thumbnail;
  if (const json::Read* images = image_set(value)) {
    std::optional<std::string> large = record::answer_text(*images, "large");
    std::optional<std::string> small = record::answer_text(*images, "small");
    // Cover and thumbnail are set together or not at all: a set of pictures lacking either size
    // leaves the card without both.
    if (large && small) {
      record.images.push_back({"cover", std::move(*large)});
      thumbnail = std::move(small);
    }
  }
  return std::pair{std::move(*titled_record), std::move(thumbnail)};
}

}  // namespace

std::optional<web::SourceRequest> Scryfall::search(const Query& query, std::uint32_t page, const Ask&) const {
  const std::string* text = query.text();
  if (!text) return std::nullopt;
  // Asking for unique prints makes each printing a result of its own, and the descending release
  // order puts the newest first. Pages count from 1 there and from 0 here, so page 0 asks for
  // page=1; the 64-bit sum keeps the highest page from wrapping to 0.
  return web::SourceRequest{
      std::string(addresses::kScryfall) + "/cards/search?unique=prints&order=released&dir=desc&q=" +
          web::percent_encoded(*text) + "&page=" + std::to_string(std::uint64_t{page} + 1),
      {{"Accept", "application/json"}},
      std::nullopt};
}

std::expected<FoundPage, WebTrouble> Scryfall::found(std::string_view body, const Query&,
                                                     const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const json::Read* data = answer->get("data");
  // An empty array passes and gives a page without records; a missing "data" or one of another
  // type is reported as unreadable.
  if (!data || !data->as_array())
    return std::unexpected(WebTrouble::unreadable("a search of Scryfall without data"));
  FoundPage page;
  for (const json::Read& element : *data->as_array()) {
    // A card for which titled gives no record is left out, and the rest of the page is kept.
    if (auto read = card(element, ask.category)) page.records.push_back(std::move(*read));
  }
  const json::Read* more = answer->get("has_more");
  // A missing "has_more", or one that is no boolean, counts as the last page, so paging stops
  // rather than going on without end.
  page.more = more && more->as_bool().value_or(false);
  return page;
}

}  // namespace quillex::connectors::sources::scryfall
