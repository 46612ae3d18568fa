/*
 * Pins how a model of a collection becomes the lines of a new one. Decoding gives a state and
 * optional samples; writing lines replaces the ids of the model with fresh ones wherever they
 * stand as ids, stamps each line with the given time and device, and may narrow the result to
 * chosen families. The same renewal is checked on a state that is copied, on JSON tables that are
 * taken over and on packed lines. Fresh ids differ between calls of lines, so the tests find lines
 * by content, number the ids by appearance, or compare results of one renewer.
 */
#include "model/collection_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/model.hpp"
#include "fingerprint/fingerprint.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/fresh_ids.hpp"

namespace quillex::model::collection_model {
namespace {

using quillex::json::Value;
using quillex::model::lines::LineState;
using Families = quillex::platform_text::KeyedSet<quillex::platform_text::Canonical>;

constexpr std::string_view kAt = "2025-03-04T05:06:07.089Z";
constexpr std::string_view kBy = "device-1";

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(QUILLEX_TEST_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The fatal ASSERT macros return without a value and cannot stand in a function that returns one,
// so the failure is recorded and an empty model goes back to the test, which runs on.
CollectionModel library() {
  auto model = CollectionModel::decode(fixture("library-model.json"));
  if (!model) ADD_FAILURE() << "the fixture is not a model";
  return model ? std::move(*model) : CollectionModel{};
}

// The set is returned even when it is empty: an empty set chooses no family, while nullopt in its
// place sets no limit.
std::optional<Families> families(std::initializer_list<std::string_view> ids) {
  Families set;
  for (std::string_view id : ids) set.insert(id);
  return set;
}

// Every line as "table/id line", fresh ids named by their order of appearance.
std::string shape(const LineState& state) {
  // One numbering serves the whole state, so an id used in several tables keeps its number: the
  // family #0 is also #0 in the lines of its fields and layouts.
  quillex::testing::FreshIdNames names;
  std::string out;
  for (const auto& [table, lines] : state.tables)
    for (const auto& [id, line] : lines)
      out +=
          names.replaced(std::string(table) + "/" + std::string(id) + " " + quillex::json::canonical(*line)) +
          "\n";
  return out;
}

// Every line as "table/id line", in the state's order.
std::vector<std::string> lines_in_order(const LineState& state) {
  std::vector<std::string> lines;
  for (const auto& [table, table_lines] : state.tables)
    for (const auto& [id, line] : table_lines)
      lines.push_back(LineState::key(table, id) + " " + quillex::json::canonical(*line));
  return lines;
}

std::vector<std::string> ids_of(const LineState& state, std::string_view table) {
  std::vector<std::string> ids;
  if (const auto* lines = state.table(table))
    for (const auto& [id, line] : *lines) ids.emplace_back(id);
  return ids;
}

std::string text(const Value* value) { return value && value->as_string() ? *value->as_string() : "<none>"; }

std::string member(const LineState& state, std::string_view table, std::string_view id,
                   std::string_view key) {
  const Value* line = state.get(table, id);
  return text(line ? line->find(key) : nullptr);
}

}  // namespace

TEST(CollectionModel, OneFreshIdStandsWhereverTheModelIdStood) {
  const LineState out = library().lines(kAt, kBy, true, std::nullopt);
  EXPECT_TRUE(out.tombstones.empty());

  const auto family_ids = ids_of(out, "families");
  ASSERT_EQ(family_ids.size(), 2u);
  const std::string book = family_ids[0];
  EXPECT_EQ(member(out, "families", book, "name"), "Book");

  std::string title, tags;
  for (const std::string& id : ids_of(out, "fields")) {
    if (member(out, "fields", id, "label") == "Title") title = id;
    if (member(out, "fields", id, "label") == "Tags") tags = id;
  }
  EXPECT_EQ(member(out, "fields", title, "familyId"), book);
  EXPECT_EQ(member(out, "fields", tags, "familyId"), book);

  // The wide layout under the family id; the compact one keeps its form, so it stays the family's.
  EXPECT_EQ(text(&out.get("layouts", book)
                      ->find("tabs")
                      ->as_array()
                      ->at(0)
                      .as_object()
                      ->find("items")
                      ->second.as_array()
                      ->at(0)
                      .as_object()
                      ->find("field")
                      ->second),
            title);
  ASSERT_NE(out.get("layouts", book + ".compact"), nullptr);
  // Two layouts belong to the family Book, wide and compact, and one to the other family.
  EXPECT_EQ(ids_of(out, "layouts").size(), 3u);

  const std::string card = ids_of(out, "cards").at(0);
  const std::string list = ids_of(out, "lists").at(0);
  EXPECT_EQ(member(out, "cards", card, "familyId"), book);
  // Joined ids are renewed part by part: a value is card.field, an item card.field.fingerprint.
  // The fingerprint is taken from the text "SF" and not from an id, so it stays the same.
  EXPECT_EQ(ids_of(out, "values"), std::vector<std::string>{card + "." + title});
  EXPECT_EQ(ids_of(out, "items"),
            std::vector<std::string>{card + "." + tags + "." + quillex::fingerprint::of("SF")});
  EXPECT_EQ(ids_of(out, "listMembers"), std::vector<std::string>{list + "." + card});
  EXPECT_EQ(member(out, "lists", list, "folderId"), ids_of(out, "folders").at(0));

  // Views: of a list or family under the fresh element and the class of device; "all" keeps its id.
  const auto views = ids_of(out, "views");
  for (const std::string& id : {list + ".phone", book + ".desktop", std::string("all.desktop")})
    EXPECT_NE(std::find(views.begin(), views.end(), id), views.end()) << id;
  // The id inside the view's group list must be the fresh one the field line got, or the view
  // would group by a field that does not exist.
  EXPECT_EQ(out.get("views", book + ".desktop")->find("group")->as_array()->at(0), Value(title));

  // An array of ids holding anything but texts is carried over as it is.
  EXPECT_EQ(quillex::json::canonical(*out.get("lists", list)->find("mixed")),
            R"({"families":["fam-book",7]})");

  for (const auto& [table, lines] : out.tables)
    for (const auto& [id, line] : lines) {
      EXPECT_EQ(text(line->find("updatedAt")), kAt) << table << "/" << id;
      EXPECT_EQ(text(line->find("updatedBy")), kBy) << table << "/" << id;
    }
  // No id of the model survives where ids stand (the view of everything and "mixed" hold some elsewhere).
  const std::string written = out.canonical();
  // The quotes limit the search to whole texts. fam-book is not on the list since "mixed" still
  // holds it.
  for (std::string_view id : {"fam-disc", "fld-tags", "fld-artist", "card-1", "list-read", "fold-main"})
    EXPECT_EQ(written.find(std::string("\"") + std::string(id) + "\""), std::string::npos) << id;
}

// Lines taken over have their ids replaced in place: they get the ids and values, in the same order, of the
// same lines copied; a table that is no object is refused.
TEST(CollectionModel, LinesTakenOverGetWhatLinesCopiedGet) {
  const CollectionModel model = library();
  // One renewer serves both calls and gives a model id the same fresh id each time, which is why
  // whole lines, ids included, can be compared.
  const FreshLines fresh(kAt, kBy);
  LineState copied;
  fresh.add(model.state, std::nullopt, copied);
  Value tables = model.state.to_value();
  LineState taken;
  ASSERT_TRUE(fresh.add(std::move(*tables.as_object()), taken));
  EXPECT_GT(lines_in_order(copied).size(), 10u);
  EXPECT_EQ(lines_in_order(taken), lines_in_order(copied));
  LineState refused;
  EXPECT_FALSE(fresh.add(json::Object{{"cards", Value("none")}}, refused));
}

// Packed lines are renewed as their JSON form is, line for line and in the same order, on lines of every
// table of a model (ids in texts, in lists and deep in objects), given backwards, one id twice (the later
// kept, with a number past 32 bits), a line with its members out of key order, and two ids of one canonical
// form, which get one fresh id: the later line in the place of the first, as a line state puts them.
TEST(CollectionModel, PackedLinesGetWhatTheirJsonFormGets) {
  const CollectionModel model = library();
  // The pointers lead into the model's state, so the model has to outlive this list.
  std::vector<std::tuple<std::string, std::string, const Value*>> given;
  for (const auto& [table, lines] : model.state.tables)
    for (const auto& [id, line] : lines) given.emplace_back(std::string(table), std::string(id), line.get());
  ASSERT_GT(given.size(), 10u);
  std::reverse(given.begin(), given.end());
  lines::PackedLines::Builder made;
  const auto pack = [&](const std::string& table, const std::string& id, const Value& line, bool backwards) {
    made.line(made.name(table), id);
    std::vector<std::pair<std::string, Value>> members(line.as_object()->begin(), line.as_object()->end());
    if (backwards) std::reverse(members.begin(), members.end());
    for (const auto& [key, member] : members) {
      // Only a member held as an unsigned whole number takes the number path; as_u64 is asked
      // first, so as_number is not followed on a text or a list. Any other member goes in as a
      // JSON value.
      if (const auto whole = member.as_u64(); whole && member.as_number()->as_unsigned())
        made.number(made.name(key), *whole);
      else
        made.value(made.name(key), member);
    }
  };
  for (const auto& [table, id, line] : given) pack(table, id, *line, table == "cards");
  // After the reversal this is the last line of the model. It is packed again with a new label and
  // with the count 2^40 + 5 = 1099511627781, which 32 bits cannot hold, and this later copy must
  // win.
  const auto& [table, id, line] = given.front();
  Value changed = *line;
  (*changed.as_object())["label"] = Value("given again");
  (*changed.as_object())["count"] = Value(std::uint64_t{1} << 40 | 5);
  pack(table, id, changed, false);
  // Both ids read the same but differ in bytes. In the packed tables they are still two lines, and
  // only the renewal gives them one fresh id; createdAt tells the two lines apart.
  const std::string composed = "caf\u00e9", decomposed = "cafe\u0301";
  const Value card = quillex::json::object({{"familyId", Value("fam-book")}, {"updatedAt", Value(kAt)}});
  Value other_card = card;
  (*other_card.as_object())["createdAt"] = Value("2024-01-01T00:00:00.000Z");
  pack("cards", composed, card, false);
  pack("cards", decomposed, other_card, false);
  const lines::PackedLines packed = std::move(made).take();

  json::Object expected = *model.state.to_value().as_object();
  expected.erase("tombstones");
  (*expected[table].as_object())[id] = changed;
  Value& cards = expected["cards"];
  // Indexing adds an entry when the model has no cards table, so it is made an object before lines
  // go in.
  if (!cards.is_object()) cards = json::Object();
  (*cards.as_object())[composed] = card;
  (*cards.as_object())[decomposed] = other_card;
  EXPECT_EQ(packed.tables(), expected);
  const FreshLines fresh(kAt, kBy);
  LineState general;
  ASSERT_TRUE(fresh.add(packed.tables(), general));
  std::vector<std::string> renewed;
  fresh.renewed(packed).each(
      [&](std::string_view table, std::string_view id, const lines::PackedLines::Line& line) {
        renewed.push_back(LineState::key(table, id) + " " + quillex::json::canonical(line.json()));
      });
  // Three lines were packed on top of the given ones: the repeat replaces its first copy and the
  // two spellings become one line, which leaves one more.
  EXPECT_EQ(renewed.size(), given.size() + 1);
  EXPECT_EQ(renewed, lines_in_order(general));
}

TEST(CollectionModel, TwoCallsShareOnlyTheViewsOfEverything) {
  const CollectionModel model = library();
  const LineState first = model.lines(kAt, kBy, true, std::nullopt);
  const LineState second = model.lines(kAt, kBy, true, std::nullopt);
  EXPECT_EQ(shape(first), shape(second));
  std::vector<std::string> shared;
  for (const auto& [table, lines] : first.tables)
    for (const auto& [id, line] : lines)
      if (second.get(table, id)) shared.emplace_back(id);
  // This id is built on no element of the model, so it is not renewed and turns up in both
  // results.
  EXPECT_EQ(shared, std::vector<std::string>{"all.desktop"});
}

TEST(CollectionModel, ChosenFamiliesTakeOnlyTheirOwnLines) {
  const LineState out = library().lines(kAt, kBy, true, families({"fam-book"}));
  // Tags comes before Title and so takes #1. The card line is there without values or items, and
  // lists, folders and the view of everything are absent.
  EXPECT_EQ(
      shape(out),
      "families/#0 "
      "{\"name\":\"Book\",\"rank\":1,\"updatedAt\":\"2025-03-04T05:06:07.089Z\",\"updatedBy\":\"device-1\"}\n"
      "fields/#1 "
      "{\"familyId\":\"#0\",\"label\":\"Tags\",\"rank\":2,\"type\":\"tags\",\"updatedAt\":\"2025-03-04T05:06:"
      "07.089Z\",\"updatedBy\":\"device-1\"}\n"
      "fields/#2 "
      "{\"familyId\":\"#0\",\"label\":\"Title\",\"rank\":1,\"type\":\"text\",\"updatedAt\":\"2025-03-04T05:"
      "06:07.089Z\",\"updatedBy\":\"device-1\"}\n"
      "layouts/#0 "
      "{\"tabs\":[{\"items\":[{\"field\":\"#2\",\"x\":0}]}],\"updatedAt\":\"2025-03-04T05:06:07.089Z\","
      "\"updatedBy\":\"device-1\"}\n"
      "layouts/#0.compact "
      "{\"tabs\":[{\"items\":[{\"field\":\"#1\",\"x\":0}]}],\"updatedAt\":\"2025-03-04T05:06:07.089Z\","
      "\"updatedBy\":\"device-1\"}\n"
      "views/#0.desktop "
      "{\"familyId\":\"#0\",\"group\":[\"#2\"],\"updatedAt\":\"2025-03-04T05:06:07.089Z\",\"updatedBy\":"
      "\"device-1\"}\n"
      "cards/#3 "
      "{\"createdAt\":\"2024-01-01T00:00:00.000Z\",\"familyId\":\"#0\",\"updatedAt\":\"2025-03-04T05:06:07."
      "089Z\",\"updatedBy\":\"device-1\"}\n");

  EXPECT_TRUE(library().lines(kAt, kBy, true, families({})).is_empty());
}

TEST(CollectionModel, AbsentOrNullSamplesAddNothing) {
  // The text is cut at the samples and closed again, which works only while they are the last
  // member of the fixture.
  std::string text = fixture("library-model.json");
  const auto samples = text.find("\"samples\"");
  ASSERT_NE(samples, std::string::npos);
  const auto without = CollectionModel::decode(text.substr(0, samples) + "\"samples\": null}");
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->samples);
  EXPECT_EQ(shape(without->lines(kAt, kBy, true, std::nullopt)),
            shape(library().lines(kAt, kBy, false, std::nullopt)));
}

TEST(CollectionModel, WhatIsNoModelIsRefused) {
  const std::string state = R"("state": {"families": {"f": {"name": "F"}}})";
  // The cases built with this state have one defect each, so that defect alone can be the reason
  // for the refusal.
  for (const std::string& bytes : {
           std::string("not json"),
           std::string("[1, 2]"),
           R"({"name": "N", )" + state + "}",
           R"({"id": 3, "name": "N", )" + state + "}",
           R"({"id": "m", "name": null, )" + state + "}",
           std::string(R"({"id": "m", "name": "N"})"),
           std::string(R"({"id": "m", "name": "N", "state": [1]})"),
           std::string(R"({"id": "m", "name": "N", "state": {"families": 1}})"),
           R"({"id": "m", "name": "N", "samples": 2, )" + state + "}",
           R"({"id": "m", "name": "N", "samples": {"tombstones": {"a/b": 1}}, )" + state + "}",
       }) {
    EXPECT_FALSE(CollectionModel::decode(bytes)) << bytes;
    // The exported function answers with one kind and one fixed text, whatever the defect.
    const auto refused = quillex::base::model::collection_model_lines(bytes, kAt, kBy, true, std::nullopt);
    ASSERT_FALSE(refused) << bytes;
    EXPECT_EQ(refused.error().kind, quillex::base::BaseProblem::Kind::Refused);
    EXPECT_EQ(refused.error().text, "not a model of collection");
  }
}

TEST(CollectionModel, ExportedFunctionWritesCanonicalLinesOfTheChosenFamilies) {
  const auto text = quillex::base::model::collection_model_lines(
      fixture("library-model.json"), kAt, kBy, false, std::vector<std::string>{"fam-disc", "fam-disc"});
  ASSERT_TRUE(text) << text.error().text;
  // Reading the text and writing it again must return the same bytes, which shows that it was
  // canonical already.
  const auto state = LineState::from_value(*quillex::json::decode(*text));
  ASSERT_TRUE(state);
  EXPECT_EQ(state->canonical(), *text);
  EXPECT_EQ(ids_of(*state, "families").size(), 1u);
  EXPECT_EQ(ids_of(*state, "fields").size(), 1u);
  EXPECT_EQ(ids_of(*state, "layouts").size(), 1u);
  EXPECT_EQ(ids_of(*state, "views").size(), 1u);
  EXPECT_TRUE(state->tombstones.empty());
  // One family, field, layout and view make four, so no other table has a line.
  EXPECT_EQ(state->line_count(), 4u);
}

}  // namespace quillex::model::collection_model
