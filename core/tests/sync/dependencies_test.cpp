/*
 * Checks which parent lines a line names, as "table/id" texts derived from its table, its own id
 * and its JSON value, and which tables can be parents at all. Both rules are compared with literal
 * tables of cases, so a change to a table's parents has to be made here too.
 */
#include "sync/dependencies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_texts.hpp"

namespace quillex::sync::dependencies {
namespace {

using quillex::testing::value;

}  // namespace

TEST(Dependencies, ParentsOfALineByItsTable) {
  struct Case {
    const char* table;
    const char* id;
    const char* line;
    std::vector<std::string> parents;
  };
  // The order of the parents is fixed by the table, not by the JSON: a value names its card before
  // its field either way. A reference that is missing or no text is left out, except for layouts,
  // which then fall back on the family with their own id: layout l gives families/l.
  const Case cases[] = {
      {"cards", "c", R"({"familyId":"f"})", {"families/f"}},
      {"cards", "c", R"({"familyId":7})", {}},
      {"fields", "d", R"({"familyId":"f","cardId":"c"})", {"families/f"}},
      {"layouts", "l", R"({"familyId":"f"})", {"families/f"}},
      {"layouts", "l", R"({})", {"families/l"}},
      {"layouts", "l", R"({"familyId":null})", {"families/l"}},
      {"layouts", "l", R"("not an object")", {"families/l"}},
      {"values", "c.d", R"({"cardId":"c","fieldId":"d"})", {"cards/c", "fields/d"}},
      {"values", "c.d", R"({"fieldId":"d","cardId":"c"})", {"cards/c", "fields/d"}},
      {"values", "c.d", R"({"cardId":"c"})", {"cards/c"}},
      {"values", "c.d", R"({})", {}},
      {"items", "c.d.1", R"({"cardId":"c","fieldId":"d"})", {"cards/c", "fields/d"}},
      {"listMembers", "l.c", R"({"cardId":"c","listId":"l"})", {"lists/l", "cards/c"}},
      {"views", "v", R"({"familyId":"f","listId":"l"})", {"families/f", "lists/l"}},
      {"views", "v", R"({"listId":"l"})", {"lists/l"}},
      {"views", "v", R"({"familyId":["f"],"listId":"l/x"})", {"lists/l/x"}},
      // Keys and tables are taken exactly as written.
      {"Cards", "c", R"({"familyId":"f"})", {}},
      {"cards", "c", R"({"FamilyId":"f"})", {}},
      {"families", "f", R"({"familyId":"g","cardId":"c","listId":"l"})", {}},
      {"lists", "l", R"({"familyId":"g"})", {}},
      {"folders", "o", R"({"familyId":"g","cardId":"c"})", {}},
      {"collections", "k", R"({"familyId":"g"})", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parents(c.table, c.id, value(c.line)), c.parents) << c.table << " " << c.line;
  }
}

TEST(Dependencies, ParentTablesAreTheFourThatLinesNameAsParents) {
  for (const char* table : {"cards", "lists", "fields", "families"}) EXPECT_TRUE(is_parent(table)) << table;
  for (const char* table : {"values", "items", "layouts", "views", "listMembers", "folders", "collections",
                            "Cards", "card", ""}) {
    // The match is exact, so neither "Cards" nor "card" counts.
    EXPECT_FALSE(is_parent(table)) << table;
  }
}

}  // namespace quillex::sync::dependencies
