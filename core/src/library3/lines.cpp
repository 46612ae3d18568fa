/*
 * Turns a library as read into stamped table lines: families first, then cards with their values
 * and items, then fields, then shelves. The order matters, because cards need the family ids,
 * fields need the codes that cards filled, and shelves need the family each medium's card went to.
 * `CardsPut` carries those last two facts from the card step to the later ones. The same card code
 * writes through either `JsonCards` or `PackedCards`, so whole lines and lines in parts share
 * their ids and values. Each run or part fills a sink and a `CardsPut` of its own, and these are
 * joined in the media's order.
 */
#include "library3/lines.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <span>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "fingerprint/fingerprint.hpp"
#include "foundation/in_order.hpp"
#include "foundation/processors.hpp"
#include "instant/instant.hpp"
#include "library3/values.hpp"
#include "model/lines.hpp"
#include "model/lists.hpp"
#include "model/packed_lines.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/numbers.hpp"
#include "platform_text/unicode.hpp"
#include "platform_text/utf8.hpp"

namespace quillex::import::delicious::lines {

namespace {

// The lines are handed on as JSON tables: built as such, one sort per table, with no state between.
using Lines = model::lines::StateValue;
using platform_text::equal;

// Stands in for an empty name, both for the family of media without a type and for a nameless
// shelf.
constexpr std::string_view fallback_name = "Delicious Library";

// Without an `empty` list only 0 counts as empty. A list replaces that default instead of adding
// to it: with -1 alone in the list a 0 is kept, and with a list of no numbers every number is
// kept.
bool is_empty_number(const mapping::Field& field, double number) {
  if (!field.empty) return number == 0;
  return std::find(field.empty->begin(), field.empty->end(), number) != field.empty->end();
}

// The range is tested before the cast, because converting a double that does not fit an integer is
// undefined. Out of range values stop at the nearest limit, and NaN, which would pass both
// comparisons, gives 0.
std::int64_t created_ms(double seconds) {
  const double ms = std::round((seconds + values::reference_date) * 1000);
  if (std::isnan(ms)) return 0;
  // As a double this literal rounds up to 2^63, one more than the largest integer, so equality
  // must be caught too.
  if (ms >= 9'223'372'036'854'775'807.0) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9'223'372'036'854'775'808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

// Reads the column named by `from` and converts it by the field's type. Nothing means that the
// card gets no line for the field; a type not listed here ends the same way.
std::optional<json::Value> column_value(const read::Medium& medium, const mapping::Field& field,
                                        std::optional<std::int64_t> zone) {
  const read::SqlValue* cell = medium.values.get(field.from);
  if (!cell) return std::nullopt;
  const std::optional<double> number = read::number(*cell);
  std::optional<std::string> text;
  // Trimmed before any type looks at it, so a text of white space alone counts as empty.
  if (const auto* said = std::get_if<std::string>(cell))
    text = std::string(platform_text::trim_whitespace(*said));
  const std::string_view type = field.type;

  if (equal(type, "text") || equal(type, "longText")) {
    if (text && !text->empty()) return json::Value(*text);
  } else if (equal(type, "tags")) {
    // The array made here holds texts only, which `put_card_values` relies on when it makes an
    // item line of each.
    json::Array items;
    for (std::string& element : values::elements(text.value_or(""))) items.emplace_back(std::move(element));
    if (!items.empty()) return json::Value(std::move(items));
  } else if (equal(type, "number")) {
    // A numeric cell wins, and text is parsed only in its absence. Infinities and NaN are dropped
    // because JSON has no form for them.
    std::optional<double> read = number ? number : text ? platform_text::parse_double(*text) : std::nullopt;
    if (read && std::isfinite(*read) && !is_empty_number(field, *read)) return json::Value(*read);
  } else if (equal(type, "price")) {
    // A price of 0 is left out whatever the field's `empty` list says; that list is not consulted
    // here.
    std::optional<double> read = number ? number : text ? values::price(*text) : std::nullopt;
    if (read && std::isfinite(*read) && *read != 0) return json::Value(*read);
  } else if (equal(type, "date")) {
    // Only a numeric cell makes a date; a date written as text gives no value.
    if (number) return json::Value(values::day(zone, *number));
  } else if (equal(type, "checkbox")) {
    // An unticked box gives no value instead of false, so it does not count as filling the field.
    if (number && *number != 0) return json::Value(true);
  } else if (equal(type, "stars")) {
    // Emptiness is judged on the number as stored, before clamping: 7 becomes 5, and -1 becomes 0
    // and is kept unless `empty` lists -1.
    if (number && !is_empty_number(field, *number)) return json::Value(std::clamp(*number, 0.0, 5.0));
  }
  return std::nullopt;
}

// When and by whom every line is written.
struct Stamp {
  // Both are views, copied only as each line is stamped, so the caller's strings must live until
  // the last line is made.
  std::string_view at;
  std::string_view by;
};

// The stamp overwrites, so a line that comes with either member already set still ends up with
// this run's time and writer.
void stamped_put(Lines& state, std::string_view table, std::string_view id, json::Object line,
                 const Stamp& stamp) {
  line.insert_or_assign("updatedAt", std::string(stamp.at));
  line.insert_or_assign("updatedBy", std::string(stamp.by));
  state.put(table, id, json::Value(std::move(line)));
}

// `kind` is the medium's type exactly as stored, by which media find their family; an empty one
// stands for media without a type. `id` is what lines refer to.
struct Family {
  std::string id;
  std::string kind;
};

// The families to make, in order: the mapping's kinds that the media have, then the others sorted.
std::vector<std::string> kinds_present(const read::Read& library, const mapping::Mapping& mapping,
                                       const platform_text::KeyedMap<const mapping::Kind*>& named) {
  platform_text::KeyedSet<> seen;
  // A missing type is counted as the empty kind. `put_cards` must look it up in the same way, or
  // those media would find no family.
  for (const read::Medium& medium : library.media) seen.insert(medium.type.value_or(""));
  std::vector<std::string> out;
  platform_text::KeyedSet<> taken;
  for (const mapping::Kind& kind : mapping.kinds) {
    // `insert` tells whether the type is new, so a type that the mapping lists twice still makes
    // one family.
    if (seen.contains(kind.type) && taken.insert(kind.type)) out.push_back(kind.type);
  }
  std::vector<std::string> others;
  for (const std::string& kind : seen) {
    if (!named.contains(kind)) others.push_back(kind);
  }
  // Sorting makes the ranks of unmapped kinds independent of the order in which the media bring
  // them.
  std::sort(others.begin(), others.end(),
            [](const std::string& a, const std::string& b) { return platform_text::compare(a, b) < 0; });
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

}  // namespace

// Walks the lowered text one character at a time and keeps letters and numbers: "Blu-ray 3D"
// becomes "type-bluray3d". A kind with neither, the empty one included, gives just "type-".
std::string other_family_id(std::string_view kind) {
  const std::string lower = platform_text::lowercased(kind);
  std::string out = "type-";
  for (std::size_t at = 0; at < lower.size();) {
    const auto decoded = platform_text::utf8::decode(lower, at);
    using platform_text::unicode::GeneralCategory;
    const auto category = platform_text::unicode::general_category(decoded.scalar);
    if (platform_text::unicode::is_alphabetic(decoded.scalar) || category == GeneralCategory::Nd ||
        category == GeneralCategory::Nl || category == GeneralCategory::No) {
      // The bytes are copied as they stand in `lower`, so a character of several bytes is kept
      // whole without being encoded again.
      out.append(lower, at, decoded.length);
    }
    at += decoded.length;
  }
  return out;
}

// Five names of `from` are answered from the medium's own members or from `images`, without
// looking at the field's type. They are tested before the columns, so a column with one of these
// names is never reached through here.
std::optional<json::Value> value_of(const read::Medium& medium, const mapping::Field& field,
                                    const ImageNames& images, std::optional<std::int64_t> zone) {
  const std::string_view from = field.from;
  if (from == "loan") {
    if (!medium.loan) return std::nullopt;
    json::Object loan{{"borrower", json::Value(medium.loan->borrower)}};
    // The return date is optional: a loan without one is still a value, with the borrower alone.
    if (medium.loan->due) loan.emplace("returnDate", values::day(zone, *medium.loan->due));
    return json::Value(std::move(loan));
  }
  if (from == "cover") {
    // The key is the `pk` cast to unsigned, the same cast that `lines_in_parts_as_named` applies
    // when it asks for names; the two must stay alike for covers to be found.
    const auto name = images.find(static_cast<std::uint64_t>(medium.pk));
    if (name == images.end()) return std::nullopt;
    return json::Value(name->second);
  }
  if (from == "synopsis") {
    std::string joined;
    for (const std::string& html : medium.synopses) {
      const std::string plain = values::plain_text(html);
      // Skipped before the separator is added, so a synopsis without text leaves no stray blank
      // line: an empty one, "A" and "B" give "A" and "B" with one blank line between.
      if (plain.empty()) continue;
      if (!joined.empty()) joined += "\n\n";
      joined += plain;
    }
    if (joined.empty()) return std::nullopt;
    return json::Value(std::move(joined));
  }
  if (from == "wishlist") {
    if (!medium.wishlist) return std::nullopt;
    return json::Value(true);
  }
  if (from == "userSynopsis") {
    if (!medium.user_synopsis) return std::nullopt;
    std::string plain = values::plain_text(*medium.user_synopsis);
    if (plain.empty()) return std::nullopt;
    return json::Value(std::move(plain));
  }
  return column_value(medium, field, zone);
}

namespace {

// The mapping's kinds by type; of two kinds of one type the first is kept.
platform_text::KeyedMap<const mapping::Kind*> kinds_by_type(const mapping::Mapping& mapping) {
  // Holds pointers into `mapping.kinds`, so the mapping must outlive this map and its kinds must
  // not be moved or added to meanwhile.
  platform_text::KeyedMap<const mapping::Kind*> named;
  for (const mapping::Kind& kind : mapping.kinds) {
    if (!named.contains(kind.type)) named.insert(kind.type, &kind);
  }
  return named;
}

// Puts a family line for each kind of medium the library holds, ranked in order; returns the families in
// that order.
std::vector<Family> put_families(const read::Read& library, const mapping::Mapping& mapping,
                                 std::string_view language, const Stamp& stamp, Lines& model) {
  // A mapped kind takes its id, name and icon from the mapping; for the rest the id is derived
  // from the kind, the kind itself serves as name, and the icon is the one shared by all unmapped
  // kinds.
  const platform_text::KeyedMap<const mapping::Kind*> named = kinds_by_type(mapping);
  std::vector<Family> families;
  for (const std::string& kind : kinds_present(library, mapping, named)) {
    json::Object line;
    std::string id;
    if (const mapping::Kind* const* known = named.get(kind)) {
      id = (*known)->id;
      line.emplace("name", mapping::text_in((*known)->name, language));
      line.emplace("icon", (*known)->icon);
    } else {
      id = other_family_id(kind);
      line.emplace("name", kind.empty() ? std::string(fallback_name) : kind);
      line.emplace("icon", mapping.other_icon);
    }
    // Taken before the family is added, so ranks run from 1 without gaps.
    line.emplace("rank", families.size() + 1);
    stamped_put(model, "families", id, std::move(line), stamp);
    families.push_back({id, kind});
  }
  return families;
}

// The id depends on nothing but family and `pk`, so shelves can rebuild it without a table of
// cards: "book" and 12 give "sample-book-12". It also means that two media with the same family
// and `pk` share one card.
std::string card_id(std::string_view family, std::int64_t pk) {
  return "sample-" + std::string(family) + "-" + std::to_string(pk);
}

// The field codes each family's cards fill, by family id.
using UsedCodes = std::unordered_map<std::string, platform_text::KeyedSet<>>;

// The card lines of media, put as JSON into a state: a card, a value, an item.
class JsonCards {
 public:
  // Keeps references to the state and the stamp, so both must outlive the sink. Sinks working at
  // the same time each need a state of their own, since nothing here locks.
  JsonCards(Lines& cards, const Stamp& stamp) : cards_(cards), stamp_(stamp) {}

  void card(const std::string& id, const std::string& family, std::optional<std::string> created) {
    json::Object line{{"familyId", json::Value(family)}};
    if (created) line.emplace("createdAt", std::move(*created));
    stamped_put(cards_, "cards", id, std::move(line), stamp_);
  }
  void value(std::string_view id, const std::string& card, const std::string& field, json::Value value) {
    stamped_put(cards_, "values", id,
                {{"cardId", json::Value(card)}, {"fieldId", json::Value(field)}, {"value", std::move(value)}},
                stamp_);
  }
  void item(std::string_view id, const std::string& card, const std::string& field, std::size_t rank,
            const std::string& text) {
    stamped_put(cards_, "items", id,
                {{"cardId", json::Value(card)},
                 {"fieldId", json::Value(field)},
                 {"text", json::Value(text)},
                 {"rank", json::Value(rank)}},
                stamp_);
  }

 private:
  Lines& cards_;
  const Stamp& stamp_;
};

// The same lines packed, a part of thousands of lines in a few buffers; their members in key order, so
// that each goes in without a search.
class PackedCards {
 public:
  // Room is asked for by the number of media: 256 of them give 4096 lines, 20480 members and
  // 458752 bytes of text.
  PackedCards(std::size_t media, const Stamp& stamp,
              std::shared_ptr<model::lines::PackedLines::Recycler> buffers)
      : made_(lines_a_medium * media, members_a_line * lines_a_medium * media,
              text_bytes * lines_a_medium * media, std::move(buffers)),
        stamp_(stamp) {}

  // The calls follow the keys' alphabetical order: "createdAt", "familyId", then the two of
  // `mark`. A new member must be put in at its place in that order.
  void card(const std::string& id, const std::string& family, std::optional<std::string> created) {
    made_.line(cards_, id);
    if (created) made_.text(created_at_, *created);
    made_.text(family_id_, family);
    mark();
  }
  void value(std::string_view id, const std::string& card, const std::string& field, json::Value value) {
    made_.line(values_, id).text(card_id_, card).text(field_id_, field);
    // The stamp comes before the value here, since "updatedAt" and "updatedBy" sort before
    // "value".
    mark();
    made_.value(value_, std::move(value));
  }
  void item(std::string_view id, const std::string& card, const std::string& field, std::size_t rank,
            const std::string& text) {
    made_.line(items_, id).text(card_id_, card).text(field_id_, field).number(rank_, rank).text(text_, text);
    mark();
  }
  // Can be called only on a sink being given up, because it moves the builder's contents out.
  model::lines::PackedLines take() && { return std::move(made_).take(); }

 private:
  // About how many lines a medium makes, and how many members and bytes of text a line holds.
  static constexpr std::size_t lines_a_medium = 16, members_a_line = 5, text_bytes = 112;

  void mark() { made_.text(updated_at_, stamp_.at).text(updated_by_, stamp_.by); }

  // Must stay declared before the names below: members are initialised in order of declaration,
  // and their initialisers call `made_`.
  model::lines::PackedLines::Builder made_;
  const Stamp& stamp_;
  // Each table and member name is registered once per sink, and the lines then refer to it by
  // number.
  std::uint32_t cards_ = made_.name("cards"), values_ = made_.name("values"), items_ = made_.name("items"),
                created_at_ = made_.name("createdAt"), family_id_ = made_.name("familyId"),
                card_id_ = made_.name("cardId"), field_id_ = made_.name("fieldId"),
                rank_ = made_.name("rank"), text_ = made_.name("text"), value_ = made_.name("value"),
                updated_at_ = made_.name("updatedAt"), updated_by_ = made_.name("updatedBy");
};

// Puts the value lines of one card, or an item line for each text of a list value.
template <class Cards>
void put_card_values(const read::Medium& medium, const std::string& card, const std::string& family,
                     const mapping::Mapping& mapping, const ImageNames& images,
                     std::optional<std::int64_t> zone, Cards& cards, UsedCodes& used_codes) {
  // Set at the card's first value, so a card that fills nothing adds no entry for its family. The
  // pointer stays good while the map grows, because an unordered map does not move its elements.
  platform_text::KeyedSet<>* used = nullptr;
  std::string id;
  for (const mapping::Field& field : mapping.fields) {
    auto value = value_of(medium, field, images, zone);
    if (!value) continue;
    if (!used) used = &used_codes[family];
    used->insert(field.code);
    // Must match the id that `put_fields` gives the field's line, family id, dot and code, as in
    // "book.title".
    const std::string field_id = family + "." + field.code;
    // One string is reused for all the card's ids to spare allocations. A value's id reads like
    // "sample-book-12|book.title".
    id.assign(card).append("|").append(field_id);
    if (const json::Array* items = value->as_array()) {
      const std::size_t prefix = id.size();
      for (std::size_t i = 0; i < items->size(); ++i) {
        const std::string& item = *(*items)[i].as_string();
        // Cuts the previous item's fingerprint off again. The item's id comes from its text and
        // not its position, so another order of the same texts changes the ranks but not the ids.
        id.resize(prefix);
        id.append("|").append(fingerprint::of(item));
        cards.item(id, card, field_id, i + 1, item);
      }
    } else {
      cards.value(id, card, field_id, std::move(*value));
    }
  }
}

// What the card step tells the steps after it. Each run or part fills its own, so the threads
// share none while they work.
struct CardsPut {
  UsedCodes used_codes;
  // The family id of each medium made a card, by `pk`; the first medium of a `pk` decides.
  std::unordered_map<std::int64_t, std::string> card_family;

  // What a later run of media put, joined to this.
  void join(CardsPut later) {
    // Codes are a plain union, but `try_emplace` keeps the family already there. Joins must
    // therefore follow the media's order for the first medium of a `pk` to decide.
    for (auto& [family, codes] : later.used_codes)
      for (const std::string& code : codes) used_codes[family].insert(code);
    for (auto& [pk, family] : later.card_family) card_family.try_emplace(pk, std::move(family));
  }
};

platform_text::KeyedMap<std::string> families_by_kind(const std::vector<Family>& families) {
  platform_text::KeyedMap<std::string> family_of_kind;
  // `kinds_present` gives each kind once, so no two families compete for a key.
  for (const Family& family : families) family_of_kind.insert(family.kind, family.id);
  return family_of_kind;
}

// Puts a card for each of the media whose kind has a family, with its values and items.
template <class Cards>
CardsPut put_cards(std::span<const read::Medium> media, const mapping::Mapping& mapping,
                   const ImageNames& images, std::optional<std::int64_t> zone,
                   const platform_text::KeyedMap<std::string>& family_of_kind, Cards& cards) {
  CardsPut put;
  for (const read::Medium& medium : media) {
    const std::string* family = family_of_kind.get(medium.type.value_or(""));
    if (!family) continue;
    // Two media may share a `pk` under different kinds. Both get cards, and the shelves then refer
    // to the card of the first.
    put.card_family.try_emplace(medium.pk, *family);
    const std::string card = card_id(*family, medium.pk);
    std::optional<std::string> created;
    if (medium.created) created = instant::text(created_ms(*medium.created));
    cards.card(card, *family, std::move(created));
    put_card_values(medium, card, *family, mapping, images, zone, cards, put.used_codes);
  }
  return put;
}

// Caps the runs however many processors there are.
constexpr std::size_t most_runs = 4;

// `put_cards` of every medium, in runs of media made at once and joined in the media's order, so that the
// lines and what they tell are those of one run over them all.
CardsPut put_all_cards(const read::Read& library, const mapping::Mapping& mapping, const ImageNames& images,
                       std::optional<std::int64_t> zone, const std::vector<Family>& families,
                       const Stamp& stamp, std::size_t run_media, Lines& cards) {
  const std::span<const read::Medium> media = library.media;
  // Too few media for one full run still make one run. With 10000 media, `run_media` of 4096 and
  // four processors, this gives 2 runs of 5000. The upper bound must be at least 1, as `clamp`
  // requires.
  const std::size_t runs = std::clamp<std::size_t>(media.size() / std::max<std::size_t>(run_media, 1), 1,
                                                   std::min(most_runs, foundation::processors()));
  // Rounded up so that the runs cover all the media: 10 media in 3 runs go as 4, 4 and 2.
  const std::size_t run_size = (media.size() + runs - 1) / runs;
  const platform_text::KeyedMap<std::string> family_of_kind = families_by_kind(families);
  // Sized in full before any run starts, because the runs hold references to its elements. It is
  // declared before `made`, whose futures wait for their threads when destroyed, so an exception
  // cannot free these states under a running thread.
  std::vector<Lines> run_cards(runs);
  std::vector<std::future<CardsPut>> made;
  for (std::size_t run = 0; run < runs; ++run) {
    // Rounding up can put a late run's start past the end: 5 media in 4 runs of 2 would start the
    // last at 6. The limit makes that run empty instead.
    const auto slice = media.subspan(std::min(media.size(), run * run_size));
    const auto work = [&, slice, run] {
      JsonCards sink(run_cards[run], stamp);
      return put_cards(slice.first(std::min(run_size, slice.size())), mapping, images, zone, family_of_kind,
                       sink);
    };
    try {
      // The first run is deferred, so the calling thread does it itself at `get` while the others
      // are already under way.
      made.push_back(std::async(run == 0 ? std::launch::deferred : std::launch::async, work));
    } catch (const std::system_error&) {
      // When no thread can be started, the run waits for its `get` and is made on the calling
      // thread, with the same result.
      made.push_back(std::async(std::launch::deferred, work));
    }
  }
  CardsPut put;
  for (std::size_t run = 0; run < runs; ++run) {
    // `get` must come before the append, since only then is that run's state complete; it also
    // passes on an exception thrown in the run.
    put.join(made[run].get());
    cards.append(std::move(run_cards[run]));
  }
  return put;
}

// Puts each family's fields: those its cards fill and those always shown, in the mapping's order; a role
// goes to the first of a family's fields that claims it.
void put_fields(const std::vector<Family>& families, const mapping::Mapping& mapping,
                const UsedCodes& used_codes, std::string_view language, const Stamp& stamp, Lines& model) {
  for (const Family& family : families) {
    const platform_text::KeyedSet<>* used = nullptr;
    // A family whose cards filled nothing has no entry, and then gets only the fields marked
    // `always`.
    if (const auto found = used_codes.find(family.id); found != used_codes.end()) used = &found->second;
    platform_text::KeyedSet<> roles;
    std::size_t rank = 0;
    for (const mapping::Field& field : mapping.fields) {
      if (!field.always.value_or(false) && !(used && used->contains(field.code))) continue;
      const mapping::Texts* labels = &field.label;
      if (field.by_kind) {
        // The kind's own labels replace the general ones as a whole; a kind not listed keeps the
        // general ones.
        if (const mapping::Texts* own = field.by_kind->get(family.kind)) labels = own;
      }
      json::Object line{{"familyId", json::Value(family.id)},
                        {"label", json::Value(mapping::text_in(*labels, language))},
                        {"type", json::Value(field.type)},
                        {"rank", json::Value(++rank)}};
      if (field.role && roles.insert(*field.role)) line.emplace("role", *field.role);
      stamped_put(model, "fields", family.id + "." + field.code, std::move(line), stamp);
    }
  }
}

// Puts a simple list for each shelf, with a member line for each of its media made a card.
void put_shelves(const read::Read& library, const std::unordered_map<std::int64_t, std::string>& card_family,
                 const Stamp& stamp, Lines& model, Lines& cards) {
  for (std::size_t s = 0; s < library.shelves.size(); ++s) {
    const read::Shelf& shelf = library.shelves[s];
    const std::string list = "list.shelf-" + std::to_string(shelf.pk);
    const auto made = model::lists::CardList::make(
        list, shelf.name.empty() ? std::string(fallback_name) : shelf.name, model::lists::ListKind::Simple,
        std::nullopt, model::lists::ListMatch::All, {}, static_cast<double>(s + 1));
    stamped_put(model, "lists", list, made.line(), stamp);
    for (std::size_t m = 0; m < shelf.members.size(); ++m) {
      const auto family = card_family.find(shelf.members[m]);
      // A medium that made no card is passed over, but ranks keep the shelf's positions: if the
      // second of three is missing, the others have ranks 1 and 3.
      if (family == card_family.end()) continue;
      const std::string card = card_id(family->second, shelf.members[m]);
      // The id joins list and card, so a medium that a shelf names twice comes under one id.
      stamped_put(
          cards, "listMembers", list + "." + card,
          {{"listId", json::Value(list)}, {"cardId", json::Value(card)}, {"rank", json::Value(m + 1)}},
          stamp);
    }
  }
}

// {table: {line id: line}}, a later line of the same id in place of an earlier one; no tombstones.
json::Object tables_of(Lines lines) {
  json::Value value = std::move(lines).take();
  json::Object tables = std::move(*value.as_object());
  tables.erase("tombstones");
  return tables;
}

}  // namespace

SourceLines lines(const read::Read& library, const mapping::Mapping& mapping, const ImageNames& images,
                  std::string_view language, std::optional<std::int64_t> zone, std::string_view at,
                  std::string_view by, std::size_t run_media) {
  const Stamp stamp{at, by};
  Lines model;
  Lines cards;
  const std::vector<Family> families = put_families(library, mapping, language, stamp, model);
  const CardsPut put = put_all_cards(library, mapping, images, zone, families, stamp, run_media, cards);
  put_fields(families, mapping, put.used_codes, language, stamp, model);
  put_shelves(library, put.card_family, stamp, model, cards);
  return {tables_of(std::move(model)), tables_of(std::move(cards))};
}

std::optional<bool> lines_in_parts(const read::Read& library, const mapping::Mapping& mapping,
                                   const ImageNames& images, std::string_view language,
                                   std::optional<std::int64_t> zone, std::string_view at, std::string_view by,
                                   const std::function<bool(SourceLines&&)>& take, std::size_t part_media) {
  // Only the source of the cover names differs, so both ways of giving parts run the same code.
  return lines_in_parts_as_named(library, mapping, part_names_of(images), language, zone, at, by, take,
                                 part_media);
}

// `take` is called on the calling thread alone, but `names_of` is called within the work handed to
// `making`, so it must bear being called from other threads.
std::optional<bool> lines_in_parts_as_named(const read::Read& library, const mapping::Mapping& mapping,
                                            const Reader::PartNames& names_of, std::string_view language,
                                            std::optional<std::int64_t> zone, std::string_view at,
                                            std::string_view by,
                                            const std::function<bool(SourceLines&&)>& take,
                                            std::size_t part_media) {
  const Stamp stamp{at, by};
  Lines model;
  const std::vector<Family> families = put_families(library, mapping, language, stamp, model);
  const platform_text::KeyedMap<std::string> family_of_kind = families_by_kind(families);
  {
    // Two media of one card, which a damaged store may hold, leave the last one's lines in the whole
    // lines; parts written one after the other would count that card twice.
    std::unordered_set<std::string> cards;
    cards.reserve(library.media.size());
    for (const read::Medium& medium : library.media) {
      const std::string* family = family_of_kind.get(medium.type.value_or(""));
      if (family && !cards.insert(card_id(*family, medium.pk)).second) return std::nullopt;
    }
  }
  const std::span<const read::Medium> media = library.media;
  // A part of 0 media would never move the loop below forward.
  part_media = std::max<std::size_t>(part_media, 1);
  CardsPut put;
  using Made = std::optional<std::pair<model::lines::PackedLines, CardsPut>>;
  // Takes in one finished part: its facts are joined before its lines are handed over. An empty
  // `made` means that `names_of` gave no names, and ends everything just as a refusal by `take`
  // does.
  const auto give = [&](Made made) {
    if (!made) return false;
    put.join(std::move(made->second));
    SourceLines part;
    part.packed_cards = std::move(made->first);
    return take(std::move(part));
  };
  {
    // The parts' buffers go round from the taker back to the threads that make them.
    const auto buffers = std::make_shared<model::lines::PackedLines::Recycler>();
    // A few parts are made ahead on other threads and taken in order, so that the taker's writing of one
    // overlaps the making of the next. Last, so that its threads end before what they read.
    foundation::InOrder<Made> making(2);
    for (std::size_t first = 0; first < media.size(); first += part_media) {
      // With no room left, the oldest part is given before another is started, which bounds how
      // many finished parts wait in memory.
      if (making.full() && !give(making.take())) return false;
      // The slice is captured by value because `first` moves on while the work may still be
      // running; what is captured by reference outlives `making`.
      making.start([&, slice = media.subspan(first, std::min(part_media, media.size() - first))]() -> Made {
        std::vector<std::uint64_t> entries;
        entries.reserve(slice.size());
        for (const read::Medium& medium : slice) entries.push_back(static_cast<std::uint64_t>(medium.pk));
        const std::optional<ImageNames> images = names_of(entries);
        if (!images) return std::nullopt;
        PackedCards sink(slice.size(), stamp, buffers);
        CardsPut made = put_cards(slice, mapping, *images, zone, family_of_kind, sink);
        return std::pair{std::move(sink).take(), std::move(made)};
      });
    }
    while (!making.empty())
      if (!give(making.take())) return false;
  }
  // Has to wait for the last part, since even the last medium may be the first to fill a field.
  put_fields(families, mapping, put.used_codes, language, stamp, model);
  Lines members;
  put_shelves(library, put.card_family, stamp, model, members);
  // Given even when there are no media, in which case it is the only part. Its answer is the
  // result of the whole.
  return take({tables_of(std::move(model)), tables_of(std::move(members))});
}

}  // namespace quillex::import::delicious::lines
