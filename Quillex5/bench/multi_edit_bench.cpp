// One field set on 1,999 chosen cards of a collection of 2,000: from the window (the pending edit applied,
// written by the core on a store of its own, its undo step registered and the source read again) beside
// its floor, the core's own edit of the same cards through one open store, in the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Quillex5/model/card/card_commands.hpp"
#include "Quillex5/model/testing/app_model_test_library.hpp"
#include "Quillex5/model/testing/manual_scheduler.hpp"
#include "Quillex5/model/window/app_model.hpp"

namespace multi_edit_bench {
namespace {

using quillex::app::AppModel;
using quillex::app::CardCommands;
using quillex::app::Field;
using quillex::app::JSONValue;
using quillex::app::ManualScheduler;
using quillex::app::MultiEdit;
using quillex::app::SidebarItem;
using quillex::app::SidebarKind;
using quillex::core_services::CollectionStore;

constexpr int collection_cards = 2000;
constexpr int chosen_cards = 1999;

// A data folder with the demo collection of 2,000 cards, removed with it.
struct EditFolder {
  EditFolder()
      : folder(std::filesystem::temp_directory_path() /
               ("quillex-multi-edit-" + std::to_string(::getpid()))) {
    library = std::make_shared<quillex::app::testing::TestLibrary>(folder);
    path = (std::filesystem::path(library->collections_folder()) / "demo.sqlite").string();
    quillex::bridge::CollectionBase::open(path, false);
    quillex::core_services::DemoCollection::write(CollectionStore(path, false), collection_cards, "mac-bench",
                                                  7, {});
  }
  ~EditFolder() {
    library.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::filesystem::path folder;
  std::string path;
  std::shared_ptr<quillex::app::testing::TestLibrary> library;
};

// The edit of a round: the family's first text field given another text each round.
MultiEdit round_edit(const Field& field, std::int64_t round) {
  MultiEdit edit;
  edit.values[field.id] = JSONValue("shelf " + std::to_string(round));
  return edit;
}

const Field* text_field(const std::vector<Field>& fields) {
  for (const Field& field : fields)
    if (field.kind() == quillex::model::schema::FieldType::Text) return &field;
  return nullptr;
}

void BM_WindowEditsChosenCards(benchmark::State& state) {
  EditFolder data;
  auto scheduler = std::make_shared<ManualScheduler>();
  auto model = AppModel::make(data.library, scheduler->scheduling());
  model->set_sidebar_selection(SidebarItem{SidebarKind::Collection, "demo"});
  scheduler->run_until_idle();
  const auto& rows = model->rows().shown();
  if (rows.size() != static_cast<std::size_t>(collection_cards))
    return state.SkipWithError("rows are missing");
  std::set<std::string> cards;
  for (int i = 0; i < chosen_cards; ++i) cards.insert(rows[static_cast<std::size_t>(i)].id);
  model->set_selected_cards(cards);
  model->part<CardCommands>().start_multi_edit();
  scheduler->run_until_idle();
  const Field* field = text_field(model->collection().fields());
  if (!field) return state.SkipWithError("no text field");
  const Field edited = *field;
  std::int64_t round = 0;
  for (auto _ : state) {
    model->chosen().change_multi_edit([&](MultiEdit& edit) { edit = round_edit(edited, ++round); });
    model->part<CardCommands>().apply_multi_edit();
    scheduler->run_until_idle();
    if (model->chosen().multi_edit_failure())
      return state.SkipWithError(model->chosen().multi_edit_failure()->c_str());
  }
  state.SetItemsProcessed(state.iterations() * chosen_cards);
}
BENCHMARK(BM_WindowEditsChosenCards)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CoreEditsChosenCards(benchmark::State& state) {
  EditFolder data;
  CollectionStore store(data.path, true);
  const auto families = store.families();
  if (families.empty()) return state.SkipWithError("no family");
  const auto fields = store.fields(families.front().id, false);
  const Field* field = text_field(fields);
  if (!field) return state.SkipWithError("no text field");
  std::vector<std::string> cards;
  for (const auto& row : store.rows(families.front().id, std::vector<Field>{}))
    if (cards.size() < static_cast<std::size_t>(chosen_cards)) cards.push_back(row.id);
  std::int64_t round = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        store.edit_cards(round_edit(*field, ++round), cards, "2026-02-01T10:00:00.000Z", "mac-bench"));
  state.SetItemsProcessed(state.iterations() * chosen_cards);
}
BENCHMARK(BM_CoreEditsChosenCards)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace multi_edit_bench
