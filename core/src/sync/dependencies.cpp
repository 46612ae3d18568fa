/*
 * Collects the visits of for_each_parent into owned keys and tells which tables can hold parents.
 */
#include "sync/dependencies.hpp"

#include "model/lines.hpp"
#include "model/tables.hpp"

namespace quillex::sync::dependencies {

std::vector<std::string> parents(std::string_view table, std::string_view id, const json::Value& line) {
  std::vector<std::string> keys;
  for_each_parent(table, id, line, [&](std::string_view parent_table, std::string_view parent_id) {
    keys.push_back(model::lines::LineState::key(parent_table, parent_id));
  });
  return keys;
}

// These are the tables the links in kRows point to; merge makes their tombstones final.
bool is_parent(std::string_view table) {
  namespace tables = model::tables;
  return table == tables::cards || table == tables::lists || table == tables::fields ||
         table == tables::families;
}

}  // namespace quillex::sync::dependencies
