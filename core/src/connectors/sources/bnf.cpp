/*
 * Searches the catalogue of the Bibliothèque nationale de France over SRU and turns its UNIMARC
 * answers into records. `search` writes a CQL query; `found` passes the answer to `read_answer`,
 * where expat callbacks fill a `Reading` with records, fields and subfields. `from_unimarc` then
 * picks values out of each record by field tag and subfield code, through helpers that clean the
 * text and pass over empty values. Films follow a path of their own for original titles, running
 * time, format and genres, and other categories get a page count.
 */
#include "connectors/sources/bnf.hpp"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "connectors/sources/addresses.hpp"
#include "model/folding.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"

namespace quillex::connectors::sources::bnf {

namespace {

using model::folding::fold;

// Serves both as the number of records asked for and as the step between pages; the two must
// agree, or pages would overlap or leave gaps.
constexpr std::uint32_t kPageSize = 20;

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The text without the C1 controls (U+0080 to U+009F) that the catalogue leaves in, trimmed.
std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    // In UTF-8 these controls are the byte C2 followed by 80 to 9F, so both bytes are skipped
    // together. C2 followed by A0, the no-break space, lies outside the range and is copied. At
    // the end of the text `next` is 0, which matches nothing.
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      ++at;
      continue;
    }
    out += text[at];
  }
  return std::string(platform_text::trim_whitespace(out));
}

// Quotes and backslashes are left out because either would change where the phrase ends, letting
// part of the text be read as query syntax.
std::string cql_phrase(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c != '"' && c != '\\') out += c;
  }
  return out + "\"";
}

// Goes by whole characters, so white space outside ASCII separates words too. The results are
// views into `text`, which must outlive them. Inside this file the name hides the shared `words`.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = platform_text::character_end(text, at);
    if (platform_text::is_whitespace_character(text.substr(at, end - at))) {
      if (at > start) out.push_back(text.substr(start, at - start));
      start = end;
    }
    at = end;
  }
  // Adds a last word that no white space follows; after trailing white space `start` equals `at`
  // and nothing is added.
  if (at > start) out.push_back(text.substr(start, at - start));
  return out;
}

// Lets abbreviated units compare equal to their bare form: "min." gives "min".
std::string_view without_trailing_stops(std::string_view word) {
  while (!word.empty() && word.back() == '.') word.remove_suffix(1);
  return word;
}

// The shown, non-empty texts of the subfields of that code in one field, in order.
std::vector<std::string> values_in(const MarcField& field, std::string_view code) {
  std::vector<std::string> out;
  for (const MarcSubfield& subfield : field.subfields) {
    if (subfield.code != code) continue;
    if (std::string text = shown(subfield.text); !text.empty()) out.push_back(std::move(text));
  }
  return out;
}

// An empty subfield does not end the search; the next one with the same code is tried.
std::optional<std::string> first_in(const MarcField& field, std::string_view code) {
  for (const MarcSubfield& subfield : field.subfields) {
    if (subfield.code != code) continue;
    if (std::string text = shown(subfield.text); !text.empty()) return text;
  }
  return std::nullopt;
}

// A field of the right tag that lacks the subfield, or holds it empty, is passed over in favour of
// the next field with that tag.
std::optional<std::string> first_value(const std::vector<MarcField>& fields, std::string_view tag,
                                       std::string_view code) {
  for (const MarcField& field : fields) {
    if (field.tag != tag) continue;
    if (std::optional<std::string> value = first_in(field, code)) return value;
  }
  return std::nullopt;
}

// The statements of responsibility: every $f, then every $g, of each 200 field.
std::vector<std::string> statements(const std::vector<MarcField>& fields) {
  std::vector<std::string> out;
  for (const MarcField& field : fields) {
    if (field.tag != "200") continue;
    for (const std::string_view code : {"f", "g"}) {
      for (std::string& value : values_in(field, code)) out.push_back(std::move(value));
    }
  }
  return out;
}

// Prefers the coded year of field 100 to the printed date of 214 or 210, which is free text.
std::optional<record::PartialDate> date(const std::vector<MarcField>& fields) {
  if (const std::optional<std::string> general = first_value(fields, "100", "a");
      general && general->size() >= 13) {
    // Characters 9 to 12 hold the first date: "20040512d2004" gives "2004". The length test above
    // makes sure all four are there.
    const std::string_view year = std::string_view(*general).substr(9, 4);
    const bool digits = std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; });
    // An incomplete year such as "19  " or a zero one is no date, and the printed date is tried
    // instead.
    if (digits && year != "0000") {
      if (std::optional<record::PartialDate> found = date_of(year)) return found;
    }
  }
  std::optional<std::string> text = first_value(fields, "214", "d");
  if (!text) text = first_value(fields, "210", "d");
  return text ? date_of(*text) : std::nullopt;
}

// Takes the name from 214, or from 210 when 214 has none, and settles what to do with text in
// square brackets.
std::optional<std::string> publisher(const std::vector<MarcField>& fields) {
  std::optional<std::string> text = first_value(fields, "214", "c");
  if (!text) text = first_value(fields, "210", "c");
  if (!text) return std::nullopt;
  std::string result;
  std::string pending;
  int depth = 0;
  // Text outside brackets goes straight to `result`; text inside waits in `pending` until its
  // closing bracket decides whether it stays.
  for (const char c : *text) {
    if (c == '[') {
      result += pending;
      pending.clear();
      ++depth;
    } else if (c == ']') {
      // Bracketed words that state a function are dropped and others kept without their brackets:
      // "Exemple [distrib.]" gives "Exemple", while "[Exemple]" also gives "Exemple".
      const std::string folded = fold(pending);
      if (!contains(folded, "ed.") && !contains(folded, "distrib") && !contains(folded, "prod"))
        result += pending;
      pending.clear();
      --depth;
    } else if (depth > 0) {
      pending += c;
    } else {
      result += c;
    }
  }
  // Keeps the text of a bracket that was never closed.
  result += pending;
  std::string joined;
  // Joins the words with single spaces, which closes the gaps left by dropped brackets.
  for (const std::string_view word : words(result)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

void note(std::vector<std::string>& roles, std::string_view role) {
  if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.emplace_back(role);
}

// What the statements of responsibility say a comics author did, from the words before the name.
std::vector<std::string> comics_roles(std::string_view surname, const std::vector<std::string>& said) {
  // Name and statement are folded alike, so the spelling in the heading need not match the
  // statement exactly. The position found belongs to the folded text and is used on that alone.
  const std::string name = fold(surname);
  std::vector<std::string> roles;
  for (const std::string& statement : said) {
    const std::string folded = fold(statement);
    const std::size_t at = folded.find(name);
    // An empty name would be found at position 0 of any statement, so it is refused.
    if (name.empty() || at == std::string::npos) continue;
    const std::string_view before = std::string_view(folded).substr(0, at);
    // One statement can give several roles: "dessin et couleur, Durand" makes Durand illustrator
    // and colorist. Words after the name do not count, so "Durand, dessin" gives none.
    if (contains(before, "scenar") || contains(before, "texte") || contains(before, "histoire"))
      note(roles, "writer");
    if (contains(before, "dessin") || contains(before, "illustr")) note(roles, "illustrator");
    if (contains(before, "couleur")) note(roles, "colorist");
  }
  return roles;
}

// Builds credits from the name fields and their function codes in $4. A person whose codes are not
// among those tested gets no credit.
std::vector<record::Credit> credits(const std::vector<MarcField>& fields, std::string_view category) {
  std::vector<record::Credit> out;
  const std::vector<std::string> said = statements(fields);
  // Going tag by tag puts the people of 700 before those of 701 and 702, whatever the order of the
  // fields in the record.
  for (const std::string_view tag : {"700", "701", "702"}) {
    for (const MarcField& field : fields) {
      if (field.tag != tag) continue;
      const std::optional<std::string> surname = first_in(field, "a");
      if (!surname) continue;
      const std::optional<std::string> forename = first_in(field, "b");
      const std::string name = forename ? *forename + " " + *surname : *surname;
      const std::vector<std::string> codes = values_in(field, "4");
      const auto coded = [&](std::string_view code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
      };
      std::vector<std::string> roles;
      if (category == "video") {
        if (coded("300")) roles.emplace_back("director");
        if (coded("005")) roles.emplace_back("actor");
      } else {
        if (coded("440")) roles.emplace_back("illustrator");
        if (coded("070")) {
          const std::vector<std::string> noted =
              category == "comics" ? comics_roles(*surname, said) : std::vector<std::string>{};
          // For comics the statements may say more than the general author code; "author" is used
          // only when they say nothing.
          if (noted.empty()) roles.emplace_back("author");
          // Goes through `note` because "illustrator" may already be there from code 440, and the
          // person should not be credited twice for it.
          for (const std::string& role : noted) note(roles, role);
        }
      }
      for (const std::string& role : roles) out.push_back({name, role});
    }
  }
  return out;
}

// Field 010 is read before 073, so a number present in both keeps the kind read from 010 and
// appears once.
std::vector<record::Code> codes(const std::vector<MarcField>& fields) {
  std::vector<record::Code> out;
  for (const std::string_view tag : {"010", "073"}) {
    for (const MarcField& field : fields) {
      if (field.tag != tag) continue;
      const std::optional<std::string> value = first_in(field, "a");
      const std::optional<barcode::Barcode> code = value ? barcode::read(*value) : std::nullopt;
      // From 073 only 13-digit kinds are accepted; from 010, any code that can be read.
      if (!code || (tag == "073" && code->kind != "ean13" && code->kind != "isbn13")) continue;
      const bool known = std::any_of(out.begin(), out.end(),
                                     [&](const record::Code& other) { return other.value == code->digits; });
      if (!known) out.push_back({code->kind, code->digits});
    }
  }
  return out;
}

// Finds the first word followed by "p" or "p." and reads the number in it, with or without
// brackets around it: "[48] p." gives 48. If that word does not start with digits the result is
// empty, and later words are not tried.
std::optional<double> pages(std::string_view extent) {
  const std::vector<std::string_view> all = words(extent);
  for (std::size_t at = 0; at + 1 < all.size(); ++at) {
    if (without_trailing_stops(all[at + 1]) != "p") continue;
    std::string_view count = all[at];
    while (!count.empty() && (count.front() == '[' || count.front() == ']')) count.remove_prefix(1);
    while (!count.empty() && (count.back() == '[' || count.back() == ']')) count.remove_suffix(1);
    return leading_number(count);
  }
  return std::nullopt;
}

// A decimal number with a full stop as separator, nothing else.
std::optional<double> decimal(std::string_view word) {
  if (word.empty()) return std::nullopt;
  double whole = 0;
  double scale = 0;
  for (const char c : word) {
    // `scale` is 0 until the stop is seen, then holds the weight of the last decimal: "1.5" goes
    // from 1 to 1 + 5 × 0.1. A second stop fails this test and ends in the refusal below.
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        whole = whole * 10 + (c - '0');
      } else {
        scale /= 10;
        whole += (c - '0') * scale;
      }
    } else {
      return std::nullopt;
    }
  }
  // A lone stop passes the loop without a digit and would otherwise count as 0.
  if (word == ".") return std::nullopt;
  return whole;
}

// Adds up hours and minutes from the last parenthesis of the extent: "1 DVD (1 h 35 min)" gives 60
// + 35 = 95.
std::optional<double> duration(std::string_view extent) {
  const std::size_t open = extent.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view inside = extent.substr(open + 1);
  // Without a closing parenthesis `find` gives npos, and the rest of the text is taken.
  inside = inside.substr(0, inside.find(')'));
  const std::vector<std::string_view> all = words(inside);
  // Stays empty until an amount with a known unit is met, so an unknown length is not mistaken for
  // 0 minutes.
  std::optional<double> minutes;
  for (std::size_t at = 0; at + 1 < all.size(); ++at) {
    const std::optional<double> value = decimal(all[at]);
    if (!value) continue;
    const std::string_view unit = without_trailing_stops(all[at + 1]);
    if (unit == "h") minutes = minutes.value_or(0) + 60 * *value;
    if (unit == "min" || unit == "mn") minutes = minutes.value_or(0) + *value;
  }
  return minutes;
}

std::optional<std::string> format(std::string_view extent) {
  const std::string folded = fold(extent);
  const auto any = [&](std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return contains(folded, part); });
  };
  // The order decides when several names occur: "Blu-ray 4K" also contains "blu-ray", so 4K is
  // tested first, and an extent naming both Blu-ray and DVD gives Blu-ray.
  if (any({"4k", "ultra hd", "uhd"})) return "Blu-ray 4K";
  if (any({"blu-ray", "blu ray", "bd video"})) return "Blu-ray";
  if (any({"dvd"})) return "DVD";
  if (any({"vhs", "cass. video"})) return "VHS";
  return std::nullopt;
}

void add_film_data(record::Record& record, const std::vector<MarcField>& fields) {
  std::vector<std::string> titles;
  std::vector<std::string> folded_titles;
  bool series = false;
  for (const MarcField& field : fields) {
    if (field.tag != "500") continue;
    // Read before the title is required, so a field marked as a series counts even when it has no
    // title of its own.
    for (const std::string& part : values_in(field, "n")) series |= fold(part) == "serie";
    const std::optional<std::string> title = first_in(field, "a");
    if (!title) continue;
    std::string folded = fold(*title);
    // Titles that fold to the same text count as one, and the first spelling is kept.
    if (std::find(folded_titles.begin(), folded_titles.end(), folded) != folded_titles.end()) continue;
    folded_titles.push_back(std::move(folded));
    titles.push_back(*title);
  }
  // A single title, not marked as a series, is the film's original title. Several titles, or the
  // title of a series, are listed as works instead.
  if (titles.size() == 1 && !series) {
    record.original_title = titles.front();
  } else {
    record.works = std::move(titles);
  }
  const std::string extent = first_value(fields, "215", "a").value_or("");
  record.duration = duration(extent);
  record.format = format(extent);
  for (const MarcField& field : fields) {
    // The vocabulary named in $2 must match; a field without $2 compares unequal and is passed
    // over.
    if (field.tag != "608" || first_in(field, "2") != "frTAV") continue;
    const std::optional<std::string> genres = first_in(field, "a");
    if (!genres) continue;
    for (const std::string_view part : platform_text::ns_components(*genres, ", ")) {
      const std::string folded = fold(part);
      // Broad headings are left out, so "fiction, policier" gives just "policier".
      if (folded.starts_with("fiction") || folded.starts_with("edition video") ||
          folded.starts_with("document d'origine"))
        continue;
      record.genres.emplace_back(part);
    }
  }
}

// The state of one reading of an answer.
struct Reading {
  // Not owned here: `read_answer` holds the parser, and `on_skipped` needs this handle to stop it.
  XML_Parser parser = nullptr;
  // These three hold what is open at the moment. A field is started only inside a record and a
  // subfield only inside a field; each moves into its parent when its end tag arrives.
  std::optional<MarcRecord> record;
  std::optional<MarcField> field;
  std::optional<MarcSubfield> subfield;
  MarcAnswer answer;
  // Lets a callback, which cannot return an error, leave one for `read_answer` to find.
  std::optional<WebTrouble> trouble;
};

// The parser is created without namespace handling, so names arrive with their prefix;
// "mxc:datafield" gives "datafield", whatever prefix the answer uses.
std::string_view local(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::optional<std::string> attribute_value(const XML_Char** attributes, std::string_view name) {
  // Expat passes names and values in turn and ends the array with a null pointer, hence the step
  // of two.
  for (const XML_Char** at = attributes; *at != nullptr; at += 2) {
    if (local(at[0]) == name) return std::string(at[1]);
  }
  return std::nullopt;
}

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** attributes) {
  auto& reading = *static_cast<Reading*>(user);
  const std::string_view element = local(name);
  if (element == "record") {
    // SRU wraps each record in an envelope that is also called "record". Only an element with an
    // id opens one here, so an envelope without an id leaves the state untouched.
    if (std::optional<std::string> id = attribute_value(attributes, "id")) {
      reading.record = MarcRecord{std::move(*id), {}};
    }
  } else if (element == "datafield" || element == "controlfield") {
    if (reading.record) reading.field = MarcField{attribute_value(attributes, "tag").value_or(""), {}, {}};
  } else if (element == "subfield") {
    if (reading.field) reading.subfield = MarcSubfield{attribute_value(attributes, "code").value_or(""), {}};
  } else if (element == "nextRecordPosition") {
    // The presence of the element is enough to say that more records follow; the position inside
    // it is not read.
    reading.answer.more = true;
  }
}

void XMLCALL on_end(void* user, const XML_Char* name) {
  auto& reading = *static_cast<Reading*>(user);
  const std::string_view element = local(name);
  if (element == "subfield") {
    if (reading.subfield && reading.field) reading.field->subfields.push_back(std::move(*reading.subfield));
    reading.subfield.reset();
  } else if (element == "datafield" || element == "controlfield") {
    if (reading.field && reading.record) reading.record->fields.push_back(std::move(*reading.field));
    reading.field.reset();
  } else if (element == "record") {
    // Resetting after the inner record's end means the envelope's end tag finds nothing to add, so
    // the record enters the answer once.
    if (reading.record) reading.answer.records.push_back(std::move(*reading.record));
    reading.record.reset();
  }
}

void XMLCALL on_text(void* user, const XML_Char* text, int length) {
  auto& reading = *static_cast<Reading*>(user);
  if (reading.subfield) {
    // Expat may deliver one text in several pieces, for instance around an entity or a slice
    // boundary, so each piece is appended, not assigned.
    reading.subfield->text.append(text, static_cast<std::size_t>(length));
  } else if (reading.field) {
    reading.field->text.append(text, static_cast<std::size_t>(length));
  }
}

// Set only so that references to declared entities are not expanded but reported as skipped.
void XMLCALL on_other(void*, const XML_Char*, int) {}

void XMLCALL on_skipped(void* user, const XML_Char* name, int parameter) {
  auto& reading = *static_cast<Reading*>(user);
  // Parameter entities belong to the document type and not to the text, so skipping one loses no
  // data.
  if (parameter) return;
  reading.trouble = WebTrouble::unreadable("an entity the SRU does not declare: " + std::string(name));
  // Stopping for good makes the running `XML_Parse` return an error, which leads `read_answer` to
  // the trouble stored just before.
  XML_StopParser(reading.parser, XML_FALSE);
}

// The reference's name between "&" and ";" at the place where the reader stopped.
std::string reference_at(std::string_view body, XML_Index at) {
  // The position comes from expat, which gives -1 when it has none, and is checked against the
  // body before use. At "&nbsp;" the result is "nbsp"; anywhere else than at "&" it is empty.
  if (at < 0 || static_cast<std::size_t>(at) >= body.size() || body[static_cast<std::size_t>(at)] != '&')
    return "";
  const std::string_view rest = body.substr(static_cast<std::size_t>(at) + 1);
  return std::string(rest.substr(0, rest.find(';')));
}

}  // namespace

std::expected<MarcAnswer, WebTrouble> read_answer(std::string_view body) {
  // The pointer frees the parser on every way out of the function, the early error returns
  // included.
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (!parser) return std::unexpected(WebTrouble::unreadable("not the XML of the SRU: no reader"));
  Reading reading;
  reading.parser = parser.get();
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(parser.get(), &on_start, &on_end);
  XML_SetCharacterDataHandler(parser.get(), &on_text);
  XML_SetDefaultHandler(parser.get(), &on_other);
  XML_SetSkippedEntityHandler(parser.get(), &on_skipped);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The whole body in slices that fit the reader's int lengths.
  constexpr std::size_t kSlice = 1 << 20;
  std::size_t at = 0;
  // The body runs at least once, so an empty answer still reaches expat with the final flag and is
  // reported as an error, not taken for an answer without records.
  do {
    const std::size_t length = std::min(kSlice, body.size() - at);
    // True just for the slice that reaches the end of the body; expat then checks that the
    // document is complete. Elements and characters may be split between slices.
    const bool last = at + length == body.size();
    if (XML_Parse(parser.get(), body.data() + at, static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
      // Looked at first because after a stop expat itself only reports that parsing was aborted,
      // while the stored trouble names the entity.
      if (reading.trouble) return std::unexpected(std::move(*reading.trouble));
      const XML_Error error = XML_GetErrorCode(parser.get());
      // These errors are worded like a skipped entity, with the name taken from the body; the byte
      // index counts from the start of the whole input, not of the slice.
      if (error == XML_ERROR_UNDEFINED_ENTITY || error == XML_ERROR_BAD_CHAR_REF) {
        return std::unexpected(
            WebTrouble::unreadable("an entity the SRU does not declare: " +
                                   reference_at(body, XML_GetCurrentByteIndex(parser.get()))));
      }
      return std::unexpected(WebTrouble::unreadable(std::string("not the XML of the SRU: ") +
                                                    XML_ErrorString(error) + " at line " +
                                                    std::to_string(XML_GetCurrentLineNumber(parser.get()))));
    }
    at += length;
  } while (at < body.size());
  return std::move(reading.answer);
}

// Gathers one record from its fields. A value that is not found stays empty, the title included,
// and it is left to the caller to refuse a record without one.
record::Record from_unimarc(const MarcRecord& marc, std::string_view category) {
  const std::vector<MarcField>& fields = marc.fields;
  record::Record record;
  record.source = "bnf";
  record.id = marc.id;
  if (!marc.id.empty()) record.url = std::string(addresses::kBnfCatalogue) + "/" + marc.id;
  record.category = std::string(category);
  record.title = first_value(fields, "200", "a");
  record.series = first_value(fields, "461", "t");
  if (const std::optional<std::string> number = first_value(fields, "461", "v"))
    record.number = leading_number(*number);
  record.summary = first_value(fields, "330", "a");
  record.date = date(fields);
  record.publisher = publisher(fields);
  record.credits = credits(fields, category);
  record.codes = codes(fields);
  // Field 215 describes the extent in either case, but for a film it yields running time and
  // format and for the rest a page count.
  if (category == "video") {
    add_film_data(record, fields);
  } else if (const std::optional<std::string> extent = first_value(fields, "215", "a")) {
    record.pages = pages(*extent);
  }
  return record;
}

std::optional<web::SourceRequest> Bnf::search(const Query& query, std::uint32_t page, const Ask& ask) const {
  std::string cql;
  if (const std::string* text = query.text()) {
    // Every word of the text must occur in the title, and the document type keeps films apart from
    // printed works.
    cql = "bib.title all " + cql_phrase(*text) + " and bib.doctype any " +
          cql_phrase(ask.category == "video" ? "h" : "a");
  } else {
    const barcode::Barcode& code = *query.code();
    std::vector<std::string> isbns{code.digits};
    if (code.digits.size() == 13) {
      if (std::optional<std::string> isbn10 = barcode::isbn10_of(code.digits))
        isbns.push_back(std::move(*isbn10));
    }
    const std::optional<std::string> ean13 = code.ean13();
    if (ean13 && std::find(isbns.begin(), isbns.end(), *ean13) == isbns.end()) isbns.push_back(*ean13);
    // Each clause ends in " or ", which relies on the "bib.ean" clause that is added last. One
    // match among the forms of the code is enough.
    for (const std::string& isbn : isbns) cql += "bib.isbn all " + cql_phrase(isbn) + " or ";
    cql += "bib.ean all " + cql_phrase(ean13.value_or(code.digits));
  }
  return web::SourceRequest{
      std::string(addresses::kBnfCatalogue) +
          "/api/SRU?version=1.2&operation=searchRetrieve&recordSchema=unimarcXchange&query=" +
          web::percent_encoded(cql) + "&maximumRecords=" + std::to_string(kPageSize) +
          "&startRecord=" + std::to_string(std::uint64_t{kPageSize} * page + 1),
      {},
      std::nullopt};
}

std::expected<FoundPage, WebTrouble> Bnf::found(std::string_view body, const Query&, const Ask& ask) const {
  std::expected<MarcAnswer, WebTrouble> answer = read_answer(body);
  if (!answer) return std::unexpected(std::move(answer.error()));
  FoundPage page;
  page.more = answer->more;
  for (const MarcRecord& marc : answer->records) {
    record::Record record = from_unimarc(marc, ask.category);
    // Untitled records are dropped while `more` stays as the answer gave it, so a page may hold
    // fewer records and still be followed by another. This source supplies no thumbnails.
    if (record.title) page.records.emplace_back(std::move(record), std::nullopt);
  }
  return page;
}

}  // namespace quillex::connectors::sources::bnf
