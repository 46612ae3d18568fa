/*
 * Builds one Open Library request for the results that lack an image, then turns its answer into
 * covers and thumbnails. `request` comes first and the body of its answer goes to `complete`,
 * which picks the results again with the same test, so the records must not gain images in
 * between. Without a readable body, `complete` still gives those results addresses on the covers
 * service, built without any request.
 */
#include "connectors/covers.hpp"

#include "connectors/sources.hpp"
#include "connectors/sources/addresses.hpp"

namespace quillex::connectors::covers {

namespace {

namespace addresses = sources::addresses;

// The first ISBN-13 of the record, else its first ISBN-10, as the record holds it. Sources give digits; it
// is percent-encoded where it goes into an address all the same.
std::optional<std::string> isbn_of(const record::Record& record) {
  for (const std::string_view kind : {"isbn13", "isbn10"}) {
    for (const record::Code& code : record.codes) {
      if (code.kind == kind) return code.value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> covered(const Item& item) {
  if (!item.first.images.empty()) return std::nullopt;
  return isbn_of(item.first);
}

// `default=false` makes the service answer 404 for an unknown ISBN instead of a blank picture.
std::string service_cover(std::string_view isbn, std::string_view size) {
  return std::string(addresses::kOpenLibraryCovers) + "/b/isbn/" + web::percent_encoded(isbn) + "-" +
         std::string(size) + ".jpg?default=false";
}

}  // namespace

std::optional<web::SourceRequest> request(const std::vector<Item>& items) {
  std::string keys;
  for (const Item& item : items) {
    const std::optional<std::string> isbn = covered(item);
    if (!isbn) continue;
    keys += (keys.empty() ? "ISBN:" : ",ISBN:") + web::percent_encoded(*isbn);
  }
  if (keys.empty()) return std::nullopt;
  return web::SourceRequest{
      std::string(addresses::kOpenLibrary) + "/api/books?jscmd=data&format=json&bibkeys=" + keys,
      {{"Accept", "application/json"}},
      std::nullopt};
}

void complete(std::vector<Item>& items, std::optional<std::string_view> body) {
  std::optional<json::Read> answer;
  if (body) {
    if (std::expected<json::Read, web::WebTrouble> read = sources::json_of(*body)) answer = std::move(*read);
  }
  for (Item& item : items) {
    const std::optional<std::string> isbn = covered(item);
    if (!isbn) continue;
    std::optional<std::string> large;
    std::optional<std::string> medium;
    // The name looked up takes the ISBN as the record holds it; the percent-encoding belongs to
    // the address alone.
    const json::Read* book = answer ? answer->get("ISBN:" + *isbn) : nullptr;
    if (const json::Read* cover = book ? book->get("cover") : nullptr) {
      large = record::answer_text(*cover, "large");
      medium = record::answer_text(*cover, "medium");
    }
    // One missing size replaces both, so that the cover and its thumbnail come from the same
    // service.
    if (!large || !medium) {
      large = service_cover(*isbn, "L");
      medium = service_cover(*isbn, "M");
    }
    item.first.images.push_back({"cover", std::move(*large)});
    item.second = std::move(medium);
  }
}

}  // namespace quillex::connectors::covers
