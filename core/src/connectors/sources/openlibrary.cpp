/*
 * Turns a query into a request to Open Library and the answer back into records, over two
 * services. A text query goes to the title search and comes back through work, page by page; a
 * barcode goes to the books service and comes back through book as a single page. The two answers
 * name their fields differently, hence two readers that fill the same record. The query given to
 * found must be the one given to search, since it decides which of the two shapes the body is read
 * as.
 */
#include "connectors/sources/openlibrary.hpp"

#include "connectors/sources/addresses.hpp"

namespace quillex::connectors::sources::openlibrary {

namespace {

// Serves as both the limit and the step of the offset in search; the two must agree, or pages
// would overlap or leave gaps.
constexpr std::uint32_t kPageSize = 20;
// Names the fields that work reads, so a field newly read there has to be added here too. The "?"
// is already in this text, which is why search goes on with "&".
constexpr std::string_view kFields =
    "/search.json?fields=key,title,author_name,first_publish_year,cover_i,publisher,number_of_pages_median";

// Builds the address of a cover from its number and a size letter: 42 and "M" end in
// "/b/id/42-M.jpg".
std::string cover(std::int64_t number, std::string_view size) {
  return std::string(addresses::kOpenLibraryCovers) + "/b/id/" + std::to_string(number) + "-" +
         std::string(size) + ".jpg";
}

// Takes the names by value so that they can be moved into the credits, which keep the order of the
// answer.
void add_authors(record::Record& record, std::vector<std::string> names) {
  for (std::string& name : names) record.credits.push_back({std::move(name), "author"});
}

std::optional<std::pair<record::Record, std::optional<std::string>>> work(const json::Read& value,
                                                                          std::string_view category) {
  std::optional<record::Record> titled_record = titled(value, "title", "openlibrary", category);
  if (!titled_record) return std::nullopt;
  record::Record& record = *titled_record;
  // The address is built before the key is moved into the id; the other way round it would be
  // built from a moved-from string. The key is appended as it stands, with no slash added between.
  if (std::optional<std::string> key = record::answer_text(value, "key")) {
    record.url = std::string(addresses::kOpenLibrary) + *key;
    record.id = std::move(*key);
  }
  if (const std::optional<std::int64_t> year = whole_number(value, "first_publish_year")) {
    record.date = date_of(std::to_string(*year));
  }
  // A document can list several publishers; the first one is kept.
  if (std::vector<std::string> publishers = record::answer_texts(value, "publisher"); !publishers.empty()) {
    record.publisher = std::move(publishers.front());
  }
  if (const json::Read* pages = value.get("number_of_pages_median")) record.pages = pages->as_number();
  add_authors(record, record::answer_texts(value, "author_name"));
  std::optional<std::string> thumbnail;
  // One number gives both pictures: the large one goes into the record, the medium one is handed
  // back beside it as thumbnail. Without a number there is neither.
  if (const std::optional<std::int64_t> number = whole_number(value, "cover_i")) {
    record.images.push_back({"cover", cover(*number, "L")});
    thumbnail = cover(*number, "M");
  }
  return std::pair{std::move(*titled_record), std::move(thumbnail)};
}

// A missing, zero or negative number counts as 0, so the cast to unsigned cannot turn -1 into a
// huge count.
std::uint64_t count(const json::Read& value, std::string_view key) {
  const std::optional<std::int64_t> number = whole_number(value, key);
  return number && *number > 0 ? static_cast<std::uint64_t>(*number) : 0;
}

}  // namespace

std::optional<std::pair<record::Record, std::optional<std::string>>> book(const json::Read& value,
                                                                          std::string_view category) {
  std::optional<record::Record> titled_record = titled(value, "title", "openlibrary", category);
  if (!titled_record) return std::nullopt;
  // An alias into titled_record: what is set through it is in the record moved out at the end, so
  // it must not be used after that move.
  record::Record& record = *titled_record;
  record.id = record::answer_text(value, "key").value_or("");
  if (const json::Read* identifiers = value.get("identifiers")) {
    // The 13-digit codes are read first and so come first in the record. A text that barcode::read
    // does not recognise is passed over without losing the book.
    for (const std::string_view list : {"isbn_13", "isbn_10"}) {
      for (const std::string& text : record::answer_texts(*identifiers, list)) {
        if (const std::optional<barcode::Barcode> code = barcode::read(text)) {
          record.codes.push_back({code->kind, code->digits});
        }
      }
    }
  }
  record.url = record::answer_text(value, "url");
  if (const std::optional<std::string> date = record::answer_text(value, "publish_date")) {
    record.date = date_of(*date);
  }
  if (std::vector<std::string> publishers = array_names(value, "publishers"); !publishers.empty()) {
    record.publisher = std::move(publishers.front());
  }
  if (const json::Read* pages = value.get("number_of_pages")) record.pages = pages->as_number();
  add_authors(record, array_names(value, "authors"));
  std::optional<std::string> thumbnail;
  // The two sizes are independent here: a book with just a medium cover still gets its thumbnail,
  // though no image in the record.
  if (const json::Read* covers = value.get("cover")) {
    if (std::optional<std::string> large = record::answer_text(*covers, "large")) {
      record.images.push_back({"cover", std::move(*large)});
    }
    thumbnail = record::answer_text(*covers, "medium");
  }
  return std::pair{std::move(*titled_record), std::move(thumbnail)};
}

std::optional<web::SourceRequest> OpenLibrary::search(const Query& query, std::uint32_t page,
                                                      const Ask&) const {
  if (const std::string* text = query.text()) {
    // Pages count from 0, so page 2 asks for offset 40. The product is taken in 64 bits because a
    // large 32-bit page times 20 could wrap.
    return web::SourceRequest{std::string(addresses::kOpenLibrary) + std::string(kFields) + "&q=" +
                                  web::percent_encoded(*text) + "&limit=" + std::to_string(kPageSize) +
                                  "&offset=" + std::to_string(std::uint64_t{kPageSize} * page),
                              {},
                              std::nullopt};
  }
  // A query without text must hold a code, as it is dereferenced unchecked. An ISBN lookup has one
  // page and takes no other kind of barcode; anything else yields no request.
  const barcode::Barcode& code = *query.code();
  if (page != 0 || (code.kind != "isbn13" && code.kind != "isbn10")) return std::nullopt;
  return web::SourceRequest{
      std::string(addresses::kOpenLibrary) + "/api/books?jscmd=data&format=json&bibkeys=ISBN:" + code.digits,
      {},
      std::nullopt};
}

std::expected<FoundPage, WebTrouble> OpenLibrary::found(std::string_view body, const Query& query,
                                                        const Ask& ask) const {
  std::expected<json::Read, WebTrouble> answer = json_of(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  FoundPage page;
  if (query.code()) {
    // The books come as members of one object, so the keys are not needed. An empty object is a
    // valid answer and gives a page without records, not an error.
    const json::Read::Object* books = answer->as_object();
    if (!books)
      return std::unexpected(WebTrouble::unreadable("an answer of Open Library by ISBN that is no object"));
    for (const auto& [key, value] : *books) {
      if (auto read = book(value, ask.category)) page.records.push_back(std::move(*read));
    }
    return page;
  }
  const json::Read* docs = answer->get("docs");
  if (!docs || !docs->as_array())
    return std::unexpected(WebTrouble::unreadable("a search of Open Library without docs"));
  for (const json::Read& doc : *docs->as_array()) {
    if (auto read = work(doc, ask.category)) page.records.push_back(std::move(*read));
  }
  // Counts the documents received, not the records kept, since a document dropped for want of a
  // title still takes a place in the results. With start 20, 20 documents and 45 found, 40 < 45
  // means another page.
  page.more = count(*answer, "start") + docs->as_array()->size() < count(*answer, "numFound");
  return page;
}

}  // namespace quillex::connectors::sources::openlibrary
