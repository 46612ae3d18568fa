#include <gtest/gtest.h>

#include "store/copy_fixture.hpp"

namespace quillex::store {
namespace {

using quillex::testing::expand;
using quillex::testing::instant_at;
using testing::apply_in_transaction;
using testing::copy_rows;
using testing::CopyTest;
using testing::state;
using testing::text_of;
using Rows = std::map<std::string, std::string>;

class Apply : public CopyTest {
 protected:
  // An attached base that has sent everything it holds.
  void exchanged(std::string_view lines) {
    local(lines);
    attach();
    ASSERT_TRUE(store().db().execute("DELETE FROM copy"));
  }
  std::string version_text(std::string_view table, std::string_view id) {
    return text_of(present(table, id));
  }
};

TEST_F(Apply, OnlyInsideATransaction) {
  auto outside = store().apply(state(R"({"lists":{"l":{"updatedAt":"@1","updatedBy":"o"}}})"), true);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message,
            "apply writes the collection and its copy together: in a transaction only");
  EXPECT_FALSE(outside.error().code);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
}

TEST_F(Apply, WritesOnlyWhatTheMergeChanges) {
  exchanged(R"({"lists":{"l":{"n":1,"updatedAt":"@2","updatedBy":"m"}},
                "values":{"c.f":{"cardId":"c","fieldId":"f","value":1.0,"updatedAt":"@2","updatedBy":"m"}}})");
  EXPECT_FALSE(receive("{}"));
  // The same lines, as another device writes them.
  EXPECT_FALSE(receive(R"({"lists":{"l":{"n":1.0,"updatedAt":"@2","updatedBy":"m"}},
                           "values":{"c.f":{"cardId":"c","fieldId":"f","value":1,"updatedAt":"@2","updatedBy":"m"}}})"));
  // Older ones lose.
  EXPECT_FALSE(receive(R"({"lists":{"l":{"n":0,"updatedAt":"@1","updatedBy":"o"}},
                           "tombstones":{"values/c.f":{"deletedAt":"@1","deletedBy":"o"}}})"));
  // Newer ones win, and the base, with nothing unsent, keeps no copy of them.
  EXPECT_TRUE(receive(
      R"({"lists":{"l":{"n":3,"updatedAt":"@3","updatedBy":"o"},"new":{"updatedAt":"@1","updatedBy":"o"}},
                          "tombstones":{"values/c.f":{"deletedAt":"@3","deletedBy":"o"}}})"));
  EXPECT_EQ(version_text("lists", "l"), expand(R"({"n":3,"updatedAt":"@3","updatedBy":"o"})"));
  EXPECT_EQ(version_text("values", "c.f"), "deleted " + instant_at(3) + " o");
  EXPECT_TRUE(copy_rows(store()).empty());
}

TEST_F(Apply, KeepsTheCopyOfUnsentChangesRight) {
  exchanged(
      R"({"lists":{"mine":{"n":1,"updatedAt":"@1","updatedBy":"m"},"theirs":{"n":1,"updatedAt":"@1","updatedBy":"m"},
                         "stale":{"n":1,"updatedAt":"@1","updatedBy":"m"}}})");
  local(
      R"({"lists":{"mine":{"n":2,"updatedAt":"@5","updatedBy":"m"},"theirs":{"n":2,"updatedAt":"@3","updatedBy":"m"},
                     "stale":{"n":2,"updatedAt":"@5","updatedBy":"m"}}})");
  EXPECT_TRUE(receive(R"({"lists":{"mine":{"n":3,"updatedAt":"@4","updatedBy":"o"},
                                   "theirs":{"n":3,"updatedAt":"@4","updatedBy":"o"},
                                   "stale":{"n":0,"updatedAt":"@0","updatedBy":"o"}}})"));
  // The local change that wins stays, and the copy now knows the account's newer line; an older received
  // line changes neither.
  EXPECT_EQ(version_text("lists", "mine"), expand(R"({"n":2,"updatedAt":"@5","updatedBy":"m"})"));
  EXPECT_EQ(version_text("lists", "theirs"), expand(R"({"n":3,"updatedAt":"@4","updatedBy":"o"})"));
  EXPECT_EQ(copy_rows(store()),
            (Rows{{"lists/mine", expand(R"({"n":3,"updatedAt":"@4","updatedBy":"o"})")},
                  {"lists/stale", expand(R"({"n":1,"updatedAt":"@1","updatedBy":"m"})")}}));
}

// A family deleted for good takes everything that hangs on it, in the base and in the account's copy.
TEST_F(Apply, AFamilysDeletionCascades) {
  exchanged(R"({"families":{"F":{"updatedAt":"@1","updatedBy":"m"},"G":{"updatedAt":"@1","updatedBy":"m"}},
                "fields":{"d":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}},
                "cards":{"c1":{"familyId":"F","updatedAt":"@1","updatedBy":"m"},
                         "c2":{"familyId":"F","updatedAt":"@1","updatedBy":"m"},
                         "g1":{"familyId":"G","updatedAt":"@1","updatedBy":"m"}},
                "values":{"c1.d":{"cardId":"c1","fieldId":"d","value":"x","updatedAt":"@1","updatedBy":"m"},
                          "c2.d":{"cardId":"c2","fieldId":"d","value":"y","updatedAt":"@1","updatedBy":"m"}},
                "items":{"c1.d.p":{"cardId":"c1","fieldId":"d","text":"t","rank":1,"updatedAt":"@1","updatedBy":"m"}},
                "lists":{"L":{"updatedAt":"@1","updatedBy":"m"}},
                "listMembers":{"L.c1":{"listId":"L","cardId":"c1","updatedAt":"@1","updatedBy":"m"},
                               "L.g1":{"listId":"L","cardId":"g1","updatedAt":"@1","updatedBy":"m"}},
                "views":{"v":{"familyId":"F","updatedAt":"@1","updatedBy":"m"}}})");
  // Deleted here, not sent yet: only the copy still holds the line.
  local(R"({"tombstones":{"values/c2.d":{"deletedAt":"@2","deletedBy":"m"}}})");

  EXPECT_TRUE(receive(R"({"tombstones":{"families/F":{"deletedAt":"@3","deletedBy":"o","final":true}}})"));
  const std::string at1 = "deleted " + instant_at(1) + " m final";
  for (auto [table, id] : std::initializer_list<std::pair<const char*, const char*>>{{"fields", "d"},
                                                                                     {"cards", "c1"},
                                                                                     {"cards", "c2"},
                                                                                     {"values", "c1.d"},
                                                                                     {"values", "c2.d"},
                                                                                     {"items", "c1.d.p"},
                                                                                     {"listMembers", "L.c1"},
                                                                                     {"views", "v"}}) {
    EXPECT_EQ(version_text(table, id), at1) << table << "/" << id;
  }
  EXPECT_EQ(version_text("families", "F"), "deleted " + instant_at(3) + " o final");
  EXPECT_EQ(count("SELECT count(*) FROM card") + count("SELECT count(*) FROM val") +
                count("SELECT count(*) FROM item"),
            1);
  EXPECT_TRUE(present("listMembers", "L.g1").as_line());
  // The base now holds what the account holds.
  EXPECT_TRUE(copy_rows(store()).empty());
  // Received again, it changes nothing.
  EXPECT_FALSE(receive(R"({"tombstones":{"families/F":{"deletedAt":"@3","deletedBy":"o","final":true}}})"));
}

// Whatever order a family's deletion and its lines arrive in, no line outlives its parent.
TEST_F(Apply, LinesArrivingAroundADeletionDieWithIt) {
  local(R"({"families":{"F":{"updatedAt":"@1","updatedBy":"m"}}})");
  // The value arrives before its card, the card after its family's deletion.
  EXPECT_TRUE(
      receive(R"({"values":{"c.d":{"cardId":"c","fieldId":"d","value":1,"updatedAt":"@1","updatedBy":"o"}},
                          "listMembers":{"L.c":{"listId":"L","cardId":"c","updatedAt":"@1","updatedBy":"o"}}})"));
  EXPECT_TRUE(receive(R"({"tombstones":{"families/F":{"deletedAt":"@2","deletedBy":"o"}}})"));
  EXPECT_TRUE(receive(R"({"cards":{"c":{"familyId":"F","updatedAt":"@1","updatedBy":"o"}}})"));
  EXPECT_EQ(version_text("cards", "c"), "deleted " + instant_at(1) + " o final");
  EXPECT_EQ(version_text("values", "c.d"), "deleted " + instant_at(1) + " o final");
  EXPECT_EQ(version_text("listMembers", "L.c"), "deleted " + instant_at(1) + " o final");

  // A card line and its family's deletion in one change, the card's values already here.
  local(R"({"families":{"G":{"updatedAt":"@1","updatedBy":"m"}},
            "values":{"k.d":{"cardId":"k","fieldId":"d","value":1,"updatedAt":"@1","updatedBy":"m"}}})");
  EXPECT_TRUE(receive(R"({"cards":{"k":{"familyId":"G","updatedAt":"@1","updatedBy":"o"}},
                          "tombstones":{"families/G":{"deletedAt":"@2","deletedBy":"o"}}})"));
  EXPECT_EQ(version_text("values", "k.d"), "deleted " + instant_at(1) + " m final");

  // A value whose card is deleted for good here comes as its tombstone.
  EXPECT_TRUE(receive(
      R"({"values":{"c.e":{"cardId":"c","fieldId":"e","value":2,"updatedAt":"@5","updatedBy":"o"}}})"));
  EXPECT_EQ(version_text("values", "c.e"), "deleted " + instant_at(5) + " o final");
  EXPECT_EQ(count("SELECT count(*) FROM line") + count("SELECT count(*) FROM val") +
                count("SELECT count(*) FROM member") + count("SELECT count(*) FROM card"),
            0);
}

// The cards of a family may have been numbered by another connection since this one last read.
TEST_F(Apply, CascadesToWhatAnotherConnectionWrote) {
  local(R"({"families":{"F":{"updatedAt":"@1","updatedBy":"m"}}})");
  auto other = CollectionStore::open(path(), false);
  ASSERT_TRUE(other);
  ASSERT_TRUE(testing::write_locally(
      *other, state(R"({"cards":{"c":{"familyId":"F","updatedAt":"@1","updatedBy":"o"}},
      "values":{"c.f":{"cardId":"c","fieldId":"f","value":"v","updatedAt":"@1","updatedBy":"o"}}})")));
  EXPECT_TRUE(receive(R"({"tombstones":{"families/F":{"deletedAt":"@2","deletedBy":"x","final":true}}})"));
  EXPECT_EQ(count("SELECT count(*) FROM card") + count("SELECT count(*) FROM val"), 0);
  auto seen = other->all_lines();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->tombstones.size(), 3u);
}

TEST_F(Apply, ALineTooDeepFailsTheWholeChange) {
  std::string deep =
      R"({"lists":{"ok":{"updatedAt":"@1","updatedBy":"o"},"deep":{"updatedAt":"@1","updatedBy":"o","n":)";
  // As deep as the reader takes a whole state, deeper than a line may be.
  for (int i = 0; i < 509; ++i) deep += "[";
  for (int i = 0; i < 509; ++i) deep += "]";
  deep += "}}}";
  auto applied = apply_in_transaction(store(), state(deep), true);
  ASSERT_FALSE(applied);
  EXPECT_NE(applied.error().message.find("lists/deep: a line deeper than 509 levels"), std::string::npos);
  EXPECT_EQ(count("SELECT count(*) FROM line"), 0);
  // A later local write is still one: it keeps the account's version.
  attach();
  local(R"({"lists":{"l":{"updatedAt":"@2","updatedBy":"m"}}})");
  EXPECT_EQ(testing::copy_rows(store()).count("lists/l"), 1u);
}

}  // namespace
}  // namespace quillex::store
