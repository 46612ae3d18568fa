// The core's adapters over hand-made service tables: what the core makes of each way the application may
// answer, and how the handle of a service ends.
#include "boundary/adapters.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/buffers.hpp"
#include "boundary/frame.hpp"

namespace quillex::boundary {
namespace {

using namespace std::string_literals;

// How the hand-made tables answer: the status, and the result place (a buffer's bytes or one byte).
struct Script {
  // 0 is success, 1 a declared problem in its wire form, and other values a failure whose error is
  // plain text.
  std::int8_t code = 0;
  std::string error;
  // When empty, the result place is left as the core prepared it, which is itself a case under
  // test.
  std::optional<std::string> out;
  std::int8_t byte = 0;
  // The handles released, in order, so that a double or forgotten release shows.
  std::vector<std::uint64_t> freed;
};
// Shared by all the tables: their functions capture nothing, so a global is how a test reaches
// them.
Script script;

ByteBuffer buffer(const std::string& bytes) {
  return buffers::from_bytes(
      {static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.data())});
}

// The error and the result are set independently of the code, so a script can also combine them in
// ways a well-behaved application would not.
void answer(ByteBuffer* out, CallStatus* status) {
  status->code = script.code;
  if (!script.error.empty()) status->error = buffer(script.error);
  if (script.out) *out = buffer(*script.out);
}

// Unlike a buffer, the byte is written even when the call fails.
void answer_byte(std::int8_t* out, CallStatus* status) {
  status->code = script.code;
  if (!script.error.empty()) status->error = buffer(script.error);
  *out = script.byte;
}

void freed(std::uint64_t handle) { script.freed.push_back(handle); }
// Adding 2 makes a clone recognisable and keeps an odd handle odd; an even one would name an
// object of the core.
std::uint64_t cloned(std::uint64_t handle) { return handle + 2; }

// The called side owns the argument buffers, so each function releases its own before it answers.
const CloudTransportServiceTable cloud_table{
    freed, cloned, [](std::uint64_t, ByteBuffer request, ByteBuffer* out, CallStatus* status) {
      wire::release(request);
      answer(out, status);
    }};
// The entries are matched by position: write images, put lines, count lines, report progress, ask
// for cancellation.
const ArchiveImportTargetServiceTable target_table{
    freed,
    cloned,
    [](std::uint64_t, ByteBuffer images, ByteBuffer* out, CallStatus* status) {
      wire::release(images);
      answer(out, status);
    },
    [](std::uint64_t, ByteBuffer lines, std::uint8_t*, CallStatus* status) {
      // A method without a result gets a place that is left alone; a local buffer stands in so
      // that answer can still set the status.
      wire::release(lines);
      ByteBuffer unused{0, 0, nullptr};
      answer(&unused, status);
    },
    [](std::uint64_t, ByteBuffer* out, CallStatus* status) { answer(out, status); },
    [](std::uint64_t, std::uint64_t, std::uint64_t, std::uint8_t*, CallStatus* status) {
      ByteBuffer unused{0, 0, nullptr};
      answer(&unused, status);
    },
    [](std::uint64_t, std::int8_t* out, CallStatus* status) { answer_byte(out, status); }};
const DraftBasesServiceTable drafts_table{
    freed, cloned, [](std::uint64_t, ByteBuffer collection, ByteBuffer* out, CallStatus* status) {
      wire::release(collection);
      answer(out, status);
    }};
const SyncPlacesServiceTable places_table{
    freed, cloned,
    [](std::uint64_t, ByteBuffer c, ByteBuffer* out, CallStatus* status) {
      wire::release(c);
      answer(out, status);
    },
    [](std::uint64_t, ByteBuffer c, ByteBuffer* out, CallStatus* status) {
      wire::release(c);
      answer(out, status);
    }};

// Installs the hand-made tables in the slots through which the adapters find their service.
class Adapters : public ::testing::Test {
 protected:
  // The script and the slots outlive a test, and one test empties a slot, so everything is set
  // again each time.
  void SetUp() override {
    script = Script{};
    services::Service<CloudTransport>::slot.install(&cloud_table);
    services::Service<archive::ArchiveImportTarget>::slot.install(&target_table);
    services::Service<DraftBases>::slot.install(&drafts_table);
    services::Service<SyncPlaces>::slot.install(&places_table);
  }
};

// The text with which a call stops the operation in progress.
std::string stopped(const std::function<void()>& call) {
  // Must stand for the whole call: while it does, a stop arrives as the exception caught below.
  StopsAsFailure stops;
  try {
    call();
  } catch (const Stopped& stop) {
    return stop.what();
  }
  // Differs from the expected messages, so a call that goes through fails the comparison.
  return "not stopped";
}

// Numbers are big-endian: 01 F4 is 256 + 244 = 500. The s suffix keeps the zero bytes, which a
// plain literal would end at.
const std::string response = "\x01\xF4"s + "\0\0\0\0"s + "\0\0\0\0"s;  // status 500, no header, no body

TEST_F(Adapters, ATransportFailureBecomesUnreachableWithItsText) {
  // Codes 2 and 7 are treated alike, the text becoming the message. A code of 0 is not enough: one
  // byte too many or too few also makes the call fail. With code 1 the error itself is decoded,
  // and 2 is no variant there.
  const struct {
    std::int8_t code;
    std::string error;
    std::optional<std::string> out;
    std::optional<std::uint16_t> status;
    std::string message;
  } cases[] = {
      {0, "", response, 500, ""},
      {2, "offline", std::nullopt, std::nullopt, "offline"},
      {7, "other code", std::nullopt, std::nullopt, "other code"},
      {0, "", response + "x", std::nullopt, "junk data left in buffer after lifting (count: 1)"},
      {0, "", "\x01", std::nullopt, "not enough bytes remaining in buffer (1 < 2)"},
      {1, "\0\0\0\x02"s, std::nullopt, std::nullopt,
       "reading the error from the buffer failed: Invalid CloudUnreachable enum value: 2"},
  };
  // Handles from the application are odd; one adapter serves all the cases because each call reads
  // the script afresh.
  auto cloud = adapters::adapted<CloudTransport>(1);
  for (const auto& c : cases) {
    script.code = c.code;
    script.error = c.error;
    script.out = c.out;
    auto sent = cloud->send({"GET", "journals", {}, ""});
    if (c.status) {
      ASSERT_TRUE(sent) << sent.error().message;
      EXPECT_EQ(sent->status, *c.status);
    } else {
      ASSERT_FALSE(sent);
      EXPECT_EQ(sent.error().message, c.message);
    }
  }
}

TEST_F(Adapters, AnImportTargetsProblemComesBackAndItsFailureBecomesIo) {
  auto target = adapters::adapted<archive::ArchiveImportTarget>(3);
  // The four bytes are the variant's number, 8 for NoRoom. The next script holds 14, beyond the
  // last variant, so the decoding failure becomes the message.
  script = {1, "\0\0\0\x08"s};
  EXPECT_EQ(target->put_lines("{}").error(),
            archive::ArchiveProblem::of(archive::ArchiveProblem::Kind::NoRoom));
  script = {1, "\0\0\0\x0E"s};
  EXPECT_EQ(target->put_lines("{}").error().message,
            "reading the error from the buffer failed: Invalid ArchiveProblem enum value: 14");
  // A failure that is not a declared problem is folded into the io kind with its text, so callers
  // handle one error type.
  script = {2, "disk gone"};
  EXPECT_EQ(target->line_counts().error(), archive::ArchiveProblem::io("disk gone"));
  // One entry: the count 1, the key's length 5, the key, then 7 in eight bytes.
  script = {0, "", "\0\0\0\x01\0\0\0\x05"s + "cards\0\0\0\0\0\0\0\x07"s};
  EXPECT_EQ(*target->line_counts(), (std::map<std::string, std::int64_t>{{"cards", 7}}));
}

TEST_F(Adapters, AMethodWithoutProblemStopsTheOperationOnAnyFailure) {
  // These methods have no error in their signatures, so a failure cannot be returned and has to
  // stop the operation.
  auto target = adapters::adapted<archive::ArchiveImportTarget>(5);
  auto drafts = adapters::adapted<DraftBases>(7);
  auto places = adapters::adapted<SyncPlaces>(9);
  // A Boolean is the byte 0 or 1; 2 is refused rather than taken as true.
  script = {0, "", std::nullopt, 2};
  EXPECT_EQ(stopped([&] { target->is_cancelled(); }),
            "Callback interface failure: UnexpectedCallbackError(reason: \"unexpected byte for Boolean\")");
  // Code 1 promises a declared problem, and progress declares none, so a fixed text is given and
  // the error bytes are not reported.
  script = {1, "\0\0\0\x01"s};
  EXPECT_EQ(stopped([&] { target->progress(1, 2); }), "Callback interface method returned unexpected error");
  script = {2, "no disk"};
  EXPECT_EQ(stopped([&] { target->write_images({}); }),
            "Callback interface failure: UnexpectedCallbackError(reason: \"no disk\")");
  // A result place left untouched: the empty text for a text, too short for an optional.
  script = {};
  EXPECT_EQ(places->base("c"), "");
  EXPECT_EQ(
      stopped([&] { drafts->base("c"); }),
      "Callback interface failure: UnexpectedCallbackError(reason: \"not enough bytes remaining in buffer "
      "(0 < 1)\")");
  // An optional text: 01 for present, the length 2, then the two bytes.
  script = {0, "", "\x01\0\0\0\x02/b"s};
  EXPECT_EQ(drafts->base("c"), "/b");
  // A text returned alone is refused as one inside a value would be.
  script = {0, "", "\xC3\x28"s};
  // C3 opens a two-byte sequence, but 28 cannot continue it, hence one invalid byte at index 0.
  EXPECT_EQ(
      stopped([&] { places->base("c"); }),
      "Callback interface failure: UnexpectedCallbackError(reason: \"invalid utf-8 sequence of 1 bytes from "
      "index 0\")");
}

TEST_F(Adapters, EachHandleIsFreedOnceWhenTheLastReferenceGoes) {
  {
    // Both pointers share one adapter, so dropping the first must not release the handle.
    auto cloud = adapters::adapted<CloudTransport>(11);
    auto shared = cloud;
    cloud.reset();
    EXPECT_TRUE(script.freed.empty());
    // Handing the service back gives out a clone, 11 + 2, and the adapter keeps its own 11. The
    // clone belongs to the receiver, so 13 is not among the released handles.
    EXPECT_EQ(static_cast<adapters::Adapter<CloudTransport>&>(*shared).hand_back(), 13u);
  }
  EXPECT_EQ(script.freed, std::vector<std::uint64_t>{11});

  // An empty slot: the call stops the operation, and the release is skipped without a second failure.
  services::Service<CloudTransport>::slot.install(nullptr);
  {
    auto cloud = adapters::adapted<CloudTransport>(15);
    EXPECT_EQ(stopped([&] { (void)cloud->send({}); }),
              "the table pointer of service CloudTransport is not set: a fault of the interface layer");
  }
  // 15 is missing here: with no table there is no function to release it through.
  EXPECT_EQ(script.freed, std::vector<std::uint64_t>{11});
}

// A service the core made crosses as an even handle: taking it gives the same object and its reference back.
TEST_F(Adapters, AnEvenHandleNamesAServiceOfTheCore) {
  struct Places : SyncPlaces {
    std::string base(std::string_view c) override { return "base of " + std::string(c); }
    std::string images(std::string_view) override { return {}; }
  };
  // Other tests may leave objects alive, so counts are compared with this start rather than with
  // zero.
  const std::size_t before = handles::live();
  auto places = std::make_shared<Places>();
  const std::uint64_t handle = adapters::core_handle<SyncPlaces>(places);
  EXPECT_EQ(handle % 2, 0u);
  // Cloning gives the same number and adds a reference, so two are now held.
  EXPECT_EQ(adapters::clone_core<SyncPlaces>(handle), handle);
  {
    // Taken uses up one of the two at the end of the block; the object stays live through the
    // other.
    adapters::Taken<SyncPlaces> taken(handle);
    EXPECT_EQ(taken.get("places").get(), places.get());
  }
  EXPECT_EQ(handles::live(), before + 1);
  adapters::free_core<SyncPlaces>(handle);
  EXPECT_EQ(handles::live(), before);
  // The handle table has dropped its share, leaving this pointer alone.
  EXPECT_EQ(places.use_count(), 1);

  // Taking a spent handle does not fail by itself; asking for the object does, as an argument
  // failure.
  adapters::Taken<SyncPlaces> gone(handle);
  EXPECT_THROW(gone.get("places"), frame::ArgumentFailure);
  EXPECT_THROW(adapters::Taken<DraftBases>(handle).get("bases"), frame::ArgumentFailure);
}

}  // namespace
}  // namespace quillex::boundary
