#pragma once

// The tables of lines: every line of a collection lives in one of them under an id ("cards/<id>"). The lists
// of collections of a meta base live in `collections`.

#include <string_view>

namespace quillex::model::tables {

inline constexpr std::string_view collections = "collections";
inline constexpr std::string_view families = "families";
inline constexpr std::string_view fields = "fields";
inline constexpr std::string_view layouts = "layouts";
inline constexpr std::string_view cards = "cards";
inline constexpr std::string_view values = "values";
inline constexpr std::string_view items = "items";
inline constexpr std::string_view folders = "folders";
inline constexpr std::string_view lists = "lists";
inline constexpr std::string_view list_members = "listMembers";
inline constexpr std::string_view views = "views";

}  // namespace quillex::model::tables
