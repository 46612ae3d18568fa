/*
 * Pins down how a CSV export writes its headers, cells and instants, and how an import reads them
 * back or refuses them. Small helpers build the expected columns and cells, so a test compares
 * whole values instead of single fields. `written` turns a field's value into cell text through a
 * shared `context`, and `read` turns text into a cell; both use a zone one hour ahead of UTC, so a
 * local time means the same on the two sides. Header tests do likewise with `parse` and `write`,
 * and refusals are checked as finished sentences. The instant tests hold `InstantTexts`, which
 * keeps state from one call to the next, against the stateless `instant_text`.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "csv/cells.hpp"
#include "csv/header.hpp"
#include "csv/words.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"

namespace quillex::csv {
namespace {

using quillex::json::Value;
using quillex::model::conversion::FieldContent;
using quillex::model::schema::FieldType;
using quillex::zone::Zone;
using CellKind = cells::Cell::Kind;
using Texts = std::vector<std::string>;

// Builds the column that `parse` should give. Three states must stay apart: no mark for a plain
// header, a mark with a type, and a mark without a type, which stands for the date of creation.
header::Column column(std::string name, std::optional<FieldType> type, bool creation = false) {
  header::Column c;
  c.name = std::move(name);
  if (type || creation) c.mark = words::Mark{type};
  return c;
}

TEST(CsvHeader, ReadsTypeWordsOfBothLanguages) {
  // Case and the spaces around the cell or inside the brackets don't count, and French and English
  // words give the same type.
  for (const char* cell : {"Année [nombre]", "Année [Nombre]", " Année [ NOMBRE ] ", "Année [number]"}) {
    EXPECT_EQ(header::parse(cell), column("Année", FieldType::Number)) << cell;
  }
  EXPECT_EQ(header::parse("Quand [DATE ET HEURE]").mark, words::Mark{FieldType::DateTime});
  EXPECT_EQ(header::parse("Quand [dateetheure]").mark, words::Mark{FieldType::DateTime});
  EXPECT_EQ(header::parse("x [longText]").mark, words::Mark{FieldType::LongText});
  EXPECT_EQ(header::parse("x [checkbox]").mark, words::Mark{FieldType::Checkbox});
  // A bracket whose word isn't a known type belongs to the name: `Taille [XL]` stays whole, with
  // no mark and nothing cut off.
  for (const char* plain : {"x [dateTime]", "x [stars]", "x [url]", "Taille [XL]", "Taille []", "Taille"}) {
    EXPECT_EQ(header::parse(plain), column(plain, std::nullopt)) << plain;
  }
  EXPECT_EQ(header::parse("[nombre]"), column("", FieldType::Number));
  // The last bracket alone gives the type, so an earlier one stays in the name even when its word
  // is a type too.
  EXPECT_EQ(header::parse("Prix [prix] [texte]"), column("Prix [prix]", FieldType::Text));
  for (const char* creation : {"[création]", "[created]"}) {
    EXPECT_EQ(header::parse(creation), column("", std::nullopt, true));
  }
  EXPECT_EQ(header::parse("Ajouté [Création]"), column("Ajouté", std::nullopt, true));
}

TEST(CsvHeader, ReadsOptionsOrRefusesThem) {
  EXPECT_EQ(header::parse("Genre [choix: Roman; Policier; roman]").choices,
            (Texts{"Roman", "Policier", "roman"}));
  // Empty choices are dropped and exact repeats kept once, while the line above shows that `Roman`
  // and `roman` count as two.
  EXPECT_EQ(header::parse("Genre [choix: a;;a]").choices, Texts{"a"});
  EXPECT_EQ(header::parse("Note [note: 5]").stars, 5);
  // A refused option leaves `stars` unset and keeps its own text in `refused`, so that it can be
  // quoted to the user. The column itself is still read.
  for (const char* options : {"0", "11", "cinq"}) {
    const header::Column read = header::parse(std::string("Note [note: ") + options + "]");
    EXPECT_EQ(read.stars, std::nullopt);
    EXPECT_EQ(read.refused, options);
  }
  EXPECT_EQ(header::parse("Titre [texte: long]").refused, "long");
  // The word before the colon decides: `créé` yields no refusal, while `création` is a known word
  // that takes no options, so `hier` is reported.
  EXPECT_EQ(header::parse("[créé: hier]").refused, std::nullopt);
  EXPECT_EQ(header::parse("[création: hier]").refused, "hier");
}

TEST(CsvHeader, WritesWhatReadsBack) {
  // A choice that holds the separator is quoted. Without the quotes, `Science; fiction` would read
  // back as two choices.
  const std::string genre = header::write("Genre", words::Mark{FieldType::Choice},
                                          {"Roman", "Science; fiction"}, std::nullopt, "en");
  EXPECT_EQ(genre, "Genre [choice: Roman; \"Science; fiction\"]");
  EXPECT_EQ(header::parse(genre).choices, (Texts{"Roman", "Science; fiction"}));
  EXPECT_EQ(header::write("Note", words::Mark{FieldType::Stars}, {}, 5, "fr"), "Note [note: 5]");
  EXPECT_EQ(header::write("", words::Mark{}, {}, std::nullopt, "fr"), "[création]");
  // A column with no mark is still written with the text type, unlike the empty mark just above,
  // which writes the creation word.
  EXPECT_EQ(header::write("Notes", std::nullopt, {}, std::nullopt, "fr"), "Notes [texte]");
  EXPECT_EQ(header::write("Quand", words::Mark{FieldType::DateTime}, {}, std::nullopt, "en"),
            "Quand [date and time]");
}

TEST(CsvWords, PickTheTableByLanguageAndWordRefusals) {
  EXPECT_EQ(words::type_label(FieldType::Number, "fr-CA"), "Nombre");
  // French is picked by a lowercase `fr` at the start, as in `fr-CA`; `FR`, an unknown language
  // and an empty one fall back to English.
  for (const char* english : {"de", "en", "FR", ""})
    EXPECT_EQ(words::type_label(FieldType::Number, english), "Number");
  EXPECT_EQ(words::column(3, "en"), "Column 3");

  CsvRefusal year{"books.csv", 12, "Year", "19x5", {CsvRefusalKind::Case::NotOfType, "number"}, ""};
  EXPECT_EQ(words::refusal(year, false, "en"), "Line 12, “Year”: “19x5” does not read as “Number”");
  EXPECT_EQ(words::refusal(year, true, "en"), "books.csv, line 12, “Year”: “19x5” does not read as “Number”");
  CsvRefusal options{"books.csv", 1, "Note", "cinq", {CsvRefusalKind::Case::OptionRefused, {}}, ""};
  EXPECT_EQ(words::refusal(options, true, "fr"),
            "books.csv, en-tête, «\u00A0Note\u00A0» : options refusées, «\u00A0cinq\u00A0» : le champ garde "
            "ses réglages par défaut");
  // Two edges at once: an empty column name leaves no empty quotes behind, and a value of 61
  // characters is cut to 60 followed by an ellipsis.
  CsvRefusal creation{"a.csv", 4, "", std::string(61, 'x'), {CsvRefusalKind::Case::NotOfType, "creation"},
                      ""};
  EXPECT_EQ(words::refusal(creation, false, "en"),
            "Line 4: “" + std::string(60, 'x') + "…” does not read as a date of creation");

  // A cell that looks like a place of the sentence is quoted as it is, not filled in.
  CsvRefusal braces{"a.csv", 2, "Year", "{type}", {CsvRefusalKind::Case::NotOfType, "number"}, ""};
  // Filling the places one after another over the growing sentence would turn the quoted `{type}`
  // into `Number`.
  EXPECT_EQ(words::refusal(braces, false, "en"), "Line 2, “Year”: “{type}” does not read as “Number”");
}

// The settings of an export: French words and a decimal comma unless told otherwise, and a lookup
// from an image's name to its path in the archive.
cells::WriteContext context(char decimal = ',', std::string language = "fr") {
  return {Zone::fixed(3600), std::move(language),
          [](std::string_view name) -> std::optional<std::string> {
            // Stands for an image that can't be found, so that the tests can see what a cell does
            // without its path.
            if (name == "lost") return std::nullopt;
            return "images/F/" + std::string(name) + ".jpg";
          },
          decimal};
}

// Covers fields of a single value; lists such as tags and galleries go straight to `cells::write`
// with `items`.
std::string written(FieldType type, Value value, const cells::WriteContext& with = context()) {
  return cells::write(type, FieldContent::value(std::move(value)), with);
}

cells::Cell read(std::string_view text, FieldType type, std::int64_t stars = 5) {
  return cells::read(text, type, stars, Zone::fixed(3600));
}

cells::Cell value_cell(Value value) { return {CellKind::Value, std::move(value), {}}; }
// Refused and empty are different results: the first is text that doesn't fit the type, the second
// is a cell with nothing to set.
const cells::Cell refused{CellKind::Refused, {}, {}};
const cells::Cell empty{};

TEST(CsvCells, GuardsFormulasOfTextTypesOnly) {
  EXPECT_EQ(written(FieldType::Text, "=SUM(A1)"), "'=SUM(A1)");
  EXPECT_EQ(read("'=SUM(A1)", FieldType::Text), value_cell("=SUM(A1)"));
  // A text that already looks guarded gets a second apostrophe. Reading takes one off, so `'=x`
  // goes out as `''=x` and comes back as `'=x`; with no second one it would come back as `=x`.
  EXPECT_EQ(written(FieldType::Text, "'=x"), "''=x");
  EXPECT_EQ(read("''=x", FieldType::Text), value_cell("'=x"));
  // An apostrophe before an ordinary letter is neither doubled on writing nor removed on reading.
  EXPECT_EQ(written(FieldType::Text, "'hello"), "'hello");
  EXPECT_EQ(read("'hello", FieldType::Text), value_cell("'hello"));
  for (const char* formula : {"+1", "-1", "@a", "\tx", "\rx"}) {
    EXPECT_EQ(cells::unguarded(cells::guarded(formula)), formula);
    EXPECT_TRUE(cells::needs_guard(formula));
  }
  // The guard goes once before the joined list, not before each tag.
  EXPECT_EQ(written(FieldType::Tags, "=x;y"), "'=x;y");
  // Numbers go unguarded even with a leading minus, since an apostrophe would turn them into text
  // for a spreadsheet.
  EXPECT_EQ(written(FieldType::Number, -5), "-5");
  EXPECT_EQ(read("-5", FieldType::Number), value_cell(-5.0));
}

TEST(CsvCells, WriteEachTypeByItsValue) {
  EXPECT_EQ(written(FieldType::Number, 1234.5), "1234,5");
  EXPECT_EQ(written(FieldType::Price, 12.5, context('.')), "12.5");
  EXPECT_EQ(written(FieldType::Number, 1e21), "1e+21");
  // A stored value that doesn't fit the number type gives an empty cell, whereas the unreadable
  // instant further down is written as it stands.
  EXPECT_EQ(written(FieldType::Number, "text"), "");
  EXPECT_EQ(written(FieldType::Checkbox, true), "Oui");
  EXPECT_EQ(written(FieldType::Checkbox, true, context(',', "en")), "Yes");
  // A loan is borrower, loan date and return date by position, so a missing middle date keeps its
  // empty place. Empty places at the end are dropped, as the next check shows.
  EXPECT_EQ(
      written(FieldType::Loan, quillex::json::object({{"borrower", "Ann"}, {"returnDate", "2024-05-01"}})),
      "Ann;;2024-05-01");
  EXPECT_EQ(written(FieldType::Loan, quillex::json::object({{"borrower", "Ann"}, {"loanDate", ""}})), "Ann");
  EXPECT_EQ(written(FieldType::DateTime, "2024-03-05T13:07:09.000Z"), "2024-03-05T14:07:09+01:00");
  EXPECT_EQ(written(FieldType::DateTime, "soon"), "soon");
  EXPECT_EQ(written(FieldType::Image, "abc"), "images/F/abc.jpg");
  EXPECT_EQ(written(FieldType::Image, "lost"), "");
  // An image without a path leaves no gap in the list: three items give two paths and one
  // separator.
  EXPECT_EQ(cells::write(FieldType::Gallery, FieldContent::items({"a", "lost", "b"}), context()),
            "images/F/a.jpg;images/F/b.jpg");
  EXPECT_EQ(cells::write(FieldType::Tags, FieldContent::items({"x", "y;z"}), context()), "x;\"y;z\"");
}

TEST(CsvCells, ReadEachTypeOrRefuse) {
  EXPECT_EQ(read("   ", FieldType::Text), empty);
  // Text keeps its outer spaces because they may be meant, while a choice is trimmed to match its
  // option.
  EXPECT_EQ(read(" a b ", FieldType::Text), value_cell(" a b "));
  EXPECT_EQ(read(" a b ", FieldType::Choice), value_cell("a b"));
  EXPECT_EQ(read("a; b ;a; ;c", FieldType::Tags), (cells::Cell{CellKind::Items, {}, {"a", "b", "c"}}));
  EXPECT_EQ(read(";;", FieldType::Tags), empty);
  EXPECT_EQ(read("1234,5", FieldType::Number), value_cell(1234.5));
  EXPECT_EQ(read("abc", FieldType::Price), refused);
  // Stars are rounded first and checked against the range after: 4.5 becomes 5 and fits, 5.5
  // becomes 6 and is refused, -0.4 becomes 0 and fits.
  EXPECT_EQ(read("4.5", FieldType::Stars), value_cell(5.0));
  EXPECT_EQ(read("5.5", FieldType::Stars), refused);
  EXPECT_EQ(read("-0.4", FieldType::Stars), value_cell(0.0));
  EXPECT_EQ(read("x", FieldType::Stars), refused);
  EXPECT_EQ(read("9", FieldType::Stars, 10), value_cell(9.0));
  // An unchecked box reads as an empty cell, not as a value of false.
  EXPECT_EQ(read("NON", FieldType::Checkbox), empty);
  EXPECT_EQ(read("yes", FieldType::Checkbox), value_cell(true));
  EXPECT_EQ(read("peut-être", FieldType::Checkbox), refused);
  // Slashed dates are day first, so this is 5 March. A day that the month doesn't have is refused,
  // not carried over into the next month.
  EXPECT_EQ(read("5/3/2024", FieldType::Date), value_cell("2024-03-05"));
  EXPECT_EQ(read("31/02/2024", FieldType::Date), refused);
  EXPECT_EQ(read("Ann;;2024-05-01", FieldType::Loan),
            value_cell(quillex::json::object({{"borrower", "Ann"}, {"returnDate", "2024-05-01"}})));
  EXPECT_EQ(read("Ann", FieldType::Loan), value_cell(quillex::json::object({{"borrower", "Ann"}})));
  // A loan needs a borrower and readable dates; one bad part refuses the whole cell instead of
  // keeping the rest.
  for (const char* loan : {";2024-01-01", "Ann;a;b;c", "Ann;31/02/2024"})
    EXPECT_EQ(read(loan, FieldType::Loan), refused);
  EXPECT_EQ(read(" a.jpg ", FieldType::Image), (cells::Cell{CellKind::Images, {}, {"a.jpg"}}));
  EXPECT_EQ(read("a.jpg; ;b.jpg", FieldType::Gallery),
            (cells::Cell{CellKind::Images, {}, {"a.jpg", "b.jpg"}}));
}

// Plain numbers take a shorter road than those with spaces, currency signs or commas: both read as the
// conversion of a text to a number does.
TEST(CsvCells, ReadNumbersAsTheConversionDoes) {
  for (const char* text :
       {"42",   "-2.5",  "+4",   "1e3", "1E-2",  ".5",         "5.", "-",   ".",   "1.2.3", "1e",     "e5",
        "0x10", "12,50", "12 €", "$3",  "1 234", "1\u00a0234", "٣",  "12a", "inf", "1e999", "-1e-999"}) {
    // The expected result comes from the conversion itself, so this checks agreement, not which
    // texts are numbers. The list includes overflow, underflow, a non-breaking space and a digit
    // outside ASCII.
    const auto number = quillex::model::conversion::number_of_text(text);
    EXPECT_EQ(read(text, FieldType::Number), number ? value_cell(*number) : refused) << text;
  }
}

// A cell whose text becomes the value as it stands is taken, not copied: it reads as the same cell, and a
// cell of any other kind is left as it was.
TEST(CsvCells, ReadTheSameWhenTheTextIsTaken) {
  for (const FieldType type : {FieldType::Text, FieldType::LongText, FieldType::Choice, FieldType::Tags,
                               FieldType::Number, FieldType::Date, FieldType::Url}) {
    for (const char* text : {"", "   ", " a b ", "'=1+2", "''=x", "'plain", "=x", "une ligne\r\nune autre",
                             "un texte bien plus long que le tampon d'une courte chaîne", "2024-03-05"}) {
      std::string cell = text;
      const cells::Cell taken = cells::read(std::move(cell), type, 5, Zone::fixed(3600));
      EXPECT_EQ(taken, read(text, type)) << text;
      // When the value equals the whole text, the string may have been moved from and its content
      // is unspecified, so it isn't looked at. Otherwise it must be intact: `'=1+2` read as text
      // gives `=1+2`, and `cell` must still hold the apostrophe.
      if (taken.kind != CellKind::Value || taken.value != Value(std::string(text))) {
        EXPECT_EQ(cell, text) << text;
      }
    }
  }
}

// Instants a millisecond apart, as the cards made together are, written with the parts of their second
// made once: the same texts as one at a time, across seconds, before 1970 and back to a second left before.
TEST(CsvInstants, TextsOfARunOfInstantsAreThoseWrittenOneByOne) {
  const std::int64_t start = *quillex::instant::milliseconds("2024-03-31T00:59:59.998Z");
  // Before 1970 seconds must round down: -1 and -1000 share a second, while -1001 belongs to the
  // one before. Plain integer division would put -1 and 1 in the same second.
  std::vector<std::int64_t> instants = {-1001, -1000, -999, -1, 0, 1, 999, 1000, start - 3600 * 1000};
  // Runs from 59.998 to 00.001, over the change of second at 01:00 UTC, which is also when
  // European clocks went forward that day.
  for (std::int64_t k = 0; k < 4; ++k) instants.push_back(start + k);
  instants.push_back(start);
  instants.push_back(253402300800000);
  for (const Zone zone : {Zone::fixed(0), Zone::fixed(-5 * 3600 - 1800), Zone::system()}) {
    cells::InstantTexts texts(zone);
    // The same string serves each call, and its first content proves that `write` replaces the
    // text instead of adding to it.
    std::string out = "left from before";
    for (const std::int64_t instant : instants) {
      texts.write(instant, out);
      EXPECT_EQ(out, cells::instant_text(instant, zone)) << instant;
    }
  }
}

// The stored texts of one second after another are written from the second's parts made once; a text that
// shares a second's beginning but is no instant, or follows an instant written by its number, is read whole.
TEST(CsvInstants, TextsOfStoredInstantsAreThoseOfTheirMilliseconds) {
  // The order matters: the entries that share a second follow each other so that kept parts get
  // reused, and the malformed ones sit among them to show that a matching beginning isn't enough.
  const std::vector<std::string> stored = {"2024-03-31T00:59:59.998Z",
                                           "2024-03-31T00:59:59.999Z",
                                           "2024-03-31T01:00:00.000Z",
                                           "2024-03-31T01:00:00.001Z",
                                           "2024-03-31T01:00:00.00xZ",
                                           "2024-03-31T01:00:00.010+",
                                           "2024-03-31T01:00:00.5Z",
                                           "2024-03-31T01:00:00.100Z",
                                           "-0001-12-31T23:59:59.999Z",
                                           "-0001-12-31T23:59:59.998Z",
                                           "2023-02-29T00:00:00.000Z",
                                           "2023-02-29T00:00:00.001Z",
                                           "",
                                           "1969-12-31T23:59:59.999Z",
                                           "2024-03-31T01:00:00.200Z"};
  for (const Zone zone : {Zone::fixed(0), Zone::fixed(-5 * 3600 - 1800), Zone::system()}) {
    cells::InstantTexts texts(zone);
    std::string out = "left from before";
    for (const std::string& text : stored) {
      const auto ms = quillex::instant::milliseconds(text);
      // The result tells whether the text was an instant. When it wasn't, `out` must be emptied,
      // or the previous instant would be left in it.
      EXPECT_EQ(texts.write(text, out), ms.has_value()) << text;
      EXPECT_EQ(out, ms ? cells::instant_text(*ms, zone) : "") << text;
    }
    // A second written by its number in between: the text of the second before is read again.
    EXPECT_TRUE(texts.write("2024-03-31T01:00:00.300Z", out));
    // The explicit type picks the overload for a number. This moves the kept parts to 1970, so the
    // next text, though it begins like the last one read, must not be built from them.
    texts.write(std::int64_t{7 * 1000}, out);
    EXPECT_TRUE(texts.write("2024-03-31T01:00:00.400Z", out));
    EXPECT_EQ(out, cells::instant_text(*quillex::instant::milliseconds("2024-03-31T01:00:00.400Z"), zone));
  }
}

TEST(CsvInstants, WriteWithTheOffsetAndReadBackInAnyZone) {
  // One millisecond before 1970 is the end of the previous second, not a negative fraction.
  EXPECT_EQ(cells::instant_text(-1, Zone::fixed(0)), "1969-12-31T23:59:59.999+00:00");
  EXPECT_EQ(cells::instant_text(*quillex::instant::milliseconds("2024-03-05T19:07:09.250Z"),
                                Zone::fixed(-5 * 3600)),
            "2024-03-05T14:07:09.250-05:00");
  // The year may take five digits, and a fraction of zero is left out.
  EXPECT_EQ(cells::instant_text(253402300800000, Zone::fixed(0)), "10000-01-01T00:00:00+00:00");
  // Offsets of local mean times, in seconds (St John's before 1935, Paris before 1911): written to the
  // nearest minute, with the local time of that offset, so that the text is the same instant.
  for (const auto& [offset, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {-(3 * 3600 + 30 * 60 + 52), "1900-01-01T08:29:00.250-03:31"},
           {9 * 60 + 21, "1900-01-01T12:09:00.250+00:09"},
           {-29, "1900-01-01T12:00:00.250+00:00"}}) {
    const std::int64_t noon = *quillex::instant::milliseconds("1900-01-01T12:00:00.250Z");
    // The local time follows the rounded offset: -3:30:52 becomes -03:31, so noon is written as
    // 08:29:00, not as the 08:29:08 of the exact offset. Mixing the two would move the instant by
    // eight seconds.
    EXPECT_EQ(cells::instant_text(noon, Zone::fixed(offset)), text) << offset;
    // Read in another zone on purpose: the offset in the text must be enough.
    EXPECT_EQ(cells::instant_of(text, Zone::fixed(0)), noon) << offset;
    cells::InstantTexts run(Zone::fixed(offset));
    std::string out;
    run.write(noon, out);
    EXPECT_EQ(out, text) << offset;
  }

  // Dereferences without a check, so the texts given to it must be valid instants.
  const auto ms = [](const char* text) { return *quillex::instant::milliseconds(text); };
  const Zone plus_one = Zone::fixed(3600);
  struct Case {
    const char* text;
    std::optional<std::int64_t> instant;
  };
  // An offset in the text wins; without one, a time is local to the zone given, so 14:07 is 13:07
  // UTC here. A date alone is midnight UTC instead, which keeps its day. Digits past the
  // millisecond are cut, not rounded. A time without a date, a space before the offset and an
  // offset without minutes are refused.
  const std::vector<Case> cases = {
      {"2024-03-05T14:07:09+01:00", ms("2024-03-05T13:07:09.000Z")},
      {"2024-03-05 14:07", ms("2024-03-05T13:07:00.000Z")},
      {"2024-03-05T14:07:09.5+01:00", ms("2024-03-05T13:07:09.500Z")},
      {"2024-03-05T14:07:09,1234Z", ms("2024-03-05T14:07:09.123Z")},
      {"5/3/2024 14:07", ms("2024-03-05T13:07:00.000Z")},
      {"2024-03-05T14:07+0100", ms("2024-03-05T13:07:00.000Z")},
      {"2024-03-05T9:5", ms("2024-03-05T08:05:00.000Z")},
      {"2024-03-05", ms("2024-03-05T00:00:00.000Z")},
      {"2024-03-05 14:07 +01:00", std::nullopt},
      {"14:07", std::nullopt},
      {"2024-03-05T14:07+01", std::nullopt},
      {"2024-03-05T25:00", std::nullopt},
      {"2024-03-05T14:07:09.x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cells::instant_of(c.text, plus_one), c.instant) << c.text;
  // The cell is written with +01:00 and read by devices in other zones: the stored UTC text must
  // come back the same, its `.000` included.
  for (const Zone zone : {Zone::fixed(0), Zone::fixed(-7 * 3600), Zone::fixed(13 * 3600)}) {
    EXPECT_EQ(
        cells::read(written(FieldType::DateTime, "2024-03-05T13:07:09.000Z"), FieldType::DateTime, 5, zone),
        value_cell("2024-03-05T13:07:09.000Z"));
  }
}

}  // namespace
}  // namespace quillex::csv
