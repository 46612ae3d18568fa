// The bindings' codec held to the same bytes as the core's reader and writer: the shared table of golden
// bytes and of byte strings both sides refuse.
#include "boundary/wire_cases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quillex/bridge/codec.hpp"

namespace quillex::wire_cases {

void write(bridge::BufferWriter& out, const Tag& tag) { out.i32(tag.value); }
void read(bridge::BufferReader& in, Tag& tag) { tag.value = in.tag(Tag::variants); }

}  // namespace quillex::wire_cases

namespace quillex::bridge {
namespace {

template <class T>
std::string written_by_codec(const T& value) {
  BufferWriter out;
  write(out, value);
  return {out.bytes().begin(), out.bytes().end()};
}

// The value read whole through the same path as a call's result.
template <class T>
T lifted_by_codec(std::string_view bytes) {
  return lift_buffer<T>(
      buffer_from_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

TEST(WireCases, GoldenBytes) {
  for (const auto& c : wire_cases::golden) {
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          const std::string bytes(c.bytes);
          EXPECT_EQ(written_by_codec(value), bytes);
          EXPECT_EQ(written_by_codec(lifted_by_codec<T>(bytes)), bytes);
        },
        c.value);
  }
}

BindingError::Case error_for(wire_cases::Fault fault) {
  using wire_cases::Fault;
  switch (fault) {
    case Fault::truncated:
    case Fault::negative_count:
      return BindingError::Case::bufferOverflow;
    case Fault::trailing:
      return BindingError::Case::incompleteData;
    case Fault::boolean:
      return BindingError::Case::unexpectedBooleanByte;
    case Fault::option_tag:
      return BindingError::Case::unexpectedOptionalTag;
    case Fault::enum_tag:
      return BindingError::Case::unexpectedEnumCase;
    case Fault::utf8:
      return BindingError::Case::invalidText;
  }
  return BindingError::Case::corePanic;
}

template <class Body>
std::optional<BindingError::Case> refusal_of(Body&& body) {
  try {
    body();
  } catch (const BindingError& error) {
    return error.kind();
  }
  return std::nullopt;
}

TEST(WireCases, Refused) {
  using wire_cases::Fault;
  for (const auto& c : wire_cases::refused) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const auto expected = error_for(c.fault);
    std::visit(
        [&](const auto& as) {
          using T = std::decay_t<decltype(as)>;
          EXPECT_EQ(refusal_of([&] { lifted_by_codec<T>(c.bytes); }), expected);
        },
        c.as);
    // The same bytes passed alone, where the interface passes a text or a boolean without the wire form.
    if (c.fault == Fault::utf8 && std::holds_alternative<std::string>(c.as)) {
      EXPECT_EQ(refusal_of([&] { lift_text(lower_text(c.bytes.substr(4))); }), expected);
    }
    if (c.fault == Fault::boolean && std::holds_alternative<bool>(c.as)) {
      EXPECT_EQ(refusal_of([&] { lift_bool(static_cast<std::int8_t>(c.bytes[0])); }), expected);
    }
  }
}

// The check passes runs of ASCII a word at a time: each faulty text of the table and some well-formed ones,
// set after every length of ASCII up to two words and before some more, so that the fault or the sequence
// falls at each place in a word, across two words, and in the bytes left after the last whole word.
TEST(WireCases, TextsAreCheckedAlikeWhereverTheyFallAmongAsciiBytes) {
  const auto utf8 = [](std::string_view text) {
    return is_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  std::vector<std::pair<std::string, bool>> texts = {{"\xC3\xA9", true},
                                                     {"\xE2\x82\xAC", true},
                                                     {"\xF0\x90\x8D\x88", true},
                                                     {"\xC3\xA9\xE2\x82\xAC", true},
                                                     {"\x7F", true},
                                                     {"\xFF", false},
                                                     {"\xC3", false}};
  for (const auto& c : wire_cases::refused) {
    if (c.fault == wire_cases::Fault::utf8 && std::holds_alternative<std::string>(c.as)) {
      texts.emplace_back(c.bytes.substr(4), false);
    }
  }
  const std::string ascii = "The quick brown fox jumps";
  for (const auto& [text, well_formed] : texts) {
    for (std::size_t before = 0; before <= 16; ++before) {
      for (const std::size_t after : {0, 1, 7, 9}) {
        SCOPED_TRACE(::testing::PrintToString(text) + " after " + std::to_string(before) + ", before " +
                     std::to_string(after));
        EXPECT_EQ(utf8(ascii.substr(0, before) + text + ascii.substr(0, after)), well_formed);
      }
    }
  }
  EXPECT_TRUE(utf8(""));
  EXPECT_TRUE(utf8(ascii));
}

TEST(WireCases, ACountBeyondAnI32IsNotWritten) {
  BufferWriter out;
  EXPECT_EQ(refusal_of([&] { out.count(std::size_t{1} << 31); }), BindingError::Case::countTooLarge);
}

}  // namespace
}  // namespace quillex::bridge
