/*
 * Moves a Record between its JSON form and memory, and answers for it one data key at a time.
 * Reading is a chain of small helpers that fill their output and return false to refuse the whole
 * record, so nothing half read reaches a caller. Writing leaves out what is absent or empty, which
 * the readers take as the same thing. The text and number tables drive reading, writing and key
 * lookup alike, so a member added there takes part in all three. Lookup trims at the moment of
 * asking; the stored texts stay as they were read.
 */
#include "connectors/record.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "json/json.hpp"
#include "model/conversion.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"

namespace quillex::connectors::record {

namespace {

// Absent and null are alike.
const json::Read* member(const json::Read& object, std::string_view key) {
  const json::Read* value = object.get(key);
  return value && !value->is_null() ? value : nullptr;
}

// Clamps before the cast, since converting a double outside the 64-bit range is undefined
// behaviour. A fraction is cut toward zero: 185.9 gives 185.
std::int64_t saturated(double number) {
  // The literal has no exact double and rounds up to 2^63, the first value that no longer fits, so
  // the comparison must include equality.
  if (number >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (number <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

// Nothing for a null pointer, a value that is not a number, or a fraction such as 3.5. A whole
// number too large for 64 bits is clamped rather than refused.
std::optional<std::int64_t> whole(const json::Read* value) {
  if (!value) return std::nullopt;
  const std::optional<double> number = value->as_number();
  if (!number || std::trunc(*number) != *number) return std::nullopt;
  return saturated(*number);
}

// Reads into `out`; false refuses the record.
bool texts_at(const json::Read& object, std::string_view key, std::vector<std::string>& out) {
  const json::Read* value = member(object, key);
  if (!value) return true;
  if (!value->as_array()) return false;
  // One item that is not a text refuses the record. The items already pushed stay in `out`, which
  // does no harm because from_json then drops the whole record.
  for (const json::Read& item : *value->as_array()) {
    if (!item.as_string()) return false;
    out.push_back(*item.as_string());
  }
  return true;
}

// An absent member is a success that leaves `out` untouched; only a member of the wrong type is a
// refusal. An empty text is kept as a present value.
bool text_at(const json::Read& object, std::string_view key, std::optional<std::string>& out) {
  const json::Read* value = member(object, key);
  if (!value) return true;
  if (!value->as_string()) return false;
  out = *value->as_string();
  return true;
}

// Unlike text_at, absence is a refusal here. An empty text still passes.
bool required_text(const json::Read& object, std::string_view key, std::string& out) {
  const json::Read* value = member(object, key);
  if (!value || !value->as_string()) return false;
  out = *value->as_string();
  return true;
}

bool number_at(const json::Read& object, std::string_view key, std::optional<double>& out) {
  const json::Read* value = member(object, key);
  if (!value) return true;
  if (!value->as_number()) return false;
  out = *value->as_number();
  return true;
}

// The year is compulsory and must be whole. A month that is missing or outside 1 to 12 is dropped
// without refusing the record, and the day goes with it: year 1998, month 13, day 4 reads as 1998
// alone.
bool date_at(const json::Read& object, std::string_view key, std::optional<PartialDate>& out) {
  const json::Read* value = member(object, key);
  if (!value) return true;
  if (!value->as_object()) return false;
  const std::optional<std::int64_t> year = whole(value->get("year"));
  if (!year) return false;
  PartialDate date{*year, std::nullopt, std::nullopt};
  if (const std::optional<std::int64_t> month = whole(value->get("month"));
      month && *month >= 1 && *month <= 12) {
    date.month = month;
    // The day is not checked against the month here. A 31 February is stored as read, and day_text
    // gives nothing for it later.
    date.day = whole(value->get("day"));
  }
  out = date;
  return true;
}

// Reads an array of objects, building each element empty and letting `read_one` fill it. An
// element that is not an object, or that `read_one` refuses, refuses the whole record.
template <class T, class ReadOne>
bool objects_at(const json::Read& object, std::string_view key, std::vector<T>& out, ReadOne read_one) {
  const json::Read* value = member(object, key);
  if (!value) return true;
  if (!value->as_array()) return false;
  for (const json::Read& item : *value->as_array()) {
    if (!item.as_object()) return false;
    T element;
    if (!read_one(item, element)) return false;
    out.push_back(std::move(element));
  }
  return true;
}

// The replaced date sits one level down, as {"replaced": {"date": {...}}}, the shape to_json
// writes. A "replaced" object without a date is accepted and leaves the field empty.
bool complement_of(const json::Read& item, Complement& complement) {
  if (const json::Read* replaced = member(item, "replaced")) {
    if (!replaced->as_object() || !date_at(*replaced, "date", complement.replaced)) return false;
  }
  return text_at(item, "url", complement.url) && required_text(item, "source", complement.source) &&
         required_text(item, "id", complement.id) && texts_at(item, "filled", complement.filled) &&
         texts_at(item, "joined", complement.joined);
}

// A day is written only beside its month, because date_at reads a day only under a valid month. A
// day without a month would be lost on the way back.
json::Value date_value(const PartialDate& date) {
  json::Object object{{"year", json::Value(date.year)}};
  if (date.month) object.emplace("month", json::Value(*date.month));
  if (date.month && date.day) object.emplace("day", json::Value(*date.day));
  return json::Value(std::move(object));
}

json::Value texts_value(const std::vector<std::string>& texts) {
  json::Array array;
  for (const std::string& text : texts) array.emplace_back(text);
  return json::Value(std::move(array));
}

// A text made only of whitespace counts as absent. The trimmed view points into `text`, so the
// result is copied out of it.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view own = platform_text::trim_whitespace(*text);
  if (own.empty()) return std::nullopt;
  return std::string(own);
}

// The trimmed, non-empty texts, each once under canonical equivalence.
std::optional<Datum> list_datum(const std::vector<std::string>& texts) {
  // The set decides whether a text is new while the vector keeps the order, so the first spelling
  // met is the one kept. An "é" stored as one character and one stored as "e" plus a combining
  // accent count as the same text.
  platform_text::KeyedSet<platform_text::Canonical> taken;
  std::vector<std::string> kept;
  for (const std::string& text : texts) {
    const std::string_view own = platform_text::trim_whitespace(text);
    if (!own.empty() && taken.insert(own)) kept.emplace_back(own);
  }
  // An empty list becomes no datum at all, so a caller never has to tell "no value" from "a list
  // of nothing".
  if (kept.empty()) return std::nullopt;
  return Datum{std::move(kept)};
}

// The optional texts and numbers of a record by their JSON keys; the first two texts are no data keys.
using TextMember = std::optional<std::string> Record::*;
using NumberMember = std::optional<double> Record::*;
constexpr std::pair<std::string_view, TextMember> kTexts[] = {{"url", &Record::url},
                                                              {"category", &Record::category},
                                                              {"title", &Record::title},
                                                              {"originalTitle", &Record::original_title},
                                                              {"series", &Record::series},
                                                              {"language", &Record::language},
                                                              {"country", &Record::country},
                                                              {"summary", &Record::summary},
                                                              {"publisher", &Record::publisher},
                                                              {"format", &Record::format},
                                                              {"set", &Record::set},
                                                              {"rarity", &Record::rarity},
                                                              {"rules", &Record::rules}};
// The index of "title" in kTexts. datum starts its search here, so "url" and "category" must stay
// the first two entries; an entry put before them would make "category" answer as a data key.
constexpr std::size_t kFirstDataText = 2;
constexpr std::pair<std::string_view, NumberMember> kNumbers[] = {
    {"number", &Record::number}, {"pages", &Record::pages}, {"duration", &Record::duration}};

}  // namespace

// Formats first and validates afterwards: year 2023, month 2, day 30 is turned into a text and
// then refused by is_date.
std::optional<std::string> PartialDate::day_text() const {
  if (!month || !day) return std::nullopt;
  std::string text = model::conversion::formatted_day(year, *month, *day);
  if (!model::conversion::is_date(text)) return std::nullopt;
  return text;
}

// A duration that is unknown, zero or negative gives the title alone. The leading part is never
// padded, the parts after it take two digits.
std::string Track::text() const {
  if (!seconds || *seconds <= 0) return title;
  const std::int64_t total = *seconds;
  std::string duration;
  // For 3727 seconds, 3727 / 3600 is 1, 62 % 60 is 2 and 3727 % 60 is 7, which gives 1:02:07. For
  // 185 seconds the other branch gives 3:05.
  if (total >= 3600) {
    duration = std::to_string(total / 3600) + ":" + platform_text::padded(total / 60 % 60, 2) + ":" +
               platform_text::padded(total % 60, 2);
  } else {
    duration = std::to_string(total / 60) + ":" + platform_text::padded(total % 60, 2);
  }
  return title + " (" + duration + ")";
}

std::vector<std::string> Datum::texts() const {
  if (const auto* text = std::get_if<std::string>(&value)) return {*text};
  if (const auto* number = std::get_if<double>(&value)) return {json::ecmascript_number(*number)};
  if (const auto* date = std::get_if<PartialDate>(&value)) {
    // Without a full, real day only the year is given, even when the month is known: May 1998
    // gives "1998".
    return {date->day_text().value_or(std::to_string(date->year))};
  }
  if (const auto* list = std::get_if<std::vector<std::string>>(&value)) return *list;
  return {};
}

// Fills a local record and returns it only when every reader succeeded. Members with other names
// are ignored, not refused, and so are missing from what to_json writes later.
std::optional<Record> Record::from_json(const json::Read& value) {
  if (!value.as_object()) return std::nullopt;
  Record record;
  // The chain stops at the first reader that returns false. Only "source" and "id" must be present
  // at this level; the other members are refused only when present in a wrong form.
  const bool read =
      texts_at(value, "genres", record.genres) && texts_at(value, "works", record.works) &&
      date_at(value, "date", record.date) && required_text(value, "source", record.source) &&
      required_text(value, "id", record.id) &&
      std::all_of(std::begin(kTexts), std::end(kTexts),
                  [&](const auto& member) { return text_at(value, member.first, record.*member.second); }) &&
      std::all_of(
          std::begin(kNumbers), std::end(kNumbers),
          [&](const auto& member) { return number_at(value, member.first, record.*member.second); }) &&
      objects_at(value, "credits", record.credits,
                 [](const json::Read& item, Credit& credit) {
                   return required_text(item, "name", credit.name) &&
                          required_text(item, "role", credit.role);
                 }) &&
      objects_at(value, "codes", record.codes,
                 [](const json::Read& item, Code& code) {
                   return required_text(item, "kind", code.kind) && required_text(item, "value", code.value);
                 }) &&
      objects_at(value, "tracks", record.tracks,
                 [](const json::Read& item, Track& track) {
                   if (!required_text(item, "title", track.title)) return false;
                   // The seconds are read more leniently than the record's own numbers: a value
                   // that is not a number is dropped and the track is kept. A fraction is cut to
                   // whole seconds.
                   if (const json::Read* seconds = member(item, "seconds"); seconds && seconds->as_number()) {
                     track.seconds = saturated(*seconds->as_number());
                   }
                   return true;
                 }) &&
      objects_at(value, "images", record.images,
                 [](const json::Read& item, Image& image) {
                   return required_text(item, "kind", image.kind) && required_text(item, "url", image.url);
                 }) &&
      objects_at(value, "complements", record.complements, complement_of);
  if (!read) return std::nullopt;
  return record;
}

// "source" and "id" are written even when empty, because from_json refuses a record that lacks
// them. Everything else is left out when it has no value.
json::Value Record::to_json() const {
  json::Object object{{"source", json::Value(source)}, {"id", json::Value(id)}};
  for (const auto& [key, member] : kTexts) {
    if (this->*member) object.emplace(std::string(key), json::Value(*(this->*member)));
  }
  for (const auto& [key, member] : kNumbers) {
    const std::optional<double>& number_value = this->*member;
    // JSON has no form for infinity or NaN, so such a number is left out as if it were unknown.
    if (number_value && std::isfinite(*number_value))
      object.emplace(std::string(key), json::number(*number_value));
  }
  if (date) object.emplace("date", date_value(*date));
  if (!genres.empty()) object.emplace("genres", texts_value(genres));
  if (!works.empty()) object.emplace("works", texts_value(works));
  // Shared by the lists of structures: `write` turns one item into its JSON value, and an empty
  // list adds no member.
  const auto list = [&](std::string_view key, const auto& items, auto write) {
    if (items.empty()) return;
    json::Array array;
    for (const auto& item : items) array.push_back(write(item));
    object.emplace(std::string(key), json::Value(std::move(array)));
  };
  list("credits", credits, [](const Credit& credit) {
    return json::Value(json::Object{{"name", json::Value(credit.name)}, {"role", json::Value(credit.role)}});
  });
  list("codes", codes, [](const Code& code) {
    return json::Value(json::Object{{"kind", json::Value(code.kind)}, {"value", json::Value(code.value)}});
  });
  list("tracks", tracks, [](const Track& track) {
    json::Object item{{"title", json::Value(track.title)}};
    if (track.seconds) item.emplace("seconds", json::Value(*track.seconds));
    return json::Value(std::move(item));
  });
  list("images", images, [](const Image& image) {
    return json::Value(json::Object{{"kind", json::Value(image.kind)}, {"url", json::Value(image.url)}});
  });
  list("complements", complements, [](const Complement& complement) {
    json::Object item{{"source", json::Value(complement.source)}, {"id", json::Value(complement.id)}};
    if (complement.url) item.emplace("url", json::Value(*complement.url));
    if (!complement.filled.empty()) item.emplace("filled", texts_value(complement.filled));
    if (!complement.joined.empty()) item.emplace("joined", texts_value(complement.joined));
    if (complement.replaced) {
      // Wraps the date in an object of its own, the form complement_of expects when reading.
      item.emplace("replaced", json::Value(json::Object{{"date", date_value(*complement.replaced)}}));
    }
    return json::Value(std::move(item));
  });
  return json::Value(std::move(object));
}

// Tries the text table, then the number table, then the keys that need their own handling. A known
// key without a usable value and an unknown key both give nothing, so the caller cannot tell them
// apart. "url", "category" and "works" are among the keys that give nothing.
std::optional<Datum> Record::datum(std::string_view key, std::optional<std::string_view> code) const {
  for (std::size_t i = kFirstDataText; i < std::size(kTexts); ++i) {
    if (key != kTexts[i].first) continue;
    std::optional<std::string> own = trimmed(this->*kTexts[i].second);
    if (!own) return std::nullopt;
    return Datum{std::move(*own)};
  }
  for (const auto& [name, member] : kNumbers) {
    if (key != name) continue;
    const std::optional<double>& number_value = this->*member;
    if (!number_value || !std::isfinite(*number_value)) return std::nullopt;
    return Datum{*number_value};
  }
  if (key == "date") return date ? std::optional<Datum>(Datum{*date}) : std::nullopt;
  if (key == "genres") return list_datum(genres);
  // The rest of the key after the prefix is the role: "credits.author" gathers the names of the
  // credits whose role equals "author". A person credited twice in that role appears once, through
  // list_datum.
  if (key.starts_with("credits.")) {
    const std::string_view role = key.substr(8);
    std::vector<std::string> names;
    for (const Credit& credit : credits) {
      if (platform_text::equal(credit.role, role)) names.push_back(credit.name);
    }
    return list_datum(names);
  }
  // The first image of the asked kind decides alone. When its address is blank the answer is
  // nothing, and later images of that kind are not tried.
  if (key.starts_with("images.")) {
    const std::string_view kind = key.substr(7);
    for (const Image& image : images) {
      if (!platform_text::equal(image.kind, kind)) continue;
      const std::string_view address = platform_text::trim_whitespace(image.url);
      if (address.empty()) return std::nullopt;
      return Datum{Datum::Image{std::string(address)}};
    }
    return std::nullopt;
  }
  // These lines do not go through list_datum, so two tracks with the same title and duration both
  // stay, in record order. A track with a blank title is skipped.
  if (key == "tracks") {
    std::vector<std::string> lines;
    for (const Track& track : tracks) {
      if (!platform_text::trim_whitespace(track.title).empty()) lines.push_back(track.text());
    }
    if (lines.empty()) return std::nullopt;
    return Datum{std::move(lines)};
  }
  if (key == "codes") {
    // The barcode the result was found by wins over the record's own codes, since it is the one
    // that led to this result. A blank one is passed over.
    if (code) {
      const std::string_view own = platform_text::trim_whitespace(*code);
      if (!own.empty()) return Datum{std::string(own)};
    }
    // The order of the kinds is the preference, whatever the order of the record's codes: a record
    // listing a upc and then an isbn10 gives the isbn10.
    for (const std::string_view kind : {"ean13", "isbn13", "isbn10", "upc"}) {
      for (const Code& candidate : codes) {
        if (!platform_text::equal(candidate.kind, kind)) continue;
        const std::string_view own = platform_text::trim_whitespace(candidate.value);
        if (!own.empty()) return Datum{std::string(own)};
        // Only the first code of each kind is considered. When it is blank, this leaves the inner
        // loop and the next kind is tried.
        break;
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A filled key came wholly from one complement, so that source is named alone and the first
// complement claiming the key wins. Otherwise the record's own source comes first, followed by the
// complements that joined values to the key. The key itself is not checked, so an unknown one
// still gives the record's own source.
std::vector<std::string> Record::sources_of(std::string_view key) const {
  for (const Complement& complement : complements) {
    for (const std::string& filled_key : complement.filled) {
      if (filled_key == key) return {complement.source};
    }
  }
  std::vector<std::string> sources{source};
  for (const Complement& complement : complements) {
    for (const std::string& joined_key : complement.joined) {
      if (joined_key == key) {
        sources.push_back(complement.source);
        // Names this complement once even if its list repeats the key.
        break;
      }
    }
  }
  return sources;
}

// Meant for reading a member loosely: a missing member, a wrong type and a blank text all give
// nothing, with no refusal as in the record readers.
std::optional<std::string> answer_text(const json::Read& value, std::string_view key) {
  const json::Read* text = value.get(key);
  if (!text || !text->as_string()) return std::nullopt;
  const std::string_view own = platform_text::trim_whitespace(*text->as_string());
  if (own.empty()) return std::nullopt;
  return std::string(own);
}

// Items that are not texts are skipped, where texts_at would refuse the lot. Order and duplicates
// are kept.
std::vector<std::string> answer_texts(const json::Read& value, std::string_view key) {
  std::vector<std::string> texts;
  const json::Read* array = value.get(key);
  if (!array || !array->as_array()) return texts;
  for (const json::Read& item : *array->as_array()) {
    if (!item.as_string()) continue;
    const std::string_view own = platform_text::trim_whitespace(*item.as_string());
    if (!own.empty()) texts.emplace_back(own);
  }
  return texts;
}

}  // namespace quillex::connectors::record
