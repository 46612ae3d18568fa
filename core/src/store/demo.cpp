// The demonstration collection: a seeded generator of French books and the one write of them.

#include "store/demo.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fingerprint/fingerprint.hpp"
#include "instant/instant.hpp"
#include "json/json.hpp"
#include "model/conversion.hpp"
#include "model/lines.hpp"
#include "model/tables.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/keyed.hpp"
#include "platform_text/numbers.hpp"
#include "uuid/uuid.hpp"

namespace quillex::model::demo {

// Draws an invented collection of French books from a seeded random stream and writes it to a
// CollectionStore in one transaction. The Generator first fills pools of names, then draws card by
// card, while the LineWriter turns the draws into lines. Fields must be drawn in place order,
// because a volume needs the series and a rating the price drawn before it. All draws share one
// state, so adding, removing or moving one changes what follows. Ids and timestamps come from
// outside that stream, and dates also depend on the current day, so a seed does not fix them.
std::uint64_t DemoRandom::next() {
  // The state moves only by this odd step, wrapping modulo 2^64, so it passes through every 64-bit
  // value before it repeats. The mixing below works on a copy and never feeds back.
  state_ += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The top 53 bits, as many as a double holds exactly, are scaled to 0 up to 1 - 2^-53. The result
// is never 1, which the logarithm in the year's draw relies on.
double DemoRandom::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

std::int64_t DemoRandom::in_range(std::int64_t a, std::int64_t b) {
  // Both ends are included: 10 to 35 gives a span of 26. Unsigned arithmetic keeps extreme ranges
  // from overflowing; `a` must not exceed `b`.
  const std::uint64_t span = static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a) + 1;
  // The full 64-bit range wraps its span to 0, where a remainder would be undefined, so the raw
  // draw serves as the offset.
  const std::uint64_t offset = span == 0 ? next() : next() % span;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + offset);
}

// `n` must not be 0, as a remainder by zero is undefined.
std::size_t DemoRandom::pick(std::size_t n) { return static_cast<std::size_t>(next() % n); }

std::size_t DemoRandom::skewed(std::size_t n, double exponent) {
  // An exponent above 1 pulls the draws towards the front, and 1 leaves them even. With n = 8,
  // exponent 3 and a draw of 0.5, 0.125 * 8 gives index 1.
  const double at = std::trunc(std::pow(unit(), exponent) * static_cast<double>(n));
  // Written as a negation so that a NaN also ends at 0. An empty list ends here too, before n - 1
  // could wrap.
  if (!(at > 0)) return 0;
  return at >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(at);
}

std::size_t DemoRandom::weighted(std::span<const double> weights) {
  const double u = unit();
  // Negative zero is the exact neutral start of a floating-point sum; adding any weight to it
  // gives that weight unchanged.
  double sum = -0.0;
  for (double weight : weights) sum += weight;
  double x = u * sum;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // With the weights of kConditions (sum 100) and a draw of 0.3, x goes 30, 22, 2, -30 and index
    // 2 is returned.
    x -= weights[i];
    if (x < 0) return i;
  }
  // Reached when rounding leaves x at 0 or above, or when all weights are 0; the last entry is
  // then taken. An empty list gives 0, which the caller must not use as an index.
  return weights.empty() ? 0 : weights.size() - 1;
}

namespace {

// Names, titles and texts are built from these by index, so a change of order or number alters
// them for a given seed.
constexpr std::array<std::string_view, 30> kSyllables = {
    "ma", "ri", "lé", "on", "tin", "ber", "ço",  "du",  "pont", "gar",  "ni", "è",  "ro",  "sa",  "vel",
    "lu", "ci", "an", "té", "mon", "cha", "zel", "dor", "fi",   "quan", "bé", "ra", "nou", "gui", "lo"};

constexpr std::array<std::string_view, 30> kGenres = {
    "Policier",  "Roman noir", "Science-fiction", "Fantasy",     "Histoire", "Biographie",     "Aventure",
    "Humour",    "Poésie",     "Théâtre",         "Essai",       "Jeunesse", "Horreur",        "Romance",
    "Thriller",  "Western",    "Classique",       "Philosophie", "Voyage",   "Cuisine",        "Art",
    "Musique",   "Sciences",   "Nature",          "Sport",       "Manga",    "Bande dessinée", "Conte",
    "Nouvelles", "Espionnage"};

// The order sets the frequency: drawn with exponent 3, any draw below 0.5 gives the first entry,
// so about half the languages drawn are that one.
constexpr std::array<std::string_view, 8> kLanguages = {"Français", "Anglais",  "Allemand",    "Espagnol",
                                                        "Italien",  "Japonais", "Néerlandais", "Polonais"};
constexpr std::array<std::string_view, 6> kFormats = {"Broché",       "Relié",   "Poche",
                                                      "Grand format", "Coffret", "Numérique"};
constexpr std::array<std::string_view, 6> kConditions = {"Neuf", "Comme neuf", "Très bon",
                                                         "Bon",  "Moyen",      "Abîmé"};
// One weight for each entry of kConditions, in the same order. They add up to 100 and so read as
// percentages.
constexpr std::array<double, 6> kConditionWeights = {8, 20, 32, 24, 11, 5};
constexpr std::array<std::string_view, 10> kBorrowers = {"Julie",   "Marc",    "Sophie", "Thomas", "Léa",
                                                         "Antoine", "Camille", "Hugo",   "Inès",   "Paul"};
// From January to December. purchase_date also uses the first entries alone, so the order must
// stay that of the calendar.
constexpr std::array<double, 12> kMonthWeights = {1.7, 0.9, 1.0, 0.9, 0.8, 0.8, 0.9, 0.7, 1.1, 1.0, 1.1, 1.9};

constexpr std::int64_t kDay = 86'400'000;
// Cards written between two reports of progress.
constexpr std::uint64_t kProgressStep = 1'000;
constexpr std::string_view kLongSentence = "Un texte importé bien trop long. ";

struct FieldSpec {
  std::string_view label;
  std::string_view type;
  // Without a role the field's line has no "role" key at all.
  std::optional<std::string_view> role;
  // Compared with a draw from 0 up to but not including 1, so 1.0 always passes and 0.0 never
  // does.
  double probability;
};

// In place order: the place of a field is its position here plus one.
constexpr std::array<FieldSpec, 30> kFields = {{
    {"Titre", "text", "title", 1.0},
    {"Sous-titre", "text", std::nullopt, 0.2},
    {"Auteurs", "tags", "people", 0.95},
    {"Illustrateur", "text", std::nullopt, 0.15},
    {"Éditeur", "text", std::nullopt, 0.9},
    {"Collection", "text", std::nullopt, 0.5},
    {"Série", "text", "series", 0.3},
    {"Tome", "number", "number", 1.0},
    {"Genres", "tags", std::nullopt, 0.85},
    {"Année", "number", "year", 0.9},
    {"Pages", "number", std::nullopt, 0.8},
    {"ISBN", "text", "barcode", 0.7},
    {"Langue", "choice", std::nullopt, 0.9},
    {"Format", "choice", std::nullopt, 0.7},
    {"État", "choice", std::nullopt, 0.6},
    {"Prix d'achat", "price", "purchasePrice", 0.75},
    {"Cote", "price", "value", 0.45},
    {"Date d'achat", "date", "purchaseDate", 0.7},
    {"Lieu d'achat", "text", std::nullopt, 0.3},
    {"Emplacement", "text", std::nullopt, 0.6},
    {"Lu", "checkbox", std::nullopt, 0.7},
    {"Note", "stars", std::nullopt, 0.4},
    {"Souhaité", "checkbox", "wish", 1.0},
    {"Résumé", "longText", std::nullopt, 0.4},
    {"Commentaire", "longText", std::nullopt, 0.25},
    {"Dédicacé", "checkbox", std::nullopt, 0.05},
    {"Dimensions", "text", std::nullopt, 0.2},
    {"Couverture", "image", "mainImage", 0.0},
    {"Quatrième de couverture", "image", std::nullopt, 0.0},
    {"Prêt", "loan", std::nullopt, 0.004},
}};

// This place and the next follow the order of kFields, as do the cases of Generator::field; moving
// a field there means changing all of them.
constexpr std::size_t kTitlePlace = 1;
constexpr std::size_t kSummaryPlace = 24;

// What one field of one card gets: nothing, one value, or the texts of its elements.
struct Drawn {
  // Becomes one line of the values table.
  std::optional<json::Value> value;
  // Each text becomes a line of its own in the items table, ranked by its position here.
  std::vector<std::string> items;
};

// The pools are drawn once, so the same people, publishers and series recur from card to card. The
// wish, series and price belong to one card, whereas the volume counters last for the whole run.
class Generator {
 public:
  Generator(std::uint64_t seed, std::int64_t today) : random_(seed), today_(today) {
    // Whole days since the epoch, by integer division of the milliseconds.
    const instant::Civil civil = instant::civil_from_days(today / kDay);
    year_ = civil.year;
    month_ = civil.month;
    // Each word in a statement of its own: C++ leaves the order of two draws in one expression open.
    for (int i = 0; i < 3000; ++i) {
      const std::string first = capitalised_word();
      const std::string last = capitalised_word();
      persons_.push_back(first + " " + last);
    }
    // Nothing keeps the entries of a pool distinct: with one to three syllables a word, the same
    // name can come up twice.
    for (int i = 0; i < 300; ++i) publishers_.push_back("Éditions " + capitalised_word());
    for (int i = 0; i < 500; ++i) collections_.push_back(phrase(1, 3));
    for (int i = 0; i < 1500; ++i) series_titles_.push_back(phrase(1, 4));
    for (int i = 0; i < 50; ++i) shelves_.push_back("Étagère " + capitalised_word());
  }

  DemoRandom& random() { return random_; }

  void start_card() {
    // Decided before any field, for about 8 cards in 100, because the price, value, purchase date,
    // wish and loan all depend on it.
    wish_ = random_.unit() < 0.08;
    series_.reset();
    // Without this reset, a card that draws no price would base its rating on the price of an
    // earlier card.
    price_.reset();
  }

  // The draws of the field at `place` (from 1), once its probability has let it have a value.
  Drawn field(std::size_t place) {
    switch (place) {
      case 1:
        return text(phrase(1, 6));
      case 2:
        return text(phrase(2, 6));
      case 3:
        return Drawn{std::nullopt, some(persons_, 2.6)};
      case 4:
        return text(persons_[random_.pick(persons_.size())]);
      case 5: {
        const double u = random_.unit();
        // Squaring favours the front of the pool: a draw of 0.5 gives index 75, so half the draws
        // fall on the first 75 of 300 publishers.
        return text(publishers_[std::min<std::size_t>(static_cast<std::size_t>(u * u * 300), 299)]);
      }
      case 6:
        return text(collections_[random_.pick(collections_.size())]);
      case 7:
        // Kept for the volume at the next place, which is drawn only when this one has been.
        series_ = series_titles_[random_.skewed(series_titles_.size(), 1.6)];
        return text(*series_);
      case 8:
        // The volume has probability 1.0, yet a card without a series gets none.
        return series_ ? number(volume(*series_)) : Drawn{};
      case 9: {
        std::vector<std::string> genres(kGenres.begin(), kGenres.end());
        return Drawn{std::nullopt, some(genres, 1.0)};
      }
      case 10: {
        const double u = random_.unit();
        // An exponential fall with a mean of 16 years: a draw of 0.5 gives 16 * ln 2 = 11.09, so
        // 11 years back. The line below stops the rare long tail at 1900.
        const auto back = static_cast<std::int64_t>(std::trunc(-16 * std::log(1 - u)));
        return number(std::max<std::int64_t>(year_ - back, 1900));
      }
      case 11:
        return number(random_.in_range(32, 1200));
      case 12:
        // At most nine drawn digits, padded to ten after the prefix, make thirteen characters.
        return text("978" +
                    platform_text::padded(static_cast<std::int64_t>(random_.next() % 1'000'000'000), 10));
      case 13:
        return text(kLanguages[random_.skewed(kLanguages.size(), 3)]);
      case 14:
        return text(kFormats[random_.pick(kFormats.size())]);
      case 15:
        return text(kConditions[random_.weighted(kConditionWeights)]);
      case 16:
        if (wish_) return {};
        // Prices run from 3 to 50 in steps of 0.1, with the low ones more frequent. A draw of 0.5
        // gives 0.287 * 47 + 3 = 16.5.
        price_ = std::round((std::pow(random_.unit(), 1.8) * 47 + 3) * 10) / 10;
        return Drawn{json::number(*price_), {}};
      case 17:
        return wish_ ? Drawn{} : Drawn{json::number(rating()), {}};
      case 18:
        return wish_ ? Drawn{} : text(purchase_date());
      case 19:
        return text("Librairie " + capitalised_word());
      case 20:
        return text(shelves_[random_.pick(shelves_.size())]);
      case 21:
        // Having a value and being ticked are two separate draws: a field that passed its
        // probability is true six times in ten and otherwise an explicit false.
        return Drawn{json::Value(random_.unit() < 0.6), {}};
      case 22:
        return number(random_.in_range(1, 5));
      case 23:
        // Only wishes get a value; the other cards have no line for this field rather than a false
        // one.
        return wish_ ? Drawn{json::Value(true), {}} : Drawn{};
      case 24:
        return text(paragraph(200, 800));
      case 25:
        return text(paragraph(20, 300));
      case 26:
        return Drawn{json::Value(true), {}};
      case 27: {
        const std::int64_t first = random_.in_range(10, 35);
        const std::int64_t second = random_.in_range(10, 35);
        return text(std::to_string(first) + " x " + std::to_string(second) + " cm");
      }
      case 30:
        return wish_ ? Drawn{} : Drawn{loan(), {}};
      default:
        // The two image places, 28 and 29, have no case and a probability of 0.0, so they get no
        // value.
        return {};
    }
  }

 private:
  static Drawn text(std::string_view value) { return Drawn{json::Value(value), {}}; }
  static Drawn number(std::int64_t value) { return Drawn{json::Value(value), {}}; }

  std::string word() {
    std::string out;
    // The number of syllables is drawn once, before the loop, and each syllable then takes one
    // more draw.
    for (std::int64_t n = random_.in_range(1, 3); n > 0; --n)
      out += kSyllables[random_.pick(kSyllables.size())];
    return out;
  }
  std::string capitalised_word() { return platform_text::capitalized_first(word()); }

  std::string phrase(std::int64_t a, std::int64_t b) {
    std::string out;
    for (std::int64_t n = random_.in_range(a, b); n > 0; --n) {
      if (!out.empty()) out += ' ';
      out += word();
    }
    return platform_text::capitalized_first(out);
  }

  // The drawn length is a minimum that the last whole sentence usually passes, so a text can end
  // up longer than `b`.
  std::string paragraph(std::int64_t a, std::int64_t b) {
    const auto wanted = static_cast<std::size_t>(random_.in_range(a, b));
    std::string out;
    std::size_t written = 0;
    do {
      const std::string sentence = phrase(4, 12) + ". ";
      // Counted in characters rather than bytes, since the accented syllables take more than one
      // byte a letter.
      written += platform_text::count(sentence);
      out += sentence;
    } while (written < wanted);
    return std::string(platform_text::trim_whitespace(out));
  }

  // One to three distinct texts of the list.
  std::vector<std::string> some(const std::vector<std::string>& list, double exponent) {
    const std::size_t wanted = static_cast<std::size_t>(random_.in_range(0, 2)) + 1;
    std::vector<std::string> held;
    // The list must hold at least three different texts, or this loop might never end. A rejected
    // repeat still uses up its draw.
    while (held.size() < wanted) {
      const std::string& drawn = list[random_.skewed(list.size(), exponent)];
      // Texts are compared rather than positions, because a pool can hold the same name twice and
      // an item's id is built from its text.
      const bool taken = std::any_of(held.begin(), held.end(),
                                     [&](const std::string& h) { return platform_text::equal(h, drawn); });
      if (!taken) held.push_back(drawn);
    }
    return held;
  }

  std::int64_t volume(const std::string& series) {
    const std::int64_t* known = next_volumes_.get(series);
    std::int64_t number = known ? *known : 1;
    // One time in twenty a number is skipped, which leaves a gap in the series. After volume 1 the
    // counter stands at 2; with a skip the next volume is 3 and the counter moves to 4.
    if (random_.unit() < 0.05) ++number;
    next_volumes_.insert(series, number + 1);
    return number;
  }

  double rating() {
    // About 3 cards in 100 are worth a multiple of the usual, from 4 to 15 times. The second draw
    // is made only for them.
    const double factor = random_.unit() < 0.03 ? static_cast<double>(random_.in_range(4, 15)) : 1.0;
    // Without a price on the card, the base comes from the same formula as the price, only
    // unrounded.
    const double base = price_ ? *price_ : std::pow(random_.unit(), 1.8) * 47 + 3;
    const double multiplier = 0.6 + 1.2 * random_.unit();
    // Rounded to hundredths. A price of 10 with a factor of 1 and a draw of 0.5 gives 10 * 1.2 =
    // 12.00.
    return std::round(factor * (multiplier * base) * 100) / 100;
  }

  std::string purchase_date() {
    // About 4 dates in 1000 are this same day, and the return leaves the remaining draws unmade.
    if (random_.unit() < 0.004) return "2014-03-15";
    std::vector<double> year_weights;
    // Later years weigh more: 1997 counts 1 and 2007 counts 2.8. If the clock's year lies before
    // 1997 the list is empty, and weighted gives 0, hence 1997.
    for (std::int64_t year = 1997; year <= year_; ++year) year_weights.push_back(1 + 0.18 * (year - 1997));
    const std::int64_t year = 1997 + static_cast<std::int64_t>(random_.weighted(year_weights));
    std::int64_t month = 1;
    if (year != year_) {
      month = 1 + static_cast<std::int64_t>(random_.weighted(kMonthWeights));
    } else if (month_ > 1) {
      // In the current year only finished months take part: in April, the first three weights. In
      // January there is none, and the month keeps its initial 1.
      const auto earlier = std::span<const double>(kMonthWeights).first(static_cast<std::size_t>(month_ - 1));
      month = 1 + static_cast<std::int64_t>(random_.weighted(earlier));
    }
    // Days stop at 28 so that the date exists in every month, February included.
    return conversion::formatted_day(year, month, random_.in_range(1, 28));
  }

  // Relies on the text of an instant starting with its ten-character date.
  static std::string day_text(std::int64_t milliseconds) { return instant::text(milliseconds).substr(0, 10); }

  json::Value loan() {
    const std::uint64_t d = random_.next();
    const std::string_view borrower = kBorrowers[random_.pick(kBorrowers.size())];
    const double u = random_.unit();
    // Lent between 3 and 700 days before today: a draw of 700 leaves 2, plus 3 makes 5 days.
    const std::int64_t lent = today_ - static_cast<std::int64_t>(d % 698 + 3) * kDay;
    json::Object out{{"borrower", json::Value(borrower)}, {"loanDate", json::Value(day_text(lent))}};
    // Half the loans are returned, 30 days after they began; the others have no "returnDate" key.
    if (u < 0.5) out.emplace("returnDate", json::Value(day_text(lent + 30 * kDay)));
    return json::Value(std::move(out));
  }

  DemoRandom random_;
  std::int64_t today_;
  std::int64_t year_ = 1970;
  std::int64_t month_ = 1;
  std::vector<std::string> persons_, publishers_, collections_, series_titles_, shelves_;
  // The next volume to give out for each series, kept from card to card.
  platform_text::KeyedMap<std::int64_t> next_volumes_;
  bool wish_ = false;
  std::optional<std::string> series_;
  std::optional<double> price_;
};

std::int64_t now_milliseconds() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // A clock set before the epoch gives 0, so the day computed from it is never negative.
  return std::clamp<std::int64_t>(since, 0, std::numeric_limits<std::int64_t>::max());
}

// Builds the ids of dependent lines: "card.field" for a value, and "card.field.fingerprint" for an
// item when applied twice.
std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '.';
  out += b;
  return out;
}

using Written = store::sqlite::Result<void>;

// Puts the demo's lines one by one inside the caller's transaction: a card's lines go to the base as soon as
// they are drawn, so that no collection's worth of lines is ever held in memory.
class LineWriter {
 public:
  // Time and device are kept as views, so the caller's strings must outlive the writer.
  LineWriter(store::CollectionStore& store, std::string_view at, std::string_view device)
      : store_(store), at_(at), device_(device) {
    // Drawn once and used by position in kFields, so that the cards name the same ids as the field
    // lines.
    for (std::string& id : field_ids_) id = uuid::new_();
  }

  // Must run before the first card, whose lines name the family and the fields by id.
  Written family_and_fields() {
    if (auto put = line(tables::families, family_, {{"name", "Livre"}, {"icon", "book"}, {"rank", 1}}); !put)
      return put;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      const FieldSpec& spec = kFields[i];
      json::Object fields{{"familyId", json::Value(family_)},
                          {"label", json::Value(spec.label)},
                          {"type", json::Value(spec.type)},
                          {"rank", json::Value(i + 1)}};
      if (spec.role) fields.emplace("role", json::Value(*spec.role));
      if (auto put = line(tables::fields, field_ids_[i], std::move(fields)); !put) return put;
    }
    return {};
  }

  // One card drawn and written; a `too_long` size gives it a title and a summary longer than that.
  Written card(Generator& generator, std::optional<std::uint64_t> too_long) {
    const std::string card = uuid::new_();
    // The card goes in before its items and values, which refer to it.
    if (auto put =
            line(tables::cards, card, {{"familyId", json::Value(family_)}, {"createdAt", json::Value(at_)}});
        !put)
      return put;
    generator.start_card();
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      const std::size_t field_place = i + 1;
      const std::string& field = field_ids_[i];
      Drawn drawn;
      // The probability draw is made for every field, even at 0.0 or 1.0; the draws of the value
      // itself follow only when it passes.
      if (kFields[i].probability > generator.random().unit()) drawn = generator.field(field_place);
      // The long texts replace the result after the normal draws, so a card with a size uses the
      // random stream just as it would without one.
      if (too_long && field_place == kTitlePlace)
        drawn.value = json::Value("Texte trop long : " + std::to_string(*too_long) + " octets");
      if (too_long && field_place == kSummaryPlace) {
        std::string text;
        // The sentence takes 34 bytes in UTF-8, so a size of 100 gives 100 / 34 + 1 = 3 repeats,
        // or 102 bytes. The extra repeat always takes the text past the size.
        for (std::uint64_t k = 0; k < *too_long / kLongSentence.size() + 1; ++k) text += kLongSentence;
        drawn.value = json::Value(std::move(text));
      }
      for (std::size_t k = 0; k < drawn.items.size(); ++k) {
        const std::string& text = drawn.items[k];
        json::Object item{{"cardId", json::Value(card)},
                          {"fieldId", json::Value(field)},
                          {"text", json::Value(text)},
                          {"rank", json::Value(k + 1)}};
        // The fingerprint tells apart the items of one field, which works because some() gives
        // distinct texts.
        if (auto put =
                line(tables::items, joined(joined(card, field), fingerprint::of(text)), std::move(item));
            !put)
          return put;
      }
      // A field that drew nothing, or drew items instead, gets no line in the values table.
      if (drawn.value) {
        json::Object value{{"cardId", json::Value(card)},
                           {"fieldId", json::Value(field)},
                           {"value", std::move(*drawn.value)}};
        if (auto put = line(tables::values, joined(card, field), std::move(value)); !put) return put;
      }
    }
    return {};
  }

 private:
  Written line(std::string_view table, std::string_view id, json::Object line) {
    // Every line goes through here and so carries the same time and device.
    return store_.put_line(table, id, lines::restamped(json::Value(std::move(line)), at_, device_));
  }

  store::CollectionStore& store_;
  std::string_view at_;
  std::string_view device_;
  std::string family_ = uuid::new_();
  std::array<std::string, kFields.size()> field_ids_;
};

}  // namespace

store::sqlite::Result<void> write(store::CollectionStore& store, std::uint64_t cards, std::string_view device,
                                  std::uint64_t seed, std::span<const std::uint64_t> too_long,
                                  const Progress& progress) {
  // The pools are filled before the transaction opens, so it does not stay open for that work.
  Generator generator(seed, now_milliseconds());
  // Declared before the writer, which keeps a view of it.
  const std::string at = instant::now();
  LineWriter writer(store, at, device);
  return store.in_one_transaction([&](store::CollectionStore& base) -> Written {
    // Both reads come before the first put; keep_account_version, for one, decides by keeps_copy_
    // whether a write needs a copy row.
    if (auto read = base.read_keeps_copy(); !read) return read;
    if (auto read = base.read_numbers(); !read) return read;
    if (auto put = writer.family_and_fields(); !put) return put;
    for (std::uint64_t place = 0; place < cards; ++place) {
      // The sizes go to the first cards in order. Sizes beyond the number of cards are ignored.
      const auto long_texts = place < too_long.size() ? std::optional(too_long[place]) : std::nullopt;
      if (auto put = writer.card(generator, long_texts); !put) return put;
      // For 2500 cards the reports are 1000, 2000 and 2500; for none there is no report, though
      // the family and its fields are still written. They come from inside the transaction, so a
      // reported card is not yet committed.
      if (progress && ((place + 1) % kProgressStep == 0 || place + 1 == cards)) progress(place + 1);
    }
    return {};
  });
}

}  // namespace quillex::model::demo
