// The shared constants are read once per process, in the one locale the application sets before any is read.
// Tests switch to French and back within one process: the constants are read here first, in English, so that
// a French test never leaves its texts to the tests after it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "Quillex5/model/language/phrases.hpp"
#include "Quillex5/model/language/shared_texts.hpp"

namespace quillex::app {
namespace {

class EnglishSharedTexts final : public ::testing::Environment {
 public:
  void SetUp() override {
    phrases::use_locale({});
    using Read = const std::string& (*)();
    for (const Read read : std::initializer_list<Read>{
             &shared_texts::app_name,
             &shared_texts::text_limit,
             &shared_texts::read_limit,
             &shared_texts::import_archive,
             &shared_texts::cancel,
             &shared_texts::create,
             &shared_texts::name,
             &shared_texts::rename,
             &shared_texts::rename_ellipsis,
             &shared_texts::delete_ellipsis,
             &shared_texts::done,
             &shared_texts::search,
             &shared_texts::change_icon,
             &shared_texts::collections,
             &shared_texts::new_collection,
             &shared_texts::manage_collections,
             &shared_texts::no_collection,
             &shared_texts::appearance,
             &shared_texts::new_window,
             &shared_texts::open_in_new_window,
             &shared_texts::all_cards,
             &shared_texts::new_card,
             &shared_texts::open_in_panel,
             &shared_texts::new_family,
             &shared_texts::new_folder,
             &shared_texts::simple_list_hint,
             &shared_texts::add_to_list,
             &shared_texts::trash,
             &shared_texts::put_back,
             &shared_texts::rename_group,
             &shared_texts::open_group,
             &shared_texts::close_group,
             &shared_texts::make_list_of_group,
             &shared_texts::none_chosen,
             &shared_texts::different_values,
             &shared_texts::default_tab,
             &shared_texts::tab_label,
             &shared_texts::section_title,
             &shared_texts::field_label,
             &shared_texts::remove_from_layout,
             &shared_texts::inspector_hint,
             &shared_texts::selection_hint,
             &shared_texts::click_month,
         })
      (void)read();
  }
};

[[maybe_unused]] ::testing::Environment* const english_shared_texts =
    ::testing::AddGlobalTestEnvironment(new EnglishSharedTexts);

}  // namespace
}  // namespace quillex::app
