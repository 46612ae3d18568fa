/*
 * Turns searches for albums, authors and series into JSON-RPC tool calls, and reads the answers
 * back into records and badges. A request is built from filters, columns and an optional sort,
 * which `arguments` gathers and `call` wraps with the account's token; with no filter or no key
 * there is no request. On the way back `lines_of` unwraps the answer and checks its shape, then
 * `album`, `author` or `series` reads its lines one by one and drops those without an id or a
 * name. Nothing is kept between calls but the endpoint's address.
 */
#include "connectors/sources/bdgest.hpp"

#include <algorithm>
#include <array>

#include "connectors/sources/addresses.hpp"
#include "json/json.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::sources::bdgest {

namespace {

// Sent as "limite" with each call; whether more pages follow is read from the answer, not worked
// out from this number.
constexpr std::int64_t kPerPage = 20;
// Applied by `add_words` alone, so filters that must not be lost have to be in the list before the
// words are added.
constexpr std::size_t kMostFilters = 15;
constexpr std::size_t kMostPeople = 3;

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid. The tool calls and the account link share it and therefore name the same endpoint.
const std::string& mcp_endpoint() {
  static const std::string address = std::string(addresses::kBdgestApi) + "/mcp";
  return address;
}

json::Value strings(std::initializer_list<std::string_view> texts) {
  json::Array items;
  for (const std::string_view text : texts) items.emplace_back(text);
  return items;
}

// One condition in the form the tools take: a field, an operator and a value. Here the operators
// are "=", "contient" and "parmi", the last with an array as its value.
json::Value filter(std::string_view field, std::string_view op, json::Value value) {
  return json::object({{"champ", field}, {"op", op}, {"valeur", std::move(value)}});
}

// "=" with a number when the value is a whole number, else with the text.
json::Value equal_to(std::string_view field, std::string_view value) {
  // Ids and volume numbers arrive as text but go out as JSON numbers when they can: "12" is sent
  // as 12, while "12b" stays a text.
  if (const std::optional<std::int64_t> number = signed_whole(value)) return filter(field, "=", *number);
  return filter(field, "=", value);
}

// One "contient" filter a word, as long as the list holds fewer than the most filters.
void add_words(json::Array& filters, std::string_view field, const std::vector<std::string_view>& texts) {
  for (const std::string_view word : texts) {
    // Words past the limit are dropped without an error, so a very long text searches with its
    // first words and may match more than was typed.
    if (filters.size() >= kMostFilters) return;
    filters.push_back(filter(field, "contient", word));
  }
}

// The JSON-RPC call of a tool with the account's token; none without a key.
std::optional<web::SourceRequest> call(std::string_view tool, json::Value arguments,
                                       const std::optional<std::string>& key) {
  // Checked before anything is built: without a linked account there is no token to send, and the
  // caller gets no request instead of one bound to be refused.
  if (!key) return std::nullopt;
  const json::Value body = json::object({
      {"id", 1},
      {"jsonrpc", "2.0"},
      {"method", "tools/call"},
      {"params", json::object({{"arguments", std::move(arguments)}, {"name", tool}})},
  });
  // The key stands for an account, so the header carries what `access_token` returns for it and
  // not the key as it stands.
  return web::SourceRequest{mcp_endpoint(),
                            {{"Content-Type", "application/json"},
                             {"Accept", "application/json, text/event-stream"},
                             {"Authorization", "Bearer " + account::access_token(*key)},
                             {"MCP-Protocol-Version", "2025-06-18"}},
                            json::canonical(body)};
}

// The arguments common to the search tools. Without a sort the "tri" member is left out
// altogether, not sent as null.
json::Value arguments(json::Value columns, json::Array filters, std::uint32_t page,
                      std::optional<json::Value> sort) {
  json::Object members;
  members.emplace("colonnes", std::move(columns));
  members.emplace("filtres", std::move(filters));
  members.emplace("limite", kPerPage);
  // Callers count pages from 0 and the tool from 1, so page 0 is sent as 1. Widening to 64 bits
  // before adding keeps the largest 32-bit page from wrapping round to 0.
  members.emplace("page", std::int64_t{page} + 1);
  if (sort) members.emplace("tri", json::Array{std::move(*sort)});
  return members;
}

json::Value sort_by(std::string_view field, std::string_view direction) {
  return json::object({{"champ", field}, {"sens", direction}});
}

// A checked answer. `lines_of` makes one only when `content` has a "lignes" member that is an
// array, and `lines_in` relies on that without testing again.
struct Lines {
  json::Read content;
  bool more = false;
};

// An error reported by the service itself, marked with its name; when the service gave no message,
// only the prefix remains.
WebTrouble said(std::optional<std::string> message) {
  return WebTrouble::unreadable("BDGest: " + message.value_or(""));
}

// The lines of a call's answer, inside its content, and whether more pages follow.
std::expected<Lines, WebTrouble> lines_of(std::string_view body) {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  // A JSON-RPC error comes in place of a result, so it is looked for first; otherwise its message
  // would be lost behind the complaint about a missing result.
  if (const json::Read* error = answer->get("error"))
    return std::unexpected(said(record::answer_text(*error, "message")));
  const json::Read* result = answer->get("result");
  if (!result) return std::unexpected(WebTrouble::unreadable("an answer of BDGest without result"));
  std::optional<json::Read> content;
  // The structured form of a tool's result is preferred. Failing that, the first part of "content"
  // is taken, whose text is itself a JSON document and needs a second parse.
  if (const json::Read* structured = result->get("structuredContent")) {
    content = *structured;
  } else if (const json::Read* parts = result->get("content");
             parts && parts->as_array() && !parts->as_array()->empty()) {
    if (const std::optional<std::string> text = record::answer_text(parts->as_array()->front(), "text"))
      content = json::parse(*text);
  }
  const json::Read* flagged = result->get("isError");
  // Comes before the test for missing content, so a call flagged as failed is reported as such
  // even when its explanation could not be read. A missing flag, or one that is not a boolean,
  // does not count as a failure.
  if (flagged && flagged->as_bool() == true)
    return std::unexpected(said(content ? record::answer_text(*content, "message") : std::nullopt));
  if (!content) return std::unexpected(WebTrouble::unreadable("an answer of BDGest without its content"));
  const json::Read* lines = content->get("lignes");
  if (!lines || !lines->as_array())
    return std::unexpected(WebTrouble::unreadable("an answer of BDGest without lines"));
  // Page 2 of 5 gives 2 < 5, so more follow. A missing number reads as 1, so an answer with
  // neither member gives 1 < 1 and ends the paging.
  const bool more = page_number(&*content, "page") < page_number(&*content, "pages");
  return Lines{std::move(*content), more};
}

// The reference points into `lines`, which has to outlive the loop over it.
const json::Read::Array& lines_in(const Lines& lines) { return *lines.content.get("lignes")->as_array(); }

// Ids are kept as text in records and badges but arrive as whole numbers. A fraction or a text
// gives no id, and the callers then drop the line.
std::optional<std::string> id_of(const json::Read& line) {
  const std::optional<std::int64_t> id = whole_number(line, "id");
  return id ? std::optional(std::to_string(*id)) : std::nullopt;
}

// The names of an array of people, those BDGest writes between angle brackets («<Collectif>») left out.
std::vector<std::string> people_of(const json::Read& line, std::string_view key) {
  std::vector<std::string> names;
  for (const std::string& name : array_names(line, key, "nom")) {
    // The bracket is tested on the name as written, before `person_name` could turn its parts
    // around.
    if (!name.starts_with('<')) names.push_back(person_name(name));
  }
  return names;
}

// Both the cover and its thumbnail use this name, in different directories: id 123 gives
// "Couv_123.jpg".
std::string cover_file(std::string_view id) { return "Couv_" + std::string(id) + ".jpg"; }

// Ignores case for A to Z alone; other bytes, accented letters included, must match exactly. Both
// ends are passed to `std::equal`, so texts of different lengths are unequal and neither is read
// past its end.
bool equal_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

// Reads one line into a record and its thumbnail. The id and the title are required; any other
// member may be missing and leaves its part of the record empty.
std::optional<std::pair<record::Record, std::optional<std::string>>> album(const json::Read& line,
                                                                           const Ask& ask) {
  std::optional<std::string> id = id_of(line);
  std::optional<std::string> title = record::answer_text(line, "titre");
  if (!id || !title) return std::nullopt;
  // The id is copied, not moved, because the picture addresses at the end still need it.
  record::Record record{.source = "bdgest", .id = *id};
  record.category = ask.category;
  record.series = record::answer_text(line, "serie_titre");
  const std::optional<std::string> volume = record::answer_text(line, "tome");
  // A title that merely repeats the volume says nothing by itself, so the series goes in front:
  // series "Exemple", volume "3" and title "Tome 3" give "Exemple – Tome 3". Any other title is
  // kept as it is.
  if (record.series && volume && equal_ascii_case(*title, "tome " + *volume)) {
    record.title = *record.series + " – " + *title;
  } else {
    record.title = std::move(title);
  }
  // A volume that does not start with digits leaves the number empty, though its text has already
  // served in the title test above.
  if (volume) record.number = leading_number(*volume);
  if (const std::optional<std::string> date = record::answer_text(line, "date_parution"))
    record.date = date_of(*date);
  record.publisher = record::answer_text(line, "editeur");
  record.format = record::answer_text(line, "format");
  record.summary = record::answer_text(line, "resume");
  if (std::optional<std::string> genre = record::answer_text(line, "genre"))
    record.genres = {std::move(*genre)};
  // A count of zero or less is treated as unknown and not recorded.
  if (const json::Read* pages = line.get("nb_pages"); pages && pages->as_number() && *pages->as_number() > 0)
    record.pages = *pages->as_number();
  // Pairs each member of the line with the role it stands for. Someone listed under two members
  // gets two credits, and the credits follow this order, writers first.
  for (const auto& [key, role] : std::array<std::pair<std::string_view, std::string_view>, 3>{
           {{"scenario", "writer"}, {"dessin", "illustrator"}, {"couleur", "colorist"}}}) {
    for (std::string& name : people_of(line, key))
      record.credits.push_back({std::move(name), std::string(role)});
  }
  if (const std::optional<std::string> isbn = record::answer_text(line, "isbn")) {
    // An ISBN that does not read as a barcode is left out, and the album is kept without a code.
    if (const std::optional<barcode::Barcode> code = barcode::read(*isbn))
      record.codes.push_back({code->kind, code->digits});
  }
  const std::string site(addresses::kBedetheque);
  // Both picture addresses are worked out from the id alone. Nothing here checks that a picture
  // exists behind them.
  record.images.push_back({"cover", site + "/media/Couvertures/" + cover_file(*id)});
  std::optional<std::string> thumbnail = site + "/cache/thb_couv/" + cover_file(*id);
  return std::pair{std::move(record), std::move(thumbnail)};
}

// Reduces a date to its year, so "1926-08-14" gives 1926; a missing or unreadable date gives
// nothing.
std::optional<std::int64_t> year_of(const json::Read& line, std::string_view key) {
  const std::optional<std::string> text = record::answer_text(line, key);
  const std::optional<record::PartialDate> date = text ? date_of(*text) : std::nullopt;
  return date ? std::optional(date->year) : std::nullopt;
}

std::optional<std::uint32_t> count_of(const json::Read& line, std::string_view key) {
  const std::optional<std::int64_t> count = whole_number(line, key);
  // The range is tested before the cast, which would otherwise turn -1 into 4294967295.
  if (!count || *count < 0 || *count > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*count);
}

// Reads one line into an author's badge. Collective entries in angle brackets are refused, as
// `people_of` does for credits.
std::optional<record::WebBadge> author(const json::Read& line) {
  std::optional<std::string> id = id_of(line);
  const std::optional<std::string> name = record::answer_text(line, "nom");
  if (!id || !name || name->starts_with('<')) return std::nullopt;
  record::WebBadge badge{
      .source = "bdgest", .kind = "author", .id = std::move(*id), .name = person_name(*name)};
  if (const json::Read* roles = line.get("roles"); roles && roles->as_array()) {
    for (const json::Read& role : *roles->as_array()) {
      const std::string* text = role.as_string();
      // Entries that are not texts are skipped, and a role other than the three below adds
      // nothing; the author is still offered, if need be with no roles.
      if (!text) continue;
      if (*text == "scénario") badge.roles.emplace_back("writer");
      if (*text == "dessin") badge.roles.emplace_back("illustrator");
      if (*text == "couleur") badge.roles.emplace_back("colorist");
    }
  }
  if (const std::optional<std::string> country = record::answer_text(line, "pays"))
    badge.country = country_name(*country);
  badge.born = year_of(line, "date_naissance");
  badge.died = year_of(line, "date_deces");
  badge.count = count_of(line, "nb_albums");
  return badge;
}

// Reads one line into a series' badge, with a few of its makers to tell apart series of the same
// title.
std::optional<record::WebBadge> series(const json::Read& line) {
  std::optional<std::string> id = id_of(line);
  std::optional<std::string> name = record::answer_text(line, "titre");
  if (!id || !name) return std::nullopt;
  record::WebBadge badge{
      .source = "bdgest", .kind = "series", .id = std::move(*id), .name = std::move(*name)};
  for (const std::string_view key : {"scenario", "dessin"}) {
    for (std::string& person : people_of(line, key)) {
      // Writers come before illustrators and nobody is listed twice: writer A with illustrators A
      // and B gives A, B. Once the limit is reached, further names are passed over.
      if (badge.people.size() < kMostPeople &&
          std::find(badge.people.begin(), badge.people.end(), person) == badge.people.end())
        badge.people.push_back(std::move(person));
    }
  }
  badge.count = count_of(line, "nb_tomes");
  badge.state = record::answer_text(line, "parution");
  badge.genre = record::answer_text(line, "genre");
  return badge;
}

// Expects a word already in lower case, as `country_name` hands it over; "De" would not match.
bool is_small_word(std::string_view word) {
  return word == "d" || word == "de" || word == "du" || word == "et" || word == "la" || word == "des";
}

}  // namespace

// Cuts at the first comma followed by a space and puts what comes after it in front. A name
// without one, such as a pen name, comes back merely trimmed.
std::string person_name(std::string_view name) {
  std::string_view text = platform_text::trim_whitespace(name);
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);
  // Trimmed again because removing a final comma can uncover white space, as in "Durand ,". With
  // such commas gone, "Durand," is returned as "Durand".
  text = platform_text::trim_whitespace(text);
  const std::size_t cut = text.find(", ");
  if (cut == std::string_view::npos) return std::string(text);
  return std::string(platform_text::trim_whitespace(text.substr(cut + 2))) + " " +
         std::string(platform_text::trim_whitespace(text.substr(0, cut)));
}

// Lowers the whole text first, then rebuilds it word by word: letters gather in `word`, and any
// other character ends the word and is copied as it stands.
std::string country_name(std::string_view country) {
  const std::string lower = platform_text::lowercased(country);
  std::string out;
  std::string word;
  const auto flush = [&] {
    if (word.empty()) return;
    // The small words stay in lower case except at the very start, where `out` is still empty: "LA
    // RÉUNION" gives "La Réunion".
    if (!out.empty() && is_small_word(word)) {
      out += word;
    } else {
      // Works on whole characters, not bytes, since a first letter such as "é" takes several bytes
      // and its capital may differ in length.
      const std::vector<std::string_view> letters = platform_text::characters(word);
      out += platform_text::uppercased(letters.front());
      out += std::string_view(word).substr(letters.front().size());
    }
    word.clear();
  };
  for (const std::string_view character : platform_text::characters(lower)) {
    if (platform_text::is_letter_character(character)) {
      word += character;
    } else {
      flush();
      out += character;
    }
  }
  // The last word has no separator after it, so it must be flushed here or it would be missing.
  flush();
  return out;
}

// A barcode becomes one "isbn" filter over all its forms; a text becomes filters on volume,
// author, series and title words.
std::optional<web::SourceRequest> Bdgest::search(const Query& query, std::uint32_t page,
                                                 const Ask& ask) const {
  json::Array filters;
  json::Value sort;
  if (const barcode::Barcode* code = query.code()) {
    // The digits as read come first and the other forms follow, each added only if not yet
    // present, since the EAN-13 of a 13-digit code can equal its digits.
    json::Array codes{json::Value(code->digits)};
    const auto keep = [&](const std::optional<std::string>& other) {
      if (other && std::none_of(codes.begin(), codes.end(),
                                [&](const json::Value& own) { return *own.as_string() == *other; }))
        codes.emplace_back(*other);
    };
    // An ISBN-10 is sought only for codes of 13 digits; when the code has none, `keep` ignores the
    // empty result.
    if (code->digits.size() == 13) keep(barcode::isbn10_of(code->digits));
    keep(code->ean13());
    filters.push_back(filter("isbn", "parmi", std::move(codes)));
    sort = sort_by("date_parution", "asc");
  } else {
    const std::optional<std::string> author_id = ask.badge("author");
    const std::optional<std::string> series_id = ask.badge("series");
    std::vector<std::string_view> title_words = words(*query.text());
    // A final number of up to three digits is taken as the volume when other words precede it or a
    // series is chosen. "Exemple 12" searches volume 12 with the title word "Exemple"; "300" alone
    // remains a title word, and so does a year like "1984", having four digits.
    if ((title_words.size() >= 2 || series_id) && !title_words.empty()) {
      const std::string_view last = title_words.back();
      if (last.size() <= 3 &&
          std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        filters.push_back(equal_to("tome", last));
        title_words.pop_back();
      }
    }
    // The badges go in ahead of the title words, so the limit on filters can cut words but not the
    // chosen author or series.
    if (author_id) filters.push_back(equal_to("auteur_id", *author_id));
    if (series_id) filters.push_back(equal_to("serie_id", *series_id));
    add_words(filters, "titre", title_words);
    // Blank text without a badge leaves nothing to ask; a badge alone is enough to list its
    // albums.
    if (filters.empty()) return std::nullopt;
    // Within a series the volumes come in reading order; elsewhere the albums with the most
    // collectors come first.
    sort = series_id ? sort_by("tome", "asc") : sort_by("nb_collectionneurs", "desc");
  }
  json::Value columns = strings({"isbn", "collection_editeur", "format", "nb_pages", "couleur", "genre",
                                 "resume", "edition_originale"});
  return call("chercher_albums", arguments(std::move(columns), std::move(filters), page, std::move(sort)),
              ask.key);
}

std::expected<FoundPage, WebTrouble> Bdgest::found(std::string_view body, const Query&,
                                                   const Ask& ask) const {
  std::expected<Lines, WebTrouble> lines = lines_of(body);
  if (!lines) return std::unexpected(std::move(lines.error()));
  FoundPage page;
  // Taken from the answer's own page numbers, so lines dropped below do not end the paging early.
  page.more = lines->more;
  for (const json::Read& line : lines_in(*lines)) {
    if (auto read = album(line, ask)) page.records.push_back(std::move(*read));
  }
  return page;
}

// Authors are sought by name; series by title, by the chosen author, or by both.
std::optional<web::SourceRequest> Bdgest::badges(std::string_view kind, std::string_view text,
                                                 std::uint32_t page, const Ask& ask) const {
  json::Array filters;
  json::Value columns;
  std::string_view tool;
  if (kind == "author") {
    add_words(filters, "nom", words(text));
    // These are the members that `author` reads, as the list further down holds those that
    // `series` reads; a change on one side concerns the other.
    columns = strings({"roles", "pays", "date_naissance", "date_deces", "nb_albums"});
    tool = "chercher_auteurs";
  } else if (kind == "series") {
    if (const std::optional<std::string> author_id = ask.badge("author"))
      filters.push_back(equal_to("auteur_id", *author_id));
    add_words(filters, "titre", words(text));
    columns = strings({"scenario", "dessin", "parution", "nb_tomes", "genre"});
    tool = "chercher_series";
  }
  // Also catches a kind other than the two above, for which neither the tool nor the columns were
  // set.
  if (filters.empty()) return std::nullopt;
  return call(tool, arguments(std::move(columns), std::move(filters), page, std::nullopt), ask.key);
}

std::expected<BadgesFound, WebTrouble> Bdgest::badges_found(std::string_view kind, std::string_view body,
                                                            const Ask&) const {
  // Refusing other kinds here lets the choice below treat whatever is not "author" as "series".
  if (kind != "author" && kind != "series")
    return std::unexpected(WebTrouble::unreadable("BDGest has no badges of " + std::string(kind)));
  std::expected<Lines, WebTrouble> lines = lines_of(body);
  if (!lines) return std::unexpected(std::move(lines.error()));
  BadgesFound found;
  found.more = lines->more;
  for (const json::Read& line : lines_in(*lines)) {
    if (std::optional<record::WebBadge> badge = kind == "author" ? author(line) : series(line))
      found.badges.push_back(std::move(*badge));
  }
  return found;
}

// The values are given by position, so their order matters. Registration, authorisation, token and
// revocation are paths on the online site, while the account is used at the same endpoint as the
// tool calls.
std::optional<account::AccountServer> Bdgest::account_server() const {
  const std::string online(addresses::kBdgestOnline);
  return account::AccountServer{online,
                                online + "/oauth/register",
                                online + "/oauth/authorize",
                                online + "/oauth/token",
                                mcp_endpoint(),
                                "lecture",
                                online + "/oauth/revoke"};
}

}  // namespace quillex::connectors::sources::bdgest
