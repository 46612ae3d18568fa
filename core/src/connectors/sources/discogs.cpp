/*
 * Turns a query into token-bearing requests for the Discogs API and reads the JSON answers into
 * pivot records. Control passes in two rounds: search builds the address whose answer found reads
 * into hits, then detail builds the address of one release, by the id a hit carries, whose answer
 * record reads in full. Both readers share the helpers for ids, codes and artist names, while
 * tracks, cover choice and duration are worked out only for the full release. No state is kept
 * between calls, so the category and the token come in with each Ask. A missing optional field
 * leaves its part of the record unset, but a missing title drops a hit and makes a full release
 * unreadable.
 */
#include "connectors/sources/discogs.hpp"

#include <algorithm>
#include <cstdlib>

#include "connectors/sources/addresses.hpp"
#include "platform_text/case_and_search.hpp"

namespace quillex::connectors::sources::discogs {

namespace {

constexpr std::uint32_t kPerPage = 20;

// Compares with ASCII digits directly, so a negative char from UTF-8 text simply gives false,
// where std::isdigit would be undefined.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A GET of the address with the user's token; none without one.
std::optional<web::SourceRequest> token_request(std::string address, const std::optional<std::string>& key) {
  // Tested before the key is dereferenced below; search and detail pass this empty result on, so
  // without a token no request exists.
  if (!key) return std::nullopt;
  return web::SourceRequest{std::move(address),
                            {{"Authorization", "Discogs token=" + *key}, {"Accept", "application/json"}},
                            std::nullopt};
}

// The JSON number as decimal text, the form in which detail later takes it back; callers turn an
// absent id into an empty string.
std::optional<std::string> id_of(const json::Read& value) {
  const std::optional<std::int64_t> id = whole_number(value, "id");
  return id ? std::optional(std::to_string(*id)) : std::nullopt;
}

// Each text read as a barcode, once for its digits.
void add_codes(record::Record& record, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    const std::optional<barcode::Barcode> code = barcode::read(text);
    if (!code) continue;
    // Compares digits alone, not kinds, and looks at what the record already holds, so the first
    // reading of a repeated code stays and the order of the texts is kept.
    const bool known = std::any_of(record.codes.begin(), record.codes.end(),
                                   [&](const record::Code& own) { return own.value == code->digits; });
    if (!known) record.codes.push_back({code->kind, code->digits});
  }
}

std::vector<std::string> barcodes(const json::Read& release) {
  std::vector<std::string> texts;
  const json::Read* identifiers = release.get("identifiers");
  if (!identifiers || !identifiers->as_array()) return texts;
  for (const json::Read& identifier : *identifiers->as_array()) {
    const json::Read* type = identifier.get("type");
    // The match is exact and case-sensitive; identifiers of another type, or without one, are
    // passed over.
    if (!type || !type->as_string() || *type->as_string() != "Barcode") continue;
    if (std::optional<std::string> value = record::answer_text(identifier, "value"))
      texts.push_back(std::move(*value));
  }
  return texts;
}

// The "primary" image, else the first one.
std::optional<std::string> cover(const json::Read& release) {
  const json::Read* images = release.get("images");
  // The check for an empty array must come first, because the fallback below takes the front
  // element.
  if (!images || !images->as_array() || images->as_array()->empty()) return std::nullopt;
  const auto& all = *images->as_array();
  const auto primary = std::find_if(all.begin(), all.end(), [](const json::Read& image) {
    const json::Read* type = image.get("type");
    return type && type->as_string() && *type->as_string() == "primary";
  });
  return record::answer_text(primary == all.end() ? all.front() : *primary, "uri");
}

// "3:45" gives 225 and "1:02:03" 3723; nothing when a piece does not read or the total does not fit.
std::optional<std::int64_t> seconds_of(std::string_view duration) {
  std::int64_t total = 0;
  std::size_t start = 0;
  // Runs one step past the last character so that the final piece, which no colon closes, is also
  // added.
  for (std::size_t at = 0; at <= duration.size(); ++at) {
    if (at < duration.size() && duration[at] != ':') continue;
    const std::optional<std::int64_t> piece = signed_whole(duration.substr(start, at - start));
    // Each piece shifts the earlier ones up by a factor of 60: "1:02:03" goes 1, then 62, then
    // 3723. The piece is tested before it is dereferenced, and the overflow checks stop a long
    // text from wrapping.
    if (!piece || __builtin_mul_overflow(total, 60, &total) || __builtin_add_overflow(total, *piece, &total))
      return std::nullopt;
    start = at + 1;
  }
  return total;
}

// The minutes of all the tracks, a half rounded away from zero; none unless every track has its seconds.
std::optional<double> minutes(const std::vector<record::Track>& tracks) {
  if (tracks.empty()) return std::nullopt;
  std::int64_t sum = 0;
  for (const record::Track& track : tracks) {
    // One track without seconds voids the whole sum, since a partial total would pass for the full
    // length.
    if (!track.seconds || __builtin_add_overflow(sum, *track.seconds, &sum)) return std::nullopt;
  }
  std::int64_t whole_minutes = sum / 60;
  const std::int64_t rest = sum % 60;
  // Works in whole numbers: 210 seconds leave 30, doubled 60, giving 4 minutes, while 209 leave 29
  // and give 3. Division truncates toward zero, so a negative sum steps down instead.
  if (std::llabs(rest) * 2 >= 60) whole_minutes += sum < 0 ? -1 : 1;
  return static_cast<double>(whole_minutes);
}

// "Artist - Title" as its title and its performer; a title without " - " alone. None without a title.
std::optional<std::pair<record::Record, std::optional<std::string>>> release_hit(const json::Read& result,
                                                                                 std::string_view category) {
  const std::optional<std::string> full = record::answer_text(result, "title");
  if (!full) return std::nullopt;
  record::Record record{.source = "discogs", .id = id_of(result).value_or("")};
  record.category = std::string(category);
  // Cuts at the first separator, so "A - B - C" gives performer "A" and title "B - C".
  const std::size_t cut = full->find(" - ");
  if (cut == std::string::npos) {
    record.title = *full;
  } else {
    record.title = std::string(platform_text::trim_whitespace(std::string_view(*full).substr(cut + 3)));
    record.credits.push_back({without_number(std::string_view(*full).substr(0, cut)), "performer"});
  }
  // Only a path of the site: any other text would make the address another host's.
  if (const std::optional<std::string> uri = record::answer_text(result, "uri"); uri && uri->starts_with('/'))
    record.url = std::string(addresses::kDiscogsSite) + *uri;
  if (const std::optional<std::string> year = record::answer_text(result, "year"))
    record.date = date_of(*year);
  if (std::vector<std::string> labels = record::answer_texts(result, "label"); !labels.empty())
    record.publisher = std::move(labels.front());
  if (std::vector<std::string> formats = record::answer_texts(result, "format"); !formats.empty())
    record.format = std::move(formats.front());
  record.genres = record::answer_texts(result, "genre");
  add_codes(record, record::answer_texts(result, "barcode"));
  if (std::optional<std::string> image = record::answer_text(result, "cover_image"))
    record.images.push_back({"cover", std::move(*image)});
  // The thumbnail travels beside the record rather than among its images, where only the cover is
  // put.
  return std::pair{std::move(record), record::answer_text(result, "thumb")};
}

}  // namespace

std::string without_number(std::string_view text) {
  const std::string_view trimmed = platform_text::trim_whitespace(text);
  const std::size_t open = trimmed.rfind(" (");
  if (open == std::string_view::npos || !trimmed.ends_with(')')) return std::string(trimmed);
  // The closing bracket lies after the " (", so the length cannot go below zero. For "Quartet
  // (12)", size 12 and open 7 give two characters from position 9, "12".
  const std::string_view inside = trimmed.substr(open + 2, trimmed.size() - open - 3);
  if (inside.empty() || !std::all_of(inside.begin(), inside.end(), is_digit)) return std::string(trimmed);
  return std::string(platform_text::trim_whitespace(trimmed.substr(0, open)));
}

std::vector<record::Track> tracks(const json::Read& tracklist) {
  std::vector<record::Track> read;
  if (!tracklist.as_array()) return read;
  for (const json::Read& entry : *tracklist.as_array()) {
    const std::optional<std::string> type = record::answer_text(entry, "type_");
    // A group adds its sub-tracks by recursion, at its own position, and its own title is not
    // kept; without "sub_tracks" it adds nothing.
    if (type == "index") {
      if (const json::Read* sub_tracks = entry.get("sub_tracks")) {
        for (record::Track& track : tracks(*sub_tracks)) read.push_back(std::move(track));
      }
      continue;
    }
    // An entry with no type counts as a track; any other type is skipped.
    if (type && *type != "track") continue;
    std::optional<std::string> title = record::answer_text(entry, "title");
    if (!title) continue;
    const std::optional<std::string> duration = record::answer_text(entry, "duration");
    // An unreadable duration keeps the track but leaves its seconds empty, which later leaves the
    // release without a duration.
    read.push_back({std::move(*title), duration ? seconds_of(*duration) : std::nullopt});
  }
  return read;
}

std::optional<web::SourceRequest> Discogs::search(const Query& query, std::uint32_t page,
                                                  const Ask& ask) const {
  // A code takes precedence over text; a query without a code must hold a text, which is
  // dereferenced here.
  const std::string parameter =
      query.code() ? "barcode=" + query.code()->digits : "q=" + web::percent_encoded(*query.text());
  // Pages count from 0 here and from 1 in the address. Widening before the addition keeps the
  // highest 32-bit page from wrapping to 0.
  return token_request(std::string(addresses::kDiscogsApi) + "/database/search?type=release&" + parameter +
                           "&per_page=" + std::to_string(kPerPage) +
                           "&page=" + std::to_string(std::uint64_t{page} + 1),
                       ask.key);
}

std::expected<FoundPage, WebTrouble> Discogs::found(std::string_view body, const Query&,
                                                    const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const json::Read* results = answer->get("results");
  if (!results || !results->as_array())
    return std::unexpected(WebTrouble::unreadable("a search of Discogs without results"));
  FoundPage page;
  for (const json::Read& result : *results->as_array()) {
    // Hits without a title are dropped, so a page can hold fewer records than were asked for;
    // whether more follow is therefore read from the pagination, not from the count.
    if (auto hit = release_hit(result, ask.category)) page.records.push_back(std::move(*hit));
  }
  const json::Read* pagination = answer->get("pagination");
  page.more = page_number(pagination, "page") < page_number(pagination, "pages");
  return page;
}

std::optional<web::SourceRequest> Discogs::detail(std::string_view id, const Ask& ask) const {
  return token_request(std::string(addresses::kDiscogsApi) + "/releases/" + web::percent_encoded(id),
                       ask.key);
}

std::expected<record::Record, WebTrouble> Discogs::record(std::string_view body, const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  std::optional<record::Record> read = titled(*answer, "title", "discogs", ask.category);
  if (!read) return std::unexpected(WebTrouble::unreadable("a release of Discogs without title"));
  read->id = id_of(*answer).value_or("");
  read->url = record::answer_text(*answer, "uri");
  if (const std::optional<std::string> released = record::answer_text(*answer, "released"))
    read->date = date_of(*released);
  if (std::vector<std::string> labels = array_names(*answer, "labels"); !labels.empty())
    read->publisher = std::move(labels.front());
  if (std::vector<std::string> formats = array_names(*answer, "formats"); !formats.empty())
    read->format = std::move(formats.front());
  read->genres = record::answer_texts(*answer, "genres");
  // Each artist becomes a separate credit, whereas a search hit has one credit for everything
  // before the separator.
  for (const std::string& artist : array_names(*answer, "artists"))
    read->credits.push_back({without_number(artist), "performer"});
  add_codes(*read, barcodes(*answer));
  if (std::optional<std::string> image = cover(*answer)) read->images.push_back({"cover", std::move(*image)});
  if (const json::Read* tracklist = answer->get("tracklist")) read->tracks = tracks(*tracklist);
  // Must follow the reading of the tracks, from which it is summed; an empty list gives no
  // duration.
  read->duration = minutes(read->tracks);
  return std::move(*read);
}

}  // namespace quillex::connectors::sources::discogs
