#pragma once

// The interface each outside catalogue service implements, chosen by its id, with the defaults of the
// operations a service need not provide, and the small readers of answers the services share.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "connectors/account.hpp"
#include "connectors/barcode.hpp"
#include "connectors/record.hpp"
#include "connectors/trouble.hpp"
#include "connectors/web.hpp"
#include "json/reader.hpp"

namespace quillex::connectors::sources {

using web::WebTrouble;

// What a source is asked in one search.
struct Ask {
  std::string category;
  std::string language;
  std::vector<record::WebBadge> badges;
  // The user's key trimmed; none when absent or blank.
  std::optional<std::string> key;

  // The id of the first badge of the kind (compared under canonical equivalence), or nothing.
  std::optional<std::string> badge(std::string_view kind) const;
};

// What a search is made with: the text trimmed, or the code it reads as.
struct Query {
  std::variant<std::string, barcode::Barcode> what;
  const std::string* text() const { return std::get_if<std::string>(&what); }
  const barcode::Barcode* code() const { return std::get_if<barcode::Barcode>(&what); }
};

// The records of an answer with their thumbnails, in the answer's order, and whether a further page exists.
struct FoundPage {
  std::vector<std::pair<record::Record, std::optional<std::string>>> records;
  bool more = false;
};

struct BadgesFound {
  std::vector<record::WebBadge> badges;
  bool more = false;
};

class Source {
 public:
  virtual ~Source() = default;
  // The request of a search; none when there is nothing to ask.
  virtual std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                                   const Ask& ask) const = 0;
  // The records of an answer 200.
  virtual std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                                     const Ask& ask) const = 0;
  virtual std::optional<web::SourceRequest> badges(std::string_view kind, std::string_view text,
                                                   std::uint32_t page, const Ask& ask) const;
  virtual std::expected<BadgesFound, WebTrouble> badges_found(std::string_view kind, std::string_view body,
                                                              const Ask& ask) const;
  // Whether the records of a search are whole; otherwise `detail` reads one whole.
  virtual bool gives_whole() const { return true; }
  virtual std::optional<web::SourceRequest> detail(std::string_view id, const Ask& ask) const;
  virtual std::expected<record::Record, WebTrouble> record(std::string_view body, const Ask& ask) const;
  // Where the user's account is linked, for a source whose key is an account; none for the others.
  virtual std::optional<account::AccountServer> account_server() const { return std::nullopt; }
};

// The implementation of a source id, compared byte for byte; none for an id no service implements here.
const Source* source(std::string_view id);

// The whole body as one JSON value; otherwise `Unreadable` "not JSON: …".
std::expected<json::Read, WebTrouble> json_of(std::string_view body);
// The leading run of ASCII digits of the trimmed text ("123 p." gives 123).
std::optional<double> leading_number(std::string_view text);
// The date of a free text: "2004-05-12", "2004/05", "1998", or the first lone run of four digits.
std::optional<record::PartialDate> date_of(std::string_view text);
// A record of the source and category whose title is the member's text; none without one.
std::optional<record::Record> titled(const json::Read& value, std::string_view member,
                                     std::string_view source, std::string_view category);
// The member as an integer that fits 64 signed bits; nothing for a fraction, a text or a number too large.
std::optional<std::int64_t> whole_number(const json::Read& value, std::string_view key);
// The member of the object as a page number when it is a non-negative whole number; 1 otherwise, and
// without the object.
std::uint64_t page_number(const json::Read* object, std::string_view key);
// For each element of the array under the member, its trimmed non-empty text under `name`, in order.
std::vector<std::string> array_names(const json::Read& value, std::string_view key,
                                     std::string_view name = "name");
// The whole text as a number: an optional sign and ASCII digits that fit 64 signed bits.
std::optional<std::int64_t> signed_whole(std::string_view text);
// The words of a text, split at runs of white space.
std::vector<std::string_view> words(std::string_view text);
// The address with one more query parameter, after "?" or "&" as the address needs.
std::string with_parameter(std::string_view address, std::string_view parameter);

}  // namespace quillex::connectors::sources
