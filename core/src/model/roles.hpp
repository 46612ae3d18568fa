#pragma once

// Field roles: what a field holds for the system (title, series, barcode…). A field line carries its
// role id in "role".

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.hpp"
#include "model/schema.hpp"

namespace quillex::model::roles {

// The field whose image stands for the card in thumbnails and the gallery.
inline constexpr std::string_view kMainImage = "mainImage";
// The field whose codes the addition from the web knows.
inline constexpr std::string_view kBarcode = "barcode";
// Roles that are also the names of statistics measures.
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kSeries = "series";
inline constexpr std::string_view kNumber = "number";
inline constexpr std::string_view kPeople = "people";
inline constexpr std::string_view kYear = "year";
inline constexpr std::string_view kPurchasePrice = "purchasePrice";
inline constexpr std::string_view kPurchaseDate = "purchaseDate";
inline constexpr std::string_view kValue = "value";
inline constexpr std::string_view kWish = "wish";

// Texts by language code ("fr", "en"…), in the order of the document.
using LanguageTexts = std::vector<std::pair<std::string, std::string>>;

// Lists of texts by language code, in the order of the document.
using LanguageLists = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The older edition's supplement of examples and counter-examples: pairs of a role id and its lists.
struct OlderLists {
  std::vector<std::pair<std::string, LanguageLists>> examples;
  std::vector<std::pair<std::string, LanguageLists>> counter_examples;
};

// Why a role document did not read: the file system's error when a file could not be read, else nothing.
struct RolesFailure {
  std::optional<std::string> io;
};

// A role of the catalogue.
struct Role {
  std::string id;
  // The family categories the role is offered to; empty for a role offered to every family.
  std::vector<std::string> categories;
  // Its names by language.
  LanguageTexts labels;
  // Its name and definition in the language it was read in.
  std::string label;
  std::string definition;
  // The field types that may carry it, in document order.
  std::vector<schema::FieldType> types;
  // Field labels that carry it and that do not: the language read first, then the others by code.
  std::vector<std::string> examples;
  std::vector<std::string> counter_examples;
  // The base role an import role counts as.
  std::optional<std::string> parent;

  // The base roles under "roles" of the document, supplemented by the older edition's file when given.
  static std::expected<std::vector<Role>, RolesFailure> decode(std::string_view document,
                                                               std::optional<std::string_view> older,
                                                               std::string_view language);
  // The import roles under "importRoles".
  static std::expected<std::vector<Role>, RolesFailure> decode_import(std::string_view document,
                                                                      std::string_view language);
  // The base roles of the folder's "roles.json", with its "roles-quillex4.json" when that file is there.
  static std::expected<std::vector<Role>, RolesFailure> shipped(const std::string& folder,
                                                                std::string_view language);
  // `shipped`, then the import roles of the same "roles.json".
  static std::expected<std::vector<Role>, RolesFailure> shipped_with_import(const std::string& folder,
                                                                            std::string_view language);

  // Whether a field of that type may carry the role; false for no type.
  bool fits(std::optional<schema::FieldType> type) const;

  // Whether the role is offered to a family of that category: a role without categories always; else
  // only to a family whose category equals one of them (canonical equivalence).
  bool is_offered(std::optional<std::string_view> category) const;
};

// The text under the language (codes compared under canonical equivalence), else under "fr", else the
// fallback: the label of a role in a language, with the role's id as the fallback.
std::string_view text_in(std::string_view language, const LanguageTexts& texts, std::string_view fallback);
inline std::string_view label_in(std::string_view language, const Role& role) {
  return text_in(language, role.labels, role.id);
}

// One entry of the document read as a role in the language.
std::optional<Role> role_entry(const json::Read& entry, const OlderLists* older, std::string_view language);

// The list under the language, then the lists of the other languages in ascending order of their codes.
std::vector<std::string> all(const LanguageLists* lists, std::string_view language);

}  // namespace quillex::model::roles
