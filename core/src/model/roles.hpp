#pragma once

// Field roles: what a field holds for the system (title, series, barcode…). A field line carries its
// role id in "role".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A role of the catalogue.
struct Role {
  std::string id;
  // The family categories the role is offered to; empty for a role offered to every family.
  std::vector<std::string> categories;
  // Its names by language.
  LanguageTexts labels;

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

}  // namespace quillex::model::roles
