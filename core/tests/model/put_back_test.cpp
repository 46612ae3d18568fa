#include "model/put_back.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "json/json.hpp"
#include "json/reader.hpp"

namespace quillex::model::lines {
namespace {

std::optional<json::Value> line(const char* text) {
  if (text == nullptr) return std::nullopt;
  return *json::decode(text);
}
const json::Value* at(const std::optional<json::Value>& value) { return value ? &*value : nullptr; }

TEST(PutBack, GoesBackOnlyWhereTheBaseStillHoldsWhatWasWritten) {
  // Lines are compared without their marks; nullptr is no line (absent or deleted).
  struct Case {
    const char* name;
    const char* before;
    const char* wrote;
    const char* now;
    bool ours;
    PutBack decided;
  };
  const Case cases[] = {
      {"still as written, marks aside", R"({"v":1,"updatedAt":"a"})", R"({"v":2,"updatedAt":"b"})",
       R"({"v":2,"updatedAt":"c","updatedBy":"x"})", false, PutBack::write},
      {"already back", R"({"v":1})", R"({"v":2})", R"({"v":1,"updatedBy":"x"})", false, PutBack::nothing},
      {"changed since elsewhere", R"({"v":1})", R"({"v":2})", R"({"v":3})", false, PutBack::kept},
      {"changed since here", R"({"v":1})", R"({"v":2})", R"({"v":3})", true, PutBack::write},
      {"deleted since elsewhere", R"({"v":1})", R"({"v":2})", nullptr, false, PutBack::kept},
      {"a line written where there was none", nullptr, R"({"v":2})", R"({"v":2})", false, PutBack::write},
      {"a deletion still there", R"({"v":1})", nullptr, nullptr, false, PutBack::write},
      {"written as it was, changed elsewhere", R"({"v":1})", R"({"v":1})", R"({"v":3})", false,
       PutBack::kept},
      {"written as it was, changed here", R"({"v":1})", R"({"v":1})", R"({"v":3})", true, PutBack::nothing},
      {"a member more is another content", R"({"v":1})", R"({"v":2})", R"({"v":2,"w":0})", false,
       PutBack::kept},
  };
  for (const Case& c : cases) {
    const auto before = line(c.before), wrote = line(c.wrote), now = line(c.now);
    EXPECT_EQ(put_back(at(before), at(wrote), at(now), c.ours), c.decided) << c.name;
  }
}

TEST(PutBack, MembersStillAsWrittenGoBackAndOthersStay) {
  const auto member_wise = [](const char* before, const char* wrote, const char* now, bool& kept) {
    return json::canonical(json::Value(put_back_members(*line(before)->as_object(), *line(wrote)->as_object(),
                                                        *line(now)->as_object(), kept)));
  };
  bool kept = false;
  // The label the write changed goes back; the mark another device set stays, with the line's marks.
  EXPECT_EQ(member_wise(R"({"label":"Title"})", R"({"label":"Name"})",
                        R"({"label":"Name","options":{"mandatory":true},"updatedBy":"x"})", kept),
            R"({"label":"Title","options":{"mandatory":true},"updatedBy":"x"})");
  EXPECT_TRUE(kept);
  // A member the write added goes; one it took away comes back; nothing changed since says nothing.
  kept = false;
  EXPECT_EQ(member_wise(R"({"a":1})", R"({"b":2})", R"({"b":2})", kept), R"({"a":1})");
  EXPECT_FALSE(kept);
  // The same member changed again since stays as it is.
  EXPECT_EQ(member_wise(R"({"a":1})", R"({"a":2})", R"({"a":3})", kept), R"({"a":3})");
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace quillex::model::lines
