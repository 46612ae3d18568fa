#pragma once

// The texts that many screens share. A constant is the text of its key in the interface language, worked out
// at its first use (once, whichever thread asks first) and kept: the language only changes with a relaunch.
// The functions choose between keys by a kind, a flag, a count or a family, and work at every call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuillexCore/store/collection_store.hpp"

namespace quillex::app::shared_texts {

// The application's display name.
const std::string& app_name();
// The field text limits written for "{limit}": rounded down to a thousand, in the locale's number format.
const std::string& text_limit();
const std::string& read_limit();
// "Import a Collection (.quillex)…": the archive's file extension in its place.
const std::string& import_archive();

const std::string& cancel();
const std::string& create();
const std::string& name();
const std::string& rename();
const std::string& rename_ellipsis();
const std::string& delete_ellipsis();
const std::string& done();
const std::string& search();
const std::string& change_icon();
const std::string& collections();
const std::string& new_collection();
const std::string& manage_collections();
const std::string& no_collection();
const std::string& appearance();
const std::string& new_window();
const std::string& open_in_new_window();
const std::string& all_cards();
const std::string& new_card();
const std::string& open_in_panel();
const std::string& new_family();
const std::string& new_folder();
const std::string& simple_list_hint();
const std::string& add_to_list();
const std::string& trash();
const std::string& put_back();
const std::string& rename_group();
const std::string& open_group();
const std::string& close_group();
const std::string& make_list_of_group();
const std::string& none_chosen();
const std::string& different_values();
const std::string& default_tab();
const std::string& tab_label();
const std::string& section_title();
const std::string& field_label();
const std::string& remove_from_layout();
const std::string& inspector_hint();
const std::string& selection_hint();
const std::string& click_month();

std::string new_list(quillex::model::lists::ListKind kind);
std::string split(bool split);
std::string edit_help(bool editing);
// The single form for exactly one card, the several form for any other count.
std::string trash_message(std::int64_t count);
// The menus' item, with its access key; the family's name takes none.
std::string customize_item(const std::optional<core_services::Family>& family);
std::string customize_help(const std::optional<core_services::Family>& family);
// What erasing `fields` fields says, with the number of cards in which they are filled and the days an
// erased field stays (the delay in seconds divided by a day, rounded down).
std::string erase_fields_message(std::int64_t fields, std::int64_t filled, std::int64_t field_trash_seconds);
// The same with the shipped field trash delay.
std::string erase_fields_message(std::int64_t fields, std::int64_t filled);
// The localised name of a smart-list condition operator; any other name, compared with case, unchanged.
std::string operator_name(std::string_view name);

}  // namespace quillex::app::shared_texts
