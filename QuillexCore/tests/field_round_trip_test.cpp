// A family and its fields, one of each type and one of a type this version does not know, every member
// filled, written as lines through the application's store into a real base and read back by each of the
// store's readers, member by member. A member that a line, the exported record or the application's
// reading forgets comes back at its default and fails here; a member added to a value fails the build
// until this test fills and compares it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "QuillexCore/store/collection_store.hpp"
#include "QuillexCore/tests/json_object.hpp"

namespace quillex::core_services::field_round_trip {
namespace {

// Converts to any member's type, so that an aggregate's braces take one per member and no more.
struct AnyMember {
  template <class T>
  operator T() const;
};

// The number of members of an aggregate: the most initializers its braces take.
template <class T, class... Taken>
consteval std::size_t member_count() {
  if constexpr (requires { T{Taken{}..., AnyMember{}}; }) {
    return member_count<T, Taken..., AnyMember>();
  } else {
    return sizeof...(Taken);
  }
}

constexpr std::size_t kFieldMembers = 12;
constexpr std::size_t kFamilyMembers = 7;

static_assert(member_count<Field>() == kFieldMembers,
              "model::schema::Field has a new member: bind it in members(Field), name it in kFieldNames and "
              "fill it in field_cases() and field_line(), then raise kFieldMembers");
static_assert(member_count<bridge::BaseField>() == kFieldMembers,
              "bridge::BaseField no longer carries one member per member of Field: give both the same "
              "members, read the new one in collection_store.cpp and fill it here");
static_assert(
    member_count<Family>() == kFamilyMembers,
    "model::schema::Family has a new member: bind it in members(Family), name it in kFamilyNames and "
    "fill it in the_family() and family_line(), then raise kFamilyMembers");
static_assert(member_count<bridge::BaseFamily>() == kFamilyMembers - 1,
              "bridge::BaseFamily carries the members of Family but the category: read a new one in "
              "collection_store.cpp and fill it here");

// Every member, in declaration order: binding them all stops the build here when one is added.
auto members(const Field& field) {
  const auto& [id, family_id, label, type_name, rank, role, choices, trashed_at, mandatory, auto_complete,
               default_text, stars] = field;
  return std::tie(id, family_id, label, type_name, rank, role, choices, trashed_at, mandatory, auto_complete,
                  default_text, stars);
}
constexpr std::array<std::string_view, kFieldMembers> kFieldNames = {
    "id",      "family_id",  "label",     "type_name",     "rank",         "role",
    "choices", "trashed_at", "mandatory", "auto_complete", "default_text", "stars"};

auto members(const Family& family) {
  const auto& [id, name, icon, color, category, rank, display] = family;
  return std::tie(id, name, icon, color, category, rank, display);
}
constexpr std::array<std::string_view, kFamilyMembers> kFamilyNames = {"id",       "name", "icon",   "color",
                                                                       "category", "rank", "display"};

// Calls check(i, a's member i, b's member i) for each member i, in order.
template <class Value, class Check>
void each_member(const Value& a, const Value& b, Check check) {
  const auto a_members = members(a);
  const auto b_members = members(b);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (check(I, std::get<I>(a_members), std::get<I>(b_members)), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<decltype(a_members)>>{});
}

template <class Value>
void expect_same_members(const Value& read, const Value& wanted, const auto& names,
                         const std::string& where) {
  each_member(read, wanted, [&](std::size_t i, const auto& got, const auto& expected) {
    EXPECT_EQ(got, expected) << where << ": " << names[i];
  });
}

// Fails for each member that no value of the table moves from its default: the round trip could not see
// that member lost.
template <class Value, std::size_t N>
void expect_every_member_filled(const std::vector<Value>& table,
                                const std::array<std::string_view, N>& names) {
  std::array<bool, N> filled{};
  for (const Value& value : table) {
    each_member(value, Value{}, [&](std::size_t i, const auto& member, const auto& blank) {
      filled[i] = filled[i] || !(member == blank);
    });
  }
  for (std::size_t i = 0; i < N; ++i)
    EXPECT_TRUE(filled[i]) << names[i] << " keeps its default in every case";
}

const std::string at = "2026-04-02T09:15:00.000Z";
const std::string device = "linux-round-trip";

Family the_family() {
  Family family;
  family.id = "fam-livres";
  family.name = "Livres anciens";
  family.icon = "book-half";
  family.color = "indigo";
  family.category = "books";
  family.rank = 3.7;
  family.display.columns = {{"f-text"}, {"f-date"}};
  family.display.sort = {"f-date"};
  family.display.ascending = false;
  family.display.period = "thisYear";
  family.display.card_shown = true;
  family.display.family_column_shown = false;
  return family;
}

// One field a type, its texts distinct from one another so that two members crossed on the way show, its
// rank no whole number and its stars off the default. The flags differ in two cases so that crossed flags
// show too; every other case sets both.
std::vector<Field> field_cases() {
  struct Case {
    std::string_view type;
    std::string_view role;
    std::vector<std::string> choices;
    std::string_view default_text;
    std::int64_t stars;
    bool mandatory;
    bool auto_complete;
  };
  const std::vector<Case> cases = {
      {"text", "title", {"Poche", "Relié"}, "Sans titre", 1, true, true},
      {"longText", "summary", {"Bref"}, "Résumé à venir", 2, true, false},
      {"choice", "series", {"Tome 1", "Tome 2", "Hors-série"}, "Tome 2", 3, false, true},
      {"tags", "people", {"roman", "essai"}, "roman noir", 4, true, true},
      {"number", "barcode", {"un"}, "42", 6, true, true},
      {"price", "purchasePrice", {"bon marché"}, "9.90", 7, true, true},
      {"date", "purchaseDate", {"hier"}, "2024-02-29", 8, true, true},
      {"dateTime", "readAt", {"matin"}, "2024-02-29T08:30:00.000Z", 9, true, true},
      {"checkbox", "wish", {"oui"}, "coché", 10, true, true},
      {"stars", "rating", {"★"}, "4 étoiles", 7, true, true},
      {"image", "mainImage", {"recto"}, "couverture.jpg", 2, true, true},
      {"gallery", "photos", {"verso"}, "dos.jpg", 3, true, true},
      {"loan", "lending", {"prêté"}, "Marie", 4, true, true},
      {"url", "link", {"fiche"}, "https://example.org/fiche", 6, true, true},
      {"hologram", "projection", {"bleu"}, "scintille", 8, true, true},
  };
  std::vector<Field> fields;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Field field;
    field.id = "f-" + std::string(c.type);
    field.family_id = the_family().id;
    field.label = "Champ « " + std::string(c.type) + " »";
    field.type_name = std::string(c.type);
    field.rank = static_cast<double>(i) + 0.1;
    field.role = std::string(c.role);
    field.choices = c.choices;
    field.trashed_at = "2026-03-0" + std::to_string(1 + i % 9) + "T12:00:00.000Z";
    field.mandatory = c.mandatory;
    field.auto_complete = c.auto_complete;
    field.default_text = std::string(c.default_text);
    field.stars = c.stars;
    fields.push_back(std::move(field));
  }
  return fields;
}

// The same field out of the trash, under an id of its own.
Field kept(Field field) {
  field.id += "-kept";
  field.trashed_at.reset();
  return field;
}

JSONValue texts(const std::vector<std::string>& items) {
  JSONValue::Array array;
  for (const std::string& item : items) array.emplace_back(item);
  return array;
}

JSONValue field_line(const Field& field) {
  auto line = object({{"familyId", field.family_id},
                      {"label", field.label},
                      {"type", field.type_name},
                      {"rank", field.rank},
                      {"choices", texts(field.choices)},
                      {"options", object({{"mandatory", field.mandatory},
                                          {"autoComplete", field.auto_complete},
                                          {"stars", static_cast<long long>(field.stars)}})},
                      {"updatedAt", at},
                      {"updatedBy", device}});
  if (field.role) line.as_object()->set("role", *field.role);
  if (field.trashed_at) line.as_object()->set("trashedAt", *field.trashed_at);
  if (field.default_text) line.as_object()->find("options")->as_object()->set("default", *field.default_text);
  return line;
}

JSONValue family_line(const Family& family) {
  auto line = object({{"name", family.name},
                      {"rank", family.rank},
                      {"display", JSONValue::from(json::Value(family.display.fields()))},
                      {"updatedAt", at},
                      {"updatedBy", device}});
  if (family.icon) line.as_object()->set("icon", *family.icon);
  if (family.color) line.as_object()->set("color", *family.color);
  if (family.category) line.as_object()->set("category", *family.category);
  return line;
}

const Field* with_id(const std::vector<Field>& fields, const std::string& id) {
  for (const Field& field : fields) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

class FieldRoundTrip : public ::testing::Test {
 protected:
  FieldRoundTrip()
      : folder_(std::filesystem::temp_directory_path() /
                ("quillex-field-round-trip-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    bridge::CollectionBase::open(path(), false);
  }
  ~FieldRoundTrip() override { std::filesystem::remove_all(folder_); }

  std::string path() const { return (folder_ / "round-trip.quillex").string(); }

  std::filesystem::path folder_;
};

TEST_F(FieldRoundTrip, EveryMemberOfAFamilyAndItsFieldsComesBack) {
  const Family family = the_family();
  const std::vector<Field> trashed = field_cases();
  std::vector<Field> shown;
  for (const Field& field : trashed) shown.push_back(kept(field));
  expect_every_member_filled(trashed, kFieldNames);
  expect_every_member_filled(std::vector<Family>{family}, kFamilyNames);

  LineState change;
  change.tables["families"][family.id] = family_line(family);
  for (const Field& field : trashed) change.tables["fields"][field.id] = field_line(field);
  for (const Field& field : shown) change.tables["fields"][field.id] = field_line(field);
  CollectionStore(path(), false).write(change, at, device);

  // A store of its own, so that nothing is read from what the writing one holds.
  CollectionStore store(path(), false);
  const std::vector<std::tuple<std::string, std::vector<Field>, const std::vector<Field>*>> readers = {
      {"fields in the trash", store.fields(family.id, true), &trashed},
      {"trashed fields", store.trashed_fields(), &trashed},
      {"fields", store.fields(family.id, false), &shown},
      {"all fields", store.all_fields(), &shown},
  };
  for (const auto& [reader, fields, wanted] : readers) {
    EXPECT_EQ(fields.size(), wanted->size()) << reader;
    for (const Field& field : *wanted) {
      const Field* read = with_id(fields, field.id);
      ASSERT_TRUE(read) << reader << ": " << field.id;
      expect_same_members(*read, field, kFieldNames, reader + ", " + field.id);
    }
  }

  // The exported record leaves the category out by design; the family's line keeps it.
  const auto families = store.families();
  ASSERT_EQ(families.size(), 1u);
  Family uncategorised = family;
  uncategorised.category.reset();
  expect_same_members(families[0], uncategorised, kFamilyNames, "families");
  const auto line = store.line("families", family.id);
  ASSERT_TRUE(line);
  const auto from_line = Family::from_line(family.id, *line->to_core());
  ASSERT_TRUE(from_line);
  expect_same_members(*from_line, family, kFamilyNames, "family line");
}

}  // namespace
}  // namespace quillex::core_services::field_round_trip
