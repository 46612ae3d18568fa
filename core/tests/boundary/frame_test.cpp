/*
 * Checks the layer between the core and its callers: how a call's outcome becomes a status, the
 * bytes and texts of problems, checksums, and the handles that stand for objects. A body runs
 * inside a frame that turns exceptions into a code and an error buffer, which the receiver must
 * release. Handles are counted references, so the tests compare the number of live objects before
 * and after. An argument gives its reference back even when the call fails.
 */
#include "boundary/frame.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "boundary/checksum.hpp"
#include "boundary/generated/described_items.hpp"
#include "boundary/handles.hpp"
#include "boundary/problems.hpp"
#include "foundation/made_once.hpp"

// An object of another type than the exported ones, to hand where a ListRows is wanted.
struct Other {};

// Has to be declared before the first use that needs the name, or the general template would be
// instantiated instead.
template <>
constexpr std::string_view quillex::boundary::objects::name_of<Other>() {
  return "Other";
}

namespace quillex::boundary {
namespace {

using namespace std::string_literals;

// Copies the bytes and then releases the buffer, which must not be used again by the caller.
std::string bytes_of(ByteBuffer buffer) {
  std::string out(reinterpret_cast<const char*>(buffer.data), buffer.length);
  wire::release(buffer);
  return out;
}

// Runs a body in the frame; the status and what the body returned.
template <class Body>
std::pair<CallStatus, std::uint32_t> framed(Body&& body) {
  // Starts as a success with no error, the state that the successful case is expected to leave.
  CallStatus status{0, {0, 0, nullptr}};
  const std::uint32_t result = frame::call<std::uint32_t>(&status, std::forward<Body>(body));
  return {status, result};
}

TEST(Frame, TurnsEachOutcomeIntoItsStatus) {
  auto [ok, value] = framed([] { return 7u; });
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.error.data, nullptr);
  EXPECT_EQ(value, 7u);

  // A raised problem gives code 1 with its wire form: variant 4, then the length 0x12, 18, of the
  // text. The result is 0, to be ignored when the code is not 0.
  auto [declared, empty] =
      framed([]() -> std::uint32_t { frame::raise(problems::lowered(base::BaseProblem::closed())); });
  EXPECT_EQ(declared.code, 1);
  EXPECT_EQ(empty, 0u);
  EXPECT_EQ(bytes_of(declared.error), "\0\0\0\4\0\0\0\x12the base is closed"s);

  // An ordinary exception gives code 2 and its bare text, without variant or length.
  auto [thrown, _] = framed([]() -> std::uint32_t { throw std::runtime_error("went wrong"); });
  EXPECT_EQ(thrown.code, 2);
  EXPECT_EQ(bytes_of(thrown.error), "went wrong");

  // A thrown value that is no standard exception has no text to read, so a fixed one is used.
  auto [unknown, __] = framed([]() -> std::uint32_t { throw 3; });
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(bytes_of(unknown.error), "Unknown panic!");
}

// Stands for a shared value that cannot be made.
std::optional<int> never_made() { return std::nullopt; }

TEST(Frame, ABrokenSharedValueFailsEveryCallThatReachesIt) {
  // Being static, the value can be used in the bodies below without a capture, and it is the same
  // one for both calls.
  static MadeOnce<int> value(&never_made, "the test document holds a number");
  auto [first, _] = framed([] { return static_cast<std::uint32_t>(value.get()); });
  EXPECT_EQ(first.code, 2);
  EXPECT_EQ(bytes_of(first.error), "the test document holds a number");
  // The failure is remembered: a later call gets the same text with a note that the value was
  // already broken.
  auto [again, __] = framed([] { return static_cast<std::uint32_t>(value.get()); });
  EXPECT_EQ(again.code, 2);
  EXPECT_EQ(bytes_of(again.error), "the test document holds a number (left broken by an earlier failure)");
  // The damage stays with that value; a body that does not touch it still succeeds.
  auto [other, ___] = framed([] { return 1u; });
  EXPECT_EQ(other.code, 0);
}

TEST(Problems, WireFormsOfTheKinds) {
  using wire::ArchiveProblem;
  using wire::SyncProblem;
  // Variant 2 and a text of 0x0A, 10, bytes.
  EXPECT_EQ(bytes_of(frame::lower(problems::import_problem(wire::ImportProblem::Kind::Incomplete))),
            "\0\0\0\2\0\0\0\x0Aincomplete"s);
  // The two counts take eight bytes each; 0x28 is 40.
  EXPECT_EQ(bytes_of(frame::lower(ArchiveProblem{ArchiveProblem::DamagedCards{3, 40}})),
            "\0\0\0\5\0\0\0\0\0\0\0\3\0\0\0\0\0\0\0\x28"s);
  // After the text come two bytes for the number 0, then four for each of the two empty members,
  // ten zeros in all.
  EXPECT_EQ(bytes_of(frame::lower(SyncProblem{SyncProblem::Cloud{"network", 0, {}, {}}})),
            "\0\0\0\1\0\0\0\7network\0\0\0\0\0\0\0\0\0\0"s);
  EXPECT_EQ(bytes_of(frame::lower(SyncProblem{SyncProblem::Cancelled{}})), "\0\0\0\4"s);
  EXPECT_EQ(bytes_of(frame::lower(wire::PublishProblem{wire::PublishProblem::Cancelled{}})), "\0\0\0\4"s);
  // 990 takes two bytes, 03 DE, as 3 × 256 + 222. The list begins with its count, each text with
  // its length, and the reason closes as its number, 3.
  EXPECT_EQ(bytes_of(frame::lower(
                wire::CertificateQuestion{"h", 990, {"a"}, "AB", wire::CertificateReason::Expired})),
            "\0\0\0\1h\x03\xDE\0\0\0\1\0\0\0\1a\0\0\0\2AB\0\0\0\3"s);
}

TEST(Problems, InternalFailuresBecomeTheirVariants) {
  // SQLite keeps the primary code in the low byte: 5 | (2 << 8) is 517, an extended form of busy,
  // and it must still be recognised as Busy.
  store::sqlite::StoreError busy{"database is locked", 5 | (2 << 8)};
  EXPECT_EQ(problems::lowered(base::BaseProblem::from_store_error(busy)),
            (wire::BaseProblem{wire::BaseProblem::Kind::Busy, busy.display()}));
  // The system's own message passes through each of these conversions unchanged.
  const auto io = std::make_error_code(std::errc::no_space_on_device);
  EXPECT_EQ(problems::text(problems::archive_io(io)), io.message());
  EXPECT_EQ(problems::text(problems::images_disk(io)), io.message());
  EXPECT_EQ(problems::import_io(io).kind, wire::ImportProblem::Kind::Io);
  EXPECT_EQ(problems::text(problems::cloud_unreachable("offline")), "offline");
}

TEST(Problems, TextFormsInsideTheCore) {
  using wire::PublishProblem;
  using wire::SyncProblem;
  EXPECT_EQ(problems::text(wire::ArchiveProblem{wire::ArchiveProblem::DamagedCards{3, 40}}),
            "3 cards of 40 unreadable");
  EXPECT_EQ(problems::text(wire::ArchiveProblem{wire::ArchiveProblem::NotAnArchive{}}),
            "not a collection of Quillex");
  // The colon and the message appear when there is a message; the next case, without one, ends
  // after the number.
  EXPECT_EQ(problems::text(SyncProblem{SyncProblem::Cloud{"storage_full", 507, {}, "full"}}),
            "storage_full (507): full");
  EXPECT_EQ(problems::text(SyncProblem{SyncProblem::Cloud{"network", 0, {}, {}}}), "network (0)");
  // Quotes inside a member are escaped, so the text stays unambiguous.
  EXPECT_EQ(problems::text(PublishProblem{PublishProblem::Refused{"a\"b", "no"}}),
            "Refused { path: \"a\\\"b\", message: \"no\" }");
  EXPECT_EQ(problems::text(PublishProblem{PublishProblem::Settings{{wire::SiteSettingsProblem::NoHost}}}),
            "Settings { problems: [NoHost] }");
  EXPECT_EQ(problems::text(PublishProblem{PublishProblem::TimedOut{}}), "TimedOut");
}

TEST(Checksums, TheCoreAndTheGeneratorAgree) {
  // The checksum computed here must equal the one stored by the generator, or the two sides would
  // disagree on what an item looks like.
  for (const auto& item : generated::described_items) {
    EXPECT_EQ(checksum(item.description), item.checksum) << item.symbol;
  }
  // With no bytes FNV-1a returns its starting value; one byte goes once through the xor and the
  // multiplication.
  EXPECT_EQ(fnv1a64(""), 0xCBF29CE484222325u);
  EXPECT_EQ(fnv1a64("a"), 0xAF63DC4C8601EC8Cu);
}

TEST(Handles, RefusesStaleAndWrongTypedHandlesAndDestroysAtTheLastReference) {
  const std::size_t before = handles::live();
  // Follows the count of one object: made with 1, cloned twice to 3, freed twice to 1 and still
  // live, then freed to 0 and destroyed.
  const std::uint64_t handle =
      handles::make(std::make_unique<objects::ListRows>(std::vector<model::table::ListRow>{}));
  EXPECT_EQ(handle % 2, 0u);
  EXPECT_EQ(handles::clone<objects::ListRows>(handle), handle);
  handles::clone<objects::ListRows>(handle);
  handles::free<objects::ListRows>(handle);
  handles::free<objects::ListRows>(handle);
  EXPECT_EQ(handles::live(), before + 1);
  handles::free<objects::ListRows>(handle);
  EXPECT_EQ(handles::live(), before);
  // Once the count has reached zero the number is stale, and freeing it again throws instead of
  // touching memory. The number 8 further on is refused as well.
  EXPECT_THROW(handles::free<objects::ListRows>(handle), std::runtime_error);
  EXPECT_THROW(handles::clone<objects::ListRows>(handle + 8), std::runtime_error);
  // Holding a stale handle does not throw; the failure comes when the object is asked for, naming
  // the argument.
  handles::Owned<objects::ListRows> stale(handle);
  EXPECT_THROW(stale.get("self"), frame::ArgumentFailure);
}

TEST(Handles, AHandleOfAnotherTypeIsRefusedAndItsReferenceStillGivenBack) {
  const std::size_t before = handles::live();
  const std::uint64_t other = handles::make(std::make_unique<Other>());
  // The refused clone must not add a reference, or the single release below would leave the object
  // alive.
  EXPECT_THROW(handles::clone<objects::ListRows>(other), std::runtime_error);
  {
    // A call that was handed this reference for a ListRows argument fails, and gives the reference back.
    handles::Owned<objects::ListRows> argument(other);
    EXPECT_THROW(argument.get("rows"), frame::ArgumentFailure);
  }
  EXPECT_EQ(handles::live(), before);
}

// An object inside a value: read from an argument, its reference goes back with the value, also when the
// bytes after it do not read; written into a result, it passes with the bytes.
TEST(Handles, AnObjectInsideAValueCarriesOneReference) {
  const std::size_t before = handles::live();
  using Carried = handles::Carried<objects::ListRows>;

  std::uint64_t handle = 0;
  {
    const std::optional<Carried> made(
        Carried(std::make_shared<objects::ListRows>(std::vector<model::table::ListRow>{})));
    wire::Writer out;
    // One byte says that a value is present and eight hold the handle, 9 in all. Writing moves a
    // reference into the bytes.
    put(out, made);
    ByteBuffer written = out.release();
    EXPECT_EQ(written.length, 9u);
    // Skips the presence byte. Releasing the buffer afterwards frees its memory, not the reference
    // that the handle stands for.
    handle = wire::Reader({written.data + 1, 8}).u64();
    wire::release(written);
  }
  EXPECT_EQ(handles::live(), before + 1);  // handed over, not dropped with the value

  for (const bool junk : {false, true}) {
    // Each round gets a reference of its own to spend, so the one taken from the result remains.
    handles::clone<objects::ListRows>(handle);
    wire::Writer out;
    put(out, std::optional<std::uint64_t>(handle));
    // The extra byte comes after a complete value, so the handle has already been read when the
    // lift fails.
    if (junk) out.u8(1);
    frame::OwnedBuffer argument(out.release());
    if (junk) {
      EXPECT_THROW(frame::lift<std::optional<Carried>>("images", argument), frame::ArgumentFailure);
    } else {
      const auto lifted = frame::lift<std::optional<Carried>>("images", argument);
      EXPECT_EQ(lifted->get("images").count(), 0u);
    }
  }
  // A reference left over would not show here, since the object is live in either case; it would
  // show after the last free, when the object has to be gone.
  EXPECT_EQ(handles::live(), before + 1);
  handles::free<objects::ListRows>(handle);
  EXPECT_EQ(handles::live(), before);
}

// Eight threads make 16,000 pairs of clone and free on one handle. The reference held by the test
// keeps the count above zero throughout, so a lost update would show as an early destruction or as
// an object left at the end.
TEST(Handles, ClonesAndFreesFromManyThreads) {
  const std::size_t before = handles::live();
  const std::uint64_t handle =
      handles::make(std::make_unique<objects::ListRows>(std::vector<model::table::ListRow>{}));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([handle] {
      for (int i = 0; i < 2000; ++i) {
        handles::clone<objects::ListRows>(handle);
        handles::free<objects::ListRows>(handle);
      }
    });
  }
  // All threads must have ended before the live objects are counted.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(handles::live(), before + 1);
  handles::free<objects::ListRows>(handle);
  EXPECT_EQ(handles::live(), before);
}

}  // namespace
}  // namespace quillex::boundary
