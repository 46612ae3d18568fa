// The application's side against the real core: the start-up check, the frame's statuses, handles shared
// by threads, and the converters and renderings of values.
#include "quillex/bridge/generated/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillex::bridge {
namespace {

using namespace std::string_literals;

std::atomic<int> asked{0};
std::uint16_t counted_checksum() {
  ++asked;
  return 7;
}
std::uint32_t version_29() { return 29; }
std::uint32_t version_30() { return 30; }

TEST(StartupCheck, ComparesTheVersionThenEachChecksumUntilTheFirstDifference) {
  asked = 0;
  const std::vector<ExpectedChecksum> matching = {{"a", counted_checksum, 7}, {"b", counted_checksum, 7}};
  EXPECT_EQ(check_startup(version_29, 30, matching), StartupCheckResult::contractVersionMismatch);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(check_startup(version_30, 30, matching), StartupCheckResult::ok);
  EXPECT_EQ(asked, 2);

  asked = 0;
  const std::vector<ExpectedChecksum> second_differs = {
      {"a", counted_checksum, 7}, {"b", counted_checksum, 8}, {"c", counted_checksum, 7}};
  EXPECT_EQ(check_startup(version_30, 30, second_differs), StartupCheckResult::checksumMismatch);
  EXPECT_EQ(asked, 2);

  // The real core and the generated expectations agree item by item.
  for (const ExpectedChecksum& item : expected_checksums())
    EXPECT_EQ(item.checksum(), item.expected) << item.name;
  EXPECT_EQ(check_startup(quillex_core_contract_version, expected_contract_version, expected_checksums()),
            StartupCheckResult::ok);
}

TEST(StartupCheckDeathTest, AMismatchStopsTheProgram) {
  EXPECT_DEATH(stop_for(StartupCheckResult::contractVersionMismatch),
               "contract version mismatch: try cleaning and rebuilding your project");
  EXPECT_DEATH(stop_for(StartupCheckResult::checksumMismatch),
               "API checksum mismatch: try cleaning and rebuilding your project");
}

CallStatus status_of(std::int8_t code, const std::string& error) {
  return CallStatus{code, error.empty() ? CoreBuffer{0, 0, nullptr} : lower_text(error)};
}

BindingError::Case failure_of(CallStatus status) {
  try {
    checkCallStatus(status, nullptr);
  } catch (const BindingError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no failure";
  return BindingError::Case::unexpectedNullPointer;
}

TEST(CallStatus, EachCodeGivesItsOutcome) {
  CallStatus ok = status_of(0, "");
  EXPECT_NO_THROW(checkCallStatus(ok, nullptr));
  EXPECT_EQ(failure_of(status_of(1, "\0\0\0\1"s)), BindingError::Case::unexpectedCallError);
  EXPECT_EQ(failure_of(status_of(4, "")), BindingError::Case::unexpectedCallStatusCode);
  EXPECT_EQ(failure_of(status_of(-1, "")), BindingError::Case::unexpectedCallStatusCode);
  try {
    CallStatus panic = status_of(2, "went wrong");
    checkCallStatus(panic, nullptr);
    ADD_FAILURE();
  } catch (const BindingError& error) {
    EXPECT_EQ(error.kind(), BindingError::Case::corePanic);
    EXPECT_STREQ(error.what(), "went wrong");
  }
  try {
    CallStatus silent = status_of(2, "");
    checkCallStatus(silent, nullptr);
    ADD_FAILURE();
  } catch (const BindingError& error) {
    EXPECT_STREQ(error.what(), "The core panicked without a message");
  }
  EXPECT_DEATH(
      {
        CallStatus cancelled = status_of(3, "");
        checkCallStatus(cancelled, nullptr);
      },
      "Cancellation not supported yet");
}

TEST(Functions, CrossThroughTheInterface) {
  EXPECT_EQ(coreVersion(), "0.1.0");
  EXPECT_EQ(canonicalJson("[1.0, \"\"]"), "[1,\"\"]");
  try {
    canonicalJson("[1,");
    ADD_FAILURE();
  } catch (const ImportProblem& problem) {
    EXPECT_EQ(problem.kind, ImportProblem::Case::Io);
    EXPECT_EQ(problem.message,
              "not a JSON these rules read (docs/sync.md \xC2\xA7"
              "3)");
    EXPECT_STREQ(
        problem.what(),
        "QuillexBridge.ImportProblem.Io(message: \"not a JSON these rules read (docs/sync.md \xC2\xA7"
        "3)\")");
  }
}

TEST(Objects, AHandleIsSharedByThreadsAndReleasedOnce) {
  auto rows = std::make_unique<ListRows>(std::vector<ListRow>{{"a", {"x"}}, {"b", {}}});
  const std::uint64_t handle = rows->handle();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&rows] {
      for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(rows->count(), 2u);
        ListRows copy(UnsafeFromHandle{}, rows->cloneHandle());
        EXPECT_EQ(copy.count(), 2u);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  rows.reset();
  // The last reference went with `rows`: the core refuses the handle from now on.
  CallStatus status{0, {0, 0, nullptr}};
  quillex_core_fn_method_listrows_count(handle, &status);
  EXPECT_EQ(status.code, 2);
  lift_text(status.error);
  ListRows nothing(ListRows::NoHandle{});
  EXPECT_EQ(nothing.handle(), 0u);
}

template <class T>
BindingError::Case read_failure(const std::string& bytes) {
  try {
    lift_buffer<T>(lower_text(bytes));
  } catch (const BindingError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "read";
  return BindingError::Case::unexpectedNullPointer;
}

TEST(Converters, RefuseWhatDoesNotRead) {
  EXPECT_EQ(read_failure<CertificateReason>("\0\0\0\0"s), BindingError::Case::unexpectedEnumCase);
  EXPECT_EQ(read_failure<SyncStage>("\0\0\0\5"s), BindingError::Case::unexpectedEnumCase);
  EXPECT_EQ(read_failure<std::optional<std::string>>("\2"s), BindingError::Case::unexpectedOptionalTag);
  EXPECT_EQ(read_failure<ListRow>("\0\0\0\1a\0\0\0\0!"s), BindingError::Case::incompleteData);
  EXPECT_EQ(read_failure<ListRow>("\0\0\0\1a\0\0\0"s), BindingError::Case::bufferOverflow);
  EXPECT_EQ(read_failure<std::vector<std::string>>("\x7F\xFF\xFF\xFF"s), BindingError::Case::bufferOverflow);
  EXPECT_TRUE(lift_buffer<bool>(lower_text("\2")));
  EXPECT_EQ(lift_text(CoreBuffer{0, 0, nullptr}), "");
}

TEST(Converters, DebugRenderingsKeepSecretsOut) {
  const CloudRequest request{"POST", "/session", {{"Authorization", "Bearer s3cret"}}, Bytes{'p', 'w'}};
  EXPECT_EQ(debug(request),
            "QuillexBridge.CloudRequest(method: \"POST\", path: \"/session\", headers: "
            "[QuillexBridge.CloudHeader(name: \"Authorization\", value: <secret>)], body: <secret>)");
  const WebRequest web{"GET", "https://example.org/?key=s3cret", {}, {}, 30};
  EXPECT_EQ(debug(web).find("s3cret"), std::string::npos);
  const SyncProblem problem{SyncProblem::Cloud{"network", 0, std::nullopt, "offline"}};
  EXPECT_STREQ(
      problem.what(),
      "QuillexBridge.SyncProblem.Cloud(code: \"network\", status: 0, retryAfter: nil, message: \"offline\")");
}

}  // namespace
}  // namespace quillex::bridge
