// The usage count's decision: once a local day, the id renewed after 13 months and forgotten when the switch
// is off, and the address that carries nothing but the six parts and the version.
#include "usage/usage.hpp"

#include <gtest/gtest.h>

namespace quillex::usage {
namespace {

const UsageContext kContext{"5.0.9", "15.6.1", "fr_FR", {}};
const std::string kId(32, 'a');
constexpr std::string_view kAddress = "https://count.quillex.app/quillex5/usage";

TEST(UsageCount, CountsOnceADayAndForgetsTheIdWhenRefused) {
  const UsageNext first = usage_next_on({}, kContext, true, kAddress, "2025-06-10");
  ASSERT_TRUE(first.url);
  ASSERT_TRUE(first.memory.id);
  EXPECT_EQ(first.memory.id->size(), 32u);
  EXPECT_EQ(first.memory.id->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(first.memory.since, "2025-06-10");
  EXPECT_EQ(first.memory.sent_day, "2025-06-10");

  EXPECT_EQ(usage_next_on(first.memory, kContext, true, kAddress, "2025-06-10"),
            (UsageNext{first.memory, std::nullopt}));
  const UsageNext next_day = usage_next_on(first.memory, kContext, true, kAddress, "2025-06-11");
  EXPECT_EQ(next_day.memory, (UsageMemory{first.memory.id, "2025-06-10", "2025-06-11"}));
  EXPECT_EQ(next_day.url, "https://count.quillex.app/quillex5/usage?cache=2_15.6_x86/64_local_" +
                              *first.memory.id + "_fr/FR&v=5.0.9");

  const UsageNext refused = usage_next_on(next_day.memory, kContext, false, kAddress, "2025-06-12");
  EXPECT_EQ(refused, (UsageNext{{std::nullopt, std::nullopt, "2025-06-11"}, std::nullopt}));
  // Allowed again the same day as the last count: nothing until the next day, then a new id.
  const UsageNext same_day =
      usage_next_on({std::nullopt, std::nullopt, "2025-06-11"}, kContext, true, kAddress, "2025-06-11");
  EXPECT_EQ(same_day.url, std::nullopt);
  const UsageNext again = usage_next_on(refused.memory, kContext, true, kAddress, "2025-06-12");
  ASSERT_TRUE(again.url);
  EXPECT_NE(again.memory.id, first.memory.id);
  EXPECT_EQ(again.memory.since, "2025-06-12");
}

TEST(UsageCount, DrawsANewIdWhenTheOldOneCannotServe) {
  const struct {
    UsageMemory memory;
    std::string today;
    bool kept;
  } cases[] = {
      {{kId, std::nullopt, std::nullopt}, "2025-06-10", false},
      {{kId, "31/01/2025", "2025-06-01"}, "2025-06-10", false},
      {{kId, "2024-12-15", "2026-01-13"}, "2026-01-14", true},
      {{kId, "2024-12-15", "2026-01-14"}, "2026-01-15", false},
      {{kId, "+2025-06-01", std::nullopt}, "2025-06-10", true},
  };
  for (const auto& c : cases) {
    const UsageNext next = usage_next_on(c.memory, kContext, true, kAddress, c.today);
    EXPECT_EQ(next.memory.id == kId, c.kept) << c.memory.since.value_or("-");
    EXPECT_EQ(next.memory.since, c.kept ? c.memory.since : c.today);
    EXPECT_TRUE(next.url);
  }
}

TEST(UsageCount, RenewsTheIdThirteenMonthsLater) {
  const struct {
    std::string since;
    std::string renewal;
    std::string day_before;
  } cases[] = {
      {"2025-01-31", "2026-02-28", "2026-02-27"},
      {"2023-03-31", "2024-04-30", "2024-04-29"},
      {"2024-12-15", "2026-01-15", "2026-01-14"},
      {"2023-01-29", "2024-02-29", "2024-02-28"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(expires_by(c.since, c.renewal)) << c.since;
    EXPECT_FALSE(expires_by(c.since, c.day_before)) << c.since;
  }
  for (const std::string unreadable : {"2025-02-29", "2025-13-01", "2025-1", "", "2025-01-01-01", "x-01-01"})
    EXPECT_TRUE(expires_by(unreadable, "2025-03-01")) << unreadable;
}

TEST(UsageCount, BuildsTheAddressFromTheSixParts) {
  const struct {
    std::string os;
    std::string os_shown;
  } versions[] = {{"15.6.1", "15.6"}, {"26", "26.0"},       {"x.y", "0.0"},
                  {"", "0.0"},        {" 6 . 1-rc", "6.0"}, {"99999999999.2", "0.2"}};
  for (const auto& v : versions) EXPECT_EQ(os_version(v.os), v.os_shown) << v.os;

  EXPECT_EQ(url("https://c.example/u", {"5.1-beta", "6.1.0", "", {"account"}}, "id-1"),
            "https://c.example/u?cache=2_6.1_x86/64_account_id/1_&v=5.1beta");
  EXPECT_EQ(url("https://c.example/u", {"", "6.1.0", "en", {}}, "i"),
            "https://c.example/u?cache=2_6.1_x86/64_local_i_en&v=");
  EXPECT_EQ(offer({"web", "account"}), offer({"account", "web"}));
}

}  // namespace
}  // namespace quillex::usage
