#pragma once

// The pivot record: what a source says of a work, in one form whatever the source. Its JSON form travels
// to the application inside a result and comes back unchanged when the result is added; a damaged text is
// refused whole. The mapping reads it only through `datum`, one data key at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace quillex::connectors::record {

// A date of a web record of which only some parts are known.
struct PartialDate {
  std::int64_t year = 0;
  std::optional<std::int64_t> month;
  std::optional<std::int64_t> day;

  // YYYY-MM-DD when the month and the day are known and name a real day; nothing otherwise.
  std::optional<std::string> day_text() const;
  bool operator==(const PartialDate&) const = default;
};

// An author or a series of a source, chosen to narrow a search.
struct WebBadge {
  std::string source;
  std::string kind;  // "author" or "series"
  std::string id;    // its id at its source
  std::string name;
  std::optional<std::string> country;
  std::optional<std::int64_t> born;
  std::optional<std::int64_t> died;
  std::vector<std::string> roles;
  std::optional<std::uint32_t> count;
  std::optional<std::string> state;
  std::optional<std::string> genre;
  std::vector<std::string> people;
  bool operator==(const WebBadge&) const = default;
};

struct Credit {
  std::string name;
  std::string role;
  bool operator==(const Credit&) const = default;
};

struct Code {
  std::string kind;  // "ean13", "isbn13", "isbn10", "upc", "ean8"
  std::string value;
  bool operator==(const Code&) const = default;
};

struct Track {
  std::string title;
  std::optional<std::int64_t> seconds;

  // The title, then its duration in parentheses when known ("Intro (3:05)", "Suite (1:02:07)").
  std::string text() const;
  bool operator==(const Track&) const = default;
};

struct Image {
  std::string kind;
  std::string url;
  bool operator==(const Image&) const = default;
};

// What another source added to a record.
struct Complement {
  std::string source;
  std::string id;
  std::optional<std::string> url;
  // Data keys the record lacked and the complement supplied, and those it joined to the record's own.
  std::vector<std::string> filled;
  std::vector<std::string> joined;
  // The record's own date that the complement's date replaced.
  std::optional<PartialDate> replaced;
  bool operator==(const Complement&) const = default;
};

// The value of one data key.
struct Datum {
  struct Image {
    std::string url;
    bool operator==(const Image&) const = default;
  };
  std::variant<std::string, double, PartialDate, std::vector<std::string>, Image> value;
  bool operator==(const Datum&) const = default;

  // The texts it gives a text, long text or tags field; an image gives none.
  std::vector<std::string> texts() const;
};

struct Record {
  std::string source;
  std::string id;
  std::optional<std::string> url;
  std::optional<std::string> category;
  std::optional<std::string> title;
  std::optional<std::string> original_title;
  std::optional<std::string> series;
  std::optional<double> number;
  std::optional<std::string> language;
  std::optional<std::string> country;
  std::optional<std::string> summary;
  std::optional<std::string> publisher;
  std::optional<std::string> format;
  std::optional<std::string> set;
  std::optional<std::string> rarity;
  std::optional<std::string> rules;
  std::optional<double> pages;
  std::optional<double> duration;
  std::optional<PartialDate> date;
  std::vector<std::string> genres;
  std::vector<Credit> credits;
  std::vector<Code> codes;
  std::vector<Track> tracks;
  std::vector<Image> images;
  std::vector<std::string> works;
  std::vector<Complement> complements;

  bool operator==(const Record&) const = default;

  // Nothing when any member breaks the form.
  static std::optional<Record> from_json(const json::Read& value);
  json::Value to_json() const;

  // The value of a data key; `code` is the barcode the result was found by, read by "codes" alone.
  std::optional<Datum> datum(std::string_view key, std::optional<std::string_view> code) const;
  // The ids of the sources a data key's value comes from.
  std::vector<std::string> sources_of(std::string_view key) const;
};

// The member as a text trimmed, when it is a text not empty once trimmed.
std::optional<std::string> answer_text(const json::Read& value, std::string_view key);
// The trimmed, non-empty texts of the member when it is an array.
std::vector<std::string> answer_texts(const json::Read& value, std::string_view key);

}  // namespace quillex::connectors::record
