// The BnF source: its SRU requests and the UNIMARC records it reads.
#include "connectors/sources/bnf.hpp"

#include <gtest/gtest.h>

#include "connectors/fixture.hpp"
#include "connectors/web.hpp"

namespace quillex::connectors::sources::bnf {
namespace {

std::string fixture(const std::string& name) { return testing::fixture("bnf/" + name); }

// One constant source serves every test: search and found can be called on it in any order.
const Bnf kBnf;

// Checks what all requests share, with no extra headers, no body and the same start of the
// address, and returns only the part that differs: the encoded query and the paging.
std::string query_of(const Query& query, std::uint32_t page, std::string_view category) {
  const auto request = kBnf.search(query, page, {.category = std::string(category)});
  EXPECT_TRUE(request);
  EXPECT_TRUE(request->headers.empty());
  EXPECT_FALSE(request->body);
  const std::string prefix =
      "https://catalogue.bnf.fr/api/"
      "SRU?version=1.2&operation=searchRetrieve&recordSchema=unimarcXchange&query=";
  EXPECT_TRUE(request->url.starts_with(prefix)) << request->url;
  return request->url.substr(prefix.size());
}

TEST(Bnf, AsksTheSruByTitleOrByCode) {
  // Quotes and backslashes are removed from the text, since they would end or alter the quoted
  // term; the two blanks around the backslash remain. Twenty records a page put the start of page
  // 2 at 2 * 20 + 1 = 41. The doctype is "a" for comics and "h" for video.
  EXPECT_EQ(query_of({std::string("Les \"Bijoux\" \\ Castafiore")}, 2, "comics"),
            web::percent_encoded("bib.title all \"Les Bijoux  Castafiore\" and bib.doctype any \"a\"") +
                "&maximumRecords=20&startRecord=41");
  EXPECT_EQ(query_of({std::string("Alien")}, 0, "video"),
            web::percent_encoded("bib.title all \"Alien\" and bib.doctype any \"h\"") +
                "&maximumRecords=20&startRecord=1");
  // A code is looked for in the form given, then in the other ISBN form, then as an EAN. The
  // doctype clause is left out, so the category does not narrow a search by code.
  EXPECT_EQ(query_of({barcode::Barcode{"2266254081", "isbn10"}}, 0, "video"),
            web::percent_encoded("bib.isbn all \"2266254081\" or bib.isbn all \"9782266254083\" or "
                                 "bib.ean all \"9782266254083\"") +
                "&maximumRecords=20&startRecord=1");
  EXPECT_EQ(query_of({barcode::Barcode{"9782266254083", "isbn13"}}, 1, "book"),
            web::percent_encoded("bib.isbn all \"9782266254083\" or bib.isbn all \"2266254081\" or "
                                 "bib.ean all \"9782266254083\"") +
                "&maximumRecords=20&startRecord=21");
  // An EAN-8 has no ISBN form, so the same digits are tried in both indexes.
  EXPECT_EQ(query_of({barcode::Barcode{"96385074", "ean8"}}, 0, "book"),
            web::percent_encoded("bib.isbn all \"96385074\" or bib.ean all \"96385074\"") +
                "&maximumRecords=20&startRecord=1");
}

TEST(Bnf, ReadsComicsRecordsOfAnSruAnswer) {
  const auto page = kBnf.found(fixture("comics.xml"), {std::string("x")}, {.category = "comics"});
  // The message is printed on failure because the trouble says which part of the answer could not
  // be read.
  ASSERT_TRUE(page) << std::get<WebTrouble::Unreadable>(page.error().kind).message;
  EXPECT_TRUE(page->more);
  ASSERT_EQ(page->records.size(), 2u) << "one record is wrapped, one has a title of controls only";
  const record::Record& tintin = page->records[0].first;
  // These records come without a thumbnail, and further down without images.
  EXPECT_EQ(page->records[0].second, std::nullopt);
  EXPECT_EQ(tintin.source, "bnf");
  EXPECT_EQ(tintin.id, "ark:/12148/cb123456789");
  // The address is the catalogue's host followed by the ark id, so a record without an id has no
  // address either.
  EXPECT_EQ(tintin.url, "https://catalogue.bnf.fr/ark:/12148/cb123456789");
  EXPECT_EQ(tintin.title, "Les Aventures de Tintin");
  EXPECT_EQ(tintin.series, "Les aventures de Tintin");
  EXPECT_EQ(tintin.number, 16);
  EXPECT_EQ(tintin.summary, "Tintin & Milou <sur la Lune>");
  EXPECT_EQ(tintin.date, (record::PartialDate{2004, std::nullopt, std::nullopt}))
      << "19uu gives way to 214 $d";
  EXPECT_EQ(tintin.publisher, "Casterman Tournai");
  EXPECT_EQ(tintin.pages, 48);
  // Both codes are given without hyphens, and each is labelled by its own form.
  EXPECT_EQ(tintin.codes, (std::vector<record::Code>{{"isbn10", "2203001011"}, {"isbn13", "9782203001015"}}));
  // One person may hold several credits, one for each role, and they stay next to each other.
  EXPECT_EQ(tintin.credits, (std::vector<record::Credit>{{"Jean Dupont", "writer"},
                                                         {"Jean Dupont", "colorist"},
                                                         {"Pierre Martin", "illustrator"},
                                                         {"Anne Leroy", "author"}}));
  EXPECT_TRUE(tintin.images.empty());

  const record::Record& second = page->records[1].first;
  EXPECT_EQ(second.id, "");
  EXPECT_EQ(second.url, std::nullopt);
  EXPECT_EQ(second.title, "Second été");
  EXPECT_EQ(second.date, std::nullopt) << "an unreadable 214 $d does not fall back to 210 $d";
  EXPECT_EQ(second.pages, std::nullopt);
  EXPECT_EQ(second.publisher, "Dupuis Marcinelle");

  // The same answer read for another category gives other roles: as a book, Jean Dupont is
  // credited once as author in place of writer and colorist, and Pierre Martin is an author
  // besides being the illustrator.
  const auto as_book = kBnf.found(fixture("comics.xml"), {std::string("x")}, {.category = "book"});
  ASSERT_TRUE(as_book);
  EXPECT_EQ(as_book->records[0].first.credits, (std::vector<record::Credit>{{"Jean Dupont", "author"},
                                                                            {"Pierre Martin", "illustrator"},
                                                                            {"Pierre Martin", "author"},
                                                                            {"Anne Leroy", "author"}}));
}

TEST(Bnf, ReadsAFilmRecord) {
  const auto page = kBnf.found(fixture("film.xml"), {std::string("x")}, {.category = "video"});
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->more);
  ASSERT_EQ(page->records.size(), 1u);
  const record::Record& film = page->records[0].first;
  // A single uniform title is taken as the original title, and works stays empty.
  EXPECT_EQ(film.original_title, "Alien");
  EXPECT_TRUE(film.works.empty());
  EXPECT_EQ(film.date, (record::PartialDate{2003, std::nullopt, std::nullopt}));
  EXPECT_EQ(film.publisher, "Gaumont");
  // Minutes with a fraction: 116.5 is 1 hour, 56 minutes and 30 seconds.
  EXPECT_EQ(film.duration, 116.5);
  EXPECT_EQ(film.format, "DVD");
  EXPECT_EQ(film.pages, std::nullopt);
  EXPECT_EQ(film.genres, (std::vector<std::string>{"Science-fiction", "Horreur"}));
  EXPECT_EQ(film.codes, (std::vector<record::Code>{{"ean13", "3344428012342"}}));
  EXPECT_EQ(film.credits,
            (std::vector<record::Credit>{{"Ridley Scott", "director"}, {"Sigourney Weaver", "actor"}}));
}

// Builds a record from fields alone, so the mapping can be tested without any XML.
MarcRecord film_of(std::vector<MarcField> fields) { return {"ark:/1", std::move(fields)}; }
MarcField field(std::string tag, std::vector<MarcSubfield> subfields) {
  return {std::move(tag), std::move(subfields), {}};
}

TEST(Bnf, ReadsFilmExtentsAndUniformTitles) {
  // Hours and minutes are added up, so 1 h 40 min gives 60 + 40 = 100, and "mn" is read like
  // "min". A missing closing bracket does no harm. The 4K disc must be told from the plain
  // Blu-ray, whose name its own text contains. An unknown duration leaves the format readable.
  const struct {
    std::string extent;
    std::optional<double> minutes;
    std::optional<std::string> format;
  } extents[] = {{"1 DVD vidéo (1 h 40 min)", 100, "DVD"},
                 {"1 disque Blu-ray (95 mn)", 95, "Blu-ray"},
                 {"1 Blu-ray 4K Ultra HD (2 h.)", 120, "Blu-ray 4K"},
                 {"1 cass. vidéo (VHS) (90 min", 90, "VHS"},
                 {"1 DVD (durée inconnue)", std::nullopt, "DVD"},
                 {"2 bobines", std::nullopt, std::nullopt}};
  for (const auto& one : extents) {
    const record::Record film = from_unimarc(film_of({field("215", {{"a", one.extent}})}), "video");
    EXPECT_EQ(film.duration, one.minutes) << one.extent;
    EXPECT_EQ(film.format, one.format) << one.extent;
  }
  // With a part in $n the uniform title names a larger work, so it goes to works and not to the
  // original title.
  const record::Record series =
      from_unimarc(film_of({field("500", {{"a", "Columbo"}, {"n", "Série"}})}), "video");
  EXPECT_EQ(series.original_title, std::nullopt);
  EXPECT_EQ(series.works, (std::vector<std::string>{"Columbo"}));
  // With two uniform titles neither can be the original one, so both become works.
  const record::Record two =
      from_unimarc(film_of({field("500", {{"a", "Alien"}}), field("500", {{"a", "Aliens"}})}), "video");
  EXPECT_EQ(two.works, (std::vector<std::string>{"Alien", "Aliens"}));
  // Pages are read only when the count opens the text and a "p" follows, with square brackets
  // allowed around it. A volume count in front, a roman numeral or a bare number gives none.
  const struct {
    std::string extent;
    std::optional<double> pages;
  } books[] = {{"245 p.", 245},
               {"[48] p.", 48},
               {"1 vol. (245 p.)", std::nullopt},
               {"XII-245 p", std::nullopt},
               {"245", std::nullopt}};
  for (const auto& [extent, pages] : books) {
    EXPECT_EQ(from_unimarc(film_of({field("215", {{"a", extent}})}), "book").pages, pages) << extent;
  }
}

TEST(Bnf, RefusesAnswersThatAreNotItsXml) {
  // Entities declared in the document type, inside the document or through an outside address, are
  // refused like undeclared ones and never expanded. The reference to character 0 is refused under
  // the same message.
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"<r><record id='1'><datafield tag='200'><subfield "
       "code='a'>&eacute;</subfield></datafield></record></r>",
       "an entity the SRU does not declare: eacute"},
      {"<!DOCTYPE r [<!ENTITY big \"x\">]><r>&big;</r>", "an entity the SRU does not declare: big"},
      {"<!DOCTYPE r SYSTEM \"https://example.org/secret.dtd\"><r>&ext;</r>",
       "an entity the SRU does not declare: ext"},
      {"<r>&#0;</r>", "an entity the SRU does not declare: #0"},
  };
  for (const auto& [body, message] : cases) {
    const auto read = read_answer(body);
    ASSERT_FALSE(read) << body;
    EXPECT_EQ(read.error(), WebTrouble::unreadable(message));
  }
  // These fail as XML. Only the start of the message is compared, because the rest describes the
  // particular parsing error.
  for (const std::string body : {"", "<a><b></a>", "not xml", "<record id='1'>"}) {
    const auto read = read_answer(body);
    ASSERT_FALSE(read) << body;
    EXPECT_TRUE(
        std::get<WebTrouble::Unreadable>(read.error().kind).message.starts_with("not the XML of the SRU: "));
  }
  // A well-formed answer with a diagnostic and no records is an empty page, not a trouble.
  const auto diagnostic = kBnf.found(
      "<srw:searchRetrieveResponse "
      "xmlns:srw='x'><srw:numberOfRecords>0</srw:numberOfRecords><srw:diagnostics/>"
      "</srw:searchRetrieveResponse>",
      {std::string("x")}, {.category = "book"});
  ASSERT_TRUE(diagnostic);
  EXPECT_TRUE(diagnostic->records.empty());
  EXPECT_FALSE(diagnostic->more);
}

}  // namespace
}  // namespace quillex::connectors::sources::bnf
