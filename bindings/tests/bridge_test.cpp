// The application's side against the real core: the start-up check, the frame's statuses, handles shared
// by threads, and the converters and renderings of values.
#include "quillex/bridge/generated/bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_set>

namespace quillex::bridge {
namespace {

using namespace std::string_literals;

// Counts how often a checksum was asked for, which shows where the check stopped. It is shared by
// the whole program, so it is set back to 0 before each part that reads it.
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
  // With the version 29 against 30 the checksums must not be looked at, hence the count of 0 on
  // the next line.
  EXPECT_EQ(check_startup(version_29, 30, matching), StartupCheckResult::contractVersionMismatch);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(check_startup(version_30, 30, matching), StartupCheckResult::ok);
  EXPECT_EQ(asked, 2);

  asked = 0;
  // The second item returns 7 where 8 is expected. The check stops there, so two are asked and the
  // third never is.
  const std::vector<ExpectedChecksum> second_differs = {
      {"a", counted_checksum, 7}, {"b", counted_checksum, 8}, {"c", counted_checksum, 7}};
  EXPECT_EQ(check_startup(version_30, 30, second_differs), StartupCheckResult::checksumMismatch);
  EXPECT_EQ(asked, 2);

  // The real core and the generated expectations agree item by item.
  for (const ExpectedChecksum& item : expected_checksums())
    EXPECT_EQ(item.checksum(), item.expected) << item.name;
  // The loop above names the item that differs; this call gives only an overall result, but goes
  // through the same path as the real start-up.
  EXPECT_EQ(check_startup(quillex_core_contract_version, expected_contract_version, expected_checksums()),
            StartupCheckResult::ok);
}

// The statement runs in a child process, so stopping the program does not end the tests. The text
// is matched as a pattern against what the child writes to its error stream.
TEST(StartupCheckDeathTest, AMismatchStopsTheProgram) {
  EXPECT_DEATH(stop_for(StartupCheckResult::contractVersionMismatch),
               "contract version mismatch: try cleaning and rebuilding your project");
  EXPECT_DEATH(stop_for(StartupCheckResult::checksumMismatch),
               "API checksum mismatch: try cleaning and rebuilding your project");
}

// An empty error becomes a null buffer. The text is taken as a std::string so that zero bytes
// inside it survive, as the error of code 1 below needs.
CallStatus status_of(std::int8_t code, const std::string& error) {
  return CallStatus{code, error.empty() ? CoreBuffer{0, 0, nullptr} : lower_text(error)};
}

// Passes no converter for the core's own errors. The value returned at the end only satisfies the
// compiler: by then the test has already been marked as failed.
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
  // The code 1 announces an error of the core's own type, and without a converter for it the call
  // can only report that it did not expect one.
  EXPECT_EQ(failure_of(status_of(1, "\0\0\0\1"s)), BindingError::Case::unexpectedCallError);
  EXPECT_EQ(failure_of(status_of(4, "")), BindingError::Case::unexpectedCallStatusCode);
  // The code is signed, so a negative one is possible and must be treated like any other unknown
  // code.
  EXPECT_EQ(failure_of(status_of(-1, "")), BindingError::Case::unexpectedCallStatusCode);
  try {
    // With the code 2 the buffer is the message itself, without a tag or length in front.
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
  // The code 3 does not throw but ends the program, so it has to be tested in a child process.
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
    // The literal is split after \xA7 because a hexadecimal escape takes in every digit that
    // follows: the 3 would become part of it.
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
  // Held by a pointer so that the last reference can be released at a chosen moment, after the
  // threads have been joined and before the handle is tried again.
  auto rows = std::make_unique<ListRows>(std::vector<ListRow>{{"a", {"x"}}, {"b", {}}});
  const std::uint64_t handle = rows->handle();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&rows] {
      for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(rows->count(), 2u);
        // The copy takes over the cloned reference and gives it back at the end of each turn, 2400
        // times over the eight threads. One release too many would kill the handle under the
        // others.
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
  // Reading the error also takes over its buffer; the text itself is of no interest.
  lift_text(status.error);
  ListRows nothing(ListRows::NoHandle{});
  EXPECT_EQ(nothing.handle(), 0u);
}

// The bytes go into the buffer exactly as given, with no length added, so each case spells out
// what the converter sees.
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
  // Cases are numbered from 1, so 0 above is below the range, and 5 is beyond the last stage.
  EXPECT_EQ(read_failure<SyncStage>("\0\0\0\5"s), BindingError::Case::unexpectedEnumCase);
  EXPECT_EQ(read_failure<std::optional<std::string>>("\2"s), BindingError::Case::unexpectedOptionalTag);
  // A complete row, "a" with no cells, and one byte too many. The next case is the same row with
  // the last byte of its count cut off.
  EXPECT_EQ(read_failure<ListRow>("\0\0\0\1a\0\0\0\0!"s), BindingError::Case::incompleteData);
  EXPECT_EQ(read_failure<ListRow>("\0\0\0\1a\0\0\0"s), BindingError::Case::bufferOverflow);
  // The count claims 2147483647 texts and no byte follows. It must fail as a short buffer, not by
  // trying to reserve memory for that many.
  EXPECT_EQ(read_failure<std::vector<std::string>>("\x7F\xFF\xFF\xFF"s), BindingError::Case::bufferOverflow);
  EXPECT_EQ(read_failure<bool>("\2"s), BindingError::Case::unexpectedBooleanByte);
  EXPECT_EQ(lift_text(CoreBuffer{0, 0, nullptr}), "");
}

TEST(Converters, CarryEdgeValuesUnchanged) {
  // A key that arrives twice keeps the value read last.
  const auto entries = lift_buffer<std::unordered_map<std::string, std::uint64_t>>(
      lower_text("\0\0\0\2\0\0\0\1k\0\0\0\0\0\0\0\1\0\0\0\1k\0\0\0\0\0\0\0\2"s));
  EXPECT_EQ(entries, (std::unordered_map<std::string, std::uint64_t>{{"k", 2}}));
  // The bits are compared because == cannot judge these values: -0.0 equals 0.0, and a NaN does
  // not equal even itself.
  for (double value : {-0.0, std::nan("0x5A5A")}) {
    const double back = lift_buffer<double>(lower_buffer(value));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
  }
}

TEST(Converters, DebugRenderingsKeepSecretsOut) {
  const CloudRequest request{"POST", "/session", {{"Authorization", "Bearer s3cret"}}, Bytes{'p', 'w'}};
  EXPECT_EQ(debug(request),
            "QuillexBridge.CloudRequest(method: \"POST\", path: \"/session\", headers: "
            "[QuillexBridge.CloudHeader(name: \"Authorization\", value: <secret>)], body: <secret>)");
  // Only the absence of the secret is checked here, as it sits inside the address; the rest of the
  // rendering is left open.
  const WebRequest web{"GET", "https://example.org/?key=s3cret", {}, {}, 30};
  EXPECT_EQ(debug(web).find("s3cret"), std::string::npos);
  const SyncProblem problem{SyncProblem::Cloud{"network", 0, std::nullopt, "offline"}};
  EXPECT_STREQ(
      problem.what(),
      "QuillexBridge.SyncProblem.Cloud(code: \"network\", status: 0, retryAfter: nil, message: \"offline\")");
}

TEST(ValueHashing, EqualValuesHashAlike) {
  EXPECT_EQ(std::vector<double>{0.0}, std::vector<double>{-0.0});
  // 0.0 and -0.0 are equal but differ in their sign bit, so a hash of the raw bits would break the
  // rule that equal values hash alike.
  EXPECT_EQ(hash_of(std::vector<double>{0.0}), hash_of(std::vector<double>{-0.0}));
  EXPECT_EQ(hash_of(std::optional<double>(0.0)), hash_of(std::optional<double>(-0.0)));

  // The same entries, iterated in another order by a map of another size.
  std::unordered_map<std::uint64_t, std::string> few(1), many(1000);
  for (std::uint64_t key = 1; key <= 40; ++key) few.emplace(key * 977, std::to_string(key));
  for (std::uint64_t key = 40; key >= 1; --key) many.emplace(key * 977, std::to_string(key));
  // Makes sure the two maps really start with different entries. With the same order, the
  // comparison of the hashes would prove nothing.
  ASSERT_NE(few.begin()->first, many.begin()->first);
  EXPECT_EQ(few, many);
  EXPECT_EQ(hash_of(few), hash_of(many));

  const SyncProblem problem{SyncProblem::Cloud{"network", 503, 30, std::nullopt}};
  EXPECT_EQ(std::hash<SyncProblem>{}(problem), std::hash<SyncProblem>{}(SyncProblem(problem)));
}

TEST(ValueHashing, ADifferenceInAnyFieldTellsValuesApart) {
  using Text = std::unordered_map<std::string, std::string>;
  // Unequal values may share a hash in general, but these pairs are fixed, and each stands for a
  // part that a careless hash would leave out.
  const auto differ = [](const auto& a, const auto& b) {
    EXPECT_NE(a, b);
    EXPECT_NE(hash_of(a), hash_of(b));
  };
  differ(ListRow{"a1", {"x", ""}}, ListRow{"a1", {"x"}});
  // Joined together, both rows give the letters "abc", so the hash has to take in where one text
  // ends and the next begins.
  differ(ListRow{"ab", {"c"}}, ListRow{"a", {"bc"}});
  differ(ListRow{"a", {"b", "c"}}, ListRow{"a", {"c", "b"}});
  // A present 0 and an absent value must not hash alike, so whether the optional is filled counts
  // too.
  differ(ArchiveVolume{std::nullopt, 0}, ArchiveVolume{std::nullopt, std::nullopt});
  differ(ArchiveVolume{"ext4", 1}, ArchiveVolume{"ext4", 2});
  differ(CertificateReason::otherName, CertificateReason::expired);
  // Both hold the same text, so only the case itself tells them apart.
  differ(SyncProblem{SyncProblem::Base{"x"}}, SyncProblem{SyncProblem::Disk{"x"}});
  differ(SyncStage{SyncStage::Sending{1, 2}}, SyncStage{SyncStage::Sending{2, 1}});
  differ(BaseProblem(BaseProblem::Case::Busy, "x"), BaseProblem(BaseProblem::Case::Busy, "y"));
  differ(BaseProblem(BaseProblem::Case::Busy, "x"), BaseProblem(BaseProblem::Case::Full, "x"));
  // Keys and values are hashed together: swapping the values of two keys is another map.
  differ(Text{{"a", "1"}, {"b", "2"}}, Text{{"a", "2"}, {"b", "1"}});
}

TEST(ValueHashing, RecordsServeAsKeys) {
  std::unordered_set<CloudHeader> headers{{"Accept", "json"}, {"Accept", "json"}, {"Accept", "text"}};
  EXPECT_EQ(headers.size(), 2u);
  EXPECT_TRUE(headers.contains(CloudHeader{"Accept", "text"}));
  // Names are compared byte by byte, so "accept" is another key than "Accept", although HTTP
  // treats the two as the same header.
  EXPECT_FALSE(headers.contains(CloudHeader{"accept", "text"}));
}

}  // namespace
}  // namespace quillex::bridge
