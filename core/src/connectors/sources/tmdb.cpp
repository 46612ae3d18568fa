/*
 * Finds films in TMDB in two steps. A search gives short records through film; detail then asks
 * for one film by its id together with its credits, and record reads that answer through the same
 * film before adding genres, company, running time and people. All requests pass through request,
 * which adds language and key and gives nothing when there is no key. Since film does not insist
 * on a title, its two callers check for one.
 */
#include "connectors/sources/tmdb.hpp"

#include <algorithm>
#include <limits>

#include "connectors/sources/addresses.hpp"

namespace quillex::connectors::sources::tmdb {

namespace {

// Length alone does not make a key a token: request also wants a "." in it.
constexpr std::size_t kShortestToken = 61;
constexpr std::size_t kActors = 10;

// Reads the fields that search results and the full film have in common. The title may come back
// empty: found then drops the film, while record reports the answer as unreadable.
std::pair<record::Record, std::optional<std::string>> film(const json::Read& value,
                                                           std::string_view category) {
  record::Record record;
  record.source = "tmdb";
  record.category = std::string(category);
  if (const std::optional<std::int64_t> id = whole_number(value, "id")) {
    record.id = std::to_string(*id);
    record.url = std::string(addresses::kTmdbSite) + "/movie/" + record.id;
  }
  record.title = record::answer_text(value, "title");
  record.original_title = record::answer_text(value, "original_title");
  if (const std::optional<std::string> date = record::answer_text(value, "release_date")) {
    record.date = date_of(*date);
  }
  record.summary = record::answer_text(value, "overview");
  std::optional<std::string> thumbnail;
  if (const std::optional<std::string> poster = record::answer_text(value, "poster_path")) {
    // The poster path is appended to both sizes as it stands: the w780 picture becomes the cover
    // and the w185 one the thumbnail.
    record.images.push_back({"cover", std::string(addresses::kTmdbImages) + "/t/p/w780" + *poster});
    thumbnail = std::string(addresses::kTmdbImages) + "/t/p/w185" + *poster;
  }
  return {std::move(record), std::move(thumbnail)};
}

void add_directors(record::Record& record, const json::Read& credits) {
  const json::Read* crew = credits.get("crew");
  if (!crew || !crew->as_array()) return;
  for (const json::Read& member : *crew->as_array()) {
    // The comparison is with an optional, so a member without a job is unequal and skipped like
    // any other job. Several directors are all kept, in the order of the answer.
    if (record::answer_text(member, "job") != "Director") continue;
    if (std::optional<std::string> name = record::answer_text(member, "name")) {
      record.credits.push_back({std::move(*name), "director"});
    }
  }
}

// Credits the first actors by their "order", at most ten.
void add_actors(record::Record& record, const json::Read& credits) {
  const json::Read* cast = credits.get("cast");
  if (!cast || !cast->as_array()) return;
  std::vector<std::pair<std::int64_t, const json::Read*>> ordered;
  for (const json::Read& entry : *cast->as_array()) {
    // An entry without order gets the highest number and so sorts last: orders 2, none, 0 become
    // 0, 2, none. The pointers lead into the credits, which must stay unchanged while the list is
    // in use.
    ordered.emplace_back(whole_number(entry, "order").value_or(std::numeric_limits<std::int64_t>::max()),
                         &entry);
  }
  // A stable sort keeps entries of equal order, among them those without one, as the answer lists
  // them.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The minimum makes this shrink the list and not grow it; growing would add null pointers that
  // the loop below dereferences. The cut comes before the names are read, so a nameless entry
  // among the ten uses up a place.
  ordered.resize(std::min(ordered.size(), kActors));
  for (const auto& [order, entry] : ordered) {
    if (std::optional<std::string> name = record::answer_text(*entry, "name")) {
      record.credits.push_back({std::move(*name), "actor"});
    }
  }
}

}  // namespace

std::optional<web::SourceRequest> request(std::string_view path, const Ask& ask) {
  if (!ask.key) return std::nullopt;
  const std::string& key = *ask.key;
  // The language goes in first, so the address already has a query when the key is appended with
  // "&" below.
  web::SourceRequest request{with_parameter(std::string(addresses::kTmdbApi) + std::string(path),
                                            "language=" + web::percent_encoded(ask.language)),
                             {},
                             std::nullopt};
  if (key.size() >= kShortestToken && key.find('.') != std::string::npos) {
    request.headers.emplace_back("Authorization", "Bearer " + key);
  } else {
    request.url += "&api_key=" + web::percent_encoded(key);
  }
  request.headers.emplace_back("Accept", "application/json");
  return request;
}

std::optional<web::SourceRequest> Tmdb::search(const Query& query, std::uint32_t page, const Ask& ask) const {
  const std::string* text = query.text();
  if (!text) return std::nullopt;
  // Pages count from 1 at TMDB and from 0 here; the 64-bit sum keeps the highest page from
  // wrapping to 0.
  return request("/search/movie?query=" + web::percent_encoded(*text) +
                     "&page=" + std::to_string(std::uint64_t{page} + 1),
                 ask);
}

std::expected<FoundPage, WebTrouble> Tmdb::found(std::string_view body, const Query&, const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  const json::Read* results = answer->get("results");
  if (!results || !results->as_array())
    return std::unexpected(WebTrouble::unreadable("a search of TMDB without results"));
  FoundPage page;
  for (const json::Read& result : *results->as_array()) {
    auto read = film(result, ask.category);
    if (read.first.title) page.records.push_back(std::move(read));
  }
  page.more = page_number(&*answer, "page") < page_number(&*answer, "total_pages");
  return page;
}

std::optional<web::SourceRequest> Tmdb::detail(std::string_view id, const Ask& ask) const {
  // Appending the credits brings film and people in one answer, under the "credits" member that
  // record reads.
  return request("/movie/" + web::percent_encoded(id) + "?append_to_response=credits", ask);
}

std::expected<record::Record, WebTrouble> Tmdb::record(std::string_view body, const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  record::Record read = film(*answer, ask.category).first;
  if (!read.title) return std::unexpected(WebTrouble::unreadable("a film of TMDB without title"));
  read.genres = array_names(*answer, "genres");
  // Of several production companies the first stands as publisher.
  if (std::vector<std::string> companies = array_names(*answer, "production_companies"); !companies.empty()) {
    read.publisher = std::move(companies.front());
  }
  if (const json::Read* runtime = answer->get("runtime")) {
    // A running time of 0 or less is treated as unknown and leaves the duration unset.
    if (const std::optional<double> minutes = runtime->as_number(); minutes && *minutes > 0)
      read.duration = minutes;
  }
  if (const json::Read* credits = answer->get("credits")) {
    // Directors are added before actors, so they come first in the credits.
    add_directors(read, *credits);
    add_actors(read, *credits);
  }
  return read;
}

}  // namespace quillex::connectors::sources::tmdb
