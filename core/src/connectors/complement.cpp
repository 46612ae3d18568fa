/*
 * Completes a BnF video record with what TMDB knows of the same film. completable decides whether
 * this applies at all; complement_with then searches by title, confirms by director where it can,
 * reads the chosen film whole and merges it into the record. When no title matches it returns the
 * candidates as a Doubt, and choose_with finishes the work with the one picked from them. Titles
 * and names are compared through title_key, so both sides must go through it. A web failure on the
 * way ends the attempt as Failed, with nothing merged.
 */
#include "connectors/complement.hpp"

#include <algorithm>

#include "connectors/sources.hpp"
#include "model/folding.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::complement {

namespace {

constexpr std::string_view kCompleted = "bnf";
constexpr std::string_view kCompleter = "tmdb";

}  // namespace

// The gate shared by all entry points, passed without any request. It wants a video record of
// kCompleted with neither image nor complement, kCompleter among the sources asked, and a key for
// it that is not blank. As merge adds a complement to its result, a completed record does not pass
// a second time.
std::optional<Completable> completable(const WebComplementAsk& ask) {
  const std::optional<json::Read> text = json::parse(ask.hit.record);
  std::optional<record::Record> record = text ? record::Record::from_json(*text) : std::nullopt;
  if (!record || !platform_text::equal(record->source, kCompleted) || record->category != "video" ||
      !record->images.empty() || !record->complements.empty()) {
    return std::nullopt;
  }
  if (std::none_of(ask.sources.begin(), ask.sources.end(),
                   [](const std::string& id) { return platform_text::equal(id, kCompleter); })) {
    return std::nullopt;
  }
  const auto key = std::find_if(ask.keys.begin(), ask.keys.end(),
                                [](const WebKey& candidate) { return candidate.source == kCompleter; });
  if (key == ask.keys.end()) return std::nullopt;
  // A key of spaces alone counts as none, and the trimmed form is the one sent on.
  const std::string_view trimmed = platform_text::trim_whitespace(key->key);
  if (trimmed.empty()) return std::nullopt;
  return Completable{std::move(*record), std::string(trimmed)};
}

// Tells which source would complete the hit, by the same test that complement_with applies, so the
// two agree.
std::optional<std::string> web_complement_by(const WebComplementAsk& ask) {
  if (!completable(ask)) return std::nullopt;
  return std::string(kCompleter);
}

namespace {

using web::WebTrouble;

constexpr std::uint32_t kSeconds = 15;
// The most films read whole to compare directors, counted over all the titles searched; each one
// costs a request.
constexpr std::size_t kMostRead = 3;
constexpr std::size_t kMostCandidates = 10;

// The first scalar of a character, or U+FFFD for a damaged one.
char32_t first_scalar(std::string_view character) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(character[at]); };
  if (character.empty()) return 0xFFFD;
  if (byte(0) < 0x80) return byte(0);
  // The lead byte gives the length of the UTF-8 sequence: from 0xF0 four bytes, from 0xE0 three,
  // otherwise two.
  const std::size_t length = byte(0) >= 0xF0 ? 4 : byte(0) >= 0xE0 ? 3 : 2;
  if (character.size() < length) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte, 0x1F for two bytes, and each later byte adds
  // six. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 joined with 0x29 gives U+00E9.
  char32_t scalar = byte(0) & (0x7F >> length);
  for (std::size_t at = 1; at < length; ++at) scalar = (scalar << 6) | (byte(at) & 0x3F);
  return scalar;
}

bool alphanumeric(std::string_view character) {
  return platform_text::is_letter_character(character) ||
         platform_text::is_decimal_digit(first_scalar(character));
}

// A film of a TMDB answer with its poster, as the search or a detail read it.
struct Film {
  record::Record record;
  std::optional<std::string> poster;
};

sources::Ask ask_of(const WebComplementAsk& ask, const std::string& key) {
  return sources::Ask{"video", ask.language, {}, key};
}

// The body of an answer 200 to the source's request, or the trouble that stopped it.
std::expected<std::string, WebTrouble> answered(const std::optional<web::SourceRequest>& request,
                                                web::WebTransport& transport, web::Pause& pause) {
  // A source that builds no request is reported as a missing key.
  if (!request) return std::unexpected(WebTrouble{WebTrouble::KeyMissing{}});
  std::expected<web::WebResponse, WebTrouble> answer = web::fetch(transport, *request, kSeconds, pause);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->status == 401 || answer->status == 403)
    return std::unexpected(WebTrouble{WebTrouble::KeyRefused{}});
  if (answer->status != 200) return std::unexpected(WebTrouble{WebTrouble::Failed{answer->status}});
  return std::move(answer->body);
}

std::expected<std::vector<Film>, WebTrouble> searched(std::string_view title, const sources::Ask& ask,
                                                      web::WebTransport& transport, web::Pause& pause) {
  // The pointer is dereferenced unchecked, so kCompleter must remain an id that sources::source
  // knows.
  const sources::Source& tmdb = *sources::source(kCompleter);
  const sources::Query query{std::string(title)};
  // Only the first page, numbered 0, is asked for, so a film further down the results is not
  // considered.
  std::expected<std::string, WebTrouble> body = answered(tmdb.search(query, 0, ask), transport, pause);
  if (!body) return std::unexpected(std::move(body.error()));
  std::expected<sources::FoundPage, WebTrouble> page = tmdb.found(*body, query, ask);
  if (!page) return std::unexpected(std::move(page.error()));
  std::vector<Film> films;
  for (auto& [record, poster] : page->records) films.push_back({std::move(record), std::move(poster)});
  return films;
}

std::expected<record::Record, WebTrouble> read_whole(std::string_view id, const sources::Ask& ask,
                                                     web::WebTransport& transport, web::Pause& pause) {
  const sources::Source& tmdb = *sources::source(kCompleter);
  std::expected<std::string, WebTrouble> body = answered(tmdb.detail(id, ask), transport, pause);
  if (!body) return std::unexpected(std::move(body.error()));
  return tmdb.record(*body, ask);
}

WebComplement failed(WebTrouble trouble) { return {WebComplement::Failed{std::move(trouble)}}; }

// Builds two hits: the film alone, marked as detailed, and the merged record, which keeps the
// `detailed` and `searched` of the hit it came from. The film's poster becomes the thumbnail, and
// the former thumbnail stays when there is no poster.
WebComplement completed(const WebComplementAsk& ask, const record::Record& bnf, const record::Record& film,
                        const std::optional<std::string>& poster, std::vector<search::WebHit> others) {
  search::WebHit film_hit = search::hit_of(film, poster, true, std::nullopt);
  search::WebHit hit = search::hit_of(merge(bnf, film), poster ? poster : ask.hit.thumbnail, ask.hit.detailed,
                                      ask.hit.searched);
  return {WebComplement::Completed{std::move(hit), std::move(film_hit), std::move(others)}};
}

bool shares(const std::vector<std::string>& keys, const std::vector<std::string>& others) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return std::find(others.begin(), others.end(), key) != others.end();
  });
}

// The titles to search: the title, then the original title when its key differs.
std::vector<std::string> titles_of(const record::Record& record) {
  // Comparing with the last key alone is enough, since there are two titles at most. A title
  // without a letter or digit has an empty key and is not searched.
  std::vector<std::string> titles;
  std::string last_key;
  for (const std::optional<std::string>& title : {record.title, record.original_title}) {
    if (!title) continue;
    std::string key = title_key(*title);
    if (key.empty() || key == last_key) continue;
    titles.push_back(*title);
    last_key = std::move(key);
  }
  return titles;
}

// Either title of the film may equal any of the keys, but the whole key must be equal: a title
// that merely contains the other does not match.
bool matches(const record::Record& film, const std::vector<std::string>& keys) {
  for (const std::optional<std::string>& title : {film.title, film.original_title}) {
    if (title && std::find(keys.begin(), keys.end(), title_key(*title)) != keys.end()) return true;
  }
  return false;
}

}  // namespace

// Folds the text, then keeps its letters and digits as words parted by single spaces. A folded
// "l'an 2000!" gives "l an 2000": the apostrophe ends a word, and the final mark adds nothing.
std::string title_key(std::string_view text) {
  const std::string folded = model::folding::fold(text);
  std::string key;
  bool in_word = false;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t end = platform_text::character_end(folded, at);
    const std::string_view character = std::string_view(folded).substr(at, end - at);
    if (alphanumeric(character)) {
      // The space is added when the next word begins, not when one ends, so the key has none at
      // either end.
      if (!in_word && !key.empty()) key += ' ';
      key += character;
      in_word = true;
    } else {
      in_word = false;
    }
    at = end;
  }
  return key;
}

// Names whose key is empty are left out, so the result can be shorter than the number of credits
// with that role.
std::vector<std::string> credit_keys(const std::vector<record::Credit>& credits, std::string_view role) {
  std::vector<std::string> keys;
  for (const record::Credit& credit : credits) {
    if (credit.role != role) continue;
    if (std::string key = title_key(credit.name); !key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

// The BnF record wins wherever it has a value, with two exceptions: the film's date replaces a
// different one, and a longer list of actors takes the lead. The note records what came from the
// film: `filled` names the fields it gave, `joined` a list made of both, and `replaced` holds the
// former date.
record::Record merge(const record::Record& bnf, const record::Record& film) {
  record::Record merged = bnf;
  record::Complement note{film.source, film.id, film.url, {}, {}, std::nullopt};
  const auto take = [&](auto& own, const auto& given, std::string_view key) {
    if (!own && given) {
      own = given;
      note.filled.emplace_back(key);
    }
  };
  take(merged.original_title, film.original_title, "originalTitle");
  take(merged.publisher, film.publisher, "publisher");
  take(merged.duration, film.duration, "duration");
  take(merged.summary, film.summary, "summary");
  if (merged.genres.empty() && !film.genres.empty()) {
    merged.genres = film.genres;
    note.filled.emplace_back("genres");
  }
  take(merged.language, film.language, "language");
  take(merged.country, film.country, "country");
  // Two optionals are compared, so a missing BnF date also differs; `replaced` then stays empty
  // while "date" is still noted as filled.
  if (film.date && merged.date != film.date) {
    note.replaced = merged.date;
    merged.date = film.date;
    note.filled.emplace_back("date");
  }
  const std::vector<std::string> bnf_actors = credit_keys(bnf.credits, "actor");
  std::vector<record::Credit> film_actors;
  for (const record::Credit& credit : film.credits) {
    if (credit.role == "actor") film_actors.push_back(credit);
  }
  // The film's actors are used only when they outnumber the BnF's. With A, B against A, C, D the
  // cast becomes A, C, D, B: the film's order first, then the BnF actors it lacks.
  if (film_actors.size() > bnf_actors.size()) {
    std::vector<std::string> film_keys;
    for (const record::Credit& actor : film_actors) film_keys.push_back(title_key(actor.name));
    // The credits are rebuilt from `bnf`, which is left intact, so clearing the copy loses
    // nothing. Credits other than actors come first.
    merged.credits.clear();
    for (const record::Credit& credit : bnf.credits) {
      if (credit.role != "actor") merged.credits.push_back(credit);
    }
    merged.credits.insert(merged.credits.end(), film_actors.begin(), film_actors.end());
    for (const record::Credit& credit : bnf.credits) {
      if (credit.role != "actor") continue;
      if (std::find(film_keys.begin(), film_keys.end(), title_key(credit.name)) == film_keys.end())
        merged.credits.push_back(credit);
    }
    (bnf_actors.empty() ? note.filled : note.joined).emplace_back("credits.actor");
  }
  if (merged.images.empty() && !film.images.empty()) {
    merged.images = film.images;
    note.filled.emplace_back("images.cover");
  }
  // The note is added even when the film filled nothing, which is what keeps completable from
  // accepting the record again.
  merged.complements.push_back(std::move(note));
  return merged;
}

// Goes title by title and stops at the first that settles the matter. With known directors, a film
// read whole must share one of them; if none does, the first title match is taken all the same.
// Without directors, the first title match is taken directly.
WebComplement complement_with(const WebComplementAsk& ask, web::WebTransport& transport, web::Pause& pause) {
  const std::optional<Completable> subject = completable(ask);
  if (!subject) return {WebComplement::Skipped{}};
  const record::Record& bnf = subject->record;
  const sources::Ask tmdb_ask = ask_of(ask, subject->key);
  const std::vector<std::string> titles = titles_of(bnf);
  std::vector<std::string> keys;
  for (const std::string& title : titles) keys.push_back(title_key(title));
  const std::vector<std::string> directors = credit_keys(bnf.credits, "director");
  std::vector<Film> candidates;
  std::vector<Film> found;
  std::vector<record::Record> read;
  std::optional<std::size_t> chosen;
  for (const std::string& title : titles) {
    std::expected<std::vector<Film>, WebTrouble> films = searched(title, tmdb_ask, transport, pause);
    if (!films) return failed(std::move(films.error()));
    // Copied before the loop below moves films out of the page. The first page that is not empty
    // is kept, for the case that no title matches.
    if (candidates.empty()) candidates = *films;
    // Films from here on are new to this title, so those found under the previous title are not
    // read again.
    const std::size_t first_new = found.size();
    for (Film& film : *films) {
      const bool known = std::any_of(found.begin(), found.end(),
                                     [&](const Film& other) { return other.record.id == film.record.id; });
      if (!known && matches(film.record, keys)) found.push_back(std::move(film));
    }
    if (directors.empty()) {
      if (!found.empty()) break;
      continue;
    }
    // The limit spans the titles: if the first title led to two reads and the second finds three
    // new films, only one of those is read.
    for (std::size_t at = first_new; at < found.size() && read.size() < kMostRead; ++at) {
      std::expected<record::Record, WebTrouble> whole =
          read_whole(found[at].record.id, tmdb_ask, transport, pause);
      if (!whole) return failed(std::move(whole.error()));
      read.push_back(std::move(*whole));
    }
    for (const record::Record& film : read) {
      if (!shares(credit_keys(film.credits, "director"), directors)) continue;
      // The film read whole is traced back to its place in `found` by id, because the poster is
      // kept there.
      for (std::size_t at = 0; at < found.size(); ++at) {
        if (found[at].record.id == film.id) chosen = at;
      }
      break;
    }
    if (chosen) break;
  }
  // No film matched by title. Results with other titles become a Doubt to choose from, capped at
  // kMostCandidates; no results at all give NotFound.
  if (!chosen && found.empty()) {
    if (candidates.empty()) return {WebComplement::NotFound{}};
    WebComplement::Doubt doubt;
    for (std::size_t at = 0; at < candidates.size() && at < kMostCandidates; ++at) {
      doubt.candidates.push_back(
          search::hit_of(candidates[at].record, candidates[at].poster, false, std::nullopt));
    }
    return {std::move(doubt)};
  }
  // `found` has at least one film here, so index 0 exists when no director settled the choice.
  const std::size_t taken = chosen.value_or(0);
  const auto whole_of = [&](const std::string& id) -> const record::Record* {
    for (const record::Record& film : read) {
      if (film.id == id) return &film;
    }
    return nullptr;
  };
  std::vector<search::WebHit> others;
  for (std::size_t at = 0; at < found.size(); ++at) {
    if (found[at].record.id == found[taken].record.id) continue;
    const record::Record* whole = whole_of(found[at].record.id);
    // A film already read goes out in its whole form and marked as detailed, which spares
    // choose_with a second request for it.
    others.push_back(
        search::hit_of(whole ? *whole : found[at].record, found[at].poster, whole != nullptr, std::nullopt));
  }
  record::Record film;
  // The chosen film is fetched only if the comparison of directors has not already read it;
  // without directors it is fetched here.
  if (const record::Record* whole = whole_of(found[taken].record.id)) {
    film = *whole;
  } else {
    std::expected<record::Record, WebTrouble> fresh =
        read_whole(found[taken].record.id, tmdb_ask, transport, pause);
    if (!fresh) return failed(std::move(fresh.error()));
    film = std::move(*fresh);
  }
  return completed(ask, bnf, film, found[taken].poster, std::move(others));
}

// Checks the gate again, because the ask arrives anew with the choice and may no longer qualify.
WebComplement choose_with(const WebComplementAsk& ask, const search::WebHit& candidate,
                          web::WebTransport& transport, web::Pause& pause) {
  const std::optional<Completable> subject = completable(ask);
  if (!subject) return {WebComplement::Skipped{}};
  const std::optional<json::Read> text = json::parse(candidate.record);
  std::optional<record::Record> film = text ? record::Record::from_json(*text) : std::nullopt;
  // The candidate's record comes back as text, so its source is checked before its id is used in a
  // request to TMDB.
  if (!film || !platform_text::equal(film->source, kCompleter))
    return failed(WebTrouble::unreadable("not a film of TMDB"));
  // A detailed candidate already holds the whole film and is merged without any request.
  if (!candidate.detailed) {
    std::expected<record::Record, WebTrouble> whole =
        read_whole(film->id, ask_of(ask, subject->key), transport, pause);
    if (!whole) return failed(std::move(whole.error()));
    film = std::move(*whole);
  }
  // The other films stay empty here, since the choice has been made.
  return completed(ask, subject->record, *film, candidate.thumbnail, {});
}

WebComplement web_complement(const WebComplementAsk& ask, web::WebTransport& transport) {
  web::Sleep sleep;
  return complement_with(ask, transport, sleep);
}

WebComplement web_complement_choose(const WebComplementAsk& ask, const search::WebHit& candidate,
                                    web::WebTransport& transport) {
  web::Sleep sleep;
  return choose_with(ask, candidate, transport, sleep);
}

}  // namespace quillex::connectors::complement
