/*
 * Checks how a local write gets a mark that beats what is already stored, so that a device whose
 * clock is behind does not lose its own change. It goes from the inside out: the next millisecond
 * after an instant, then the instant one write needs against a stored line and tombstone, then a
 * whole change settled against a stored state. The case tables hold texts with @ marks, expanded
 * just before each call. The last test looks at what canonical text does not show: order, shared
 * lines and untouched inputs.
 */
#include "sync/local_write.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "line_texts.hpp"

namespace quillex::sync {
namespace {

using quillex::model::lines::LineState;
using quillex::model::lines::Mark;
using quillex::model::lines::Tombstone;
using quillex::testing::expand;
using quillex::testing::state;

constexpr const char* kNone = nullptr;

// Keeps null apart from an empty text: null becomes no value, and a text is expanded so that @2 in
// a table compares with a full instant.
std::optional<std::string> maybe(const char* text) {
  return text ? std::optional<std::string>(expand(text)) : std::nullopt;
}

}  // namespace

TEST(LocalWrite, MillisecondAfter) {
  struct Case {
    const char* instant;
    const char* next;
  };
  // The range runs from the year 1 to the last millisecond of 2999, which therefore has no
  // successor. Carries follow the calendar: the end of 28 February 2028 leads to the 29th. Only a
  // real date in the exact form counts, with three decimals and capital T and Z; anything else
  // gives no value.
  const Case cases[] = {
      {"@1", "@2"},
      {"2026-03-01T10:00:00.999Z", "2026-03-01T10:00:01.000Z"},
      {"2028-02-28T23:59:59.999Z", "2028-02-29T00:00:00.000Z"},
      {"2026-12-31T23:59:59.999Z", "2027-01-01T00:00:00.000Z"},
      {"0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.001Z"},
      {"1969-12-31T23:59:59.999Z", "1970-01-01T00:00:00.000Z"},
      {"2999-12-31T23:59:59.998Z", "2999-12-31T23:59:59.999Z"},
      {"2999-12-31T23:59:59.999Z", kNone},
      {"3000-01-01T00:00:00.000Z", kNone},
      {"0000-12-31T23:59:59.999Z", kNone},
      {"2026-03-01T10:00:00Z", kNone},
      {"2026-02-30T10:00:00.000Z", kNone},
      {"2026-03-01t10:00:00.000z", kNone},
      {"", kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_write::millisecond_after(expand(c.instant)), maybe(c.next)) << c.instant;
  }
}

TEST(LocalWrite, SettledAtBeatsTheNewestStoredMark) {
  struct Case {
    const char* what;
    const char* at;
    const char* by;
    std::optional<Mark> line;
    std::optional<Tombstone> tombstone;
    const char* settled;
  };
  const auto mark = [](const char* at, const char* by) { return Mark{expand(at), by}; };
  const auto dead = [](const char* at, const char* by, bool final) {
    return Tombstone{expand(at), by, final};
  };
  // Marks compare by instant, then by device id, and the write must be strictly greater. At @1, B
  // beats a stored A and stays, while a stored C or B itself pushes it to @2. With both a line and
  // a tombstone the newer one counts: @6 and @8 give @9. No value comes back when the write
  // already wins, and also when 2999 leaves no later instant.
  const Case cases[] = {
      {"nothing stored", "@1", "B", std::nullopt, std::nullopt, kNone},
      {"stored older", "@5", "B", mark("@4", "Z"), std::nullopt, kNone},
      {"stored an hour later by another device", "@1", "B", mark("2026-03-01T11:00:00.001Z", "A"),
       std::nullopt, "2026-03-01T11:00:00.002Z"},
      {"stored in the same millisecond by this device", "@1", "B", mark("@1", "B"), std::nullopt, "@2"},
      {"same instant, smaller device id stored", "@1", "B", mark("@1", "A"), std::nullopt, kNone},
      {"same instant, greater device id stored", "@1", "B", mark("@1", "C"), std::nullopt, "@2"},
      {"a newer tombstone that is not final, no line", "@1", "B", std::nullopt, dead("@7", "A", false), "@8"},
      {"an older tombstone, no line", "@8", "B", std::nullopt, dead("@7", "A", true), kNone},
      {"line and tombstone: the tombstone is newer", "@1", "B", mark("@6", "A"), dead("@8", "A", false),
       "@9"},
      {"line and tombstone: the line is newer", "@1", "B", mark("@8", "A"), dead("@6", "A", false), "@9"},
      {"the last millisecond of 2999 has no successor", "@1", "B", mark("2999-12-31T23:59:59.999Z", "A"),
       std::nullopt, kNone},
      {"a 20-character stored instant loses to a mark instant", "@1", "B", mark("2090-01-01T00:00:00Z", "Z"),
       std::nullopt, kNone},
      {"a write whose instant is not a mark instant moves past one", "2090-01-01T00:00:00Z", "Z",
       mark("@1", "A"), std::nullopt, "@2"},
      {"neither is a mark instant", "2026-03-01T10:00:00Z", "A", mark("2090-01-01T00:00:00Z", "Z"),
       std::nullopt, kNone},
  };
  // An instant in another form ranks below a mark instant, whatever its date: a stored
  // 2090-01-01T00:00:00Z does not move @1, and a write made with it moves to @2 past a stored @1.
  for (const Case& c : cases) {
    EXPECT_EQ(local_write::settled_at(expand(c.at), c.by, c.line ? &*c.line : nullptr,
                                      c.tombstone ? &*c.tombstone : nullptr),
              maybe(c.settled))
        << c.what;
  }
}

// A line or tombstone moves only if it carries exactly the write's mark, here @5 and B, and
// differs from what is stored. If it does not win already, it takes one millisecond after the
// newest complete mark stored under its key, be it a line or a tombstone: stored @6 and @8 give
// @9.
TEST(LocalWrite, SettleMovesOnlyTheWritesOwnMarks) {
  struct Case {
    const char* what;
    const char* change;
    const char* stored;
    const char* settled;
  };
  // Every write below is marked (@5, "B").
  const Case cases[] = {
      {"a line behind the stored line takes one millisecond after it",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@7","updatedBy":"A"}}})",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@8","updatedBy":"B"}}})"},
      {"a second write in the same millisecond",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@6","updatedBy":"B"}}})"},
      {"a line written again exactly as stored",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@5","updatedBy":"B"}}})"},
      {"a line re-created after a deletion marked by a clock ahead",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@7","deletedBy":"A"}}})",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@8","updatedBy":"B"}}})"},
      {"both stored: the newer mark sets the floor",
       R"({"values":{"c.d":{"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"updatedAt":"@6","updatedBy":"A"}},
           "tombstones":{"values/c.d":{"deletedAt":"@8","deletedBy":"A"}}})",
       R"({"values":{"c.d":{"updatedAt":"@9","updatedBy":"B"}}})"},
      {"lines with another mark keep it, even when older than the stored line",
       R"({"values":{"c.d":{"updatedAt":"@1","updatedBy":"A"},"c.e":{"updatedAt":"@5","updatedBy":"C"},
                     "c.f":{"updatedAt":"@5"},"c.g":[1]}})",
       R"({"values":{"c.d":{"updatedAt":"@9","updatedBy":"A"},"c.e":{"updatedAt":"@9","updatedBy":"A"},
                     "c.f":{"updatedAt":"@9","updatedBy":"A"},"c.g":{"updatedAt":"@9","updatedBy":"A"}}})",
       R"({"values":{"c.d":{"updatedAt":"@1","updatedBy":"A"},"c.e":{"updatedAt":"@5","updatedBy":"C"},
                     "c.f":{"updatedAt":"@5"},"c.g":[1]}})"},
      {"a stored line without a complete mark sets no floor",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@5","updatedBy":"B"}}})",
       R"({"values":{"c.d":{"v":1,"updatedAt":"@9"}}})",
       R"({"values":{"c.d":{"v":2,"updatedAt":"@5","updatedBy":"B"}}})"},
      {"a tombstone equal to the stored one",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B"}}})",
       R"({"values":{"c.d":{"updatedAt":"@9","updatedBy":"A"}},
           "tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B"}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B"}}})"},
      {"a tombstone older than the stored line keeps its finality",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B"},
                         "cards/c":{"deletedAt":"@5","deletedBy":"B","final":true}}})",
       R"({"values":{"c.d":{"updatedAt":"@7","updatedBy":"A"}},"cards":{"c":{"updatedAt":"@6","updatedBy":"A"}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@8","deletedBy":"B"},
                         "cards/c":{"deletedAt":"@7","deletedBy":"B","final":true}}})"},
      {"a tombstone made final at the stored tombstone's mark",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B","final":true}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@5","deletedBy":"B"}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@6","deletedBy":"B","final":true}}})"},
      {"tombstones with another mark, or whose key does not split, are left",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"},"nokey":{"deletedAt":"@5","deletedBy":"B"},
                         "values/":{"deletedAt":"@5","deletedBy":"B"}}})",
       R"({"values":{"c.d":{"updatedAt":"@9","updatedBy":"A"}},
           "tombstones":{"nokey":{"deletedAt":"@9","deletedBy":"A"},"values/":{"deletedAt":"@9","deletedBy":"A"}}})",
       R"({"tombstones":{"values/c.d":{"deletedAt":"@1","deletedBy":"A"},"nokey":{"deletedAt":"@5","deletedBy":"B"},
                         "values/":{"deletedAt":"@5","deletedBy":"B"}}})"},
  };
  // A repeated identical tombstone stays at @5 even below a stored line at @9, but making it final
  // is a change and moves it to @6. Keys without text on both sides of a slash, such as nokey and
  // values/, are left alone.
  for (const Case& c : cases) {
    EXPECT_EQ(local_write::settle(state(c.change), state(c.stored), expand("@5"), "B").canonical(),
              state(c.settled).canonical())
        << c.what;
  }
}

TEST(LocalWrite, SettleKeepsOrderSharesUnchangedLinesAndLeavesItsInputs) {
  LineState change;
  // Goes in as z before a, and values before cards, so that a result sorted by name would show.
  change.put("values", "z", quillex::testing::value(R"({"updatedAt":"@5","updatedBy":"B"})"));
  change.put("cards", "a", quillex::testing::value(R"({"updatedAt":"@5","updatedBy":"B"})"));
  change.put("values", "a", quillex::testing::value(R"({"updatedAt":"@5","updatedBy":"B"})"));
  // Put and removed again, to see that the line does not turn up among the settled keys and can
  // still be put later.
  change.put("lists", "gone", 1);
  change.remove("lists", "gone");
  change.tombstones.insert("values/y", Tombstone{expand("@5"), "B", false});
  change.tombstones.insert("values/b", Tombstone{expand("@5"), "B", false});
  const LineState stored = state(R"({"cards":{"a":{"updatedAt":"@6","updatedBy":"A"}},
      "tombstones":{"values/y":{"deletedAt":"@9","deletedBy":"A"}}})");
  const std::string change_text = change.canonical();
  const std::string stored_text = stored.canonical();

  LineState settled = local_write::settle(change, stored, expand("@5"), "B");
  std::vector<std::string> keys;
  for (const auto& [name, lines] : settled.tables) {
    for (const auto& [id, line] : lines) keys.push_back(LineState::key(name, id));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"values/z", "values/a", "cards/a"}));
  std::vector<std::string> dead;
  for (const auto& [key, tombstone] : settled.tombstones) dead.emplace_back(key);
  EXPECT_EQ(dead, (std::vector<std::string>{"values/y", "values/b"}));
  // The stored deletion at @9 pushes this one to the tenth millisecond, which needs instant_at
  // because @ takes a single digit.
  EXPECT_EQ(settled.tombstones.get("values/y")->deleted_at, quillex::testing::instant_at(10));
  EXPECT_EQ(*settled.get("cards", "a"), quillex::testing::value(R"({"updatedAt":"@7","updatedBy":"B"})"));

  // Compares addresses, not contents: z did not move, so the settled state must point to the same
  // line and not to a copy. A line that moves, such as cards/a from @5 to @7, needs one of its
  // own, or the change would be altered too.
  EXPECT_EQ(settled.line("values", "z").get(), change.line("values", "z").get());
  EXPECT_EQ(change.canonical(), change_text);
  EXPECT_EQ(stored.canonical(), stored_text);

  // A line removed from the change can be put into the settled change.
  settled.put("lists", "gone", 2);
  EXPECT_NE(settled.get("lists", "gone"), nullptr);
}

}  // namespace quillex::sync
