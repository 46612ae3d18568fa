#include "model/collection_model.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "fingerprint/fingerprint.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "model/tables.hpp"
#include "platform_text/case_and_search.hpp"
#include "platform_text/characters.hpp"
#include "platform_text/normalization.hpp"
#include "platform_text/utf8.hpp"
#include "uuid/uuid.hpp"

namespace quillex::model::collection_model {

namespace {

using lines::LineState;

// The fresh ids of one part: each id met is drawn from its NFC under the key, and kept for the rest of the
// part, where the same ids stand again and again.
class FreshIds {
 public:
  explicit FreshIds(const std::array<std::uint8_t, 32>& key) : key_(key) {}

  const std::string& of(std::string_view id) {
    if (const std::string* known = ids_.get(id)) return *known;
    std::string keyed(reinterpret_cast<const char*>(key_.data()), key_.size());
    keyed += platform_text::nfc(id);
    const auto digest = fingerprint::sha256_digest(keyed);
    std::array<std::uint8_t, 16> bits;
    std::copy_n(digest.begin(), bits.size(), bits.begin());
    ids_.insert(id, uuid::of_bits(bits));
    return *ids_.get(id);
  }

 private:
  const std::array<std::uint8_t, 32>& key_;
  platform_text::KeyedMap<std::string, platform_text::Canonical> ids_;
};

// Keys whose text is an id, and keys whose array of texts are ids.
constexpr std::array<std::string_view, 6> kIdKeys = {"familyId", "field",    "cardId",
                                                     "fieldId",  "folderId", "listId"};
constexpr std::array<std::string_view, 3> kIdListKeys = {"families", "fields", "group"};

// Which of the names the key is, if any. Asked of every member of every line: the names are ASCII, which
// only the same bytes equal canonically, so only a key of other characters is normalised to be compared.
std::optional<std::size_t> place_among(std::string_view key, std::span<const std::string_view> names) {
  for (std::size_t n = 0; n < names.size(); ++n)
    if (key == names[n]) return n;
  if (platform_text::utf8::is_ascii(key)) return std::nullopt;
  for (std::size_t n = 0; n < names.size(); ++n)
    if (platform_text::equal(key, names[n])) return n;
  return std::nullopt;
}

bool is_one_of(std::string_view key, std::span<const std::string_view> names) {
  return place_among(key, names).has_value();
}

void rewrite(json::Value& value, FreshIds& fresh);

// An id, or a list of ids, replaced; any other member rewritten within. An id member of another shape, or a
// list holding anything but texts, stays as it is.
void rewrite_member(std::string_view key, json::Value& value, FreshIds& fresh) {
  if (is_one_of(key, kIdKeys)) {
    if (const std::string* id = value.as_string()) value = json::Value(fresh.of(*id));
    return;
  }
  if (is_one_of(key, kIdListKeys)) {
    json::Array* items = value.as_array();
    if (!items) return;
    for (const json::Value& item : *items)
      if (!item.is_string()) return;
    for (json::Value& item : *items) item = json::Value(fresh.of(*item.as_string()));
    return;
  }
  rewrite(value, fresh);
}

// Every id within the value replaced in its place.
void rewrite(json::Value& value, FreshIds& fresh) {
  if (json::Array* items = value.as_array()) {
    for (json::Value& item : *items) rewrite(item, fresh);
  } else if (json::Object* members = value.as_object()) {
    for (auto& [key, member] : *members) rewrite_member(key, member, fresh);
  }
}

const std::string* text_field(const json::Value& value, std::string_view key) {
  const json::Value* member = json::field(value, key);
  return member ? member->as_string() : nullptr;
}

// The id of a family's compact layout is the family id followed by this.
constexpr std::string_view kCompactSuffix = ".compact";

// The family whose compact layout the id names, when it names one.
std::optional<std::string_view> compact_layout_family(std::string_view table, std::string_view id) {
  if (!platform_text::equal(table, tables::layouts) || id.size() <= kCompactSuffix.size() ||
      !id.ends_with(kCompactSuffix))
    return std::nullopt;
  return id.substr(0, id.size() - kCompactSuffix.size());
}

// The family a line of the model belongs to, read before any id is replaced; nothing when it has none.
std::optional<std::string_view> family_of(std::string_view table, std::string_view id,
                                          const json::Value& line) {
  if (platform_text::equal(table, tables::families)) return id;
  if (const std::string* family = text_field(line, "familyId")) return *family;
  if (platform_text::equal(table, tables::layouts)) return compact_layout_family(table, id).value_or(id);
  return std::nullopt;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

// The new id of a line, from its id in the model and the texts of its rewritten members (`text(key)`, a
// pointer to the text or none).
template <class Text>
std::string new_id_of(std::string_view table, std::string_view id, Text&& text, FreshIds& fresh) {
  if (platform_text::equal(table, tables::values)) {
    const auto card = text("cardId");
    const auto field = text("fieldId");
    if (card && field) return joined({*card, *field});
  } else if (platform_text::equal(table, tables::items)) {
    const auto card = text("cardId");
    const auto field = text("fieldId");
    const auto element = text("text");
    if (card && field && element) return joined({*card, *field, fingerprint::of(*element)});
  } else if (platform_text::equal(table, tables::list_members)) {
    const auto list = text("listId");
    const auto card = text("cardId");
    if (list && card) return joined({*list, *card});
  } else if (platform_text::equal(table, tables::views)) {
    const std::vector<std::string_view> parts = platform_text::split_omitting(id, U'.');
    auto element = text("listId");
    if (!element) element = text("familyId");
    if (element && !parts.empty()) return joined({*element, parts.back()});
    // The views of everything are not tied to any element: they keep their ids.
    if (!parts.empty() && parts.front() == "all") return std::string(id);
  } else if (const auto family = compact_layout_family(table, id)) {
    // Kept in its id form, so that it is still found as the family's compact layout.
    return std::string(fresh.of(*family)) + std::string(kCompactSuffix);
  }
  return fresh.of(id);
}

std::string new_id(std::string_view table, std::string_view id, const json::Value& value, FreshIds& fresh) {
  return new_id_of(
      table, id, [&](std::string_view key) { return value.is_object() ? text_field(value, key) : nullptr; },
      fresh);
}

}  // namespace

std::optional<CollectionModel> CollectionModel::decode(std::string_view bytes) {
  std::optional<json::Read> read = json::parse(bytes);
  if (!read) return std::nullopt;
  const json::Value document = std::move(*read).into_value();
  if (!document.is_object()) return std::nullopt;

  std::optional<LineState> samples;
  if (const json::Value* value = json::field(document, "samples"); value && !value->is_null()) {
    samples = LineState::from_value(*value);
    if (!samples) return std::nullopt;
  }
  const std::string* id = text_field(document, "id");
  const std::string* name = text_field(document, "name");
  if (!id || !name) return std::nullopt;
  const json::Value* state_value = json::field(document, "state");
  if (!state_value) return std::nullopt;
  std::optional<LineState> state = LineState::from_value(*state_value);
  if (!state) return std::nullopt;
  return CollectionModel{*id, *name, std::move(*state), std::move(samples)};
}

FreshLines::FreshLines(std::string_view at, std::string_view by) : at_(at), by_(by) {
  uuid::system_randomness(key_);
}

void FreshLines::add(const LineState& source, const std::optional<Families>& families, LineState& out) const {
  FreshIds fresh(key_);
  const json::Value null_line;
  for (const auto& [table, table_lines] : source.tables) {
    for (const auto& [id, shared] : table_lines) {
      const json::Value& line = shared ? *shared : null_line;
      if (families) {
        const std::optional<std::string_view> family = family_of(table, id, line);
        if (!family || !families->contains(*family)) continue;
      }
      json::Value value = line;
      rewrite(value, fresh);
      std::string id_now = new_id(table, id, value, fresh);
      out.put(table, id_now, lines::restamped(std::move(value), at_, by_));
    }
  }
}

bool FreshLines::add(json::Object tables, LineState& out) const {
  FreshIds fresh(key_);
  for (auto& [table, table_lines] : tables) {
    json::Object* members = table_lines.as_object();
    if (!members) return false;
    if (table == "tombstones") continue;
    for (auto& [id, line] : *members) {
      rewrite(line, fresh);
      std::string id_now = new_id(table, id, line, fresh);
      out.put(table, id_now, lines::restamped(std::move(line), at_, by_));
    }
  }
  return true;
}

lines::PackedLines FreshLines::renewed(const lines::PackedLines& packed,
                                       std::shared_ptr<lines::PackedLines::Recycler> buffers) const {
  FreshIds fresh(key_);
  lines::PackedLines::Builder made(packed.size(), 0, 0, std::move(buffers));
  const std::uint32_t updated_at = made.name("updatedAt"), updated_by = made.name("updatedBy");
  std::array<std::string, kIdKeys.size()> ids_of_keys;
  packed.each([&](std::string_view table, std::string_view id, const lines::PackedLines::Line& line) {
    if (table == "tombstones") return;
    // A member's text as the line rewritten holds it: an id member's its fresh id, as `rewrite_member`
    // gives it, copied into the place of its key, where no later fresh id moves it.
    const auto rewritten = [&](std::size_t m) -> std::optional<std::string_view> {
      const auto text = line.text(m);
      if (!text) return text;
      const auto id_key = place_among(line.key(m), kIdKeys);
      if (!id_key) return text;
      return ids_of_keys[*id_key].assign(fresh.of(*text));
    };
    const auto text_of = [&](std::string_view key) -> std::optional<std::string_view> {
      const auto m = line.find(key);
      return m ? rewritten(*m) : std::nullopt;
    };
    made.line(made.name(table), new_id_of(table, id, text_of, fresh));
    for (std::size_t m = 0; m < line.size(); ++m) {
      const std::string_view key = line.key(m);
      // The mark is the renewal's, put last.
      if (key == "updatedAt" || key == "updatedBy") continue;
      if (const auto text = rewritten(m)) {
        made.text(made.name(key), *text);
      } else if (const json::Value* held = line.held(m)) {
        json::Value value = *held;
        rewrite_member(key, value, fresh);
        made.value(made.name(key), std::move(value));
      } else {
        made.member(made.name(key), line, m);
      }
    }
    made.text(updated_at, at_).text(updated_by, by_);
  });
  return std::move(made).take_in_order();
}

void FreshLines::add(std::vector<lines::TextLine> made, std::vector<lines::TextLine>& texts,
                     LineState& out) const {
  FreshIds fresh(key_);
  for (lines::TextLine& line : made) {
    if (is_one_of(line.key(), kIdListKeys)) {
      json::Value value = line.json();
      rewrite(value, fresh);
      std::string id_now = new_id(line.table(), line.id(), value, fresh);
      out.put(line.table(), id_now, lines::restamped(std::move(value), at_, by_));
      continue;
    }
    // The list is of texts under a key of no ids: only the other members change.
    json::Value members(std::move(line.members()));
    rewrite(members, fresh);
    line.set_id(new_id(line.table(), line.id(), members, fresh));
    line.members() = std::move(*lines::restamped(std::move(members), at_, by_).as_object());
    texts.push_back(std::move(line));
  }
}

LineState CollectionModel::lines(std::string_view at, std::string_view by, bool with_samples,
                                 const std::optional<Families>& families) const {
  const FreshLines fresh(at, by);
  LineState out;
  fresh.add(state, families, out);
  if (with_samples && samples) fresh.add(*samples, families, out);
  return out;
}

}  // namespace quillex::model::collection_model
