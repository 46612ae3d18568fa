/*
 * Gives the French name and the icon for the one-word kind of an older ready-made family.
 * mask_kind goes through a fixed table in order and returns a copy of the first match, or nothing
 * for an unknown word.
 */
#include "editions/kinds.hpp"

#include <array>
#include <utility>

#include "platform_text/characters.hpp"

namespace quillex::import {

namespace {

// The size must follow the rows: too many do not compile, while too few leave an empty word that
// would match an empty name.
constexpr std::array<std::pair<std::string_view, MaskKind>, 17> kKinds{{
    {"book", {"Livre", "book"}},
    {"comics", {"BD", "text.book.closed"}},
    {"toys", {"Jouet", "teddybear"}},
    {"music", {"Musique", "music.note"}},
    {"video", {"Film", "film"}},
    {"videogame", {"Jeu vidéo", "gamecontroller"}},
    {"tcg_card", {"Carte à collectionner", "rectangle.portrait.on.rectangle.portrait"}},
    {"magazine", {"Magazine", "newspaper"}},
    {"toy_collector", {"Figurine", "figure.stand"}},
    {"banknote", {"Billet", "banknote"}},
    {"coins", {"Pièce", "centsign.circle"}},
    {"seashell", {"Coquillage", "water.waves"}},
    {"stamps", {"Timbre", "envelope"}},
    {"perfume", {"Parfum", "sparkles"}},
    {"postcard", {"Carte postale", "photo"}},
    {"wine", {"Vin", "wineglass"}},
    {"advertising", {"Objet publicitaire", "megaphone"}},
}};

}  // namespace

std::optional<MaskKind> mask_kind(std::string_view name) {
  for (const auto& [word, kind] : kKinds) {
    if (platform_text::equal(word, name)) return kind;
  }
  return std::nullopt;
}

}  // namespace quillex::import
