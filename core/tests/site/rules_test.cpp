// The site's rules script, run under Node.js, gives the core's answers: folding, sort keys, card buckets
// and the reading of card layouts; and the ink it draws texts in stays readable on the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/folding.hpp"
#include "model/layout.hpp"
#include "model/ordering.hpp"
#include "site/files.hpp"
#include "support/temp_dir.hpp"

namespace quillex::site {
namespace {

using model::layout::CardLayout;
using model::layout::Item;

// The order matters: the script answers by position, and answer i is checked against text i. The
// letters "e" and "a" stand in literals of their own because a hex escape takes every hex digit
// that follows it. The text with a zero byte is built with its length, 4, since a plain literal
// would end at that byte.
const std::vector<std::string> texts = {
    "",
    "ABC",
    "Tome 7",
    "\xc3\x89lodie",
    "\xc5\x92uvre compl\xc3\xa8te",
    "stra\xc3\x9f"
    "e",
    "\xcc\x81"
    "a",
    "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",
    "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\x82\xe0\xa4\xa6\xe0\xa5\x80",
    "\xe1\xbc\x88\xce\xb8\xe1\xbf\x86\xce\xbd\xce\xb1\xce\xb9",
    "\xd0\x81\xd0\xbb\xd0\xba\xd0\xb0",
    "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t",
    "\xd9\x85\xd9\x8e\xd8\xb1\xd9\x92\xd8\xad\xd9\x8e\xd8\xa8\xd9\x8b\xd8\xa7",
    "\xc3\xb8 \xc5\x82 \xc3\xa6 \xc5\x93",
    "\xf0\x9f\x98\x80 smile",
    "e\xcc\x81\xcc\xa3 q\xcc\xa3\xcc\x81",
    "\xd7\xa9\xd6\xb8\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d",
    "\xe0\xb8\xab\xe0\xb8\x99\xe0\xb8\xb1\xe0\xb8\x87\xe0\xb8\xaa\xe0\xb8\xb7\xe0\xb8\xad",
    "\xc7\x85",
    "\xef\xac\x81n",
    std::string("\0\xcc\x81x", 4),
    "-0044-03-15",
    "-044-03-15",
    "9 10 100",
    "\xe0\xa7\xa7\xe0\xa7\xa8 2",
    "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8",
    "A\xcd\x8f\xcc\x81"};

// The counts are powers of two, from 1 to 2^31. The last is shifted as unsigned because bit 31
// lies outside a signed int's positive range.
const std::vector<std::pair<std::string, std::uint32_t>> buckets = {
    {"", 1},
    {"", 512},
    {"a", 2},
    {"card-17", 4},
    {"\xc3\xa9t\xc3\xa9", 64},
    {"\xe6\x97\xa5\xe6\x9c\xac", 1024},
    {"0F8B1C9E-1D6A-4C2B-9E3F-5A7B8C9D0E1F", 1u << 31}};

CardLayout layout(std::int64_t columns, std::vector<Item> items) {
  return CardLayout{columns, {model::layout::Tab{"Main", std::move(items)}}};
}
Item field(std::string id, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Item{Item::Content::field(std::move(id)), x, y, w, h};
}
Item section(std::string title, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  return Item{Item::Content::section(std::move(title)), x, y, w, h};
}

// The ids in fields are handed to known(); spread() is asked of the whole layout and takes no
// account of them.
struct LayoutCase {
  CardLayout layout;
  std::vector<std::string> fields;
};

// In turn: two fields on the same cells with a section below; two free rows between a (row 0) and
// b (row 3); four fields of which b and d are not known; a field two rows high beside two stacked
// ones, with d across the middle below; no known field; and a layout without a tab.
const std::vector<LayoutCase> layouts = {
    {layout(12, {field("a", 0, 0, 6, 1), field("b", 0, 0, 6, 1), section("S", 0, 1, 12, 1)}), {"a", "b"}},
    {layout(12, {field("a", 0, 0, 6, 1), field("b", 0, 3, 6, 2)}), {"a", "b"}},
    {layout(12,
            {field("a", 0, 0, 6, 1), field("b", 6, 0, 6, 1), field("c", 0, 1, 4, 1), field("d", 4, 1, 8, 2)}),
     {"a", "c"}},
    {layout(4,
            {field("a", 0, 0, 2, 2), field("b", 2, 0, 2, 1), field("c", 2, 1, 2, 1), field("d", 1, 2, 2, 1)}),
     {"a", "d"}},
    {layout(6, {field("x", 0, 0, 6, 1)}), {}},
    {CardLayout{12, {}}, {"a"}},
};

// The pipe's deleter is pclose, which waits for the command to end; unique_ptr does not call it
// when popen gave null. In that case the expectation records the failure and the result is empty.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  EXPECT_TRUE(pipe) << command;
  std::string out;
  // A line longer than 4095 characters arrives in pieces, which the appending joins again, so a
  // long answer on one line is read whole.
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// Accents of every lightness, with the light page's and the dark page's backgrounds and the colour the text
// is mixed toward.
struct AccentCase {
  std::string accent, toward;
  std::vector<std::string> backgrounds;
};
// The white accent on a white page starts at a contrast of 1, so its ink has to move far toward
// black; the black accent on white already stands at 21.
const std::vector<AccentCase> accents = {
    {"#f7941d", "#000000", {"#ffffff", "#f4f4f6", "#fef0df"}},
    {"#ffff00", "#000000", {"#ffffff", "#f4f4f6"}},
    {"#2a7ae2", "#000000", {"#ffffff", "#f4f4f6"}},
    {"#ffffff", "#000000", {"#ffffff"}},
    {"#000000", "#000000", {"#ffffff"}},
    {"#f7941d", "#ffffff", {"#161618", "#242427", "#4a3118"}},
    {"#1a1a80", "#ffffff", {"#161618", "#242427"}},
};

// Relative luminance of a "#rrggbb" colour as WCAG defines it, from 0 for black to 1 for white.
// Each pair is scaled to 0..1 and made linear before weighting: 0a is 10/255 = 0.039, under the
// threshold, so it becomes 0.039/12.92 = 0.003, while ff stays 1.
double luminance(const std::string& hex) {
  double sum = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double v = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    sum += weights[i] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// The order of the arguments does not matter, as the lighter colour goes on top. White and black
// give 1.05/0.05 = 21, two equal colours give 1.
double contrast(const std::string& a, const std::string& b) {
  // The list form gives values: the pair form would refer to the two luminances after they are gone.
  const auto [dark, light] = std::minmax({luminance(a), luminance(b)});
  return (light + 0.05) / (dark + 0.05);
}

// Writes the cases into one JSON file, runs the script once over it and compares its answers, list
// by list, with what the core computes here for the same cases.
TEST(SiteRules, TheRulesScriptAnswersAsTheCore) {
  json::Array cases_texts, cases_buckets, cases_layouts;
  for (const std::string& text : texts) cases_texts.emplace_back(text);
  for (const auto& [id, count] : buckets) cases_buckets.push_back(json::array({id, count}));
  json::Array cases_accents;
  for (const AccentCase& c : accents) {
    json::Array backgrounds;
    for (const std::string& background : c.backgrounds) backgrounds.emplace_back(background);
    cases_accents.push_back(json::array({c.accent, c.toward, json::Value(std::move(backgrounds))}));
  }
  for (const LayoutCase& c : layouts) {
    json::Array ids;
    for (const std::string& id : c.fields) ids.emplace_back(id);
    cases_layouts.push_back(json::array({files::layout_json(c.layout), json::Value(std::move(ids))}));
  }
  quillex::testing::TempDir dir;
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // Node.js opens it.
  std::ofstream(dir / "cases.json") << json::canonical(
      json::object({{"folding", model::folding::rules()},
                    {"texts", json::Value(cases_texts)},
                    {"buckets", json::Value(cases_buckets)},
                    {"layouts", json::Value(cases_layouts)},
                    {"accents", json::Value(cases_accents)}}));
  const std::string source = QUILLEX_SOURCE_DIR;
  // Error output is joined to the answers: a crash or an absent node gives text that is no JSON
  // object, and the assertion below prints it.
  const std::string output = run("node " + source + "/core/tests/site/fixtures/rules_check.js " + source +
                                 "/shared/site/rules.js " + (dir / "cases.json").string() + " 2>&1");
  const std::optional<json::Value> answers = json::decode(output);
  ASSERT_TRUE(answers && answers->is_object()) << output;

  const json::Array& folded = *answers->find("folded")->as_array();
  const json::Array& keys = *answers->find("keys")->as_array();
  // at() throws when there are fewer answers than cases, which fails the test instead of reading
  // beyond the array.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(*folded.at(i).as_string(), model::folding::fold(texts[i])) << "fold of case " << i;
    EXPECT_EQ(*keys.at(i).as_string(), model::ordering::key(texts[i])) << "sort key of case " << i;
  }
  const json::Array& bucket_answers = *answers->find("buckets")->as_array();
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    EXPECT_EQ(bucket_answers.at(i).as_u64(), files::bucket_of(buckets[i].first, buckets[i].second)) << i;
  }
  const json::Array& known = *answers->find("known")->as_array();
  const json::Array& spread = *answers->find("spread")->as_array();
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    std::vector<model::schema::Field> fields(layouts[i].fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k) fields[k].id = layouts[i].fields[k];
    // Compared as canonical text, so that a mismatch prints both layouts in full.
    EXPECT_EQ(json::canonical(known.at(i)),
              json::canonical(files::layout_json(layouts[i].layout.known(fields))))
        << "known of layout " << i;
    EXPECT_EQ(json::canonical(spread.at(i)), json::canonical(files::layout_json(layouts[i].layout.spread())))
        << "spread of layout " << i;
  }
  // Text in the accent's ink is readable on each background, whatever the collection's colour.
  const json::Array& inks = *answers->find("inks")->as_array();
  // 4.5 is the WCAG AA ratio for normal text. On white it asks for an ink of luminance 1.05/4.5 -
  // 0.05 = 0.183 at most.
  for (std::size_t i = 0; i < accents.size(); ++i) {
    for (const std::string& background : accents[i].backgrounds)
      EXPECT_GE(contrast(*inks.at(i).as_string(), background), 4.5)
          << accents[i].accent << " on " << background;
  }
}

}  // namespace
}  // namespace quillex::site
