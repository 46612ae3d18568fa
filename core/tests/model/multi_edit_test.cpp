/*
 * Checks one edit applied to many cards at once, and the summary of what those cards hold. An edit
 * is read from JSON as three maps keyed by field id: values, added and removed. CommonFields finds
 * the fields that several families share and maps each shared id to the id used in each family.
 * of_family uses that mapping to turn a shared edit into one family's own, while of_common goes
 * the other way and adds the families' counts up under the shared id.
 */
#include "model/multi_edit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::model::multi_edit {
namespace {

using schema::Field;

// A bad text is reported but doesn't stop the test: the helper returns a value, which rules out a
// fatal assertion, so a JSON null stands in.
json::Value js(std::string_view text) {
  auto value = json::decode(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : json::Value();
}

std::vector<std::string> keys(const platform_text::KeyedSet<>& set) { return set.members(); }

// Serves the keyed maps, while the overload above serves sets. Keys come in the map's own order,
// so the comparisons check order as well as content.
template <class Map>
std::vector<std::string> keys(const Map& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.emplace_back(entry.key);
  return out;
}

Field field(std::string id, std::string family, std::string label, std::string type,
            std::vector<std::string> choices = {}, std::int64_t stars = 5) {
  Field f;
  f.id = std::move(id);
  f.family_id = std::move(family);
  f.label = std::move(label);
  f.type_name = std::move(type);
  f.choices = std::move(choices);
  f.stars = stars;
  return f;
}

TEST(MultiEdit, ReadsTheThreeMapsAndRefusesAnyOtherForm) {
  // A map that is present must be an object, so null is refused as well, and each entry of added
  // and removed must be a list of texts.
  for (const char* refused : {R"({"values": 3})", R"({"added": {"f2": "x"}})", R"({"removed": {"f2": [1]}})",
                              "[1, 2]", R"({"values": null})", R"("text")"}) {
    EXPECT_FALSE(MultiEdit::from_value(js(refused))) << refused;
  }

  auto empty = MultiEdit::from_value(js(R"({"other": 1})"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->is_empty());
  // An empty list of additions changes nothing and counts as empty, whereas a null value is an
  // edit in its own right.
  EXPECT_TRUE(MultiEdit::from_value(js(R"({"added": {"b": []}})"))->is_empty());
  EXPECT_FALSE(MultiEdit::from_value(js(R"({"values": {"a": null}})"))->is_empty());

  auto edit = MultiEdit::from_value(js(R"({"values": {"a": 1, "z": null}, "added": {"b": [], "c": ["x", "y"]},
                                   "removed": {"a": ["y"]}})"));
  ASSERT_TRUE(edit);
  // Fields come once each, from values first and then from the lists: "b" is skipped for its empty
  // list, and "a" isn't repeated for its removal.
  EXPECT_EQ(keys(edit->fields()), (std::vector<std::string>{"a", "z", "c"}));
  EXPECT_EQ(json::canonical(**edit->values.get("a")), "1");
  // The entry for "z" exists but holds an empty optional, which is how a JSON null is kept. That
  // is why reading the value of "a" takes two dereferences.
  EXPECT_FALSE(*edit->values.get("z"));
  EXPECT_EQ(*edit->added.get("c"), (std::vector<std::string>{"x", "y"}));
}

TEST(MultiEdit, KeysEqualUnderCanonicalEquivalenceAreOneField) {
  // "é" precomposed sorts after its decomposed form, which comes first and keeps its place.
  auto edit = MultiEdit::from_value(js(R"({"values": {"e\u0301": 1, "\u00e9": 2}})"));
  ASSERT_TRUE(edit);
  // One entry is left, with the key met first and the value met last, 2. Looking it up by either
  // spelling finds it.
  EXPECT_EQ(keys(edit->values), (std::vector<std::string>{"e\u0301"}));
  EXPECT_EQ(json::canonical(**edit->values.get("\u00e9")), "2");
}

TEST(CommonFields, AFieldIsSharedWhenEveryFamilyHasItWithTheSameLabelAndType) {
  CommonFields common({
      {"fa",
       {field("a-genre", "fa", "Genre", "choice", {"Rock", "Jazz", "Pop"}),
        field("a-note", "fa", "Note", "stars", {}, 10), field("a-titre", "fa", "Titre", "text"),
        field("a-annee", "fa", "Ann\u00e9e", "number"), field("a-image", "fa", "Image", "image"),
        field("a-photos", "fa", "Photos", "gallery"), field("a-pret", "fa", "Pr\u00eat", "loan"),
        field("a-style", "fa", "Style", "choice", {"Rock"}), field("a-odd", "fa", "Odd", "hologram")}},
      {"fb",
       {field("b-titre", "fb", "Titre", "text"), field("b-genre", "fb", "Genre", "choice", {"Pop", "Rock"}),
        field("b-note", "fb", "Note", "stars", {}, 5), field("b-annee-stars", "fb", "Ann\u00e9e", "stars"),
        field("b-annee", "fb", "Anne\u0301e", "number"), field("b-image", "fb", "Image", "image"),
        field("b-photos", "fb", "Photos", "gallery"), field("b-pret", "fb", "Pr\u00eat", "loan"),
        field("b-style", "fb", "Style", "choice", {"Jazz"}), field("b-odd", "fb", "Odd", "hologram")}},
  });
  std::vector<std::string> shared;
  for (const Field& f : common.fields) shared.push_back(f.id);
  // Shared fields take the ids and order of the first family. Année matches across its two
  // spellings and passes over fb's stars field of the same label. Image, gallery, loan and the
  // unknown type are not shared despite equal labels, and Style drops out because its choices have
  // nothing in common.
  EXPECT_EQ(shared, (std::vector<std::string>{"a-genre", "a-note", "a-titre", "a-annee"}));
  // The choices are those both families offer, in the first family's order, so Jazz goes. For the
  // stars, 10 and 5 give the lower, 5.
  EXPECT_EQ(common.fields[0].choices, (std::vector<std::string>{"Rock", "Pop"}));
  EXPECT_EQ(common.fields[1].stars, 5);
  EXPECT_EQ(*common.members.get("a-annee")->get("fb"), "b-annee");
  // The mapping includes the first family too, so every family can be looked up in the same way.
  EXPECT_EQ(keys(*common.members.get("a-genre")), (std::vector<std::string>{"fa", "fb"}));

  // A third family without "Titre" unshares it, though the first two have it.
  CommonFields three({{"fa", {field("a-titre", "fa", "Titre", "text")}},
                      {"fb", {field("b-titre", "fb", "Titre", "text")}},
                      {"fc", {field("c-nom", "fc", "Nom", "text")}}});
  EXPECT_TRUE(three.fields.empty());

  // A choice field without choices is never shared, even by one family.
  EXPECT_TRUE(CommonFields({{"fa", {field("a-genre", "fa", "Genre", "choice")}}}).fields.empty());
  EXPECT_TRUE(CommonFields(CommonFields::Families{}).fields.empty());
}

TEST(MultiEdit, OfFamilyTranslatesSharedFieldsAndDropsTheOthers) {
  CommonFields common(
      {{"fa", {field("a-titre", "fa", "Titre", "text"), field("a-tags", "fa", "Tags", "tags")}},
       {"fb", {field("b-tags", "fb", "Tags", "tags"), field("b-titre", "fb", "Titre", "text")}}});
  auto edit = MultiEdit::from_value(js(
      R"({"values": {"a-titre": "X", "other": 1}, "added": {"a-tags": ["t"]}, "removed": {"a-tags": ["u"]}})"));
  ASSERT_TRUE(edit);

  // Each of the three maps is translated to fb's ids. "other" isn't a shared field and is dropped,
  // even for fa, whose ids are the shared ones. A family outside the mapping gets an empty edit.
  MultiEdit in_b = edit->of_family("fb", common);
  EXPECT_EQ(keys(in_b.values), (std::vector<std::string>{"b-titre"}));
  EXPECT_EQ(keys(in_b.added), (std::vector<std::string>{"b-tags"}));
  EXPECT_EQ(keys(in_b.removed), (std::vector<std::string>{"b-tags"}));
  EXPECT_EQ(keys(edit->of_family("fa", common).values), (std::vector<std::string>{"a-titre"}));
  EXPECT_TRUE(edit->of_family("fc", common).is_empty());
}

TEST(CardsSummary, AgreesOnlyWhenEveryCardHoldsOneValue) {
  CardsSummary summary;
  // The count is what the held values are weighed against. "same" agrees with 3 of 3, while "some"
  // has a single value on 2 cards and so leaves one card without it.
  summary.count = 3;
  summary.values.insert("split", {{json::Value("Rock"), 2}, {json::Value("Jazz"), 1}});
  summary.values.insert("same", {{json::Value("Rock"), 3}});
  summary.values.insert("some", {{json::Value("Rock"), 2}});
  summary.items.insert("tags", {{"live", 3}});

  EXPECT_FALSE(summary.agrees("split"));
  EXPECT_TRUE(summary.agrees("same"));
  EXPECT_EQ(json::canonical(*summary.common("same")), "\"Rock\"");
  EXPECT_FALSE(summary.agrees("some"));
  EXPECT_FALSE(summary.common("some"));
  // A field that no card holds agrees, as all are alike in having nothing, but it has no common
  // value. So agrees alone doesn't promise that common returns one.
  EXPECT_TRUE(summary.agrees("nothing"));
  EXPECT_TRUE(summary.is_empty("nothing"));
  EXPECT_FALSE(summary.common("nothing"));
  EXPECT_FALSE(summary.is_empty("tags"));
  // A field with items doesn't agree, even with its one item on all 3 cards.
  EXPECT_FALSE(summary.agrees("tags"));
}

TEST(CardsSummary, OfCommonAddsTheCountsOfEachSharedFieldsMembers) {
  CommonFields common(
      {{"fa", {field("a-genre", "fa", "Genre", "text"), field("a-tags", "fa", "Tags", "tags")}},
       {"fb", {field("b-genre", "fb", "Genre", "text"), field("b-tags", "fb", "Tags", "tags")}}});
  CardsSummary summary;
  summary.count = 7;
  // The two spellings of "été" are one value: 1 card here and 2 in fb make 3, under the spelling
  // met first. That puts it ahead of Jazz and Rock with 2 each, so the counts must be sorted after
  // adding, not before.
  summary.values.insert("a-genre", {{json::Value("Jazz"), 2}, {json::Value("\u00e9t\u00e9"), 1}});
  summary.values.insert("b-genre", {{json::Value("Rock"), 2}, {json::Value("e\u0301te\u0301"), 2}});
  summary.values.insert("a-only", {{json::Value("x"), 7}});
  // fb's items go in before fa's, yet the result is filed under the shared id a-tags. "live" adds
  // up to 1 + 2 = 3, and "Live" stays apart because case counts.
  summary.items.insert("b-tags", {{"live", 1}, {"Live", 1}});
  summary.items.insert("a-tags", {{"live", 2}});

  CardsSummary shared = summary.of_common(common);
  // The number of cards is carried over unchanged; it isn't worked out again from the shared
  // fields. a-only is dropped, as it isn't shared.
  EXPECT_EQ(shared.count, 7);
  EXPECT_EQ(keys(shared.values), (std::vector<std::string>{"a-genre"}));
  std::vector<std::pair<std::string, std::int64_t>> values;
  for (const auto& held : *shared.values.get("a-genre"))
    values.emplace_back(*held.value.as_string(), held.cards);
  EXPECT_EQ(values, (std::vector<std::pair<std::string, std::int64_t>>{
                        {"\u00e9t\u00e9", 3}, {"Jazz", 2}, {"Rock", 2}}));
  std::vector<std::pair<std::string, std::int64_t>> items;
  for (const auto& held : *shared.items.get("a-tags")) items.emplace_back(held.text, held.cards);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::int64_t>>{{"live", 3}, {"Live", 1}}));
}

}  // namespace
}  // namespace quillex::model::multi_edit
