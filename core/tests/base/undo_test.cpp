#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "base/base_fixture.hpp"
#include "base/images.hpp"
#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::base::testing {
namespace {

using writes::Lacking;
using writes::UndoStep;
using writes::Written;

constexpr std::string_view kDevice = "mac-2";
constexpr std::string_view kUndoAt = "2024-05-01T11:00:00.000Z";
constexpr std::string_view kRedoAt = "2024-05-01T12:00:00.000Z";
constexpr std::string_view kAgainAt = "2024-05-01T13:00:00.000Z";

const std::string kOld(64, 'a');
const std::string kNew(64, 'b');

// A line's text without its mark; "(none)" when the base holds no line.
std::string unmarked(const std::optional<std::string>& line) {
  if (!line) return "(none)";
  auto value = json::decode(*line);
  value->as_object()->erase("updatedAt");
  value->as_object()->erase("updatedBy");
  return json::canonical(*value);
}

class Undo : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    FixtureBase lines;
    lines.family("F", "Books")
        .field("t", "F", "Title", "text")
        .field("u", "F", "Note", "text")
        .field("img", "F", "Cover", "image")
        .card("c1", "F", "2024-01-01T00:00:00.000Z")
        .value("c1", "t", R"("a")")
        .value("c1", "u", R"("b")")
        .value("c1", "img", "\"" + kOld + "\"");
    seed(lines);
  }

  // A change marked (fixture_at, fixture_by) written undoably.
  UndoStep write_undoable(FixtureBase& lines, std::string tombstones = {}) {
    std::string change = lines.change().canonical();
    if (!tombstones.empty()) {
      auto value = json::decode(change);
      (*value->as_object())["tombstones"] = *json::decode(tombstones);
      change = json::canonical(*value);
    }
    return ok(base().write_undoable(change, fixture_at, fixture_by));
  }

  UndoStep written(BaseResult<writes::Undone> undone) {
    auto answer = ok(std::move(undone));
    if (!std::holds_alternative<Written>(answer)) throw std::runtime_error("expected the step written");
    return std::get<Written>(std::move(answer)).inverse;
  }

  std::vector<std::string> lacking(BaseResult<writes::Undone> undone) {
    auto answer = ok(std::move(undone));
    if (!std::holds_alternative<Lacking>(answer)) throw std::runtime_error("expected images lacking");
    return std::get<Lacking>(answer).images;
  }

  std::string tombstone_text(std::string_view table, std::string_view id) {
    return ok(base().tombstone(table, id)).value_or("(none)");
  }
};

TEST_F(Undo, UndoAndRedoPutBackEveryKindOfChange) {
  // A value changed, a value deleted, a card and a field created.
  FixtureBase change;
  change.value("c1", "t", R"("x")")
      .card("c2", "F")
      .value("c2", "t", R"("new")")
      .field("g", "F", "Genre", "tags");
  const UndoStep step = write_undoable(
      change, R"({"values/c1.u":{"deletedAt":")" + std::string(fixture_at) + R"(","deletedBy":"mac-1"}})");

  const UndoStep redo = written(base().undo(step, kUndoAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(line("values", "c1.t")), R"({"cardId":"c1","fieldId":"t","value":"a"})");
  EXPECT_EQ(unmarked(line("values", "c1.u")), R"({"cardId":"c1","fieldId":"u","value":"b"})");
  EXPECT_EQ(tombstone_text("values", "c1.u"), "(none)");
  // What the change created: the card and the field go to the trash, the value is deleted.
  EXPECT_EQ(unmarked(line("cards", "c2")), R"({"familyId":"F","trashedAt":")" + std::string(kUndoAt) + "\"}");
  EXPECT_NE(unmarked(line("fields", "g")).find(R"("trashedAt":")" + std::string(kUndoAt)), std::string::npos);
  EXPECT_EQ(line("values", "c2.t"), std::nullopt);
  EXPECT_EQ(tombstone_text("values", "c2.t"),
            R"({"deletedAt":")" + std::string(kUndoAt) + R"(","deletedBy":"mac-2"})");
  // Every line written back carries the gesture's mark.
  EXPECT_NE(
      line("values", "c1.t")->find(R"("updatedAt":")" + std::string(kUndoAt) + R"(","updatedBy":"mac-2")"),
      std::string::npos);

  const UndoStep undo_again = written(base().undo(redo, kRedoAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(line("values", "c1.t")), R"({"cardId":"c1","fieldId":"t","value":"x"})");
  EXPECT_EQ(line("values", "c1.u"), std::nullopt);
  EXPECT_NE(tombstone_text("values", "c1.u"), "(none)");
  EXPECT_EQ(unmarked(line("cards", "c2")), R"({"familyId":"F"})");
  EXPECT_EQ(unmarked(line("fields", "g")).find("trashedAt"), std::string::npos);
  EXPECT_EQ(unmarked(line("values", "c2.t")), R"({"cardId":"c2","fieldId":"t","value":"new"})");

  written(base().undo(undo_again, kAgainAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(line("values", "c1.t")), R"({"cardId":"c1","fieldId":"t","value":"a"})");
  // The same step may be given again.
  written(base().undo(step, kAgainAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(line("values", "c1.t")), R"({"cardId":"c1","fieldId":"t","value":"a"})");
}

// The step read before a write, which writes nothing, is the step the write then answers: over a changed
// line, a stored tombstone, created lines and a line a patch completes, a patch of no line left out.
TEST_F(Undo, TheStepReadBeforeAWriteIsTheOneTheWriteAnswers) {
  ASSERT_TRUE(base().write(R"({"tombstones":{"values/c1.u":{"deletedAt":")" + std::string(fixture_at) +
                               R"(","deletedBy":"mac-1"}}})",
                           fixture_at, fixture_by));
  FixtureBase change;
  change.value("c1", "t", R"("x")")
      .value("c1", "u", R"("again")")
      .card("c2", "F")
      .value("c2", "t", R"("new")")
      .field("g", "F", "Genre", "tags");
  const std::string text = change.change().canonical();
  const std::string patch = R"({"values":{"c1.img":{"value":"p"},"c9.t":{"value":"none"}}})";
  const auto shown = [](const UndoStep& step) {
    std::string out = step.before.canonical();
    for (const std::string& key : step.absent) out += " " + key;
    return out;
  };

  const UndoStep before = ok(base().step_before(text, patch));
  EXPECT_EQ(unmarked(line("values", "c1.t")), R"({"cardId":"c1","fieldId":"t","value":"a"})");
  EXPECT_EQ(line("cards", "c2"), std::nullopt);
  const UndoStep step = ok(base().write_patched_undoable(text, patch, fixture_at, fixture_by));
  EXPECT_EQ(shown(before), shown(step));
  // Two lines and a tombstone held, three keys absent.
  EXPECT_EQ(before.before.line_count(), 3u);
  EXPECT_EQ(before.before.tombstones.size(), 1u);
  EXPECT_EQ(before.absent.size(), 3u);
}

TEST_F(Undo, ATombstoneComesBackAsATombstone) {
  ASSERT_TRUE(base().write(R"({"tombstones":{"values/c1.u":{"deletedAt":")" + std::string(fixture_at) +
                               R"(","deletedBy":"mac-1"}}})",
                           fixture_at, fixture_by));
  FixtureBase change;
  change.value("c1", "u", R"("again")");
  const UndoStep step = write_undoable(change);
  written(base().undo(step, kUndoAt, kDevice, nullptr, {}));
  EXPECT_EQ(line("values", "c1.u"), std::nullopt);
  EXPECT_EQ(tombstone_text("values", "c1.u"),
            R"({"deletedAt":")" + std::string(kUndoAt) + R"(","deletedBy":"mac-2"})");
}

TEST_F(Undo, ALackingLargeImageStopsTheStepUntilItIsBackOrOnlySmall) {
  const auto folder = dir_.path() / "b.images";
  const auto images = images::CollectionImages::open(folder.string(), nullptr);
  FixtureBase change;
  change.value("c1", "img", "\"" + kNew + "\"");
  const UndoStep step = write_undoable(change);

  EXPECT_EQ(lacking(base().undo(step, kUndoAt, kDevice, &images, {})), std::vector<std::string>{kOld});
  EXPECT_NE(line("values", "c1.img")->find(kNew), std::string::npos);
  {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (kOld + ".jpg")) << "jpeg";
  }
  const UndoStep redo = written(base().undo(step, kUndoAt, kDevice, &images, {}));
  EXPECT_NE(line("values", "c1.img")->find(kOld), std::string::npos);

  EXPECT_EQ(lacking(base().undo(redo, kRedoAt, kDevice, &images, {})), std::vector<std::string>{kNew});
  const std::vector<std::string> only_small{kNew};
  written(base().undo(redo, kRedoAt, kDevice, &images, only_small));
  EXPECT_NE(line("values", "c1.img")->find(kNew), std::string::npos);
}

TEST_F(Undo, WithoutTheFolderNothingIsLacking) {
  FixtureBase change;
  change.value("c1", "img", "\"" + kNew + "\"");
  const UndoStep step = write_undoable(change);
  written(base().undo(step, kUndoAt, kDevice, nullptr, {}));
  EXPECT_NE(line("values", "c1.img")->find(kOld), std::string::npos);
}

// A card erased for good since its step was made does not come back, nor does any line of it: a step of two
// cards writes the other's lines back, and a step of the erased card alone is refused as of an erased card,
// writing nothing, whatever the step (a value, a trash, a new card).
TEST_F(Undo, TheLinesOfACardErasedSinceStayOutAndAStepOfItAloneIsRefused) {
  FixtureBase second;
  second.card("c2", "F").value("c2", "t", R"("c")");
  seed(second);
  FixtureBase both;
  both.value("c1", "t", R"("x")").value("c2", "t", R"("y")");
  const UndoStep of_both = write_undoable(both);
  FixtureBase retitled;
  retitled.value("c1", "t", R"("z")");
  const UndoStep of_one = write_undoable(retitled);
  FixtureBase trashed;
  trashed.card("c1", "F", "2024-01-01T00:00:00.000Z", std::string(fixture_at));
  const UndoStep of_trash = write_undoable(trashed);
  FixtureBase made;
  made.card("c3", "F").value("c3", "t", R"("new")");
  const UndoStep of_new = write_undoable(made);
  FixtureBase made_trashed;
  made_trashed.card("c3", "F", std::nullopt, fixture_at);
  seed(made_trashed);
  ASSERT_EQ(ok(base().erase_trashed_cards(std::vector<std::string>{"c1", "c3"}, kUndoAt, "mac-1")), 2u);

  for (const UndoStep* step : {&of_one, &of_trash, &of_new}) {
    const BaseProblem refused = problem(base().undo(*step, kRedoAt, kDevice, nullptr, {}));
    EXPECT_EQ(refused.kind, BaseProblem::Kind::Erased) << refused.text;
  }
  EXPECT_EQ(line("cards", "c1"), std::nullopt);
  EXPECT_EQ(line("values", "c1.t"), std::nullopt);
  EXPECT_EQ(line("cards", "c3"), std::nullopt);

  written(base().undo(of_both, kAgainAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(line("values", "c2.t")), R"({"cardId":"c2","fieldId":"t","value":"c"})");
  EXPECT_EQ(line("values", "c1.t"), std::nullopt);
  EXPECT_EQ(line("cards", "c1"), std::nullopt);
}

// Lines put back as a window decided them from what it read go in only where the base still holds that: a
// line another device changed since stays, and is counted. Put back one member at a time, the members still
// as read go back, in the step that undoes it too.
TEST_F(Undo, LinesPutBackGoInOnlyWhereTheBaseStillHoldsWhatWasRead) {
  const auto value = [](std::string_view field, std::string_view text) {
    return R"({"cardId":"c1","fieldId":")" + std::string(field) + R"(","value":")" + std::string(text) +
           "\"}";
  };
  const auto field = [](std::string_view label, int rank) {
    return R"({"familyId":"F","label":")" + std::string(label) + R"(","rank":)" + std::to_string(rank) +
           R"(,"type":"text"})";
  };
  // The three lines, marked as written by the device at the instant.
  const auto lines = [&](std::string_view label, int rank, std::string_view t, std::string_view u,
                         std::string_view at, std::string_view by) {
    const auto marked = [&](std::string line) {
      line.pop_back();
      return line + R"(,"updatedAt":")" + std::string(at) + R"(","updatedBy":")" + std::string(by) + "\"}";
    };
    return R"({"fields":{"g":)" + marked(field(label, rank)) + R"(},"values":{"c1.t":)" +
           marked(value("t", t)) + R"(,"c1.u":)" + marked(value("u", u)) + "}}";
  };
  for (const bool by_member : {false, true}) {
    SCOPED_TRACE(by_member ? "by member" : "by line");
    // Each round at its own hours, later than the one before.
    const auto at = [&](int hour) {
      return std::string(by_member ? "2024-06-02T1" : "2024-06-01T1") + std::to_string(hour) + ":00:00.000Z";
    };
    const std::string read = lines("Read", 1, "a", "b", at(0), "mac-1");
    ok(base().write(read, at(0), "mac-1"));
    // Another device, after the window read: the field's rank and the second value.
    ok(base().write(lines("Read", 2, "a", "z", at(1), "mac-9"), at(1), "mac-9"));

    auto done = ok(
        base().put_back_lines(lines("Back", 1, "x", "y", at(2), kDevice), read, by_member, at(2), kDevice));
    ASSERT_TRUE(std::holds_alternative<Written>(done));
    const Written put = std::get<Written>(std::move(done));
    EXPECT_TRUE(put.wrote);
    EXPECT_EQ(put.kept, 2u);
    EXPECT_EQ(unmarked(line("values", "c1.t")), value("t", "x"));
    EXPECT_EQ(unmarked(line("values", "c1.u")), value("u", "z"));
    EXPECT_EQ(unmarked(line("fields", "g")), field(by_member ? "Back" : "Read", 2));

    // Undone after another change of the field's rank: the label goes back, the rank stays.
    ok(base().write(lines(by_member ? "Back" : "Read", 3, "x", "z", at(3), "mac-9"), at(3), "mac-9"));
    written(base().undo(put.inverse, at(4), kDevice, nullptr, {}));
    EXPECT_EQ(unmarked(line("fields", "g")), field("Read", 3));
    EXPECT_EQ(unmarked(line("values", "c1.t")), value("t", "a"));
  }
  // What the base holds already writes nothing; a text that is not a change is refused.
  const std::string now = lines("Read", 3, "a", "z", "2024-06-03T10:00:00.000Z", kDevice);
  auto again = ok(base().put_back_lines(now, now, false, "2024-06-03T10:00:00.000Z", kDevice));
  ASSERT_TRUE(std::holds_alternative<Written>(again));
  EXPECT_FALSE(std::get<Written>(again).wrote);
  EXPECT_EQ(problem(base().put_back_lines("{", now, false, "2024-06-03T10:00:00.000Z", kDevice)),
            BaseProblem::refused(kNotAChange));
}

TEST_F(Undo, AClosedBaseLeavesTheStepUsable) {
  FixtureBase change;
  change.value("c1", "t", R"("x")");
  const UndoStep step = write_undoable(change);
  base().close();
  EXPECT_EQ(problem(base().undo(step, kUndoAt, kDevice, nullptr, {})), BaseProblem::closed());
  auto reopened = ok(CollectionBase::open(path(), false));
  written(reopened->undo(step, kUndoAt, kDevice, nullptr, {}));
  EXPECT_EQ(unmarked(ok(reopened->line("values", "c1.t"))), R"({"cardId":"c1","fieldId":"t","value":"a"})");
}

}  // namespace
}  // namespace quillex::base::testing
