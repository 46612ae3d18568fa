#include <gtest/gtest.h>

#include "base/base_fixture.hpp"

namespace quillex::base::testing {
namespace {

constexpr std::string_view kFirst = "2024-06-01T00:00:00.000Z";
constexpr std::string_view kSecond = "2024-06-02T00:00:00.000Z";
constexpr std::string_view kBy = "mac-9";

// The list of collections of a meta base: "a" present, "n" put in the trash with a number for instant,
// "z" in the trash since the second instant.
class Collections : public BaseTest {
 protected:
  void SetUp() override {
    BaseTest::SetUp();
    FixtureBase lines;
    lines.line("collections", "a", {{"name", json::Value("A")}})
        .line("collections", "n", {{"name", json::Value("N")}, {"trashedAt", json::Value(5)}})
        .line("collections", "z", {{"name", json::Value("Z")}, {"trashedAt", json::Value(kSecond)}});
    seed(lines);
  }
};

TEST_F(Collections, TheTrashKeepsTheFirstInstant) {
  EXPECT_TRUE(ok(base().trash_collection("a", kFirst, kBy)));
  const auto trashed = line("collections", "a");
  EXPECT_EQ(trashed, R"({"name":"A","trashedAt":")" + std::string(kFirst) + R"(","updatedAt":")" +
                         std::string(kFirst) + R"(","updatedBy":"mac-9"})");
  EXPECT_TRUE(ok(base().trash_collection("a", kSecond, "other")));
  EXPECT_EQ(line("collections", "a"), trashed);

  // An instant that is not a text is replaced.
  EXPECT_TRUE(ok(base().trash_collection("n", kFirst, kBy)));
  EXPECT_NE(line("collections", "n")->find(R"("trashedAt":")" + std::string(kFirst)), std::string::npos);

  EXPECT_FALSE(ok(base().trash_collection("nobody", kFirst, kBy)));
  EXPECT_FALSE(ok(base().restore_collection("nobody", kFirst, kBy)));
}

TEST_F(Collections, RestoringTakesOutOfTheTrashOnlyWhatIsThere) {
  EXPECT_TRUE(ok(base().restore_collection("z", kFirst, kBy)));
  EXPECT_EQ(line("collections", "z"),
            R"({"name":"Z","updatedAt":")" + std::string(kFirst) + R"(","updatedBy":"mac-9"})");
  const auto present = line("collections", "a");
  EXPECT_TRUE(ok(base().restore_collection("a", kSecond, kBy)));
  EXPECT_EQ(line("collections", "a"), present);
}

TEST_F(Collections, ErasedOnceTheDelayHasPassedAndNeverBack) {
  ok(base().trash_collection("a", kFirst, kBy));
  // Equal instants count as earlier; "n" has no instant text.
  EXPECT_EQ(ok(base().erase_trashed_collections(kFirst, kSecond, kBy)), std::vector<std::string>{"a"});
  EXPECT_FALSE(line("collections", "a"));
  EXPECT_EQ(ok(base().tombstone("collections", "a")),
            R"({"deletedAt":")" + std::string(kSecond) + R"(","deletedBy":"mac-9","final":true})");
  EXPECT_TRUE(line("collections", "n"));
  EXPECT_TRUE(line("collections", "z"));
  EXPECT_EQ(ok(base().deleted_collections()), std::vector<std::string>{"a"});

  EXPECT_FALSE(ok(base().restore_collection("a", kSecond, kBy)));
  EXPECT_FALSE(ok(base().trash_collection("a", kSecond, kBy)));
  EXPECT_TRUE(ok(base().erase_trashed_collections(kFirst, kSecond, kBy)).empty());
}

TEST_F(BaseTest, HowFarSynchronisationHasGone) {
  EXPECT_FALSE(ok(base().holds_unsent()));
  EXPECT_FALSE(ok(base().journal_cursor()));
  // Lines kept in columns are not counted before a first pass; a line kept whole is.
  FixtureBase lines;
  lines.card("c", "F");
  seed(lines);
  EXPECT_FALSE(ok(base().holds_unsent()));
  lines.family("F", "Books");
  seed(lines);
  EXPECT_TRUE(ok(base().holds_unsent()));

  {
    auto pass = other();
    ASSERT_TRUE(pass.attach_journal("j", "account"));
    ASSERT_TRUE(pass.db().execute("DELETE FROM copy"));
  }
  EXPECT_EQ(ok(base().journal_cursor()), 0);
  EXPECT_FALSE(ok(base().holds_unsent()));
  lines.family("G", "Films");
  seed(lines);
  EXPECT_TRUE(ok(base().holds_unsent()));
}

}  // namespace
}  // namespace quillex::base::testing
