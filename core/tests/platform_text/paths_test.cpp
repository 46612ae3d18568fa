/*
 * Checks the path helpers on tables of input and expected text, then the two decoders that turn
 * raw bytes into UTF-8. The path functions work on the text alone, so no file has to exist. The
 * decoders return an optional, and one bad byte leaves it empty for the whole input. One test
 * feeds the output of the first decoder to the second, which ties the two together.
 */
#include "platform_text/paths.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillex::platform_text {
namespace {

using namespace std::string_literals;

}  // namespace

TEST(LastPathComponent, DropsTrailingSlashes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/", "b"},   {"/", "/"},  {"///", "/"},           {"", ""}, {"a", "a"}, {"/usr/lib", "lib"},
      {"a//b//", "b"}, {"/a", "a"}, {"dir.x/file", "file"},
  };
  for (const auto& [path, component] : cases) EXPECT_EQ(last_path_component(path), component) << path;
  const std::string path = "x/y/z";
  // The result is a view into the argument, not a copy: "z" starts at index 4 of "x/y/z". The path
  // is a named string so that it outlives the view.
  EXPECT_EQ(last_path_component(path).data(), path.data() + 4);
}

TEST(PathExtension, TakesWhatFollowsTheLastDotOfTheLastComponent) {
  // A leading dot starts a hidden name, not an extension. A space after the last dot means there
  // is no extension ("a.b c"), while a tab there is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {".profile", ""},    {"a.tar.gz", "gz"}, {"a.", ""},      {"dir.x/file", ""}, {"a.b c", ""},
      {"/x/y.JPG", "JPG"}, {"a.b/", "b"},      {"/", ""},       {"", ""},           {"a b.c", "c"},
      {"dir/.hidden", ""}, {"a..b", "b"},      {"x/.a.b", "b"}, {"a.\tb", "\tb"},
  };
  for (const auto& [path, extension] : cases) EXPECT_EQ(path_extension(path), extension) << path;
}

TEST(DeletingPathExtension, RemovesTheDotTheExtensionAndTrailingSlashes) {
  // Trailing slashes go only when an extension goes too: "x/y.z//" becomes "x/y", but "dir/" comes
  // back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"photo.jpeg", "photo"},
      {"dir/", "dir/"},
      {"a.b/", "a"},
      {".profile", ".profile"},
      {"a.tar.gz", "a.tar"},
      {"a.", "a."},
      {"x/y.z//", "x/y"},
      {"dir.x/file", "dir.x/file"},
      {"", ""},
      {"/", "/"},
      {"a.b c", "a.b c"},
      {"/p/.hidden/", "/p/.hidden/"},
  };
  for (const auto& [path, result] : cases) EXPECT_EQ(deleting_path_extension(path), result) << path;
}

TEST(UrlDeletingPathExtension, CutsAtTheLastDotOfTheWholeText) {
  // Slashes carry no meaning here: "a.b/c" is cut to "a", where deleting_path_extension would
  // leave it whole. A space after the dot does not prevent the cut either.
  const std::pair<const char*, const char*> cases[] = {
      {"a.b/c", "a"}, {".x", ".x"}, {"a.", "a."},       {"a.b.c", "a.b"},
      {"abc", "abc"}, {"", ""},     {"a/b.c d", "a/b"},
  };
  for (const auto& [text, result] : cases) EXPECT_EQ(url_deleting_path_extension(text), result) << text;
}

TEST(Cp1252Text, MapsEveryDefinedByte) {
  EXPECT_EQ(cp1252_text("\x80"), "€");
  EXPECT_EQ(cp1252_text("\xE9"), "é");
  EXPECT_EQ(cp1252_text(""), "");
  EXPECT_EQ(cp1252_text("caf\xE9 \x93ok\x94 \x9F\xA0\xFF"), "café “ok” Ÿ\u00A0ÿ");
  // The s suffix keeps the length; a plain literal would end at the zero byte.
  EXPECT_EQ(cp1252_text("a\0b"s), "a\0b"s);
  std::string all;
  // 251 bytes remain after the five undefined ones, the zero byte among them.
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D) continue;
    all.push_back(static_cast<char>(byte));
  }
  const auto text = cp1252_text(all);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(utf8_text(*text).has_value());
}

TEST(Cp1252Text, RefusesTheFiveUndefinedBytes) {
  for (const char* bytes : {"\x81", "\x8D", "\x8F", "\x90", "\x9D", "abc\x90"}) {
    EXPECT_FALSE(cp1252_text(bytes).has_value()) << bytes;
  }
}

TEST(Utf8Text, RemovesOneLeadingByteOrderMark) {
  EXPECT_EQ(utf8_text("\xEF\xBB\xBF"), "");
  // A second mark is content and stays as U+FEFF.
  EXPECT_EQ(utf8_text("\xEF\xBB\xBF\xEF\xBB\xBF"), "\uFEFF");
  EXPECT_EQ(utf8_text("a\xEF\xBB\xBF"), "a\uFEFF");
  EXPECT_EQ(utf8_text(""), "");
  EXPECT_EQ(utf8_text("é€𝄞\x7F\0"s), "é€𝄞\x7F\0"s);
  EXPECT_EQ(utf8_text("\xF4\x8F\xBF\xBF"), "\U0010FFFF");
}

TEST(Utf8Text, RefusesEveryInvalidSequence) {
  // Among these are overlong forms (C0 80), surrogates (ED A0 80), values above U+10FFFF (F4 90 80
  // 80) and sequences cut short (E2 82).
  for (const char* bytes : {
           "\xFF",
           "\xFE",
           "\x80",
           "\xBF",
           "\xC0\x80",
           "\xC1\xBF",
           "\xC3",
           "\xC3\x28",
           "\xE0\x80\x80",
           "\xE0\x9F\xBF",
           "\xED\xA0\x80",
           "\xED\xBF\xBF",
           "\xE2\x82",
           "\xF0\x80\x80\x80",
           "\xF0\x8F\xBF\xBF",
           "\xF4\x90\x80\x80",
           "\xF5\x80\x80\x80",
           "\xF8\x88\x80\x80\x80",
           "a\xE9z",
           "\xEF\xBB",
       }) {
    // Printed through PrintToString because the raw bytes are not valid text for a test log.
    EXPECT_FALSE(utf8_text(bytes).has_value()) << ::testing::PrintToString(std::string(bytes));
  }
}

}  // namespace quillex::platform_text
