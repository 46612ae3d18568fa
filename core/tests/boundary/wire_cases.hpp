#pragma once

// The byte form of each primitive as both sides of the interface must write and read it, and byte strings
// that both must refuse. The core's test reads them with its `Reader`, the bindings' test with their codec,
// so the two codecs cannot drift apart unnoticed. Only standard types appear here: each side has its own.

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace quillex::wire_cases {

using namespace std::string_view_literals;

// The tag of an enum of four variants, read as the generated code reads every enum and problem kind.
struct Tag {
  static constexpr std::int32_t variants = 4;
  std::int32_t value;
};

// A value; its type is the type that the bytes are read as.
using Value = std::variant<bool, std::uint8_t, std::uint16_t, std::uint32_t, std::uint64_t, std::int64_t,
                           double, std::string, std::vector<std::uint8_t>, std::optional<std::uint16_t>,
                           std::vector<std::string>, std::vector<bool>,
                           std::unordered_map<std::string, std::uint8_t>, Tag>;

struct Golden {
  Value value;
  std::string_view bytes;
};

inline const Golden golden[] = {
    {false, "\0"sv},
    {true, "\1"sv},
    {std::uint8_t{200}, "\xC8"sv},
    {std::uint16_t{443}, "\x01\xBB"sv},
    {std::uint32_t{70000}, "\0\x01\x11\x70"sv},
    {std::numeric_limits<std::uint32_t>::max(), "\xFF\xFF\xFF\xFF"sv},
    {std::uint64_t{(1ull << 40) + 1}, "\0\0\x01\0\0\0\0\x01"sv},
    {std::int64_t{-5}, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFB"sv},
    {std::numeric_limits<std::int64_t>::min(), "\x80\0\0\0\0\0\0\0"sv},
    {1.0, "\x3F\xF0\0\0\0\0\0\0"sv},
    {-0.0, "\x80\0\0\0\0\0\0\0"sv},
    // A NaN keeps its payload: floats cross bit for bit.
    {std::bit_cast<double>(0x7FF8'0000'0000'0001ull), "\x7F\xF8\0\0\0\0\0\x01"sv},
    {std::string(), "\0\0\0\0"sv},
    {std::string("\xC3\xA9"), "\0\0\0\2\xC3\xA9"sv},
    {std::string("\xF4\x8F\xBF\xBF"), "\0\0\0\4\xF4\x8F\xBF\xBF"sv},  // U+10FFFF, the last code point
    {std::vector<std::uint8_t>{0, 0xFF}, "\0\0\0\2\0\xFF"sv},
    {std::optional<std::uint16_t>(443), "\1\x01\xBB"sv},
    {std::optional<std::uint16_t>(), "\0"sv},
    {std::vector<std::string>{"a", ""}, "\0\0\0\2\0\0\0\1a\0\0\0\0"sv},
    {std::vector<bool>{true, false}, "\0\0\0\2\1\0"sv},
    {std::unordered_map<std::string, std::uint8_t>{{"k", 7}}, "\0\0\0\1\0\0\0\1k\x07"sv},
    {Tag{4}, "\0\0\0\4"sv},
};

// Why bytes are refused; each side names these with its own error.
enum class Fault { truncated, trailing, boolean, option_tag, negative_count, enum_tag, utf8 };

struct Refused {
  Fault fault;
  Value as;  // read as this value's type
  std::string_view bytes;
};

inline const Refused refused[] = {
    {Fault::truncated, false, ""sv},
    {Fault::truncated, std::uint16_t{}, "\x01"sv},
    {Fault::truncated, std::uint64_t{}, "\0\0\0\0\0\0\0"sv},
    {Fault::truncated, std::string(), "\0\0\0\5ab"sv},
    {Fault::truncated, std::optional<std::uint16_t>(), "\1\1"sv},
    // Two billion elements announced and none there: refused at the first, with no room reserved for them.
    {Fault::truncated, std::vector<std::string>(), "\x7F\xFF\xFF\xFF"sv},
    {Fault::trailing, std::uint32_t{}, "\0\0\0\0\0"sv},
    {Fault::trailing, std::optional<std::uint16_t>(), "\0\0"sv},
    {Fault::boolean, false, "\2"sv},
    {Fault::boolean, false, "\xFF"sv},
    {Fault::boolean, std::vector<bool>(), "\0\0\0\1\2"sv},
    {Fault::option_tag, std::optional<std::uint16_t>(), "\2\x01\xBB"sv},
    {Fault::negative_count, std::string(), "\xFF\xFF\xFF\xFF"sv},
    {Fault::negative_count, std::vector<std::uint8_t>(), "\x80\0\0\0"sv},
    {Fault::negative_count, std::unordered_map<std::string, std::uint8_t>(), "\xFF\xFF\xFF\xFF"sv},
    {Fault::enum_tag, Tag{}, "\0\0\0\0"sv},
    {Fault::enum_tag, Tag{}, "\0\0\0\5"sv},
    {Fault::enum_tag, Tag{}, "\xFF\xFF\xFF\xFF"sv},
    {Fault::utf8, std::string(), "\0\0\0\1\x80"sv},              // a continuation byte first
    {Fault::utf8, std::string(), "\0\0\0\2\xC0\xAF"sv},          // an overlong form
    {Fault::utf8, std::string(), "\0\0\0\3\xED\xA0\x80"sv},      // a surrogate
    {Fault::utf8, std::string(), "\0\0\0\4\xF4\x90\x80\x80"sv},  // above U+10FFFF
    {Fault::utf8, std::string(), "\0\0\0\3a\xE2\x82"sv},         // cut short
    {Fault::utf8, std::string(), "\0\0\0\4\xF0\x90\x80\x41"sv},  // a sequence broken at its last byte
    {Fault::utf8, std::vector<std::string>(), "\0\0\0\1\0\0\0\1\xFF"sv},
};

}  // namespace quillex::wire_cases
