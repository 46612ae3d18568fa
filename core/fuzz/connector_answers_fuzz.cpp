// The catalogue answers that the web target does not reach: Scryfall's and the Pokémon TCG API's search
// answers, Open Library's covers answer, and the completion of a BnF film by TMDB, whose matching of titles
// and directors reads a BnF record and a run of TMDB answers. The input: one byte choosing the reader, then
// its text; for the completion, the BnF record's JSON and the answers served in turn, cut at each 0xFF byte
// (which UTF-8 never holds). Every reading gives a value or a trouble, never a crash or a long wait, and
// what it gives holds together: a found record writes as JSON that reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/complement.hpp"
#include "connectors/covers.hpp"
#include "connectors/record.hpp"
#include "connectors/sources.hpp"
#include "json/json.hpp"

namespace {

using namespace quillex::connectors;

// Serves the pieces in turn with status 200, then "not found".
class Answers final : public web::WebTransport {
 public:
  explicit Answers(std::vector<std::string_view> bodies) : bodies_(std::move(bodies)) {}
  std::expected<web::WebResponse, web::WebUnreachable> send(const web::WebRequest&) override {
    if (next_ >= bodies_.size()) return web::WebResponse{404, {}, {}};
    return web::WebResponse{200, {}, std::string(bodies_[next_++])};
  }

 private:
  std::vector<std::string_view> bodies_;
  std::size_t next_ = 0;
};

class NoWait final : public web::Pause {
 public:
  void pause(web::Duration) override {}
};

std::vector<std::string_view> pieces_of(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t cut = text.find('\xFF');
    pieces.push_back(text.substr(0, cut));
    if (cut == std::string_view::npos) return pieces;
    text.remove_prefix(cut + 1);
  }
}

void same_again(const record::Record& read) {
  const std::optional<quillex::json::Read> again =
      quillex::json::parse(quillex::json::canonical(read.to_json()));
  if (!again || record::Record::from_json(*again) != read) std::abort();
}

void found_by(std::string_view source_id, std::string_view text) {
  const sources::Source& source = *sources::source(source_id);
  const sources::Ask ask{.category = "tcg_card", .key = "k"};
  for (const sources::Query& query :
       {sources::Query{std::string("Black Lotus")}, sources::Query{std::string()}}) {
    if (auto page = source.found(text, query, ask)) {
      for (const auto& [record, thumbnail] : page->records) same_again(record);
    }
  }
  (void)source.search(sources::Query{std::string(text)}, 2, ask);
}

void covered(std::string_view text) {
  std::vector<covers::Item> items;
  for (const char* isbn : {"9782203001015", "0261103253", "2203001011"}) {
    record::Record record{.source = "openlibrary", .id = isbn};
    record.codes = {{std::string_view(isbn).size() == 13 ? "isbn13" : "isbn10", isbn}};
    items.emplace_back(std::move(record), std::nullopt);
  }
  if (!covers::request(items)) std::abort();
  covers::complete(items, text);
  for (const auto& [record, thumbnail] : items) {
    // Every result without image gets one, from the answer or from the covers service.
    if (record.images.empty() || !thumbnail) std::abort();
    same_again(record);
  }
}

void completed(std::string_view text) {
  const std::vector<std::string_view> pieces = pieces_of(text);
  complement::WebComplementAsk ask;
  ask.hit.source = "bnf";
  ask.hit.id = "1";
  ask.hit.record = std::string(pieces[0]);
  ask.sources = {"bnf", "tmdb"};
  ask.keys = {{"tmdb", "k"}};
  ask.language = "fr";
  const std::vector<std::string_view> answers(pieces.begin() + 1, pieces.end());
  NoWait pause;
  Answers transport(answers);
  const complement::WebComplement answer = complement::complement_with(ask, transport, pause);
  if (const auto* done = std::get_if<complement::WebComplement::Completed>(&answer.kind)) {
    const std::optional<quillex::json::Read> merged = quillex::json::parse(done->hit.record);
    if (!merged || !record::Record::from_json(*merged)) std::abort();
    Answers again(answers);
    (void)complement::choose_with(ask, done->film, again, pause);
  }
  (void)complement::title_key(pieces[0]);
  // Two records of the answers merged as the completion merges them.
  if (pieces.size() >= 2) {
    const auto bnf = quillex::json::parse(pieces[0]);
    const auto film = quillex::json::parse(pieces[1]);
    const auto bnf_record = bnf ? record::Record::from_json(*bnf) : std::nullopt;
    const auto film_record = film ? record::Record::from_json(*film) : std::nullopt;
    if (bnf_record && film_record) same_again(complement::merge(*bnf_record, *film_record));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      found_by("scryfall", text);
      break;
    case 1:
      found_by("pokemontcg", text);
      break;
    case 2:
      covered(text);
      break;
    default:
      completed(text);
      break;
  }
  return 0;
}
