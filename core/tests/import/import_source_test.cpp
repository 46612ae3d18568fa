/*
 * Checks how an ImportSource drives a reader, using a fake reader and a one-entry format table
 * instead of a real file format. The calls have an order: open picks the format by its id,
 * contents gives the image list and leaves a line maker in the source, and lines runs that maker
 * with the images' stored names. Flags shared with the reader let a test make the maker throw. The
 * last tests try the name and time helpers on their edge values.
 */
#include "import/import_source.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "import/names.hpp"
#include "import_support.hpp"
#include "support/temp_dir.hpp"

namespace quillex::import {
namespace {

using quillex::testing::put_bytes;
using quillex::testing::TempDir;
using Kind = ImportProblem::Kind;

// A reader whose line maker counts its calls and, when asked, fails abruptly.
struct CountingReader : Reader {
  // Held through shared pointers because contents is const yet must count, and because the line
  // maker and a test still use the flag after the reader has moved into a source.
  std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> explode = std::make_shared<std::atomic<bool>>(false);

  ImportResult<SourcePreview> preview() const override { return SourcePreview{"Books", "", "test", 2, 0, 1}; }
  ImportResult<std::pair<SourceContents, LineMaker>> contents(const std::string& scratch, const std::string&,
                                                              const std::string&) const override {
    // Refuses before the counter moves, so a failed contents uses up no generation.
    if (scratch == "refuse") return std::unexpected(ImportProblem::of(Kind::DamagedStructure));
    const int generation = ++*made;
    auto explode_flag = explode;
    // Captures copies: the maker runs after contents has returned, when the scratch argument, a
    // reference, may be gone. The generation is fixed here, so the rank in the lines tells which
    // contents call made them.
    LineMaker maker = [generation, explode_flag,
                       scratch](const ImageNames& images) -> ImportResult<SourceLines> {
      if (*explode_flag) throw std::runtime_error("boom");
      SourceLines lines;
      quillex::json::Object families;
      families.emplace("fa", quillex::json::object({{"name", scratch}, {"rank", generation}}));
      lines.model.emplace("families", quillex::json::Value(std::move(families)));
      quillex::json::Object values;
      for (const auto& [entry, name] : images) values.emplace("c" + std::to_string(entry), name);
      lines.cards.emplace("values", quillex::json::Value(std::move(values)));
      return lines;
    };
    return std::pair{SourceContents{{SourceImage{0, ImageKind::Field, "a.jpg", std::nullopt}}, {}, {}},
                     maker};
  }
  ImportResult<std::string> read(std::uint64_t) const override { return std::string("bytes"); }
};

const Format test_formats[] = {
    {"test", [](const std::string& path) { return path.ends_with(".test"); },
     [](const std::string&) { return std::string("Named"); }, nullptr,
     [](const OpenRequest& request) -> ImportResult<std::unique_ptr<Reader>> {
       if (request.path.empty()) return std::unexpected(ImportProblem::of(Kind::Incomplete));
       return std::make_unique<CountingReader>();
     }},
};

TEST(ImportSource, OpensOnlyTheFormatsItKnowsByTheirExactId) {
  EXPECT_TRUE(ImportSource::open(test_formats, "test", {"/a.test", "", "fr", nullptr}));
  EXPECT_EQ(ImportSource::open(test_formats, "TEST", {"/a.test", "", "fr", nullptr}).error().text(),
            "not a collection of this format");
  EXPECT_EQ(ImportSource::open(test_formats, "test", {"", "", "fr", nullptr}).error().kind, Kind::Incomplete);
  // The resources folder is the labels path without its last component, so a bare file name gives
  // an empty one.
  EXPECT_EQ((OpenRequest{"", "/app/res/labels.json", "fr", nullptr}.resources()), "/app/res");
  EXPECT_EQ((OpenRequest{"", "labels.json", "fr", nullptr}.resources()), "");
  EXPECT_TRUE(import_recognizes(test_formats, "test", "/x/b.test"));
  EXPECT_FALSE(import_recognizes(test_formats, "Test", "/x/b.test"));
  EXPECT_EQ(import_collection_name(test_formats, "test", "/x/b.test"), "Named");
  // An id that is not in the table falls back on the path: only the last extension is cut, a
  // leading dot starts no extension, a trailing slash is ignored and the root gives an empty name.
  for (auto [path, stem] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b/Books.tar.gz", "Books.tar"}, {"/a/b/.hidden", ".hidden"}, {"/a/b/", "b"}, {"/", ""}}) {
    EXPECT_EQ(import_collection_name(test_formats, "other", path), stem) << path;
  }
  TempDir dir;
  put_bytes(dir / "f", "x");
  EXPECT_EQ(import_modified(test_formats, "other", (dir / "f").string()), modified_ms(dir / "f"));
  EXPECT_EQ(import_modified(test_formats, "other", (dir / "missing").string()), std::nullopt);
}

TEST(ImportSource, GivesLinesOnlyAfterContentsAndKeepsTheLatestLineMaker) {
  auto source = *ImportSource::open(test_formats, "test", {"/a.test", "", "fr", nullptr});
  EXPECT_EQ(source->lines({}).error().text(), "damaged structure");
  EXPECT_TRUE(source->downloads().empty());
  EXPECT_FALSE(source->csv_details());
  EXPECT_EQ(source->copy(0, "/tmp/x").error().kind, Kind::Damaged);

  ASSERT_TRUE(source->contents("first", "at", "by"));
  // Entry 3 is not in the image list that contents gave, yet its name reaches the maker: the names
  // are passed on as given.
  const auto first = source->lines({{3, "old"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first,
            R"({"cards":{"values":{"c3":"old"}},"model":{"families":{"fa":{"name":"first","rank":1}}}})");
  EXPECT_EQ(source->lines({{3, "old"}}), first);

  ASSERT_TRUE(source->contents("second", "at", "by"));
  EXPECT_NE(source->lines({})->find(R"("name":"second","rank":2)"), std::string::npos);
  // A failed contents leaves the line maker of the one before.
  EXPECT_EQ(source->contents("refuse", "at", "by").error().kind, Kind::DamagedStructure);
  EXPECT_NE(source->lines({})->find(R"("rank":2)"), std::string::npos);
}

TEST(ImportSource, RefusesItsStateAfterALineMakerFailedAbruptly) {
  auto reader = std::make_unique<CountingReader>();
  // Copied before the move, which leaves the reader pointer null; the test lowers and raises the
  // flag through this copy.
  auto explode = reader->explode;
  ImportSource source(std::move(reader));
  ASSERT_TRUE(source.contents("s", "at", "by"));
  *explode = true;
  EXPECT_THROW(source.lines({}), std::runtime_error);
  *explode = false;
  // The flag is down and the maker would now succeed, so this throw comes from the source itself,
  // which refuses its state once an exception has left it. Even contents is refused, though it
  // would bring a new maker.
  EXPECT_THROW(source.lines({}), std::runtime_error);
  EXPECT_THROW(source.contents("s", "at", "by"), std::runtime_error);
  // What does not touch the state still answers.
  EXPECT_EQ(source.read(0).value(), "bytes");
}

TEST(ImportNames, FoundationMilliseconds) {
  // Half a millisecond, 500,000 ns, gives 0. Times before the epoch stay negative, and
  // 1,700,000,000 s with 123,000,000 ns give 1,700,000,000,123.
  EXPECT_EQ(foundation_ms(0, 500'000), 0);
  EXPECT_EQ(foundation_ms(-1, 0), -1000);
  EXPECT_EQ(foundation_ms(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1500))), -1500);
  EXPECT_EQ(foundation_ms(1'700'000'000, 123'000'000), 1'700'000'000'123);
}

TEST(ImportNames, ExtensionsStampsAndSafeComponents) {
  const std::vector<std::string> extensions{"qlx", "zip"};
  for (auto [name, cut] : std::vector<std::pair<std::string, std::string>>{{"Books.QLX", "Books"},
                                                                           {"a.b.zip", "a.b"},
                                                                           {".zip", ".zip"},
                                                                           {"Books", "Books"},
                                                                           {"Books.xml", "Books.xml"}}) {
    EXPECT_EQ(name_without_extension(name, extensions), cut) << name;
  }
  EXPECT_EQ(dated_suffix("Books_2023-04-05-14h30"), 5u);
  EXPECT_EQ(dated_suffix("Books_2023-04-05-14H30"), std::nullopt);
  EXPECT_EQ(dated_suffix("_2023-04-05-14h30"), 0u);
  // Arabic-Indic digits count as digits too. The answer is the underscore's offset in bytes, not
  // characters: 5 here, as each accented letter takes two bytes in UTF-8.
  EXPECT_EQ(dated_suffix(
                "\u00c9t\u00e9_\u0662\u0660\u0662\u0663-\u0660\u0664-\u0660\u0665-\u0661\u0664h\u0663\u0660"),
            std::string("\u00c9t\u00e9").size());
  EXPECT_EQ(dated_suffix("2023-04-05-14h30"), std::nullopt);

  // Only the exact names . and .. are refused, so ..a passes. A backslash is refused even with a
  // combining accent after it. The NUL case gives its length because a bare literal would end at
  // the NUL.
  for (auto [text, safe] : std::vector<std::pair<std::string, bool>>{{"a.jpg", true},
                                                                     {"..a", true},
                                                                     {"", false},
                                                                     {".", false},
                                                                     {"..", false},
                                                                     {"a\\b", false},
                                                                     {"\\\u0301", false},
                                                                     {std::string("a\0b", 3), false}}) {
    EXPECT_EQ(safe_component(text), safe) << text;
  }
}

}  // namespace
}  // namespace quillex::import
