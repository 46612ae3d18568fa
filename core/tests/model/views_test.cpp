/*
 * Reads view settings from JSON and writes them back, checking that older forms are understood but
 * the current form is written. Two small helpers carry most tests: one decodes a text into
 * settings, the other writes settings as canonical JSON, so that whole results can be compared as
 * strings. Values of the wrong kind are expected to be passed over quietly, leaving a default, and
 * not to fail the reading. The later tests cover equality, including sizes that are no number, and
 * the ids and names under which settings and layouts are known.
 */
#include "model/views.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/reader.hpp"
#include "model/layout.hpp"

namespace quillex::model::views {
namespace {

using quillex::json::Value;
using quillex::model::layout::Kind;

// A text that is not JSON marks the test as failed but does not stop it: the settings are then
// read from nullptr, which gives the default.
ViewSettings read(std::string_view text) {
  auto value = quillex::json::decode(text);
  if (!value) ADD_FAILURE() << "not JSON: " << text;
  return ViewSettings::from_value(value ? &*value : nullptr);
}

// Canonical JSON sorts the keys, so the expected strings must list theirs in sorted order too.
std::string written(const ViewSettings& settings) {
  return quillex::json::canonical(Value(settings.fields()));
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(ViewSettings, NothingNullAndTheEmptyObjectAreTheDefault) {
  // A list or a text in place of the object is treated like nothing at all.
  for (const ViewSettings& settings :
       {ViewSettings::from_value(nullptr), read("null"), read("{}"), read("[]"), read("\"x\"")}) {
    EXPECT_TRUE(settings.is_default());
    EXPECT_TRUE(settings.ascending);
    EXPECT_EQ(written(settings), "{}");
  }
}

TEST(ViewSettings, EveryKeyReadsAndWritesBackTheSame) {
  // Already in canonical form, with sorted keys and defaults left out (the second pane has neither
  // size nor grouped), so the written text can be compared with it directly.
  const char* current =
      R"({"cardShown":false,"columns":[{"fields":["a","b"]},{"fields":["c"]}],"familyColumnShown":true,)"
      R"("panes":[{"group":["g1","g2"],"grouped":true,"size":1.5,"view":"gallery"},{"view":"table"}],)"
      R"("sort":{"ascending":false,"fields":["c"]},)"
      R"("statistics":{"fields":{"title":["t"],"value":["v1","v2"]},"period":"thisYear"}})";
  const ViewSettings settings = read(current);
  EXPECT_FALSE(settings.is_default());
  EXPECT_EQ(settings.columns, (std::vector<Texts>{{"a", "b"}, {"c"}}));
  EXPECT_EQ(settings.sort, Texts{"c"});
  EXPECT_FALSE(settings.ascending);
  EXPECT_EQ(settings.card_shown, false);
  EXPECT_EQ(settings.family_column_shown, true);
  ASSERT_EQ(settings.panes.size(), 2u);
  EXPECT_EQ(settings.panes[0].view, PaneView::Gallery);
  EXPECT_EQ(settings.panes[0].size, 1.5);
  EXPECT_TRUE(settings.panes[0].grouped);
  EXPECT_EQ(settings.panes[0].group, (Texts{"g1", "g2"}));
  EXPECT_EQ(settings.panes[1].view, PaneView::Table);
  EXPECT_FALSE(settings.panes[1].size);
  EXPECT_EQ(settings.period, "thisYear");
  ASSERT_NE(settings.statistics.get("value"), nullptr);
  EXPECT_EQ(*settings.statistics.get("value"), (Texts{"v1", "v2"}));
  EXPECT_EQ(written(settings), current);
}

TEST(ViewSettings, ColumnsSkipElementsWithoutTexts) {
  // Of the six elements, two hold texts and are kept: x, y (the 1 is dropped) and z. Index 1
  // therefore means z, whereas counted over the raw list it would hit an element without texts.
  const ViewSettings settings = read(
      R"({"columns":[{"fields":[]},{"fields":[3,null]},"a",{"fields":["x",1,"y"]},{"other":1},{"fields":["z"]}],)"
      R"("sortColumn":1})");
  EXPECT_EQ(settings.columns, (std::vector<Texts>{{"x", "y"}, {"z"}}));
  EXPECT_EQ(settings.sort, Texts{"z"}) << "the index counts the columns kept";
  EXPECT_TRUE(read(R"({"columns":{"fields":["a"]}})").columns.empty());
}

TEST(ViewSettings, TheOlderSortColumnNamesAColumn) {
  const char* two = R"("columns":[{"fields":["a"]},{"fields":["b"]}])";
  struct Case {
    std::string rest;
    Texts sort;
    bool ascending;
  };
  // The index is cut toward zero, so 1.9 names b and -0.5 names a. An index outside the two
  // columns gives no sort, and the "ascending" beside it is then ignored as well. The huge values
  // must count as outside and not wrap round to a column. A "sort" that is no object does not win:
  // the older key is read instead.
  const Case cases[] = {
      {R"("sortColumn":1,"ascending":false)", {"b"}, false},
      {R"("sortColumn":1.9)", {"b"}, true},
      {R"("sortColumn":0,"ascending":"no")", {"a"}, true},
      {R"("sortColumn":-0.5,"ascending":false)", {"a"}, false},
      {R"("sortColumn":2,"ascending":false)", {}, true},
      {R"("sortColumn":-1,"ascending":false)", {}, true},
      {R"("sortColumn":1e300,"ascending":false)", {}, true},
      {R"("sortColumn":18446744073709551615,"ascending":false)", {}, true},
      {R"("sortColumn":"1","ascending":false)", {}, true},
      {R"("ascending":false)", {}, true},
      // A "sort" object wins even when its fields are empty.
      {R"("sort":{"fields":[]},"sortColumn":1)", {}, true},
      {R"("sort":{"fields":[],"ascending":false},"sortColumn":1,"ascending":true)", {}, false},
      {R"("sort":{"fields":["x",2],"ascending":1},"sortColumn":1,"ascending":false)", {"x"}, true},
      {R"("sort":"a","sortColumn":0,"ascending":false)", {"a"}, false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("{") + two + "," + c.rest + "}";
    const ViewSettings settings = read(text);
    EXPECT_EQ(settings.sort, c.sort) << text;
    EXPECT_EQ(settings.ascending, c.ascending) << text;
  }

  // Written back in the current form, never as "sortColumn".
  EXPECT_EQ(written(read(std::string("{") + two + R"(,"sortColumn":1,"ascending":false})")),
            R"({"columns":[{"fields":["a"]},{"fields":["b"]}],"sort":{"ascending":false,"fields":["b"]}})");
}

TEST(ViewSettings, ASortWithoutFieldsIsNotWritten) {
  // The direction alone makes the settings differ from the default, yet nothing is written for it.
  // It is lost on the way: "{}" reads back as ascending. Settings that write as "{}" are therefore
  // not necessarily the default.
  const ViewSettings settings = read(R"({"sort":{"fields":[],"ascending":false}})");
  EXPECT_TRUE(settings.sort.empty());
  EXPECT_FALSE(settings.ascending);
  EXPECT_FALSE(settings.is_default());
  EXPECT_EQ(written(settings), "{}");
  EXPECT_TRUE(read(written(settings)).ascending);
}

TEST(ViewSettings, PanesReadTheFirstTwoElementsAndTheOlderViews) {
  // The first two elements are taken before the unusable ones are dropped: the 3 uses up a place
  // and the table, in third position, is never read. Column indexes work the other way and count
  // what was kept.
  const ViewSettings one = read(R"({"panes":[3,{"view":"grid"},{"view":"table"}]})");
  ASSERT_EQ(one.panes.size(), 1u);
  EXPECT_EQ(one.panes[0].view, PaneView::Grid);
  EXPECT_FALSE(one.panes[0].grouped);

  // The older "grouped" means a grid that is grouped, and this overrides the explicit false beside
  // it. The older "stats" becomes a table.
  const ViewSettings older =
      read(R"({"panes":[{"view":"grouped","grouped":false,"size":2},{"view":"stats"}]})");
  ASSERT_EQ(older.panes.size(), 2u);
  EXPECT_EQ(older.panes[0].view, PaneView::Grid);
  EXPECT_TRUE(older.panes[0].grouped);
  EXPECT_EQ(older.panes[1].view, PaneView::Table);
  EXPECT_EQ(written(older), R"({"panes":[{"grouped":true,"size":2,"view":"grid"},{"view":"table"}]})");

  // A pane without a view known by its exact name is dropped entirely.
  for (const char* text :
       {R"({"panes":[{"view":"Grid"}]})", R"({"panes":[{"view":"cards"}]})", R"({"panes":[{"view":3}]})",
        R"({"panes":[{}]})", R"({"panes":{"view":"grid"}})"}) {
    EXPECT_TRUE(read(text).panes.empty()) << text;
  }
  // Once the view is known the pane stays, and its other members fall back one by one when they
  // are of the wrong kind.
  const ViewSettings odd = read(R"({"panes":[{"view":"table","size":"big","group":"g","grouped":1}]})");
  ASSERT_EQ(odd.panes.size(), 1u);
  EXPECT_FALSE(odd.panes[0].size);
  EXPECT_TRUE(odd.panes[0].group.empty());
  EXPECT_FALSE(odd.panes[0].grouped);
}

TEST(ViewSettings, StatisticsKeepMeasuresWithTextsAndThePeriod) {
  // A measure left without texts is dropped, so these statistics amount to nothing and the
  // settings are still the default.
  EXPECT_TRUE(read(R"({"statistics":{"fields":{"title":[],"value":[1,null]}}})").is_default());
  EXPECT_EQ(written(read(R"({"statistics":{"fields":{"title":[]}}})")), "{}");

  // The fields are of the wrong kind here, but that does not take the period with them.
  const ViewSettings period = read(R"({"statistics":{"fields":[],"period":"lastYear"}})");
  EXPECT_EQ(period.period, "lastYear");
  EXPECT_EQ(written(period), R"({"statistics":{"period":"lastYear"}})");

  // "\u00e9" comes after "e\u0301" in byte order and replaces its fields in place, under the first key.
  const ViewSettings equivalent = read(
      "{\"statistics\":{\"fields\":{\"\u00e9\":[\"a\"],\"e\u0301\":[\"b\"],"
      "\"z\":[\"c\"]},\"period\":4}}");
  // The two spellings of the accented key are one key, so three members in the text make two
  // entries, and a lookup finds the entry by either spelling.
  EXPECT_EQ(equivalent.statistics.size(), 2u);
  ASSERT_NE(equivalent.statistics.get("\u00e9"), nullptr);
  EXPECT_EQ(*equivalent.statistics.get("\u00e9"), Texts{"a"});
  EXPECT_FALSE(equivalent.period);
  EXPECT_EQ(written(equivalent), "{\"statistics\":{\"fields\":{\"e\u0301\":[\"a\"],\"z\":[\"c\"]}}}");
}

TEST(ViewSettings, FlagsAreReadOnlyAsBooleans) {
  const ViewSettings settings = read(R"({"cardShown":"true","familyColumnShown":null})");
  // These flags have three states, and this checks that the flag is unset, not that it is false. A
  // stored false is a setting of its own and differs from the default.
  EXPECT_FALSE(settings.card_shown);
  EXPECT_FALSE(settings.family_column_shown);
  EXPECT_TRUE(settings.is_default());
  EXPECT_EQ(read(R"({"cardShown":true})").card_shown, true);
}

TEST(ViewSettings, APaneSizeThatIsNoNumberIsNotWritten) {
  ViewSettings settings;
  // JSON has no way to write infinity, so the size is left out and the pane itself is kept.
  settings.panes.push_back(Pane{.size = std::numeric_limits<double>::infinity(), .view = PaneView::Grid});
  EXPECT_EQ(written(settings), R"({"panes":[{"view":"grid"}]})");
}

TEST(ViewSettings, EqualityComparesFieldByFieldUnderCanonicalEquivalence) {
  // The order of the measures does not matter, but the order of texts within one does, and so does
  // how fields are divided into columns. Texts and keys that differ only in composed or decomposed
  // accents are equal.
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"{}", "null", true},
      {R"({"sort":{"fields":["f"],"ascending":false}})", R"({"sort":{"fields":["f"]}})", false},
      {R"({"cardShown":true})", "{}", false},
      {R"({"cardShown":false})", "{}", false},
      {R"({"statistics":{"fields":{"title":["t"],"value":["v"]}}})",
       R"({"statistics":{"fields":{"value":["v"],"title":["t"]}}})", true},
      {R"({"statistics":{"fields":{"title":["t","u"]}}})", R"({"statistics":{"fields":{"title":["u","t"]}}})",
       false},
      {R"({"sort":{"fields":[")"
       "\u00e9"
       R"("]}})",
       R"({"sort":{"fields":["e)"
       "\u0301"
       R"("]}})",
       true},
      {R"({"statistics":{"fields":{")"
       "\u00e9"
       R"(":["a"]},"period":"thisYear"}})",
       R"({"statistics":{"fields":{"e)"
       "\u0301"
       R"(":["a"]},"period":"thisYear"}})",
       true},
      {R"({"statistics":{"period":"thisYear"}})", R"({"statistics":{"period":"lastYear"}})", false},
      {R"({"panes":[{"view":"grid"}]})", "{}", false},
      {R"({"panes":[{"view":"grid","size":2}]})", R"({"panes":[{"view":"grid"}]})", false},
      {R"({"columns":[{"fields":["a","b"]}]})", R"({"columns":[{"fields":["a"]},{"fields":["b"]}]})", false},
  };
  for (const auto& c : cases) {
    // Compared both ways round, as equality must not depend on which side comes first.
    EXPECT_EQ(read(c.a) == read(c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(read(c.b) == read(c.a), c.equal) << c.b << " / " << c.a;
  }
  EXPECT_TRUE(ViewSettings{} == ViewSettings{});

  // A size that is no number equals nothing, so neither do the settings that hold it.
  ViewSettings odd;
  // NaN is unequal even to itself, so settings holding it differ from their own copy, and a
  // comparison meant to detect changes would report one each time.
  odd.panes.push_back(Pane{.size = std::numeric_limits<double>::quiet_NaN(), .view = PaneView::Table});
  const ViewSettings copy = odd;
  EXPECT_FALSE(odd == copy);
}

TEST(ViewSettings, LineIdsAndNames) {
  // The id joins the given id and the device name with a dot, so each device has settings of its
  // own.
  EXPECT_EQ(ViewSettings::id("E", Device::Desktop), "E.desktop");
  EXPECT_EQ(ViewSettings::id("E", Device::Tablet), "E.tablet");
  EXPECT_EQ(ViewSettings::id("E", Device::Phone), "E.phone");

  EXPECT_EQ(Device::from_raw("phone"), Device::Phone);
  EXPECT_FALSE(Device::from_raw("Phone"));
  EXPECT_FALSE(Device::from_raw("watch"));
  EXPECT_EQ(PaneView::from_raw("gallery"), PaneView::Gallery);
  EXPECT_FALSE(PaneView::from_raw("Table"));
  EXPECT_FALSE(PaneView::from_raw("grouped")) << "older names are read only inside panes";

  EXPECT_EQ(Kind::from_raw("wide"), Kind::Wide);
  EXPECT_EQ(Kind::from_raw("compact"), Kind::Compact);
  for (const char* other : {"Wide", "wide ", "", "COMPACT"}) EXPECT_FALSE(Kind::from_raw(other)) << other;
  // The wide layout uses the given id as it is, and the compact one adds a suffix.
  EXPECT_EQ(Kind(Kind::Wide).id("F"), "F");
  EXPECT_EQ(Kind(Kind::Compact).id("F"), "F.compact");
}

}  // namespace quillex::model::views
