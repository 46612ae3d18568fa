#pragma once

// The core's objects behind the exported handles, under the names the interface gives them.

#include <string_view>

#include "import/import_source.hpp"
#include "model/table/list_rows.hpp"

namespace quillex::boundary::objects {

using ImportSource = import::ImportSource;
using ListRows = model::table::ListRows;

// The interface's name of an object type, for the refusal of a handle.
template <class T>
constexpr std::string_view name_of();

template <>
constexpr std::string_view name_of<ImportSource>() {
  return "ImportSource";
}

template <>
constexpr std::string_view name_of<ListRows>() {
  return "ListRows";
}

}  // namespace quillex::boundary::objects
