// The application's records of a pass made from the core's, and every core failure as a `CloudError`.
#include "QuillexCore/services/pass_records.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillex::core_services {
namespace {

using bridge::SyncEvent;
using bridge::SyncProblem;
using bridge::SyncStage;

// Each row pairs a core event with the record it must become. The values are chosen so that a slip
// shows: "b" before "a" catches sorting, unequal counts such as 120, 2 and 5 catch swapped fields,
// and 1LL << 40 does not fit in 32 bits, so a narrowed byte count would differ.
TEST(PassRecords, EachCoreEventBecomesItsOwnWithTheSameCountsAndOrder) {
  const struct {
    SyncEvent core;
    PassEvent own;
  } cases[] = {
      {{SyncEvent::Planned{{"b", "a"}}}, {PassEvent::Planned{{"b", "a"}}}},
      {{SyncEvent::Planned{{}}}, {PassEvent::Planned{{}}}},
      {{SyncEvent::Step{"a", {SyncStage::Sending{3, 9}}}},
       {PassEvent::Step{"a", {PassStage::Sending{3, 9}}}}},
      {{SyncEvent::Step{"a", {SyncStage::ReceivingCards{120, 2, 5}}}},
       {PassEvent::Step{"a", {PassStage::ReceivingCards{120, 2, 5}}}}},
      {{SyncEvent::Step{"a", {SyncStage::ReceivingImages{7, 1LL << 40}}}},
       {PassEvent::Step{"a", {PassStage::ReceivingImages{7, 1LL << 40}}}}},
      {{SyncEvent::Step{"a", {SyncStage::CardsHere{}}}}, {PassEvent::Step{"a", {PassStage::CardsHere{}}}}},
      {{SyncEvent::Finished{"a"}}, {PassEvent::Finished{"a"}}},
  };
  for (const auto& each : cases) EXPECT_EQ(pass_event_of(each.core), each.own) << bridge::debug(each.core);
  // Same case, other counts: not equal.
  EXPECT_NE((PassStage{PassStage::Sending{1, 2}}), (PassStage{PassStage::Sending{2, 2}}));
}

// Only a Cloud problem keeps its code, status and retry delay. The other kinds become "unexpected"
// with status 0 and carry their text as the message; Cancelled, which has no text, gets
// "cancelled".
TEST(PassRecords, EveryFailureBecomesACloudError) {
  // Starts from CloudError::of and overwrites only the two optional fields, so whatever else of()
  // sets is part of the expected value too.
  const auto error = [](std::string code, std::int64_t status, std::optional<std::int64_t> retry_after,
                        std::optional<std::string> message) {
    CloudError out = CloudError::of(code, status);
    out.retry_after = retry_after;
    out.message = std::move(message);
    return out;
  };
  const struct {
    SyncProblem problem;
    CloudError expected;
  } problems[] = {
      {SyncProblem(SyncProblem::Cloud{"unavailable", 503, 17, "busy"}),
       error("unavailable", 503, 17, "busy")},
      {SyncProblem(SyncProblem::Cloud{"network", 0, std::nullopt, std::nullopt}),
       error("network", 0, std::nullopt, std::nullopt)},
      {SyncProblem(SyncProblem::Base{"locked"}), error("unexpected", 0, std::nullopt, "locked")},
      {SyncProblem(SyncProblem::Disk{"no room"}), error("unexpected", 0, std::nullopt, "no room")},
      {SyncProblem(SyncProblem::Cancelled{}), error("unexpected", 0, std::nullopt, "cancelled")},
  };
  // The same problem goes in directly and then inside an exception_ptr; both overloads have to
  // agree, so it does not matter whether a failure was returned or thrown.
  for (const auto& each : problems) {
    EXPECT_EQ(cloud_error_of(each.problem), each.expected) << each.expected.detail();
    EXPECT_EQ(cloud_error_of(std::make_exception_ptr(each.problem)), each.expected);
  }
  // A thrown CloudError comes back unchanged: its 401 and its message are not folded into
  // "unexpected".
  const CloudError refused = error("device_removed", 401, std::nullopt, "gone");
  EXPECT_EQ(cloud_error_of(std::make_exception_ptr(refused)), refused);
  // A standard exception gives its what() text as the message.
  EXPECT_EQ(cloud_error_of(std::make_exception_ptr(std::runtime_error("odd"))),
            error("unexpected", 0, std::nullopt, "odd"));
  // An int carries no text, so the result is exactly what CloudError::of gives for "unexpected".
  EXPECT_EQ(cloud_error_of(std::make_exception_ptr(42)), CloudError::of("unexpected", 0));
}

// The report's plain lists keep order and repeats, while the names under each collection become
// sets: "k2", "k1", "k2" ends as two cards.
TEST(PassRecords, AReportKeepsOrderedListsAndCollapsesRepeatedNames) {
  bridge::SyncReport core{};
  core.metaPassed = true;
  core.passed = {"b", "a"};
  core.changed = {"b", "a", "b"};
  core.changedCards = {{"a", {"k2", "k1", "k2"}}};
  core.imagesWaiting = {{"a", {"x.jpg", "x.jpg"}}};
  // An entry without names must still leave its key behind, since at("a") below throws on a
  // missing one.
  core.imagesCompared = {{"a", {}}};
  core.tooHeavy = {{"b", {"values/k.t", "values/k.t"}}};
  core.imagesSent = {{"a", 4}};
  core.imagesBusy = {{"b", 30}};
  // "a" fails twice. The first failure wins, so three entries become two and the code under "a"
  // stays "first".
  core.failed = {{"a", SyncProblem(SyncProblem::Cloud{"first", 500, std::nullopt, std::nullopt})},
                 {"c", SyncProblem(SyncProblem::Cancelled{})},
                 {"a", SyncProblem(SyncProblem::Cloud{"second", 500, std::nullopt, std::nullopt})}};
  const PassReport report = pass_report_of(core);
  EXPECT_TRUE(report.meta_passed);
  EXPECT_FALSE(report.needs_update);
  EXPECT_EQ(report.passed, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(report.changed, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(report.changed_cards.at("a"), (std::set<std::string>{"k1", "k2"}));
  EXPECT_EQ(report.images_waiting.at("a"), std::set<std::string>{"x.jpg"});
  EXPECT_TRUE(report.images_compared.at("a").empty());
  EXPECT_EQ(report.too_heavy.at("b").size(), 1u);
  EXPECT_EQ(report.images_sent.at("a"), 4);
  EXPECT_EQ(report.images_busy.at("b"), 30);
  ASSERT_EQ(report.failed.size(), 2u);
  EXPECT_EQ(report.failed.at("a").code, "first");
  EXPECT_EQ(report.failed.at("c").message, "cancelled");
  EXPECT_TRUE(report.mass_deletions.empty());
}

TEST(PassRecords, AListingIsTheAccountsCollectionsAndItsErasedIds) {
  EXPECT_EQ(account_listing_of(bridge::AccountPreview{}), AccountListing{});
  // Collections keep the order given, "b" before "a", while the erased ids "z", "y", "z" collapse
  // into a set of two. The second row has an empty frame, the first has none.
  const bridge::AccountPreview preview{
      {{"b", "Books", "blue", std::nullopt, std::nullopt, "2026-12-18T10:00:00.000Z"},
       {"a", "Art", std::nullopt, "", "2026-12-01T00:00:00.000Z", std::nullopt}},
      {"z", "y", "z"}};
  const AccountListing listing = account_listing_of(preview);
  ASSERT_EQ(listing.collections.size(), 2u);
  EXPECT_EQ(listing.collections[0], (AccountListing::Collection{"b", "Books", "blue", std::nullopt,
                                                                std::nullopt, "2026-12-18T10:00:00.000Z"}));
  EXPECT_EQ(listing.collections[1].trashed_at, "2026-12-01T00:00:00.000Z");
  EXPECT_EQ(listing.deleted, (std::set<std::string>{"y", "z"}));
  // An absent frame is not an empty one.
  AccountListing::Collection framed = listing.collections[1];
  // Takes the empty text to no value at all; equality has to tell the two apart.
  framed.frame.reset();
  EXPECT_NE(framed, listing.collections[1]);
}

}  // namespace
}  // namespace quillex::core_services
