/*
 * Plays whole scripts, JSON arrays of steps, against a collection file in a temporary directory
 * and checks the JSON array of results or the refusal that comes back. Each play hands over the
 * path again, so what one script leaves for the next passes through the file, which some tests
 * also open directly. Scripts are joined from text pieces and from states built by the helpers,
 * and a result is found at the index of its step. The settings test at the end works on parsed
 * JSON, with no file.
 */
#include "store/script.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "store/collection_store.hpp"
#include "support/temp_dir.hpp"

namespace quillex::store::script {
namespace {

constexpr const char* at = "2026-03-01T10:00:00.000Z";
constexpr const char* later = "2026-03-02T10:00:00.000Z";

class Script : public ::testing::Test {
 protected:
  std::string path() const { return (dir_.path() / "b.quillex").string(); }

  std::expected<std::string, StoreProblem> play(std::string_view script) {
    return store_script(path(), script);
  }

  // The results as JSON, the test failing when the script fails.
  json::Value results(std::string_view script) {
    auto played = play(script);
    // EXPECT, not ASSERT: an ASSERT returns from its function without a value, which does not
    // compile in one that returns a json::Value. The message is built on failure alone, so error()
    // is not reached when the script has played.
    EXPECT_TRUE(played) << played.error().display();
    auto value = played ? json::decode(*played) : std::nullopt;
    return value ? std::move(*value) : json::Value();
  }

  // A "state" object of `count` lists named l0, l1, ... marked `at` by device "m".
  static std::string lists(int count) {
    // lists(2) gives {"lists":{"l0":{...},"l1":{...}}}: a comma goes before every entry but the
    // first, and the last two braces close the map and the state. A count of 0 leaves
    // {"lists":{}}.
    std::string text = R"({"lists":{)";
    for (int i = 0; i < count; ++i) {
      text += (i ? "," : "") + std::string("\"l") + std::to_string(i) + R"(":{"name":"L","updatedAt":")" +
              at + R"(","updatedBy":"m"})";
    }
    return text + "}}";
  }

  // A state of non-final tombstones on the first `count` lists, marked `later` by "m".
  static std::string deletions(int count) {
    std::string text = R"({"tombstones":{)";
    for (int i = 0; i < count; ++i) {
      // A tombstone's key is the collection and the id with a slash between, as in lists/l0, so
      // these match the ids that lists() makes. Leaving out the final member is what makes them
      // non-final.
      text += (i ? "," : "") + std::string("\"lists/l") + std::to_string(i) + R"(":{"deletedAt":")" + later +
              R"(","deletedBy":"m"})";
    }
    return text + "}}";
  }

  quillex::testing::TempDir dir_;
};

TEST_F(Script, AnEmptyScriptCreatesTheBase) {
  auto played = play("[]");
  ASSERT_TRUE(played) << played.error().display();
  EXPECT_EQ(*played, "[]");
  EXPECT_TRUE(std::filesystem::exists(path()));
  auto store = CollectionStore::open(path(), false);
  ASSERT_TRUE(store);
  auto version = store->db().first("PRAGMA user_version", {});
  // The outer result says whether the query ran, the inner one whether it gave a row, so both are
  // checked before the double dereference.
  ASSERT_TRUE(version && *version);
  EXPECT_EQ(sqlite::as_integer((**version)[0]), 5);
}

TEST_F(Script, RefusalsOfWhatIsNoScriptOrNoStep) {
  struct Case {
    std::string script;
    StoreProblem::Kind kind;
    std::string text;
  };
  // Text that is no JSON and JSON that is no array share one message and differ by kind, so the
  // kind is compared too. A step that is no object, or whose do is absent or no text, is refused
  // with an empty name, which leaves the message ending in a space.
  const Case cases[] = {
      {"x", StoreProblem::Kind::NotAScript, "not a script of gestures"},
      {"{}", StoreProblem::Kind::Refused, "not a script of gestures"},
      {"[{}]", StoreProblem::Kind::Refused, "unknown step "},
      {"[3]", StoreProblem::Kind::Refused, "unknown step "},
      {R"([{"do":7}])", StoreProblem::Kind::Refused, "unknown step "},
      {R"([{"do":"frobnicate"}])", StoreProblem::Kind::Refused, "unknown step frobnicate"},
      {R"([{"do":"write","state":{"lists":[]}}])", StoreProblem::Kind::Refused, "not a state of lines"},
      {R"([{"do":"apply","state":5}])", StoreProblem::Kind::Refused, "not a state of lines"},
  };
  for (const auto& c : cases) {
    auto played = play(c.script);
    ASSERT_FALSE(played) << c.script;
    EXPECT_EQ(played.error().kind, c.kind) << c.script;
    EXPECT_EQ(played.error().display(), c.text) << c.script;
  }
}

TEST_F(Script, AFailingStepKeepsWhatTheStepsBeforeItWrote) {
  // The third step names l0 and l1, the first l0 alone: finding l1 afterwards would mean that the
  // script went on past the unknown step, and missing l0 that the first write was undone.
  auto played = play(std::string(R"([{"do":"write","at":")") + at + R"(","by":"m","state":)" + lists(1) +
                     R"(},{"do":"nothing"},{"do":"write","state":)" + lists(2) + "}]");
  ASSERT_FALSE(played);
  EXPECT_EQ(played.error().display(), "unknown step nothing");
  auto state = results(R"([{"do":"state"}])");
  const json::Value& stored = (*state.as_array())[0];
  const json::Value* stored_lists = stored.find("lines")->find("lists");
  ASSERT_TRUE(stored_lists);
  EXPECT_TRUE(stored_lists->find("l0"));
  EXPECT_FALSE(stored_lists->find("l1"));
}

TEST_F(Script, WritesErasuresAndTheStateReadBack) {
  const std::string card = R"({"cards":{"c1":{"familyId":"f","createdAt":")" + std::string(at) +
                           R"(","updatedAt":")" + at +
                           R"(","updatedBy":"m"}},"values":{"c1.t":{"cardId":"c1",)" +
                           R"("fieldId":"t","value":"x","updatedAt":")" + at + R"(","updatedBy":"m"}}})";
  // Steps without a result still give a null, so the state is at index 3. Erasing c1 also leaves a
  // tombstone for its value c1.t, without the final mark of the card's own, and the list gone gets
  // one though no such list was written.
  auto out = results(std::string(R"([{"do":"write","at":")") + at + R"(","by":"m","state":)" + card +
                     R"(},{"do":"erasure.cards","at":")" + later + R"(","by":"m","ids":["c1"]},)" +
                     R"({"do":"erasure.list","at":")" + later + R"(","by":"m","id":"gone"},{"do":"state"}])");
  ASSERT_EQ(out.as_array()->size(), 4u);
  EXPECT_TRUE((*out.as_array())[0].is_null());
  EXPECT_TRUE((*out.as_array())[1].is_null());
  const json::Value& lines = *(*out.as_array())[3].find("lines");
  const json::Value* tombstones = lines.find("tombstones");
  ASSERT_TRUE(tombstones);
  EXPECT_EQ(json::canonical(*tombstones->find("cards/c1")),
            std::string(R"({"deletedAt":")") + later + R"(","deletedBy":"m","final":true})");
  EXPECT_EQ(json::canonical(*tombstones->find("values/c1.t")),
            std::string(R"({"deletedAt":")") + later + R"(","deletedBy":"m"})");
  EXPECT_TRUE(tombstones->find("lists/gone"));
  // A collection whose last line is erased is absent from the state, not an empty object.
  EXPECT_FALSE(lines.find("cards"));
  EXPECT_FALSE((*out.as_array())[3].find("hasRows")->as_bool().value());
}

// The state is written from the walk as text: it holds the lines exactly as the store reads them (column
// rows with and without members of their own, lines kept whole, tombstones), and is canonical JSON.
TEST_F(Script, TheStateHoldsEveryLineAsTheStoreReadsIt) {
  const std::string mark = R"("updatedAt":")" + std::string(at) + R"(","updatedBy":"m")";
  const std::string lines = R"({"cards":{"c1":{"familyId":"f","createdAt":")" + std::string(at) + "\"," +
                            mark + R"(,"note":"n"},"c2":{"familyId":"f",)" + mark +
                            R"(}},"values":{"c1.t":{"cardId":"c1","fieldId":"t","value":["x",1],)" + mark +
                            R"(},"c2.t":{"cardId":"c2","fieldId":"t","value":2.5,"source":"s",)" + mark +
                            R"(}},"lists":{"l\u0001":{"name":"L",)" + mark + "}}}";
  auto played =
      play(std::string(R"([{"do":"write","at":")") + at + R"(","by":"m","state":)" + lines +
           R"(},{"do":"erasure.list","at":")" + later + R"(","by":"m","id":"gone"},{"do":"state"}])");
  ASSERT_TRUE(played) << played.error().display();
  auto store = CollectionStore::open(path(), false);
  ASSERT_TRUE(store);
  auto all = store->all_lines();
  ASSERT_TRUE(all);
  // The search takes in the next key, unsent, so the lines must end exactly where the store's own
  // canonical text ends. Encoding the whole output again must then change nothing, which covers
  // the parts around the lines.
  EXPECT_NE(played->find(R"("lines":)" + all->canonical() + R"(,"unsent":)"), std::string::npos) << *played;
  EXPECT_EQ(json::canonical_json(*played), *played);
}

TEST_F(Script, JournalMemory) {
  auto out = results(R"([{"do":"memory"},{"do":"attach","journal":"j","account":"a"},{"do":"memory"}])");
  const auto& steps = *out.as_array();
  EXPECT_TRUE(steps[0].is_null());
  EXPECT_EQ(json::canonical(steps[1]),
            R"({"account":"a","base":0,"cursor":0,"epoch":0,"journal":"j","skipped":[],"version":1})");
  EXPECT_EQ(steps[2], steps[1]);
}

TEST_F(Script, ApplyingToTheCollectionOnlyLeavesTheCopy) {
  // A list changed here, then the account's newer version of it received.
  const std::string received =
      R"({"lists":{"l0":{"name":"N","updatedAt":")" + std::string(later) + R"(","updatedBy":"o"}}})";
  // apply_keys goes in just before the state key, so it must be empty or end with a comma.
  auto copy_after = [&](std::string_view apply_keys) {
    auto out = results(std::string(R"([{"do":"attach","journal":"j","account":"a"},{"do":"write","at":")") +
                       at + R"(","by":"m","state":)" + lists(1) + R"(},{"do":"apply",)" +
                       std::string(apply_keys) + R"("state":)" + received + R"(},{"do":"state"}])");
    EXPECT_EQ((*out.as_array())[2], json::Value(true));
    return json::canonical(*(*out.as_array())[3].find("copy"));
  };
  const std::string only = copy_after(R"("collectionOnly":true,)");
  // The second run needs a base that the first has not touched. The directory goes with its
  // contents, so it is made again.
  std::filesystem::remove_all(dir_.path());
  std::filesystem::create_directories(dir_.path());
  const std::string kept = copy_after("");
  // The list written here is absent too: a local write alone does not enter the copy.
  EXPECT_EQ(only, R"({"tombstones":{}})");
  EXPECT_NE(kept.find(R"("name":"N")"), std::string::npos) << kept;
}

TEST_F(Script, TheGuardHoldsAndPutsBack) {
  // The account holds 100 lists; 50 deletions made here weigh half of them.
  const std::string setup = std::string(R"([{"do":"attach","journal":"j","account":"a"},)") +
                            R"({"do":"loadSnapshot","state":)" + lists(100) + "},";
  // The default limits are 50 lines and a share of 0.5, and 50 deletions out of 100 lists reach
  // both exactly, so reaching a limit is enough. Raising either one releases the write: 0.5 is
  // below 0.6, and 51.9 is cut to 51, above 50.
  auto out = results(setup + R"({"do":"write","at":")" + later + R"(","by":"m","state":)" + deletions(50) +
                     R"(},{"do":"guard"},{"do":"guard","settings":{"massDeletionShare":0.6}},)" +
                     R"({"do":"guard","settings":{"massDeletionLines":51.9}}])");
  const auto& steps = *out.as_array();
  const json::Value& held = steps[3];
  ASSERT_TRUE(held.is_object());
  EXPECT_EQ(held.find("lines")->as_array()->size(), 50u);
  EXPECT_EQ(held.find("held")->as_array()->size(), 50u);
  EXPECT_EQ(json::canonical(*held.find("counts")), R"({"lists":50})");
  EXPECT_TRUE(steps[4].is_null());
  EXPECT_TRUE(steps[5].is_null());

  std::string keys;
  for (const auto& key : *held.find("held")->as_array())
    keys += (keys.empty() ? "" : ",") + json::canonical(key);
  auto back = results(R"([{"do":"putBack","keys":[)" + keys + R"(]},{"do":"guard"},{"do":"state"}])");
  const auto& after = *back.as_array();
  EXPECT_TRUE(after[1].is_null());
  EXPECT_EQ(after[2].find("lines")->find("lists")->as_object()->size(), 100u);
  EXPECT_TRUE(after[2].find("lines")->find("tombstones")->as_object()->empty());
}

TEST(ScriptSettings, NumbersTruncatedAndSaturated) {
  auto settings = [](std::string_view given) {
    return settings_of(*json::decode(std::string(R"({"settings":)") + std::string(given) + "}"));
  };
  EXPECT_EQ(settings_of(json::object()),
            (mass_deletion::JournalSettings{50, 0.5, 1000000000000000, 1e15, 4194304}));
  // A fraction is cut towards zero, so -7.9 gives -7; a share of 2 is kept though it is above 1;
  // 1e300 and -1e300 lie outside 64 bits and stop at the nearest limit. A text where a number is
  // wanted leaves that one default, and settings that are no object leave them all.
  auto read = settings(R"({"massDeletionLines":-7.9,"massDeletionShare":2,"snapshotAfterBytes":1e300,)"
                       R"("snapshotAfterShare":"x","batchTextBytes":-1e300})");
  EXPECT_EQ(read.mass_deletion_lines, -7);
  EXPECT_EQ(read.mass_deletion_share, 2.0);
  EXPECT_EQ(read.snapshot_after_bytes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(read.snapshot_after_share, 1e15);
  EXPECT_EQ(read.batch_text_bytes, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(settings("[1]"), settings_of(json::object()));
}

}  // namespace
}  // namespace quillex::store::script
