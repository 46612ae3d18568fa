// The collection store over the demo collection written by the core: its reads, an undoable write undone
// and redone through the undo stack, the texts it sends, a base that is not there, a busy base, and a write
// whose flush failed.
#include "QuillexCore/store/collection_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "QuillexCore/store/undo_manager.hpp"
#include "QuillexCore/testing/failing_flush.hpp"
#include "QuillexCore/tests/json_object.hpp"
#include "QuillexCore/values/model_values.hpp"

namespace quillex::core_services {
namespace {

const std::string at = "2026-03-01T10:00:00.000Z";
const std::string later = "2026-03-01T10:05:00.000Z";
const std::string device = "mac-1";

// The card's value of the field set to "Changed", marked (at, device).
LineState changed_value(const std::string& card, const std::string& field) {
  LineState change;
  change.tables["values"][card + "." + field] = object(
      {{"cardId", card}, {"fieldId", field}, {"value", "Changed"}, {"updatedAt", at}, {"updatedBy", device}});
  return change;
}

class DemoStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir() = std::filesystem::temp_directory_path() / ("quillex-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir());
    std::filesystem::create_directories(dir());
    // A new collection's base is made by the library; the store only opens it.
    bridge::CollectionBase::open(path(), false);
    DemoCollection::write(CollectionStore(path(), false), 12, device, 11, {});
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir()); }

  static std::filesystem::path& dir() {
    static std::filesystem::path folder;
    return folder;
  }
  static std::string path() { return (dir() / "demo.quillex").string(); }

  CollectionStore store_{path(), false};
};

TEST_F(DemoStore, ReadsFamiliesFieldsRowsAndLists) {
  const auto families = store_.families();
  ASSERT_EQ(families.size(), 1u);
  const auto& family = families[0].id;
  const auto fields = store_.fields(family, false);
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(store_.card_count(family), 12);
  EXPECT_EQ(store_.all_fields().size(), fields.size());

  const auto rows = store_.rows(family, {fields[0]});
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(store_.family(rows[0].id), family);
  EXPECT_FALSE(store_.family("no-such-card"));

  // The creation column at a position inside the columns; a position outside them is ignored.
  const std::vector<std::optional<Field>> three{fields[0], std::nullopt, fields[1]};
  const auto dated = store_.rows(family, three, std::set<std::string>{rows[0].id}, false, 2, 9, nullptr);
  ASSERT_EQ(dated.size(), 1u);
  EXPECT_EQ(dated[0].cells[1], "");
  EXPECT_EQ(dated[0].cells[2].size(), 16u) << dated[0].cells[2];

  EXPECT_TRUE(store_.examples(fields[0].id, 0).empty());
  EXPECT_TRUE(store_.recent_images(-3).empty());
  EXPECT_FALSE(store_.view_settings("all", Device::Phone));
  EXPECT_THROW(store_.lines("cards"), bridge::BaseProblem);

  // A list written with its members reads back and gives its cards.
  LineState change;
  CardList list = CardList::make("L", "Lus", model::lists::ListKind::Simple, std::nullopt,
                                 model::lists::ListMatch::All, {}, 1);
  auto line = JSONValue::from(json::Value(list.line()));
  line.as_object()->set("updatedAt", at);
  line.as_object()->set("updatedBy", device);
  change.tables["lists"]["L"] = line;
  change.tables["listMembers"]["L." + rows[0].id] = object(
      {{"listId", "L"}, {"cardId", rows[0].id}, {"rank", 1}, {"updatedAt", at}, {"updatedBy", device}});
  store_.write(change, at, device);
  const auto lists = store_.lists();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].name, "Lus");
  EXPECT_EQ(store_.cards(lists[0], "2026-03-01"), std::vector<std::string>{rows[0].id});
  EXPECT_EQ(store_.lines("lists").size(), 1u);
}

TEST_F(DemoStore, AnUndoableChangeIsUndoneAndRedoneWithItsName) {
  const auto family = store_.families()[0].id;
  const auto field = store_.fields(family, false)[0];
  const auto card = store_.rows(family, {field})[0].id;
  const auto before = store_.content(card).values;

  auto manager = std::make_shared<UndoManager>();
  // Each written step registers the step that reverses it, as the window does.
  std::function<void(std::shared_ptr<UndoRecord>)> registered = [&](std::shared_ptr<UndoRecord> record) {
    manager->register_undo(&store_, [&, record] {
      auto outcome = store_.undo(*record, later, device, std::nullopt, {});
      registered(std::get<Restored>(outcome).inverse);
    });
    manager->set_action_name("Typing Title");
  };

  const LineState change = changed_value(card, field.id);
  auto record = store_.write_gesture(change, LinePatch{}, at, device, true);
  ASSERT_TRUE(record && record->is_written());
  registered(record);
  EXPECT_EQ(*store_.content(card).values.at(field.id).as_string(), "Changed");

  manager->undo();
  EXPECT_EQ(store_.content(card).values, before);
  EXPECT_EQ(manager->redo_action_name(), "Typing Title");
  manager->redo();
  EXPECT_EQ(*store_.content(card).values.at(field.id).as_string(), "Changed");
  EXPECT_EQ(manager->undo_action_name(), "Typing Title");

  // A record still waiting for its write is refused without reaching the core; once it takes a written
  // record, both hold the same step.
  UndoRecord waiting;
  EXPECT_THROW(store_.undo(waiting, later, device, std::nullopt, {}), UndoRecord::Waiting);
  waiting.take(*record);
  EXPECT_TRUE(waiting.is_written() && record->is_written());
  EXPECT_EQ(waiting.step(), record->step());

  // A patched gesture that is not undoable gives no record.
  LinePatch patch;
  patch.set("values", card + "." + field.id, "value", JSONValue("Patched"));
  EXPECT_EQ(store_.write_gesture(LineState{}, patch, "2026-03-01T10:10:00.000Z", device, false), nullptr);
  EXPECT_EQ(*store_.content(card).values.at(field.id).as_string(), "Patched");
}

TEST(ChosenCards, CommonValuesAndAgreement) {
  CardsSummary summary;
  summary.count = 3;
  summary.values["all"] = {{5, 3}};
  summary.values["some"] = {{5, 2}};
  summary.items["tags"] = {{"Roman", 3}};
  EXPECT_EQ(summary.common("all"), JSONValue(5));
  EXPECT_TRUE(summary.agrees("all"));
  EXPECT_FALSE(summary.common("some"));
  EXPECT_FALSE(summary.agrees("some"));
  EXPECT_FALSE(summary.is_empty("some"));
  EXPECT_TRUE(summary.is_empty("none") && summary.agrees("none") && !summary.common("none"));
  EXPECT_FALSE(summary.is_empty("tags") || summary.agrees("tags") || summary.common("tags"));

  MultiEdit emptied;
  emptied.values["f"] = std::nullopt;
  EXPECT_FALSE(emptied.is_empty());
  EXPECT_EQ(emptied.fields(), std::set<std::string>{"f"});
  MultiEdit nulled;
  nulled.values["f"] = JSONValue();
  EXPECT_NE(emptied, nulled);
  EXPECT_EQ(emptied.json().canonical(), nulled.json().canonical());
  MultiEdit nothing;
  nothing.added["tags"] = {};
  EXPECT_TRUE(nothing.is_empty());
}

TEST_F(DemoStore, MultiEditAndPutLinesSendTheirForms) {
  MultiEdit edit;
  edit.values["f"] = std::nullopt;
  edit.added["tags"] = {"Roman"};
  EXPECT_EQ(edit.json().canonical(), R"({"added":{"tags":["Roman"]},"removed":{},"values":{"f":null}})");

  // The demo's cards summed up through a connection of their own.
  const auto family = store_.families()[0].id;
  const auto field = store_.fields(family, false)[0];
  const auto rows = store_.rows(family, {field});
  const auto chosen = CollectionStore::chosen(path(), {rows[0].id, rows[1].id});
  EXPECT_EQ(chosen.families, std::vector<std::string>{family});
  EXPECT_EQ(chosen.summary.count, 2);

  LineState lines;
  lines.tables["folders"]["D"] = object({{"name", "Dossier"},
                                         {"rank", std::numeric_limits<double>::infinity()},
                                         {"updatedAt", at},
                                         {"updatedBy", device}});
  EXPECT_THROW(store_.put_lines(lines), JSONWriteError);
  EXPECT_TRUE(store_.folders().empty());
  lines.tables["folders"]["D"].as_object()->set("rank", 1);
  store_.put_lines(lines);
  ASSERT_EQ(store_.folders().size(), 1u);
  EXPECT_EQ(store_.folders()[0].name, "Dossier");
}

TEST_F(DemoStore, ABaseThatIsNotThereIsNotMade) {
  const auto missing = (dir() / "erased.quillex").string();
  EXPECT_THROW(CollectionStore(missing, false), bridge::BaseProblem);
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(DemoStore, ItemLinesAreKeyedByTheFingerprintOfTheirText) {
  const auto all = store_.all_lines();
  const auto& items = all.tables.at("items");
  ASSERT_FALSE(items.empty());
  for (const auto& [id, line] : items) {
    EXPECT_TRUE(id.ends_with("." + Fingerprint::of(*line.find("text")->as_string()))) << id;
  }
}

TEST_F(DemoStore, AnEmptyDefaultTextIsNoDefault) {
  const std::string family = store_.families().front().id;
  LineState change;
  for (const auto& [id, fallback] :
       {std::pair<std::string, std::string>{"empty-default", ""}, {"with-default", "x"}}) {
    change.tables["fields"][id] = object({{"familyId", family},
                                          {"label", id},
                                          {"type", "text"},
                                          {"rank", 99},
                                          {"options", object({{"default", fallback}})},
                                          {"updatedAt", at},
                                          {"updatedBy", device}});
  }
  store_.write(change, at, device);
  for (const auto& fields : {store_.fields(family, false), store_.all_fields()}) {
    int seen = 0;
    for (const Field& field : fields) {
      if (field.id == "empty-default") {
        EXPECT_FALSE(field.default_text);
        ++seen;
      }
      if (field.id == "with-default") {
        EXPECT_EQ(field.default_text, "x");
        ++seen;
      }
    }
    EXPECT_EQ(seen, 2);
  }
}

TEST_F(DemoStore, AnotherConnectionHoldingAWriteMakesTheStoreBusy) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LineState change;
  change.tables["folders"]["B"] =
      object({{"name", "Busy"}, {"rank", 2}, {"updatedAt", at}, {"updatedBy", device}});
  try {
    store_.write(change, at, device);
    ADD_FAILURE() << "the write went through";
  } catch (const bridge::BaseProblem& problem) {
    EXPECT_EQ(problem.kind, bridge::BaseProblem::Case::Busy);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  store_.write(change, at, device);
}

// Two demo cards in a base of a fresh folder, removed after it, opened over the failing-flush layer; the
// first card and the field of its first column.
struct FlushedDemo {
  explicit FlushedDemo(const std::string& name)
      : folder(std::filesystem::temp_directory_path() /
               ("quillex-" + name + "-" + std::to_string(::getpid()))),
        path(made(folder)),
        store(path, false),
        field(store.fields(store.families()[0].id, false)[0]),
        card(store.rows(store.families()[0].id, {field})[0].id) {}
  ~FlushedDemo() { std::filesystem::remove_all(folder); }

  // The demo base in the emptied folder, made and written through the layer.
  std::string made(const std::filesystem::path& at) {
    std::filesystem::remove_all(at);
    std::filesystem::create_directories(at);
    const std::string base = (at / "demo.quillex").string();
    bridge::CollectionBase::open(base, false);
    DemoCollection::write(CollectionStore(base, false), 2, device, 3, {});
    return base;
  }

  std::filesystem::path folder;
  testing::FailingFlush layer;
  std::string path;
  CollectionStore store;
  Field field;
  std::string card;
};

// A commit whose WAL flush failed is not seen, yet its frames lie whole in the WAL: a restart may find it.
// Either way the store answers MaybeWritten, writing the change again is harmless, and the record read
// just before the write undoes it.
TEST(FailedFlush, AWriteThatMayHaveLandedIsUndoneByTheRecordReadBeforeIt) {
  for (const bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "found after a restart" : "not landed");
    FlushedDemo demo(restarted ? "flush-r" : "flush-n");
    auto& [folder, layer, path, store, field, card] = demo;
    const auto value = [&]() -> std::optional<JSONValue> {
      const auto values = store.content(card).values;
      const auto found = values.find(field.id);
      return found == values.end() ? std::nullopt : std::optional(found->second);
    };
    const auto old = value();

    const LineState change = changed_value(card, field.id);
    const auto before = store.step_before(change, LinePatch{});
    layer.fail_wal_flushes(1);
    try {
      store.write_gesture(change, LinePatch{}, at, device, true);
      ADD_FAILURE() << "the write answered success";
    } catch (const bridge::BaseProblem& problem) {
      EXPECT_EQ(problem.kind, bridge::BaseProblem::Case::MaybeWritten);
      EXPECT_EQ(problem.message, "disk I/O error");
    }
    EXPECT_EQ(layer.failed(), 1);
    EXPECT_EQ(value(), old);
    if (restarted) testing::FailingFlush::restart(path);
    EXPECT_EQ(value(), restarted ? std::optional(JSONValue("Changed")) : old);

    store.write_gesture(change, LinePatch{}, at, device, true);
    EXPECT_EQ(value(), std::optional(JSONValue("Changed")));
    const auto undone = store.undo(*before, later, device, std::nullopt, {});
    EXPECT_EQ(value(), old);
    store.undo(*std::get<Restored>(undone).inverse, later, device, std::nullopt, {});
    EXPECT_EQ(value(), std::optional(JSONValue("Changed")));
  }
}

// Whether the base holds every line of the change as the change has it, its marks aside (a write settles
// them past what the base holds), and a tombstone for each of its tombstones.
bool holds(CollectionStore& store, const LineState& change) {
  const auto unmarked = [](std::optional<JSONValue> line) {
    if (line && line->as_object())
      for (const char* mark : {"updatedAt", "updatedBy"}) line->as_object()->erase(mark);
    return line;
  };
  for (const auto& [table, lines] : change.tables)
    for (const auto& [id, line] : lines)
      if (unmarked(store.line(table, id)) != unmarked(line)) return false;
  for (const auto& [key, tombstone] : change.tombstones) {
    const auto [table, id] = *LineState::split(key);
    if (!store.tombstone(table, id)) return false;
  }
  return true;
}

// An edit of several cards and an undo are built and written by the core in one call. Their commit failing
// so that it may have landed, the store hands back the change written, which a restart finds held whole,
// and the record read before it, which undoes the change once written again.
TEST(FailedFlush, ACoreBuiltWriteThatMayHaveLandedHandsBackItsChangeAndTheRecordBeforeIt) {
  struct Row {
    std::string name;
    // The instant of the change handed back.
    std::string at;
    std::function<Uncommitted(CollectionStore&, const std::vector<std::string>&, const Field&,
                              testing::FailingFlush&)>
        gesture;
  };
  const std::vector<Row> rows = {
      {"edit of several cards", at,
       [](CollectionStore& store, const std::vector<std::string>& cards, const Field& field,
          testing::FailingFlush& layer) {
         MultiEdit edit;
         edit.values[field.id] = JSONValue("Changed");
         layer.fail_wal_flushes(1);
         Written written = store.edit_cards(edit, cards, at, device);
         EXPECT_FALSE(written) << "the edit answered success";
         return written ? Uncommitted{} : std::move(written.error());
       }},
      {"undo", later,
       [](CollectionStore& store, const std::vector<std::string>& cards, const Field& field,
          testing::FailingFlush& layer) {
         LineState change;
         for (const std::string& card : cards)
           change.tables["values"].merge(changed_value(card, field.id).tables["values"]);
         const auto record = store.write_gesture(change, LinePatch{}, at, device, true);
         layer.fail_wal_flushes(1);
         UndoOutcome undone = store.undo(*record, later, device, std::nullopt, {});
         auto* uncommitted = std::get_if<Uncommitted>(&undone);
         EXPECT_TRUE(uncommitted) << "the undo answered no failure";
         return uncommitted ? std::move(*uncommitted) : Uncommitted{};
       }},
  };
  for (const Row& row : rows)
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(row.name + (restarted ? ", found after a restart" : ", not landed"));
      FlushedDemo demo(restarted ? "built-r" : "built-n");
      auto& [folder, layer, path, store, field, card] = demo;
      std::vector<std::string> cards;
      for (const auto& shown : store.rows(store.families()[0].id, {field})) cards.push_back(shown.id);
      ASSERT_EQ(cards.size(), 2u);
      const auto values = [&] {
        std::string out;
        for (const std::string& each : cards) {
          const auto held = store.content(each).values;
          const auto found = held.find(field.id);
          out += (found == held.end() ? "none" : found->second.canonical()) + " ";
        }
        return out;
      };

      Uncommitted uncommitted = row.gesture(store, cards, field, layer);
      const std::string before = values();
      EXPECT_EQ(uncommitted.problem.kind, bridge::BaseProblem::Case::MaybeWritten);
      EXPECT_EQ(uncommitted.problem.message, "disk I/O error");
      ASSERT_EQ(uncommitted.change.line_count(), 2u);
      ASSERT_TRUE(uncommitted.before && uncommitted.before->is_written());
      EXPECT_FALSE(holds(store, uncommitted.change));
      if (restarted) testing::FailingFlush::restart(path);
      EXPECT_EQ(holds(store, uncommitted.change), restarted);

      // Written again as the queue writes it, then undone by the record read before it.
      store.write_gesture(uncommitted.change, LinePatch{}, row.at, device, true);
      EXPECT_TRUE(holds(store, uncommitted.change));
      const std::string written = values();
      EXPECT_NE(written, before);
      store.undo(*uncommitted.before, later, device, std::nullopt, {});
      EXPECT_EQ(values(), before);
      EXPECT_EQ(layer.failed(), 1);
    }
}

// A base whose file alone is about to be moved: a checkpoint that the disk refused is said, never
// swallowed, and the WAL stays beside the file with what the file lacks, so that nothing is lost.
TEST(FailedFlush, FinishSaysThatTheBaseFileCouldNotTakeTheWal) {
  FlushedDemo demo("finish");
  auto& [folder, layer, path, store, field, card] = demo;
  store.write(changed_value(card, field.id), at, device);
  // The disk refuses every flush of the file: the checkpoint of `finish`, then that of the closing.
  layer.fail_base_flushes(2);
  try {
    store.finish();
    ADD_FAILURE() << "the checkpoint answered success";
  } catch (const bridge::BaseProblem& problem) {
    EXPECT_EQ(problem.message, "disk I/O error");
  }
  EXPECT_EQ(layer.failed(), 2);
  EXPECT_THROW(store.card_count(), bridge::BaseProblem);
  EXPECT_TRUE(CollectionStore::not_whole_in_file(path));

  CollectionStore again(path, false);
  EXPECT_EQ(again.content(card).values[field.id], JSONValue("Changed"));
  again.finish();
  EXPECT_FALSE(CollectionStore::not_whole_in_file(path));
}

}  // namespace
}  // namespace quillex::core_services
