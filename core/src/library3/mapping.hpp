#pragma once

// How a Delicious Library 3 library becomes a collection: its kinds of media (families) and the fields
// taken from each medium. The table is a JSON resource of the application, "import/delicious-library-3.json":
//
//   {"kinds": [{"type": "Book", "id": "books", "name": {"en": "Books"}, "icon": "book"}, ...],
//    "other": {"icon": "box"},
//    "fields": [{"code": "title", "from": "ZTITLE", "type": "text", "label": {"en": "Title"},
//                "role": "title", "byKind": {"Movie": {"en": "Film title"}}, "empty": [0], "always": true}]}
//
// "fields" may also stand inside "other". Optional members given as null count as absent.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/import_problem.hpp"
#include "platform_text/keyed.hpp"

namespace quillex::import::delicious::mapping {

// A text by language code; keys in ascending byte order, compared under canonical equivalence.
using Texts = platform_text::KeyedMap<std::string>;

struct Kind {
  std::string type;  // the media's ZTYPE it stands for
  std::string id;    // its family's id
  Texts name;
  std::string icon;
};

struct Field {
  std::string code;
  // A column of ZABSTRACTMEDIUM, or one of "loan", "cover", "synopsis", "wishlist", "userSynopsis".
  std::string from;
  std::string type;
  Texts label;
  std::optional<std::string> role;
  // Labels replacing `label` in the family of a kind, by the kind's type.
  std::optional<platform_text::KeyedMap<Texts>> by_kind;
  // The numbers that mean no value for number and stars fields; nothing: 0 alone.
  std::optional<std::vector<double>> empty;
  std::optional<bool> always;
};

struct Mapping {
  std::vector<Kind> kinds;
  std::string other_icon;
  std::vector<Field> fields;

  // `Io` with the system's text when the file does not read, with "<path>: not the table of Delicious
  // Library 3" when it is not of the form above.
  static std::expected<Mapping, ImportProblem> read(const std::filesystem::path& path);
  // The same reading of the file's bytes; nothing when they are not of the form.
  static std::optional<Mapping> parse(std::string_view bytes);
};

// The text in `language`, else in "fr", else the first one; empty without any.
std::string text_in(const Texts& texts, std::string_view language);

}  // namespace quillex::import::delicious::mapping
