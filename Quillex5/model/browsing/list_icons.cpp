// The fourth edition's icon codes, built once at their first use and only read afterwards.

#include "Quillex5/model/browsing/list_icons.hpp"

#include "Quillex5/model/language/phrases.hpp"

namespace quillex::app::list_icons {
namespace {

struct ThemePictures {
  const char* id;
  std::vector<const char*> pictures;
};

const std::vector<ThemePictures>& pictures() {
  // Bare names, from which themes() and known() each compose "q4:<theme>/<picture>"; both must
  // compose it alike, or a picture offered would not be known. "all_library" stands under comics
  // and stamps and gives two distinct codes, as the theme is part of the code.
  static const std::vector<ThemePictures> all = {
      {"comics",
       {"all_library", "bd_album", "bd_collectible", "bd_collectible2", "bd_collectible3", "bd_color",
        "bd_color2", "bd_cote", "bd_list_intelligent", "bd_loan", "bd_mag", "bd_series", "bd_stats",
        "bd_wish"}},
      {"cds",
       {"cd_artist", "cd_country", "cd_date", "cd_generic", "cd_genre", "cd_label", "cd_loan", "cd_price",
        "cd_stats", "cd_wish"}},
      {"vinyls", {"vinyle_artist", "vinyle_label", "vinyle_type"}},
      {"multimedia",
       {"multimedia_book", "multimedia_car", "multimedia_collectible", "multimedia_comics",
        "multimedia_country", "multimedia_date", "multimedia_games", "multimedia_list_generic",
        "multimedia_loan", "multimedia_music", "multimedia_news", "multimedia_quote", "multimedia_soft",
        "multimedia_stats", "multimedia_video", "multimedia_wish"}},
      {"toys", {"toys_brand", "toys_color", "toys_type"}},
      {"coins",
       {"numis_banknote", "numis_country", "numis_country2", "numis_currency", "numis_date", "numis_date2",
        "numis_metal"}},
      {"stamps",
       {"all_library", "stamp_country", "stamp_date", "stamp_intelligent_list", "stamp_loan", "stamp_news",
        "stamp_post", "stamp_quote", "stamp_quote2", "stamp_stats", "stamp_theme", "stamp_wish"}},
      {"postcards", {"postcard_author", "postcard_date", "postcard_type"}},
      {"phonecards",
       {"phonecard_brand", "phonecard_date", "phonecard_phonecote", "phonecard_puce", "phonecard_theme"}},
      {"seashells",
       {"shell_bivalv", "shell_cephalo", "shell_confirm", "shell_gastero", "shell_mag", "shell_other",
        "shell_poly"}},
      {"perfumes", {"perfume_country", "perfume_gender", "perfume_perfumer", "perfume_size", "perfume_type"}},
      {"wines",
       {"wine_color", "wine_date2", "wine_generic", "wine_name", "wine_name2", "wine_quote", "wine_region",
        "wine_stats", "wine_wish"}},
      {"caps",
       {"caps_brand", "caps_cotation", "caps_date", "caps_double", "caps_generic", "caps_list_intelligent",
        "caps_stats", "caps_type", "caps_wish"}},
      {"advertising",
       {"publicity_brand", "publicity_country", "publicity_date", "publicity_generic", "publicity_type"}},
  };
  return all;
}

}  // namespace

const std::vector<Theme>& themes() {
  // The lambda runs once, at the first call, and its result is never changed afterwards, so the
  // reference returned stays valid for callers to keep.
  static const std::vector<Theme> all = [] {
    std::vector<Theme> made;
    for (const ThemePictures& theme : pictures()) {
      // The id serves twice: "cds" gives the phrase key "icons.images.cds" and the start of the
      // codes, "q4:cds/". Changing an id would leave lists and families that carry its codes with
      // the default symbol.
      Theme built{theme.id, phrases::text(std::string("icons.images.") + theme.id), {}};
      for (const char* picture : theme.pictures)
        built.icons.push_back(std::string("q4:") + theme.id + "/" + picture);
      made.push_back(std::move(built));
    }
    return made;
  }();
  return all;
}

const std::vector<std::string>& drawn() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> made;
    // "vector" stands where a picture's code has its theme, so no theme may take that id:
    // opens_on_pictures and icon_choices::takes_color tell drawings from pictures by it.
    for (const char* name :
         {"book",       "book_author", "book_genre",    "comic_bubble", "comics_list",  "comics_wishlist",
          "country",    "date",        "favorite",      "goodies",      "liste_simple", "liste_smart",
          "loan",       "loan2",       "magazine_list", "movie_artist", "movie_kind",   "movie_kind2",
          "movie_type", "music",       "music_kind",    "my_home",      "price_eur",    "price_usd",
          "tcg_card",   "toy_brand",   "toy_kind",      "video",        "videogame",    "wish"})
      made.push_back(std::string("q4:vector/") + name);
    return made;
  }();
  return all;
}

const std::set<std::string>& known() {
  static const std::set<std::string> all = [] {
    std::set<std::string> made;
    // Goes through the bare table and not themes(), so that checking a code looks up no phrase.
    for (const ThemePictures& theme : pictures())
      for (const char* picture : theme.pictures) made.insert(std::string("q4:") + theme.id + "/" + picture);
    // Builds the drawings too if they were not built yet. drawn() must not call known() in turn,
    // because a static may not be entered again while it is being initialised.
    made.insert(drawn().begin(), drawn().end());
    return made;
  }();
  return all;
}

// Only "q4:" codes are checked. "star" comes back as it is, and so does any other text without
// that start; "q4:cds/cd_date" is known and comes back too; "q4:cds/other" is not known and gives
// the fallback.
std::string symbol_name(const std::optional<std::string>& icon, const std::string& fallback) {
  if (!icon) return fallback;
  if (!icon->starts_with("q4:")) return *icon;
  return known().contains(*icon) ? *icon : fallback;
}

// Any kind but Simple falls back to the gear. icon_choices::default_symbol holds the same pair.
std::string symbol_name(const CardList& list) {
  return symbol_name(list.icon, list.kind == model::lists::ListKind::Simple ? "bookmark" : "gearshape");
}

std::string symbol_name(const Family& family) { return symbol_name(family.icon, "rectangle.portrait"); }

// The start is tested before the cut, so three characters are there to drop. "q4:cds/cd_date"
// opens on the pictures, "q4:vector/loan" does not. The code need not be known: an unknown picture
// still opens that page though its default symbol is shown.
bool opens_on_pictures(const std::optional<std::string>& icon) {
  return icon && icon->starts_with("q4:") && !icon->substr(3).starts_with("vector/");
}

}  // namespace quillex::app::list_icons
