#pragma once

// Which results another source completes: a film of the BnF without image, by TMDB when the user ticked it
// and gave its key; `web_complement_by` tells it without any request, so that the sheet shows a waiting
// line only then. The completion finds the TMDB film of the same title (by a director in common when the
// BnF names one), reads it whole and fills what the BnF record lacks, noting what came from where.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "connectors/record.hpp"
#include "connectors/search.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::complement {

struct WebKey {
  std::string source;
  std::string key;
  bool operator==(const WebKey&) const = default;
};

struct WebComplementAsk {
  search::WebHit hit;
  std::vector<std::string> sources;
  std::vector<WebKey> keys;
  std::string language;
};

// The record to complete and the trimmed key of the completing source; none when the result is skipped.
struct Completable {
  record::Record record;
  std::string key;
};
std::optional<Completable> completable(const WebComplementAsk& ask);

// "tmdb" when the result gets completed, without any request.
std::optional<std::string> web_complement_by(const WebComplementAsk& ask);

struct WebComplement {
  struct Skipped {
    bool operator==(const Skipped&) const = default;
  };
  // `hit` the result completed, `film` the film taken read whole, `others` the other films of its title.
  struct Completed {
    search::WebHit hit;
    search::WebHit film;
    std::vector<search::WebHit> others;
    bool operator==(const Completed&) const = default;
  };
  // No film bears the title: those the search found, at most ten.
  struct Doubt {
    std::vector<search::WebHit> candidates;
    bool operator==(const Doubt&) const = default;
  };
  struct NotFound {
    bool operator==(const NotFound&) const = default;
  };
  struct Failed {
    web::WebTrouble trouble;
    bool operator==(const Failed&) const = default;
  };
  std::variant<Skipped, Completed, Doubt, NotFound, Failed> kind;
  bool operator==(const WebComplement&) const = default;
};

WebComplement complement_with(const WebComplementAsk& ask, web::WebTransport& transport, web::Pause& pause);
// Completed with the film the user chose among the candidates or the other films.
WebComplement choose_with(const WebComplementAsk& ask, const search::WebHit& candidate,
                          web::WebTransport& transport, web::Pause& pause);
WebComplement web_complement(const WebComplementAsk& ask, web::WebTransport& transport);
WebComplement web_complement_choose(const WebComplementAsk& ask, const search::WebHit& candidate,
                                    web::WebTransport& transport);

// The BnF record with what the film adds, and the note of it appended to its complements.
record::Record merge(const record::Record& bnf, const record::Record& film);

// The text folded, its runs of letters and digits joined by single spaces.
std::string title_key(std::string_view text);
// The non-empty title keys of the names of the credits of that role, in order.
std::vector<std::string> credit_keys(const std::vector<record::Credit>& credits, std::string_view role);

}  // namespace quillex::connectors::complement
