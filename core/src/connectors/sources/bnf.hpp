#pragma once

// Books, comics and films in the catalogue of the Bibliothèque nationale de France, through its SRU
// service, whose UNIMARC records (the "unimarcXchange" XML) are read into pivot records. No key; records
// are whole and carry no image.

#include <string>
#include <vector>

#include "connectors/sources.hpp"

namespace quillex::connectors::sources::bnf {

struct MarcSubfield {
  std::string code;
  std::string text;
};

struct MarcField {
  std::string tag;
  std::vector<MarcSubfield> subfields;
  std::string text;
};

struct MarcRecord {
  std::string id;
  std::vector<MarcField> fields;
};

// The records of an SRU answer in document order, and whether a further page exists; `Unreadable` for XML
// that does not read or an entity reference other than the five predefined ones. No external entity, DTD
// or declared entity is ever loaded or expanded.
struct MarcAnswer {
  std::vector<MarcRecord> records;
  bool more = false;
};
std::expected<MarcAnswer, WebTrouble> read_answer(std::string_view body);

record::Record from_unimarc(const MarcRecord& marc, std::string_view category);

class Bnf final : public Source {
 public:
  std::optional<web::SourceRequest> search(const Query& query, std::uint32_t page,
                                           const Ask& ask) const override;
  std::expected<FoundPage, WebTrouble> found(std::string_view body, const Query& query,
                                             const Ask& ask) const override;
};

}  // namespace quillex::connectors::sources::bnf
