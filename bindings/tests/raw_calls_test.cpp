// The exported symbols called as any language would, with buffers made by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "quillex.h"
#include "raw_buffers.hpp"

namespace {

using namespace std::string_literals;
namespace raw = quillex::raw;

using raw::buffer_of;
using raw::fresh;
using raw::taken;

// One status serves all the calls of this test because each of them succeeds and leaves the code
// at 0. The tests that provoke a refusal begin again from a fresh status afterwards.
TEST(RawCalls, ContractVersionAndBufferServices) {
  EXPECT_EQ(quillex_core_contract_version(), 30u);

  CallStatus status = fresh();
  ByteBuffer empty = quillex_core_buffer_alloc(0, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(empty.capacity, 0u);
  EXPECT_EQ(empty.length, 0u);
  quillex_core_buffer_free(empty, &status);
  quillex_core_buffer_free(ByteBuffer{0, 0, reinterpret_cast<uint8_t*>(8)}, &status);  // a placeholder
  EXPECT_EQ(status.code, 0);

  ByteBuffer five = quillex_core_buffer_alloc(5, &status);
  EXPECT_EQ(five.capacity, 5u);
  // The new memory counts as content at once: the length equals the size asked for, and the five
  // bytes read back as zeros.
  EXPECT_EQ(taken(five), std::string(5, '\0'));

  // Null is a valid pointer as long as the length is 0; the refusals below show the same null with
  // a length of 3.
  ByteBuffer none = quillex_core_buffer_from_bytes({0, nullptr}, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(none.length, 0u);
}

TEST(RawCalls, ReserveGrowsByItsRule) {
  // The new capacity is the larger of twice the old one and length plus additional, unless the
  // room already suffices. From 4 bytes, 10 more needs 14, which beats 8; 1 more needs 5, so
  // doubling gives 8; 0 more leaves 4.
  const struct {
    uint64_t additional;
    uint64_t capacity;
  } cases[] = {{10, 14}, {1, 8}, {0, 4}};
  for (const auto& c : cases) {
    CallStatus status = fresh();
    ByteBuffer four = buffer_of("abcd");
    ByteBuffer grown = quillex_core_buffer_reserve(four, c.additional, &status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(grown.length, 4u);
    EXPECT_EQ(grown.capacity, c.capacity) << c.additional;
    EXPECT_EQ(taken(grown), "abcd");
  }
}

// At namespace scope, so that a lambda can take its address without a capture.
const uint8_t one_byte = 1;

TEST(RawCalls, BufferServicesRefuseWithCode2) {
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas of the rows must capture nothing.
    ByteBuffer (*call)(CallStatus*);
    std::string text;
  } cases[] = {
      {"a huge size", [](CallStatus* s) { return quillex_core_buffer_alloc(uint64_t{1} << 63, s); },
       "capacity overflow"},
      {"a negative length",
       [](CallStatus* s) {
         return quillex_core_buffer_from_bytes({-1, &one_byte}, s);
       },
       "bytes length negative or overflowed"},
      {"null bytes with a length",
       [](CallStatus* s) {
         return quillex_core_buffer_from_bytes({3, nullptr}, s);
       },
       "null pointer passed with a non-zero length of bytes"},
      {"free of a null pointer with a capacity",
       [](CallStatus* s) {
         quillex_core_buffer_free({4, 0, nullptr}, s);
         return ByteBuffer{};
       },
       "ByteBuffer has a null data pointer but a non-zero capacity"},
      {"free of a null pointer with a length",
       [](CallStatus* s) {
         quillex_core_buffer_free({0, 4, nullptr}, s);
         return ByteBuffer{};
       },
       "ByteBuffer has a null data pointer but a non-zero length"},
      {"free of a length above the capacity",
       [](CallStatus* s) {
         // The address 8 is not readable memory, so the lengths have to be compared before the
         // pointer is used.
         quillex_core_buffer_free({2, 4, reinterpret_cast<uint8_t*>(8)}, s);
         return ByteBuffer{};
       },
       "ByteBuffer length exceeds its capacity"},
      {"reserve beyond the largest size",
       [](CallStatus* s) {
         CallStatus made = fresh();
         // The allocation reports to a status of its own, which leaves the examined one to the
         // reserve alone.
         return quillex_core_buffer_reserve(quillex_core_buffer_alloc(4, &made), uint64_t{1} << 63, s);
       },
       "capacity overflow"},
  };
  for (const auto& c : cases) {
    CallStatus status = fresh();
    ByteBuffer result = c.call(&status);
    EXPECT_EQ(status.code, 2) << c.what;
    EXPECT_EQ(result.data, nullptr) << c.what;
    EXPECT_EQ(taken(status.error), c.text) << c.what;
  }
}

TEST(RawCalls, TextsCrossWithoutACountAndAreChecked) {
  CallStatus status = fresh();
  EXPECT_EQ(taken(quillex_core_fn_func_core_version(&status)), "0.1.0");
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.error.data, nullptr);

  // Canonical form drops the spaces and sorts the keys; the é stays as its two UTF-8 bytes instead
  // of becoming an escape.
  EXPECT_EQ(taken(quillex_core_fn_func_canonical_json(buffer_of(" { \"b\" : 1, \"a\" : \"é\" } "), &status)),
            "{\"a\":\"\xC3\xA9\",\"b\":1}");
  EXPECT_EQ(status.code, 0);

  ByteBuffer refused = quillex_core_fn_func_canonical_json(buffer_of("{"), &status);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(refused.data, nullptr);
  // The literal is split after \xA7 because a hex escape takes every hex digit that follows and
  // would swallow the 3.
  const std::string text =
      "not a JSON these rules read (docs/sync.md \xC2\xA7"
      "3)";
  // With code 1 the error is a serialized value, not bare text: the variant's number in four
  // big-endian bytes, here 7, then the text's length in four more, here 46, then the text.
  EXPECT_EQ(taken(status.error), "\0\0\0\7"s + std::string(1, static_cast<char>(text.size() >> 24)) +
                                     std::string(1, static_cast<char>(text.size() >> 16)) +
                                     std::string(1, static_cast<char>(text.size() >> 8)) +
                                     std::string(1, static_cast<char>(text.size())) + text);

  status = fresh();
  // \xC3 opens a two-byte sequence that \x28 cannot continue. The quote is at index 0, so the
  // fault is at index 1, and it is reported as an unreadable argument (code 2) before any JSON
  // rule applies.
  quillex_core_fn_func_canonical_json(buffer_of("\"\xC3\x28\""), &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(taken(status.error),
            "Failed to convert arg 'json':\ninvalid utf-8 sequence of 1 bytes from index 1");
}

TEST(RawCalls, ObjectsLiveByTheirReferences) {
  CallStatus status = fresh();
  // Read in order: one row, a two-byte text "a1", then two texts, "x" and an empty one. The s
  // suffix keeps the zero bytes, at which a plain C string would end.
  const uint64_t rows = quillex_core_fn_constructor_listrows_new(
      buffer_of("\0\0\0\1\0\0\0\2a1\0\0\0\2\0\0\0\1x\0\0\0\0"s), &status);
  ASSERT_EQ(status.code, 0);
  EXPECT_NE(rows, 0u);
  // The core's own handles are even, while the application's handle tables give odd ones, so the
  // lowest bit tells the two apart.
  EXPECT_EQ(rows % 2, 0u);

  // A clone adds a reference and returns the same number. The count then uses up one reference and
  // the free the other.
  EXPECT_EQ(quillex_core_fn_clone_listrows(rows, &status), rows);
  EXPECT_EQ(quillex_core_fn_method_listrows_count(rows, &status), 1u);  // consumes the clone
  quillex_core_fn_free_listrows(rows, &status);
  EXPECT_EQ(status.code, 0);

  // The object is gone: its handle is refused, never followed.
  EXPECT_EQ(quillex_core_fn_method_listrows_count(rows, &status), 0u);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(taken(status.error),
            "Failed to convert arg 'self':\nhandle " + std::to_string(rows) + " is no live ListRows");
  status = fresh();
  quillex_core_fn_free_listrows(rows, &status);
  EXPECT_EQ(status.code, 2);
  taken(status.error);
}

TEST(RawCalls, AnArgumentThatDoesNotReadNamesItselfAndMakesNothing) {
  // In order: a complete row followed by one byte too many; a text that claims 10 bytes where 4
  // remain; a count that reads as -1; a one-byte text that is not UTF-8.
  const struct {
    std::string bytes;
    std::string reason;
  } cases[] = {
      {"\0\0\0\1\0\0\0\2a1\0\0\0\0!"s, "junk data left in buffer after lifting (count: 1)"},
      {"\0\0\0\1\0\0\0\x0A"
       "abcd"s,
       "not enough bytes remaining in buffer (4 < 10)"},
      {"\xFF\xFF\xFF\xFF"s, "number too small to fit in target type"},
      {"\0\0\0\1\0\0\0\1\xFF\0\0\0\0"s, "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    CallStatus status = fresh();
    EXPECT_EQ(quillex_core_fn_constructor_listrows_new(buffer_of(c.bytes), &status), 0u);
    EXPECT_EQ(status.code, 2);
    EXPECT_EQ(taken(status.error), "Failed to convert arg 'rows':\n" + c.reason);
  }
  CallStatus status = fresh();
  quillex_core_fn_constructor_listrows_new(ByteBuffer{1, 4, reinterpret_cast<uint8_t*>(8)}, &status);
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(taken(status.error), "Failed to convert arg 'rows':\nByteBuffer length exceeds its capacity");
}

}  // namespace
