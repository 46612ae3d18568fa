/*
 * Serves canned answers to web searches over a local TLS connection and builds what a search needs
 * around them. A test asks the fixture for a state or for services; their transport trusts the
 * server's authority and goes to its port, so each request ends in one function that picks an
 * answer from the request's target and, in one case, its body. The server keeps the requests it
 * received, which the fixture can filter by path. The collection is opened in the set-up, and a
 * state can be made only after that, since it is built over the window's model.
 */
#pragma once

// A window over a collection of three families (books and films with their web category, and one without)
// and a local HTTPS server answering for the sources' own hosts, for the tests of adding from the web.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Quillex5/model/web/web_add_state.hpp"
#include "Quillex5/tests/app_model_fixture.hpp"
#include "QuillexCore/testing/sample_images.hpp"
#include "QuillexCore/testing/tls_server.hpp"

namespace quillex::app::testing {

using core_services::CurlWebTransport;
using core_services::testing::Received;
using core_services::testing::Reply;
using core_services::testing::TlsServer;
using core_services::testing::TrustingTransport;

// Read in binary so that the bytes reach the parser as they are on disk. A file that cannot be
// opened gives an empty string and no error here; the test then fails later, on an empty answer.
inline std::string web_fixture(const std::string& path) {
  std::ifstream in(std::string(QUILLEX_CONNECTOR_FIXTURES) + "/" + path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Key and title go into the JSON unescaped, so they must hold no quote or backslash. A cover of 0
// leaves the field out: ("OL2W", "Dune Messiah", 1969, 7) ends in "cover_i":7}, while ("OL1W",
// "Dune", 1965, 0) ends after the year.
inline std::string open_library_doc(const std::string& key, const std::string& title, int year, int cover) {
  return R"({"key":"/works/)" + key + R"(","title":")" + title + R"(","first_publish_year":)" +
         std::to_string(year) + (cover ? R"(,"cover_i":)" + std::to_string(cover) : "") + "}";
}

// Open Library finds two works for "Dune" (the older without a cover), answers "Huge" with more than a page
// may hold, and finds one work for "Lune"; its book of code
// 9782203001015 has a large cover, and so has its book of code 9782070360024, for which the BnF finds its
// comics too; the BnF fails but for films and that code; TMDB knows one Alien and three films
// whose titles are near the BnF's Nostromo, and fails for the Sulaco; BDGest finds three authors for any
// name.
inline Reply web_sources_answer(const Received& request) {
  // Drawn once and served for every picture, so all covers have the same bytes; the count of
  // stored image files in the sheet's tests rests on that.
  static const std::string cover = core_services::testing::photo_jpeg(120, 180);
  const std::string& target = request.target;
  // The first test that matches answers, so the named searches must stay above the general one for
  // the same path.
  if (target.starts_with("/search.json?") && target.find("q=Dune") != std::string::npos)
    return {200,
            {},
            R"({"numFound":2,"start":0,"docs":[)" + open_library_doc("OL1W", "Dune", 1965, 0) + "," +
                open_library_doc("OL2W", "Dune Messiah", 1969, 7) + "]}"};
  if (target.starts_with("/search.json?") && target.find("q=Markup") != std::string::npos)
    return {200,
            {},
            R"({"numFound":1,"start":0,"docs":[)" +
                open_library_doc("OL9W", "<b>Bold</b> & <i>co</i>", 2001, 0) + "]}"};
  // One byte over the transport's limit, the smallest answer it must refuse.
  if (target.starts_with("/search.json?") && target.find("q=Huge") != std::string::npos)
    return {200, {}, std::string(CurlWebTransport::kLargestAnswer + 1, ' ')};
  // Any other search text finds this one work, whatever was asked.
  if (target.starts_with("/search.json?"))
    return {
        200, {}, R"({"numFound":1,"start":0,"docs":[)" + open_library_doc("OL3W", "Lune", 1953, 0) + "]}"};
  if (target.starts_with("/api/books?") && target.find("9782070360024") != std::string::npos) {
    std::string book = web_fixture("openlibrary/isbn.json");
    // "ISBN:" and thirteen digits make the 18 characters replaced, and the new key is as long. The
    // fixture must hold the old key: without it find gives npos and replace throws.
    book.replace(book.find("ISBN:9782203001015"), 18, "ISBN:9782070360024");
    return {200, {}, book};
  }
  // Every other code gets the book as recorded, under its recorded key.
  if (target.starts_with("/api/books?")) return {200, {}, web_fixture("openlibrary/isbn.json")};
  if (target.starts_with("/b/id/")) return {200, {{"Content-Type", "image/jpeg"}}, cover};
  if (target.starts_with("/api/SRU?")) {
    if (target.find("9782070360024") != std::string::npos) return {200, {}, web_fixture("bnf/comics.xml")};
    if (target.find("Alien") != std::string::npos) return {200, {}, web_fixture("bnf/film.xml")};
    // The recorded Alien film is renamed throughout, which gives a valid record under a title that
    // TMDB answers differently.
    for (const std::string title : {"Nostromo", "Sulaco"}) {
      if (target.find(title) == std::string::npos) continue;
      std::string film = web_fixture("bnf/film.xml");
      // The search resumes where the new title was put; neither title contains "Alien", so the
      // loop ends.
      for (std::size_t at = film.find("Alien"); at != std::string::npos; at = film.find("Alien", at))
        film.replace(at, 5, title);
      return {200, {}, film};
    }
    // Reached by every BnF request not matched above, a search for "Dune" among them.
    return {500, {}, "down"};
  }
  // Both named film searches must come before the general one below, which would answer them with
  // Alien.
  if (target.starts_with("/3/search/movie") && target.find("Sulaco") != std::string::npos)
    return {500, {}, "down"};
  if (target.starts_with("/3/search/movie") && target.find("Nostromo") != std::string::npos)
    return {
        200,
        {},
        R"({"page":1,"total_pages":1,"results":[{"id":1,"title":"Nostromo I"},{"id":2,"title":"Nostromo II"},)"
        R"({"id":3,"title":"Nostromo III"}]})"};
  if (target.starts_with("/3/search/movie"))
    return {
        200,
        {},
        R"({"page":1,"total_pages":1,"results":[{"id":348,"title":"Alien","release_date":"1979-05-25","poster_path":"/alien.jpg"}]})"};
  // The details of the film found by the search above; the director appears only here.
  if (target.starts_with("/3/movie/348"))
    return {
        200,
        {},
        R"({"id":348,"title":"Alien","release_date":"1979-05-25","poster_path":"/alien.jpg","credits":{"crew":[{"job":"Director","name":"Ridley Scott"}]}})"};
  if (target.starts_with("/t/p/")) return {200, {{"Content-Type", "image/jpeg"}}, cover};
  // The path alone does not tell what is asked, so the name of the tool is looked for in the body.
  if (target.starts_with("/mcp") && request.body.find("chercher_auteurs") != std::string::npos)
    return {200, {}, web_fixture("bdgest/authors.json")};
  return {404, {}, ""};
}

class WebAddTest : public WindowTest {
 protected:
  void SetUp() override {
    Shelf lines;
    // Adds one row to the fields table under the given id, so ids must differ between families:
    // the titles are "t" and "ft".
    const auto field = [&](const std::string& id, const std::string& family, const std::string& label,
                           const std::string& type, const std::string& role, int rank) {
      lines.lines.tables["fields"][id] = lines.line(
          {{"familyId", family}, {"label", label}, {"type", type}, {"role", role}, {"rank", rank}});
    };
    lines.lines.tables["families"]["B"] = lines.line({{"name", "Books"}, {"rank", 1}, {"category", "book"}});
    lines.lines.tables["families"]["V"] = lines.line({{"name", "Films"}, {"rank", 2}, {"category", "video"}});
    // No category and no fields: the family for which the sheet has to ask what it holds.
    lines.lines.tables["families"]["X"] = lines.line({{"name", "Things"}, {"rank", 3}});
    field("t", "B", "Title", "text", "title", 1);
    field("c", "B", "Barcode", "text", "barcode", 2);
    field("i", "B", "Cover", "image", "mainImage", 3);
    field("ft", "V", "Title", "text", "title", 1);
    field("fi", "V", "Poster", "image", "mainImage", 2);
    open(shelf("web", lines));
    // Set after open, because the model it is given to exists only from then on.
    manager = std::make_shared<core_services::UndoManager>();
    model->writing().set_undo_manager(manager);
  }

  // The user defaults remember the family; TMDB alone has a key.
  WebAddServices services(const std::string& family) {
    // The end of this key is the name the shelf was opened with. The defaults are shared by the
    // whole test, so a later call with another family replaces the one remembered.
    defaults->set_text("webFamily.web", family);
    return {defaults,
            [](const std::string& source) -> std::optional<std::string> {
              if (source == "tmdb") return "a-key-of-tmdb";
              return std::nullopt;
            },
            "en",
            std::make_shared<core_services::WebTransportService>(
                std::make_unique<TrustingTransport>(server.authority(), server.port()))};
  }

  // The token is kept in the fixture, so a second state made in the same test takes the first
  // one's place there, while the notices of both would gather in one list.
  std::shared_ptr<WebAddState> state(const std::string& family = "B") {
    auto made = std::make_shared<WebAddState>(model, services(family));
    told = made->observe([this](WebAddChanges changes) { notices.push_back(changes); });
    return made;
  }

  std::vector<std::string> titles(const std::vector<bridge::WebHit>& hits) {
    std::vector<std::string> out;
    for (const bridge::WebHit& hit : hits) out.push_back(hit.title);
    return out;
  }

  // Keeps the order of arrival, so both the number of requests and their sequence can be checked.
  std::vector<Received> asked(const std::string& prefix) {
    std::vector<Received> out;
    for (Received& request : server.received())
      if (request.target.starts_with(prefix)) out.push_back(std::move(request));
    return out;
  }

  TlsServer server{web_sources_answer};
  std::shared_ptr<core_services::MemoryPreferences> defaults =
      std::make_shared<core_services::MemoryPreferences>();
  std::shared_ptr<core_services::UndoManager> manager;
  std::vector<WebAddChanges> notices;
  // Declared after the notices and so destroyed before them, as the observer writes into that
  // list.
  Observers::Token told;
};

}  // namespace quillex::app::testing
